// The processor's audio path as a whole: sub-blocks, sanitising, bypass, publishing, and a desk of instances
// meeting in the registry.
#include "core/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace velk::group;

namespace
{
// The sample rate of every test that passes no rate of its own; the bypass fade test derives its
// 576-sample fade from it (0.012 * 48000).
constexpr double rate = 48000.0;

// The value is given in the parameter's own units and mapped to 0..1 through its range. An ASSERT
// inside a void helper ends only the helper, so a missing id fails the test while the caller
// carries on.
void setParam (VelkSummingAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameters().getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// A deterministic stereo test signal: two sines and a little noise.
juce::AudioBuffer<float> makeSignal (int numSamples, int numChannels = 2, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // A fixed seed makes every call give the same noise, so two buffers made with the same
    // arguments are identical; the bit-exact comparisons below rely on this. Channel c's low sine
    // is at 110 + 50 * c Hz (110 Hz left, 160 Hz right), and the 2500 Hz sine is common to all
    // channels.
    juce::Random random (42);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / rate;
            buffer.setSample (c, i, level * (float) (0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + 50.0 * c) * t)
                                                     + 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t))
                                        + 0.05f * (random.nextFloat() - 0.5f));
        }
    return buffer;
}

// Runs `signal` through the processor in blocks of `blockSize`.
juce::AudioBuffer<float> run (VelkSummingAudioProcessor& p, const juce::AudioBuffer<float>& signal, int blockSize)
{
    // The copy is processed in place. Each block is a view that refers to the copy's channels at
    // an offset, so nothing is copied per block, and a length that is not a multiple of the block
    // size ends with a shorter block.
    juce::AudioBuffer<float> out (signal);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        const int len = std::min (blockSize, out.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, len);
        p.processBlock (view, midi);
    }
    return out;
}

float rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    return b.getRMSLevel (channel, start, length);
}

// Each test gets a fresh registry, so instances made in one test meet only each other, never those
// of another test.
struct AudioFrame : ::testing::Test
{
    std::unique_ptr<Registry> registry = std::make_unique<Registry>();

    std::unique_ptr<VelkSummingAudioProcessor> make (int mode = modeChannel, int blockSize = 512, double fs = rate)
    {
        auto p = std::make_unique<VelkSummingAudioProcessor> (*registry);
        // The mode is set before prepareToPlay, so every instance starts prepared in the mode it
        // is tested in.
        p->setMode (mode);
        p->prepareToPlay (fs, blockSize);
        return p;
    }
};
} // namespace

TEST_F (AudioFrame, LongBlocksEqualPreparedSizeBlocks)
{
    for (int mode : { modeChannel, modeBus })
    {
        SCOPED_TRACE (mode == modeBus ? "Bus" : "Channel");
        // One instance, prepared afresh for each run, so voicing row and SPACE voicing are the same.
        auto p = make (mode, 64);
        setParam (*p, "comp", 60.0f);
        setParam (*p, "push", 50.0f);
        setParam (*p, "space", 40.0f);
        setParam (*p, "width", 30.0f);
        setParam (*p, "eq_lowmid", 3.0f);

        const auto signal = makeSignal (4096);
        // Blocks of 1024 exceed the prepared size of 64, so the processor has to cut them into
        // sub-blocks. The comparison is exact, so sub-blocking may not change a single sample.
        const auto longBlocks = run (*p, signal, 1024);
        // Preparing again resets whatever state the first run left, so both runs start from the
        // same point; without it the second run would continue from the end of the first.
        p->prepareToPlay (rate, 64);
        const auto preparedBlocks = run (*p, signal, 64);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_EQ (longBlocks.getSample (c, i), preparedBlocks.getSample (c, i)) << "channel " << c << " sample " << i;
    }
}

TEST_F (AudioFrame, NeutralChainsPassTheInputBitForBit)
{
    auto channel = make (modeChannel);
    setParam (*channel, "tone", 0.0f);
    auto bus = make (modeBus);
    setParam (*bus, "allsat", 0.0f);

    // With tone and allsat at 0 and every other control at its default, both modes must return
    // each sample bit for bit, so a stage that only nearly passes the signal fails here.
    for (auto* p : { channel.get(), bus.get() })
    {
        const auto signal = makeSignal (2048);
        const auto out = run (*p, signal, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), signal.getSample (c, i)) << "sample " << i;
    }
}

