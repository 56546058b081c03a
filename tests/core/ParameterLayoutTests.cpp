/*
 * Checks the processor's twenty host parameters against an expected table covering order, IDs,
 * names, units, ranges, defaults and whether each is a switch. It also checks that eqParameterId
 * clamps the band index and that floats and switches show their default text.
 */
#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One row per parameter. isSwitch means the parameter must be a palven::BoolParam.
struct Expected
{
    const char* id;
    const char* name;
    bool isSwitch;
    float start, end, interval, defaultValue;
    const char* unit;
};

// The host's parameter list, in host order.
const Expected layout[] = {
    { "tone", "Tone", false, 0, 100, 0.1f, 25, "%" },
    { "mute", "Mute", true, 0, 1, 1, 0, "" },
    { "trim", "Output Trim", false, -12, 12, 0.1f, 0, "dB" },
    { "comp", "Comp", false, 0, 100, 0.1f, 0, "%" },
    { "allsat", "All Saturation", false, 0, 200, 1, 100, "%" },
    { "mix", "Mix", false, 0, 100, 0.1f, 100, "%" },
    { "eq_low", "EQ Low 45 Hz", false, -6, 6, 0.05f, 0, "dB" },
    { "eq_lowmid", "EQ Low Mids 550 Hz", false, -6, 6, 0.05f, 0, "dB" },
    { "eq_highmid", "EQ High Mids 3 kHz", false, -6, 6, 0.05f, 0, "dB" },
    { "eq_air", "EQ Air 22 kHz", false, -6, 6, 0.05f, 0, "dB" },
    { "push", "Push", false, 0, 100, 0.1f, 0, "%" },
    { "flood", "Flood", true, 0, 1, 1, 0, "" },
    { "space", "Space", false, 0, 100, 0.1f, 0, "%" },
    { "width", "Width", false, 0, 100, 0.1f, 0, "%" },
    { "busout", "Bus Output", false, -12, 12, 0.1f, 0, "dB" },
    { "eq_on", "EQ On", true, 0, 1, 1, 1, "" },
    { "push_on", "Push On", true, 0, 1, 1, 1, "" },
    { "space_on", "Space On", true, 0, 1, 1, 1, "" },
    { "width_on", "Width On", true, 0, 1, 1, 1, "" },
    { "bypass", "Bypass", true, 0, 1, 1, 0, "" },
};
} // namespace

TEST (ParameterLayout, TwentyParametersInHostOrderWithTheirRangesAndDefaults)
{
    VelkSummingAudioProcessor processor;
    // The host-facing list, whose order is the order the host sees.
    const auto& params = processor.getParameters().processor.getParameters();
    ASSERT_EQ (params.size(), (int) std::size (layout));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = layout[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        // Every parameter must be a ranged parameter for the range checks below.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.unit);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (dynamic_cast<palven::BoolParam*> (p) != nullptr, e.isSwitch);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.start);
        EXPECT_FLOAT_EQ (range.end, e.end);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        // A skew of 1 means a linear mapping between plain and normalised values.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // The default is checked twice: through the normalised default mapped back, and through
        // the live raw value of a fresh processor.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (processor.getParameters().getRawParameterValue (e.id)->load(), e.defaultValue);
    }
}

TEST (ParameterLayout, EqParameterIdClampsTheBand)
{
    // Out-of-range bands clamp, so -1 gives the first band and 7 gives the last.
    EXPECT_EQ (velk::eqParameterId (-1), "eq_low");
    EXPECT_EQ (velk::eqParameterId (1), "eq_lowmid");
    EXPECT_EQ (velk::eqParameterId (2), "eq_highmid");
    EXPECT_EQ (velk::eqParameterId (7), "eq_air");
}

TEST (ParameterLayout, FloatsShowJuceDefaultText)
{
    VelkSummingAudioProcessor processor;
    auto* trim = processor.getParameters().getParameter ("trim");
    // Floats show one decimal place, following the 0.1 interval, and a switch at 1 reads "On".
    EXPECT_EQ (trim->getText (trim->convertTo0to1 (-6.0f), 100), "-6.0");
    auto* mute = processor.getParameters().getParameter ("mute");
    EXPECT_EQ (mute->getText (1.0f, 100), "On");
}
