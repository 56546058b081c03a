#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::widgets
{
/** The small "FLOOD" pill over the PUSH knob, which turns PUSH into an upward expander. A plain button; the Bus
    view makes it toggle and binds it to the "flood" parameter. On, it lights in a cool blue (not the Bus
    accent): a glow, a rim, a bright dot and label over the same glass pill it shows when off. Message thread
    only. */
class FloodSwitch : public juce::Button
{
public:
    /** Where the switch's parts go in a W x H button. */
    struct Geometry
    {
        juce::Rectangle<float> pill;
        float corner = 0.0f;            // the pill's end radius
        juce::Rectangle<float> glow;
        juce::Point<float> glowCentre;
        float glowRadius = 0.0f;
        juce::Rectangle<float> rim;
        juce::Rectangle<float> dot;     // 5 x 5, in the pill's left end
        juce::Rectangle<float> label;   // right of the dot, less half an end radius on the right
    };

    /** The colours and layers of one state. */
    struct Look
    {
        bool lit = false; // glow and rim
        juce::Colour glow, rim, dot, label;
    };

    FloodSwitch();

    static Geometry geometryFor (float width, float height);
    static Look lookFor (bool on, bool highlighted);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloodSwitch)
};
} // namespace velk::widgets