TEST_F (AudioFrame, NonFiniteInputBecomesSilence)
{
    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processing");
        auto p = make();
        setParam (*p, "bypass", bypassed ? 1.0f : 0.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        // One NaN and two infinities on different channels and at different positions. Bypassed or
        // not, every sample must come out finite, and the NaN and +inf positions must be exactly
        // 0.
        buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
        buffer.setSample (0, 30, -std::numeric_limits<float>::infinity());
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
        EXPECT_EQ (buffer.getSample (1, 20), 0.0f);
    }
}

TEST_F (AudioFrame, BypassFadesLinearlyOverTwelveMilliseconds)
{
    auto p = make();
    setParam (*p, "trim", -12.0f);   // wet is a quarter of dry, so the fade is easy to follow
    setParam (*p, "tone", 0.0f);
    juce::AudioBuffer<float> ones (2, 2048);
    auto fill = [&] { for (int c = 0; c < 2; ++c) juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 2048); };
    juce::MidiBuffer midi;
    fill();
    p->processBlock (ones, midi);
    fill();
    p->processBlock (ones, midi);   // trim has settled: the wet level is steady

    // The last sample of the second block is the steady wet level, about 0.251 for -12 dB
    // (10^(-12/20)).
    const float wet = ones.getSample (0, 2047);
    setParam (*p, "bypass", 1.0f);
    fill();
    p->processBlock (ones, midi);

    const int fadeLength = (int) std::ceil (0.012 * rate);   // 576 samples
    for (int i = 0; i < fadeLength - 1; ++i)
    {
        // mix rises by 1/576 per sample: sample 0 has 1/576, and sample 287 has 288/576 = 0.5.
        // With wet about 0.251, the expected value there is about 0.251 + 0.749 * 0.5, or 0.626.
        const float mix = std::min (1.0f, (float) (i + 1) / (float) (0.012 * rate));
        ASSERT_NEAR (ones.getSample (0, i), wet + (1.0f - wet) * mix, 1e-4f) << i;
    }
    // Ten samples past the fade the input must come through exactly, and the slot must publish the
    // bypass.
    EXPECT_EQ (ones.getSample (0, fadeLength + 10), 1.0f);
    EXPECT_EQ (loadRelaxed (p->getOwnSlot().bypassed), 1);
}

TEST_F (AudioFrame, FirstBlockAfterPrepareStartsAtTheBypassTarget)
{
    auto p = std::make_unique<VelkSummingAudioProcessor> (*registry);
    setParam (*p, "bypass", 1.0f);
    setParam (*p, "trim", -12.0f);
    // Bypass and trim are set before prepareToPlay, so the first block must already be fully
    // bypassed: every sample equals the input, with no fade from the -12 dB wet level.
    p->prepareToPlay (rate, 512);
    const auto signal = makeSignal (512);
    const auto out = run (*p, signal, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (0, i), signal.getSample (0, i));
}

TEST_F (AudioFrame, ThirdChannelPassesUntouchedAndMonoMirrorsThePeak)
{
    auto p = make();
    setParam (*p, "trim", -6.0f);
    // A three-channel buffer in which channel 2 must come out exactly as it went in.
    auto signal = makeSignal (512, 3);
    const auto out = run (*p, signal, 512);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out.getSample (2, i), signal.getSample (2, i));

    auto mono = std::make_unique<VelkSummingAudioProcessor> (*registry);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    // With a mono layout there is a single channel, yet both peak meters must carry the same
    // nonzero value.
    ASSERT_TRUE (mono->setBusesLayout (layout));
    mono->prepareToPlay (rate, 256);
    run (*mono, makeSignal (256, 1), 256);
    const auto& slot = mono->getOwnSlot();
    EXPECT_GT (loadRelaxed (slot.peakL), 0.0f);
    EXPECT_EQ (loadRelaxed (slot.peakL), loadRelaxed (slot.peakR));
}

