// Audio as a host hears it through the built VST3.
#include "tests/host/HostFixture.h"

#include <cmath>

namespace
{
// Two channels of a sine at half amplitude on a 48 kHz clock: 220 Hz on channel 0 and 330 Hz on
// channel 1, so that a channel mix-up would show in the comparison.
juce::AudioBuffer<float> makeSignal (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 110.0 * c) * i / 48000.0));
    return buffer;
}
} // namespace

// Exact float equality, with no tolerance: at Tone 0 every sample must come through unchanged.
TEST_F (HostedPlugin, ChannelAtToneZeroIsANull)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    setByText (*plugin, "Tone", "0");
    plugin->prepareToPlay (48000.0, 512);

    const auto signal = makeSignal (4096);
    // The 4096 samples go through as eight blocks of 512.
    const auto out = process (*plugin, signal);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), signal.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST_F (HostedPlugin, OutputTrimScalesTheChannel)
{
    for (const char* dB : { "-6", "6" })
    {
        SCOPED_TRACE (dB);
        auto plugin = createInstance();
        ASSERT_NE (plugin, nullptr);
        setByText (*plugin, "Tone", "0");
        setByText (*plugin, "Output Trim", dB);
        plugin->prepareToPlay (48000.0, 512);

        const auto signal = makeSignal (8192);
        const auto out = process (*plugin, signal);
        // The RMS ratio is taken over the second half only, samples 4096 to 8191. At -6 dB the
        // ratio comes out near 0.501.
        const float gain = out.getRMSLevel (0, 4096, 4096) / signal.getRMSLevel (0, 4096, 4096);
        // The measured gain must match the dB text within 0.01 dB. For example, "6" reads as 6.0.
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gain), juce::String (dB).getFloatValue(), 0.01f);
    }
}

TEST_F (HostedPlugin, HostBypassFadesToTheDrySignal)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    // The trim of -12 dB would change the output if bypass let the processing through. With Bypass
    // on, channel 0 must equal the input from the first sample.
    setByText (*plugin, "Output Trim", "-12");
    setByText (*plugin, "Bypass", "On");
    plugin->prepareToPlay (48000.0, 512);

    const auto signal = makeSignal (1024);
    const auto out = process (*plugin, signal);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), signal.getSample (0, i));
}
