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
    int sizePx = 0;                 // requested diameter in logical pixels
    juce::uint32 colourKey = 0;     // the quantised accent it was drawn for (ARGB)
    juce::Image image;
    float scale = 0.0f;             // display scale it was rendered at
    std::int64_t lastUse = 0;       // the use counter at the last hit or render
};

class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr int knobCacheSize = 24;
    static inline const juce::Colour defaultAccent { 0xffff4a2b };
    static inline const juce::Colour defaultAccentSoft { 0xffff7861 };

    GlassLookAndFeel();
    ~GlassLookAndFeel() override;

    /** Stores the accent pair and recolours the accent-tinted JUCE colour ids; the caller repaints. */
    void setAccentColours (juce::Colour newAccent, juce::Colour newAccentSoft);

    juce::Colour getAccent() const noexcept { return accent; }
    juce::Colour getAccentSoft() const noexcept { return accentSoft; }

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

protected:
    std::array<KnobImageCacheEntry, knobCacheSize> knobCache {};
    std::int64_t knobUseCounter = 0;

private:
    juce::Colour accent;
    juce::Colour accentSoft;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassLookAndFeel)
};
} // namespace loom7::glass