TEST_F (AudioFrame, ChannelPublishesItsMetersAndFlags)
{
    auto p = make();
    setParam (*p, "tone", 40.0f);
    setParam (*p, "trim", 3.0f);
    setParam (*p, "mute", 1.0f);
    EXPECT_EQ (loadRelaxed (p->getOwnSlot().prepared), 1);
    run (*p, makeSignal (1024), 512);

    const auto& slot = p->getOwnSlot();
    // tone 40 must show as warmth 0.4 and trim 3 dB as outputDb 3.0. Mute raises silenced, and
    // releaseResources clears prepared.
    EXPECT_FLOAT_EQ (loadRelaxed (slot.warmth), 0.4f);
    EXPECT_FLOAT_EQ (loadRelaxed (slot.outputDb), 3.0f);
    EXPECT_EQ (loadRelaxed (slot.silenced), 1);
    p->releaseResources();
    EXPECT_EQ (loadRelaxed (slot.prepared), 0);
}

TEST_F (AudioFrame, TrimReachesPlusAndMinusTwelveDecibels)
{
    for (float dB : { -12.0f, 12.0f })
    {
        SCOPED_TRACE (dB);
        auto p = make();
        setParam (*p, "tone", 0.0f);
        setParam (*p, "trim", dB);
        const auto signal = makeSignal (8192, 2, 0.1f);
        const auto out = run (*p, signal, 512);
        // Only the second half is measured, so any ramp of the trim has settled. At level 0.1 the
        // ratio must be 10^(dB/20), about 0.251 or 3.98, to within 0.01 dB.
        const float gain = rms (out, 0, 4096, 4096) / rms (signal, 0, 4096, 4096);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gain), dB, 0.01f);
    }
}

TEST_F (AudioFrame, BusSaturationReachesItsChannelsAndSoloDucksTheOthers)
{
    auto bus = make (modeBus);
    auto follower = make();
    auto reference = make();
    reference->setGroup (2);   // a group without a Bus: saturation factor 1
    // Pinning reference to the follower's varSlot makes the two Channels differ only in the group
    // they belong to, so any difference in output comes from the Bus's saturation.
    registry->pinVarSlot (reference->getSlotIndex(), loadRelaxed (follower->getOwnSlot().varSlot));
    setParam (*follower, "tone", 100.0f);
    setParam (*reference, "tone", 100.0f);

    setParam (*bus, "allsat", 200.0f);
    run (*bus, makeSignal (512), 512);
    // allsat 200 shows up as a factor of 2.0 in the group the default-made instances share.
    EXPECT_FLOAT_EQ (loadRelaxed (registry->groups[0].busSaturation), 2.0f);

    const auto signal = makeSignal (4096);
    const auto followed = run (*follower, signal, 512);
    const auto plain = run (*reference, signal, 512);
    float difference = 0.0f;
    for (int i = 0; i < 4096; ++i)
        difference = std::max (difference, std::abs (followed.getSample (0, i) - plain.getSample (0, i)));
    EXPECT_GT (difference, 1e-3f) << "the Channel must drive harder with its Bus at 200 %";

    // Bypassing the Bus still hands its saturation to the group.
    setParam (*bus, "bypass", 1.0f);
    setParam (*bus, "allsat", 50.0f);
    run (*bus, makeSignal (512), 512);
    // The bypassed Bus still publishes allsat 50 as 0.5.
    EXPECT_FLOAT_EQ (loadRelaxed (registry->groups[0].busSaturation), 0.5f);

    // Another Channel of the group soloed: the follower ducks to silence within its gate fade.
    auto soloist = make();
    soloist->setSolo (true);
    const auto ducked = run (*follower, signal, 512);
    // Only the second half is measured, after the duck's fade; the follower must be silent there
    // without raising its own silenced flag.
    EXPECT_EQ (rms (ducked, 0, 2048, 2048), 0.0f);
    EXPECT_EQ (loadRelaxed (follower->getOwnSlot().silenced), 0);   // a duck is not a mute
    const auto soloed = run (*soloist, signal, 512);
    EXPECT_GT (rms (soloed, 0, 2048, 2048), 0.1f);
}

