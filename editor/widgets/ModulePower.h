#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::widgets
{
/** The round module lamp with a power symbol that switches one Bus module (EQ, PUSH, SPACE, WIDTH) in or out.
    A plain toggling button: the Bus view binds it to the module's switch parameter. Lit in the Bus accent when
    on, dim when off; only the off lamp brightens under the mouse; pressed, it loses its drop shadow. Message
    thread only. */
class ModulePower : public juce::Button
{
public:
    /** Where the lamp's parts go in a W x H button. */
    struct Geometry
    {
        juce::Rectangle<float> circle;  // the body
        juce::Point<float> centre;
        juce::Rectangle<float> glow;    // reaches past the circle, cut at the component's edge
        float glowRadius = 0.0f;        // of the radial gradient
        juce::Rectangle<float> ring;
        float glossRadius = 0.0f;
        float symbolRadius = 0.0f;      // of the power arc
        juce::Line<float> stem;
    };

    /** The colours and layers of one state. */
    struct Look
    {
        bool glow = false;
        bool shadow = false;
        juce::Colour gloss, ring, symbol;
    };

    ModulePower();

    static Geometry geometryFor (float width, float height);
    static Look lookFor (bool on, bool highlighted, bool down);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePower)
};
} // namespace velk::widgets
