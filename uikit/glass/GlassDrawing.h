#pragma once

// The kit's shared painters: the one font factory of the user interface, the large value readout and the
// two glass pills. Every painter leaves the Graphics state as it found it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom7::glass
{
/** The default typeface at this height, style "Bold" or "Regular". Every font of the UI comes from here. */
juce::Font makeFont (float height, bool bold);

/** 10.5 when the slider's property "l7TightValue" is true, else 13.5. */
float sliderValueFontHeight (const juce::Slider& slider);

/** Where drawValueReadout puts its two texts: left edges and the shared baseline, in pixels. */
struct ReadoutLayout
{
    float valueX = 0.0f;
    float unitX = 0.0f;
    float baseline = 0.0f;
    float valueWidth = 0.0f;
    float unitWidth = 0.0f;
    float gap = 0.0f;
};

ReadoutLayout layoutValueReadout (juce::Rectangle<float> area, const juce::String& value, const juce::String& unit,
                                  float scale);

/** A large value with a small unit beside it, centred as one line in the area. */
void drawValueReadout (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& value,
                       const juce::String& unit, juce::Colour colour, float scale);

/** The boxes of the glyphs that drawValueReadout draws for these texts (which may reach out of the area). */
juce::Rectangle<float> valueReadoutInk (juce::Rectangle<float> area, const juce::String& value,
                                        const juce::String& unit, float scale);

/** The neutral glass pill of buttons, combo boxes and chips. */
void drawGlassPill (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool highlighted, bool down);

/** The accent-lit pill of switched-on buttons. */
void drawLitPill (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, juce::Colour softAccent,
                  float cornerRadius, bool down);

/** When active, draws everything in its scope through a transparency layer of the given opacity. */
class ScopedOpacityLayer
{
public:
    ScopedOpacityLayer (juce::Graphics& g, bool active, float opacity);
    ~ScopedOpacityLayer();

    ScopedOpacityLayer (const ScopedOpacityLayer&) = delete;
    ScopedOpacityLayer& operator= (const ScopedOpacityLayer&) = delete;

private:
    juce::Graphics& graphics;
    bool active;
};

/** Opacity of disabled components. */
inline constexpr float disabledOpacity = 0.38f;
} // namespace loom7::glass
