/*
 * Holds the press and focus rules shared by the header controls. beginPress records a left-only
 * press inside the enabled control, and endPress reports whether that press is released inside.
 * Losing focus or being hidden drops the press. The caption font and focus ring helpers are used
 * by the controls' paint code.
 */
#include "editor/widgets/HeaderWidgetParts.h"

#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

namespace velk::widgets::detail
{
namespace
{
    bool liesInside (const juce::Component& component, juce::Point<float> position)
    {
        // The bounds are half-open: x = width or y = height counts as outside.
        return position.x >= 0.0f && position.x < (float) component.getWidth() && position.y >= 0.0f
               && position.y < (float) component.getHeight();
    }

    bool hasCommandOrAlt (const juce::KeyPress& key)
    {
        const auto mods = key.getModifiers();
        // Ctrl and Command are both checked, so a shortcut on any platform is left alone.
        return mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown();
    }
} // namespace

bool isLeftPressOnly (const juce::MouseEvent& e)
{
    // A left press chorded with the right button doesn't count.
    return e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown();
}

juce::Font captionFont()
{
    return loom7::glass::makeFont (10.5f, true).withExtraKerningFactor (0.08f);
}

void paintFocusRing (juce::Graphics& g, const juce::Component& component, float cornerRadius)
{
    // hasKeyboardFocus(true) also counts focus held by a child.
    if (! component.hasKeyboardFocus (true))
        return;

    // The ring is inset by 1.5 px so its 1 px stroke stays inside the bounds.
    const float w = juce::jmax (0.0f, (float) component.getWidth() - 3.0f);
    const float h = juce::jmax (0.0f, (float) component.getHeight() - 3.0f);
    g.setColour (loom7::glass::palette::textBright);
    g.drawRoundedRectangle (1.5f, 1.5f, w, h, cornerRadius, 1.0f);
}

PressableHeaderWidget::PressableHeaderWidget (const juce::String& componentName) : juce::Component (componentName)
{
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

bool PressableHeaderWidget::beginPress (const juce::MouseEvent& e)
{
    // Every press overwrites the state, so a refused press also clears any earlier one.
    pressed = isEnabled() && isLeftPressOnly (e) && liesInside (*this, e.position);

    if (pressed && isShowing()) // only a component on screen can take the focus
        grabKeyboardFocus();

    return pressed;
}

bool PressableHeaderWidget::endPress (const juce::MouseEvent& e)
{
    // The flag is cleared whatever the outcome, so a release counts at most once per press.
    const bool released = pressed && isEnabled() && liesInside (*this, e.position);
    pressed = false;
    return released;
}

bool PressableHeaderWidget::ignoresKey (const juce::KeyPress& key) const
{
    return ! isEnabled() || hasCommandOrAlt (key);
}

void PressableHeaderWidget::focusGained (FocusChangeType)
{
    repaint(); // the focus ring shows, whether the focus came by a click, by Tab or from the code
}

void PressableHeaderWidget::focusLost (FocusChangeType)
{
    pressed = false;
    repaint(); // the focus ring goes
}

// A hidden control drops its press, so a release after it shows again can't act on it.
void PressableHeaderWidget::visibilityChanged()
{
    if (! isVisible())
        pressed = false;
}
} // namespace velk::widgets::detail
