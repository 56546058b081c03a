/*
 * Builds the processor's parameter layout in the order the host lists it. Each parameter is made
 * by a float or boolean helper that gives it a ParameterID with the shared version hint, a linear
 * range and a unit label. EQ band IDs come from eqBandTable and module switch IDs from
 * moduleSwitchTable, through the same ID helpers that setCurrentProgram uses, so the two always
 * name the same parameters.
 */
#include "core/ParameterLayout.h"

#include "core/BoolParam.h"
#include "core/PluginProcessor.h"

namespace velk
{
namespace
{
    // Every ParameterID built here carries this one hint, so all parameters report the same
    // version.
    constexpr int versionHint = 1;

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                          float start, float end, float interval,
                                                          float defaultValue, const juce::String& unit)
    {
        // A skew of 1.0 keeps the range linear, and the interval is the snap step: with 0.1,
        // snapToLegalValue in a writer turns 45.04 into 45.0.
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name,
                                                            juce::NormalisableRange<float> (start, end, interval, 1.0f),
                                                            defaultValue,
                                                            juce::AudioParameterFloatAttributes().withLabel (unit));
    }

    std::unique_ptr<palven::BoolParam> makeBool (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        return std::make_unique<palven::BoolParam> (juce::ParameterID { id, versionHint }, name, defaultValue,
                                                    juce::AudioParameterBoolAttributes());
    }
} // namespace

juce::String eqParameterId (int band)
{
    // An out-of-range band is clamped, not rejected: band 7 yields "eq_air" and band -1 yields
    // "eq_low".
    const int row = juce::jlimit (0, (int) std::size (eqBandTable) - 1, band);
    return juce::String ("eq_") + eqBandTable[row].suffix;
}

juce::String moduleSwitchId (const ModuleSwitch& row)
{
    // For the row { "eq", "EQ On" } this gives "eq_on", the ID finishConstruction looks up for
    // switches.eqOn.
    return juce::String (row.prefix) + "_on";
}

} // namespace velk

juce::AudioProcessorValueTreeState::ParameterLayout VelkSummingAudioProcessor::createParameterLayout()
{
    using namespace velk;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat ("tone", "Tone", 0.0f, 100.0f, 0.1f, 25.0f, "%"));
    layout.add (makeBool ("mute", "Mute", false));
    layout.add (makeFloat ("trim", "Output Trim", -12.0f, 12.0f, 0.1f, 0.0f, "dB"));
    layout.add (makeFloat ("comp", "Comp", 0.0f, 100.0f, 0.1f, 0.0f, "%"));
    layout.add (makeFloat ("allsat", "All Saturation", 0.0f, 200.0f, 1.0f, 100.0f, "%"));
    layout.add (makeFloat ("mix", "Mix", 0.0f, 100.0f, 0.1f, 100.0f, "%"));

    // The band suffixes give "eq_low" to "eq_air", the same IDs as the factory program columns.
    // Each band spans ±6 dB in 0.05 dB steps.
    for (int band = 0; band < (int) std::size (eqBandTable); ++band)
        layout.add (makeFloat (eqParameterId (band), eqBandTable[band].name, -6.0f, 6.0f, 0.05f, 0.0f, "dB"));

    layout.add (makeFloat ("push", "Push", 0.0f, 100.0f, 0.1f, 0.0f, "%"));
    layout.add (makeBool ("flood", "Flood", false));
    layout.add (makeFloat ("space", "Space", 0.0f, 100.0f, 0.1f, 0.0f, "%"));
    layout.add (makeFloat ("width", "Width", 0.0f, 100.0f, 0.1f, 0.0f, "%"));
    layout.add (makeFloat ("busout", "Bus Output", -12.0f, 12.0f, 0.1f, 0.0f, "dB"));

    // The switches default to on, which is the same state setCurrentProgram forces for every
    // module.
    for (const auto& row : moduleSwitchTable)
        layout.add (makeBool (moduleSwitchId (row), row.name, true));

    // getBypassParameter hands this switch to the host, and processBlock crossfades on it.
    layout.add (makeBool ("bypass", "Bypass", false));
    return layout;
}
