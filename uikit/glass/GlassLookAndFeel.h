#pragma once

// The kit's dark glass look and feel: the fixed palette, one accent pair that the editor changes with the
// instance's mode, glass pills for buttons and combo boxes, a pre-rendered glass knob and compact bold
// fonts. The product's own look and feel derives from it. Message thread only.

#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

#include <array>
#include <cstdint>

namespace loom7::glass
{
/** One rendered knob body in the look and feel's cache. */
struct KnobImageCacheEntry
{
    int sizePx = 0;             // requested diameter in logical pixels
    juce::uint32 colourKey = 0; // the quantised accent it was drawn for (ARGB)
    juce::Image image;
    float scale = 0.0f;       // display scale it was rendered at
    std::int64_t lastUse = 0; // the use counter at the last hit or render
};

class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int knobCacheSize = 24;
    static inline const juce::Colour defaultAccent{0xffff4a2b};
    static inline const juce::Colour defaultAccentSoft{0xffff7861};

    GlassLookAndFeel();
    ~GlassLookAndFeel() override;

    /** Stores the accent pair and recolours the accent-tinted JUCE colour ids; the caller repaints. */
    void setAccentColours (juce::Colour newAccent, juce::Colour newAccentSoft);

    juce::Colour getAccent() const noexcept { return accent; }
    juce::Colour getAccentSoft() const noexcept { return accentSoft; }

    /** The glass knob body for a diameter in logical pixels at a display scale, rendered on a miss. The
        image stays valid until a later call replaces its entry or the look and feel goes. Draw it into a
        rectangle of its logical size (pixels / scale). */
    juce::Image getCachedKnobImage (int sizePx, float scale);

    /** The cache key of an accent: its hue, saturation and brightness rounded to 1/24, 1/16 and 1/16. */
    static juce::uint32 knobColourKey (juce::Colour accent);

    /** Logical side of the square canvas of a knob of this requested size (the body plus its shadow). */
    static int knobCanvasSide (int sizePx);

    const KnobImageCacheEntry& getKnobCacheEntry (int index) const { return knobCache[(size_t)index]; }
    std::int64_t getKnobUseCounter() const noexcept { return knobUseCounter; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

protected:
    /** Display scale of a Graphics context, at least 1. */
    static float displayScaleOf (juce::Graphics& g);

    /** Draws a cached knob image centred on a point at its logical size. */
    static void drawKnobImage (juce::Graphics& g, const juce::Image& image, float scale, juce::Point<float> centre);

private:
    std::array<KnobImageCacheEntry, knobCacheSize> knobCache{};
    std::int64_t knobUseCounter = 0;

    juce::Colour accent;
    juce::Colour accentSoft;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
};
} // namespace loom7::glass