TEST_F (AudioFrame, ADepartedBusNoLongerDrivesItsGroup)
{
    auto channel = make();
    {
        auto bus = make (modeBus);
        setParam (*bus, "allsat", 200.0f);
        bus.reset();
    }
    // As if the Bus's last block had landed after its departure reset the factor.
    storeRelaxed (registry->groups[0].busSaturation, 2.0f);

    auto reference = make();
    reference->setGroup (3);
    registry->pinVarSlot (reference->getSlotIndex(), loadRelaxed (channel->getOwnSlot().varSlot));
    const auto signal = makeSignal (2048);
    // Bit-exact equality with a Channel of group 3 shows that the follower ignores the factor of
    // 2.0 written above once its Bus has gone.
    const auto a = run (*channel, signal, 512);
    const auto b = run (*reference, signal, 512);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
}

TEST_F (AudioFrame, LowSampleRatesStayFinite)
{
    for (double fs : { 16000.0, 22050.0 })
        for (int mode : { modeChannel, modeBus })
        {
            SCOPED_TRACE (fs);
            // Every control is at its maximum and both upper EQ bands are boosted by 6 dB, at
            // rates whose Nyquist frequency is only 8 kHz and 11.025 kHz. Every sample must stay
            // finite, and the peak must stay above 0.05.
            auto p = make (mode, 256, fs);
            setParam (*p, "tone", 100.0f);
            setParam (*p, "comp", 100.0f);
            setParam (*p, "push", 100.0f);
            setParam (*p, "space", 100.0f);
            setParam (*p, "width", 100.0f);
            setParam (*p, "eq_air", 6.0f);
            setParam (*p, "eq_highmid", 6.0f);
            const auto out = run (*p, makeSignal (16384, 2, 0.9f), 256);
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
                    peak = std::max (peak, std::abs (out.getSample (c, i)));
                }
            EXPECT_GT (peak, 0.05f) << "the output must not have gone silent";
        }
}

TEST_F (AudioFrame, ProcessBlockNeverAllocates)
{
    auto channel = make (modeChannel, 256);
    auto bus = make (modeBus, 256);
    auto signal = makeSignal (256);
    juce::MidiBuffer midi;

    // Warm-up outside the count.
    for (auto* p : { channel.get(), bus.get() })
    {
        auto b = signal;
        p->processBlock (b, midi);
    }

    struct Step
    {
        const char* id;
        float value;
    };
    const Step steps[] = { { "tone", 80.0f }, { "comp", 100.0f }, { "bypass", 1.0f }, { "push", 100.0f },
                           { "flood", 1.0f }, { "space", 70.0f }, { "width", 90.0f }, { "bypass", 0.0f },
                           { "mute", 1.0f }, { "eq_air", -6.0f } };

    std::size_t allocations = 0;
    for (int block = 0; block < 100; ++block)
    {
        // Between blocks, on the "message thread": parameter, mode and group changes.
        for (auto* p : { channel.get(), bus.get() })
            setParam (*p, steps[block % 10].id, steps[block % 10].value);
        // Group and mode change on blocks 10, 35, 60 and 85. The Channel moves to groups 3, 4, 5
        // and 6, and the Bus instance switches to Channel, Bus, Channel and Bus, so both switches
        // happen inside the counted loop.
        if (block % 25 == 10)
        {
            channel->setGroup (1 + block % 8);
            bus->setMode (block % 2 == 0 ? modeChannel : modeBus);
        }

        // The buffer copies allocate, so they are made before the guard starts counting; only the
        // two processBlock calls fall inside it.
        auto a = signal;
        auto b = signal;
        velk::test::AllocationGuard guard;
        channel->processBlock (a, midi);
        bus->processBlock (b, midi);
        allocations += guard.count();
    }
    EXPECT_EQ (allocations, 0u);

    // Positive control: the counter does see an allocation.
    velk::test::AllocationGuard guard;
    ::operator delete (::operator new (16));
    // One new gives a count of exactly one, which shows that the guard counts allocations and that
    // the delete adds nothing. Without this check, a counter that never counts would pass the zero
    // above.
    EXPECT_EQ (guard.count(), 1u);
}
