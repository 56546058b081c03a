#include "editor/widgets/HeaderWidgetParts.h"

#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

namespace velk::widgets::detail
{
bool isLeftPressOnly (const juce::MouseEvent& e)
{
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown();
}

bool liesInside (const juce::Component& component, juce::Point<float> position)
{
    return position.x >= 0.0f && position.x < (float) component.getWidth() && position.y >= 0.0f
           && position.y < (float) component.getHeight();
}

bool hasCommandOrAlt (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown();
}

juce::Font captionFont()
{
    return loom7::glass::makeFont (10.5f, true).withExtraKerningFactor (0.08f);
}

void paintFocusRing (juce::Graphics& g, const juce::Component& component, float cornerRadius)
{
    if (! component.hasKeyboardFocus (true))
        return;

    const float w = juce::jmax (0.0f, (float) component.getWidth() - 3.0f);
    const float h = juce::jmax (0.0f, (float) component.getHeight() - 3.0f);
    g.setColour (loom7::glass::palette::textBright);
    g.drawRoundedRectangle (1.5f, 1.5f, w, h, cornerRadius, 1.0f);
}
} // namespace velk::widgets::detail
