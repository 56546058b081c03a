#include "uikit/glass/GlassDrawing.h"

#include "uikit/glass/Palette.h"

namespace loom7::glass
{
juce::Font makeFont (float height, bool bold)
{
    // JUCE 7 has no FontOptions: the height-and-style constructor picks the default sans-serif typeface.
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

float sliderValueFontHeight (const juce::Slider& slider)
{
    return static_cast<bool> (slider.getProperties()["l7TightValue"]) ? 10.5f : 13.5f;
}
} // namespace loom7::glass
