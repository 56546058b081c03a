#pragma once

// The editor's look and feel: the kit's glass look with the product's rotary knob (a glass body in a tick ring,
// a value arc that warms with the Bus's PUSH and cools toward cyan with FLOOD) and a slider value label that
// turns to the soft accent while its slider is pressed. Set on the editor, so every view inherits it.
// Message thread only.

#include "uikit/glass/GlassLookAndFeel.h"

#include <utility>

namespace velk
{
class VelkLookAndFeel : public loom7::glass::GlassLookAndFeel
{
public:
    /** Slider properties read while drawing a knob (numbers 0..1, 0 when absent); the Bus view sets them
        on its PUSH knob. */
    static inline const juce::Identifier pushWarmProperty{"velkPushWarm"};
    static inline const juce::Identifier pushFloodProperty{"velkPushFlood"};

    /** Where a rotary knob's parts go, in the slider's coordinates. Angles are radians clockwise from
        straight up. */
    struct RotaryGeometry
    {
        float cx = 0.0f, cy = 0.0f;
        float arcRadius = 0.0f;  // r: track and value arc
        float knobRadius = 0.0f; // k: the glass body
        float valueAngle = 0.0f;
        int knobImageSize = 10; // requested diameter of the cached body
        bool showsTicks = false;
    };

    /** The value arc's angular span, with the bipolar zero marker. */
    struct ValueArc
    {
        float from = 0.0f, to = 0.0f;
        bool drawn = false;
        bool zeroMarker = false;
        float zeroAngle = 0.0f;
    };

    static RotaryGeometry rotaryGeometry (int x, int y, int width, int height, float position, float startAngle,
                                          float endAngle) noexcept;

    /** A slider whose range spans 0 (a trim or an EQ gain) draws its arc from the middle of its travel. */
    static ValueArc valueArcOf (double rangeMinimum, double rangeMaximum, float position, float startAngle,
                                float endAngle, float valueAngle) noexcept;

    /** The knob's arc colours (accent and soft accent) for a PUSH warmth and FLOOD amount, both 0..1. */
    static std::pair<juce::Colour, juce::Colour> knobColours (juce::Colour accent, juce::Colour accentSoft, float warm,
                                                              float flood);

    /** The cool colour that FLOOD turns the PUSH knob toward. */
    static juce::Colour floodColour();

    /** True while a mouse button is held over an enabled slider (or one of its children): its value label then
        shows in the soft accent. */
    static bool isSliderPressed (const juce::Slider& slider);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
} // namespace velk
