/*
 * Checks that ChannelChain applies drive, a mute/duck gate, trim, a linked compressor and a
 * character stage to a block of host channels in place. Harness prepares one chain and feeds whole
 * signals through it in sub-blocks of a chosen size. referenceProcess restates the chain one
 * sample at a time, and two tests require the real chain to match it bit for bit in audio, meter
 * and detector state. The remaining tests pin single behaviours: exact neutral passthrough,
 * clamping, ramp and fade lengths, compressor settling and glide, channel limits, out-of-range
 * input, and what prepare keeps or resets.
 */
#include "core/dsp/ChannelChain.h"

#include "core/dsp/FloatMath.h"
#include "core/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using velk::dsp::ChannelBlockParams;
using velk::dsp::ChannelChain;

// Deterministic noise in [-1, 1).
struct Noise
{
    // Fixed seed, so every test run and every Noise instance produces the same sequence; the
    // update is a 32-bit linear congruential step that wraps through unsigned overflow.
    std::uint32_t state = 0x12345678u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits give an integer in 0..16777215 that a float holds exactly; scaling by
        // 2/2^24 maps it to [0, 2) and subtracting 1 gives [-1, 1). For example, 8388608 maps to
        // 0.0.
        return static_cast<float> (state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// Settings that should leave the signal untouched: zero tone gives a drive target of 0, 0 dB trim
// gives unit gain, and zero comp keeps the compressor inactive. Muted and ducked keep their
// defaults.
ChannelBlockParams neutral()
{
    ChannelBlockParams p;
    p.toneFactor = 0.0f;
    p.groupSaturation = 1.0f;
    p.trimDb = 0.0f;
    p.compFactor = 0.0f;
    return p;
}

// Runs the chain over whole signals in sub-blocks of blockSize samples.
struct Harness
{
    ChannelChain chain;
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;

    // Pointers are taken after all channel vectors exist, so each points at that channel's own
    // storage. The chain is prepared for exactly numChannels.
    Harness (double sampleRate, int numChannels, int length)
        : channels (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (length)))
    {
        for (auto& c : channels)
            pointers.push_back (c.data());
        chain.prepare (sampleRate, numChannels);
    }

    // The final sub-block is shorter when the length is not a multiple of blockSize. For example,
    // 4800 samples in 512-sample blocks gives nine full blocks and one of 192.
    void run (const ChannelBlockParams& params, int blockSize = 512)
    {
        const int length = static_cast<int> (channels[0].size());
        for (int offset = 0; offset < length; offset += blockSize)
        {
            const int len = std::min (blockSize, length - offset);
            // The offset indexes into the same full-length buffers, and the chain overwrites those
            // samples in place.
            chain.process (pointers.data(), offset, len, static_cast<int> (pointers.size()), params);
        }
    }
};

// The chain one sample at a time, written straight from its formulas; the real one works in runs and must give
// the same bits.
void referenceProcess (ChannelChain& c, float* const* channels, int offset, int length, int numHostChannels,
                       const ChannelBlockParams& p)
{
    // A NaN fails v > lo and so becomes lo. This is why a NaN saturation gives a drive of 0.
    const auto clamp = [] (float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; };
    // Moves v linearly toward target by at most step without overshooting; a value already at
    // target stays put.
    const auto slew = [] (float& v, float target, float step)
    {
        if (v < target)
            v = std::min (v + step, target);
        else if (v > target)
            v = std::max (v - step, target);
    };
    // For example, tone 0.8 times saturation 1.7 gives 1.36; products above 2 are held at 2.
    const float driveTarget = clamp (p.groupSaturation * p.toneFactor, 0.0f, 2.0f);
    const float gateTarget = p.muted || p.ducked ? 0.0f : 1.0f;
    // Trim is limited to ±12 dB before conversion to linear gain, so +20 dB behaves like +12 dB
    // (about 3.98).
    const float trimTarget = std::pow (10.0f, clamp (p.trimDb, -12.0f, 12.0f) / 20.0f);
    const float compTarget = clamp (p.compFactor, 0.0f, 1.0f);
    // At most two channels are processed, matching the size of x below; extra host channels are
    // left alone.
    const int nch = std::min (numHostChannels, c.numChannels);
    // A negative value marks a state that has not been set since prepare. The first block jumps
    // straight to the target instead of ramping, which is why a chain muted from its first block
    // starts silent.
    if (c.drive < 0.0f)
        c.drive = driveTarget;
    if (c.gate < 0.0f)
        c.gate = gateTarget;
    if (c.trimGain < 0.0f)
        c.trimGain = trimTarget;
    if (c.compSmoothed < 0.0f)
        c.compSmoothed = compTarget;
    // The glide coefficient scales with block length but is bounded. For example, 512 samples
    // gives 0.01536, 333 gives 0.00999 (raised to 0.01), and 6667 gives 0.20001 (lowered to 0.2).
    const float k = clamp (static_cast<float> (length) * 3e-5f, 0.01f, 0.2f);
    // The comp amount moves one step per call, not per sample, and snaps onto the knob once within
    // 0.001 of it.
    c.compSmoothed += (compTarget - c.compSmoothed) * k;
    if (std::abs (c.compSmoothed - compTarget) < 0.001f)
        c.compSmoothed = compTarget;
    c.compAmount = clamp (c.compSmoothed, 0.0f, 1.0f);
    // The threshold runs from -8 dB at amount 0 down to -32 dB at amount 1.
    c.compThresholdDb = -8.0f - 24.0f * c.compAmount;
    // While inactive the detector is not updated and the meter reads 0.
    const bool active = c.compAmount > 1e-6f;
    for (int s = offset; s < offset + length; ++s)
    {
        slew (c.drive, driveTarget, c.driveStep);
        slew (c.gate, gateTarget, c.gateStep);
        slew (c.trimGain, trimTarget, c.trimStep);
        const float g = c.trimGain * c.gate;
        float x[2] = {};
        for (int ch = 0; ch < nch; ++ch)
        {
            const float v = channels[ch][s];
            // Range guard: NaN, infinities and any magnitude of 1e6 or more enter as 0. The
            // comparisons are strict, so 1e6 itself is zeroed while 9e5 passes.
            x[ch] = v > -1e6f && v < 1e6f ? v : 0.0f;
        }
        if (active)
        {
            // Mono uses its one channel in both slots, so the power equals x0 squared, the same as
            // stereo with identical channels.
            const float r = nch > 1 ? x[1] : x[0];
            const float power = (x[0] * x[0] + r * r) * 0.5f;
            c.detectorPower += (power - c.detectorPower) * c.detectorCoef;
            // Overshoot in dB above the threshold; the 1e-20 keeps the logarithm finite when the
            // power is zero.
            const float over = 10.0f * velk::dsp::log10Float (c.detectorPower + 1e-20f) - c.compThresholdDb;
            float target = 0.0f;
            // Soft knee 6 dB wide. Below -3 there is no reduction, above +3 the reduction is a
            // third of the overshoot, and between them the quadratic (over + 3)^2 / 36 joins both
            // ends (0 at -3, 1 at +3).
            if (over <= -3.0f)
                target = 0.0f;
            else if (over >= 3.0f)
                target = over * 0.3333333f;
            else
                target = (over + 3.0f) * 0.3333333f * (over + 3.0f) / 12.0f;
            // The attack coefficient applies when the reduction is rising, the release coefficient
            // when it is falling.
            c.reductionState +=
                (target - c.reductionState) * (target > c.reductionState ? c.attackCoef : c.releaseCoef);
            // tanh bounds the applied reduction below 6 dB. For example, a state of 6 gives
            // tanh(1) × 6, about 4.57 dB.
            c.reductionDb = velk::dsp::tanhFloat (c.reductionState / 6.0f) * 6.0f;
            for (int ch = 0; ch < nch; ++ch)
                x[ch] *= velk::dsp::exp10Float (-c.reductionDb * 0.05f);
        }
        for (int ch = 0; ch < nch; ++ch)
            channels[ch][s] = (x[ch] + c.stage.step (ch, x[ch], c.drive)) * g;
    }
    // The meter shows the last sample's reduction, or 0 when the compressor is inactive.
    c.reductionMeter = active ? c.reductionDb : 0.0f;
}

// Block lengths of 1, 63, 64 and 65 and changing settings move ramps, the gate and the comp glide
// across block edges, including both k clamps, for ten rounds.
TEST (ChannelChain, RunsGiveTheBitsOfTheOneSampleFormulas)
{
    struct Step
    {
        int length;
        ChannelBlockParams params;
    };
    ChannelBlockParams colour;
    colour.toneFactor = 0.8f;
    colour.groupSaturation = 1.7f;
    colour.trimDb = 7.5f;
    colour.compFactor = 1.0f;
    ChannelBlockParams quieter = colour;
    quieter.toneFactor = 0.1f;
    quieter.compFactor = 0.35f;
    quieter.trimDb = -12.0f;
    quieter.ducked = true;
    ChannelBlockParams off = neutral();
    const Step steps[] = {{512, colour}, {1, colour},   {63, quieter},   {64, quieter}, {65, colour},
                          {700, off},    {129, colour}, {2048, quieter}, {16, colour},  {333, off}};

    for (const int numChannels : {1, 2})
    {
        SCOPED_TRACE (numChannels);
        constexpr int rounds = 10;
        int total = 0;
        for (const auto& step : steps)
            total += step.length * rounds;
        Harness real (44100.0, numChannels, total);
        real.chain.stage.setCharacter (velk::dsp::laneCharacterTable[18]);
        Noise noise;
        for (auto& c : real.channels)
            for (size_t i = 0; i < c.size(); ++i)
            {
                // Loud, soft and quiet stretches walk the detector through the slope, the knee and below it.
                const float levels[] = {1.0f, 0.03f, 0.004f};
                // The level changes every 4000 samples in a repeating cycle of 1, 0.03 and 0.004.
                c[i] = noise.next() * levels[(i / 4000) % 3];
            }
        // One NaN checks that the range guard gives the same bits in both paths.
        real.channels[0][100] = std::numeric_limits<float>::quiet_NaN();
        // Copying after prepare and setCharacter starts the reference from identical state; the
        // expected buffers copy the identical input.
        ChannelChain reference = real.chain;
        auto expected = real.channels;
        std::vector<float*> expectedPointers;
        for (auto& c : expected)
            expectedPointers.push_back (c.data());

        int offset = 0;
        for (int round = 0; round < rounds; ++round)
            for (const auto& step : steps)
            {
                real.chain.process (real.pointers.data(), offset, step.length, numChannels, step.params);
                referenceProcess (reference, expectedPointers.data(), offset, step.length, numChannels, step.params);
                // ASSERT stops at the first block that diverges, and the streamed offset
                // identifies it.
                ASSERT_EQ (real.chain.reductionMeter, reference.reductionMeter) << offset;
                ASSERT_EQ (real.chain.detectorPower, reference.detectorPower) << offset;
                offset += step.length;
            }
        EXPECT_EQ (real.channels, expected);
    }
}

// The stage runs both channels side by side and the compressor's conversions run over whole runs: on denormals,
// signed zeros, samples that pin the compressor and ones beyond the range guard, with denormals flushed or not, the
// output keeps the bits of the one-sample formulas.
TEST (ChannelChain, AwkwardSamplesKeepTheOneSampleBits)
{
    ChannelBlockParams colour;
    colour.toneFactor = 1.0f;
    colour.groupSaturation = 2.0f;
    colour.trimDb = 3.0f;
    colour.compFactor = 1.0f;
    const int blockSizes[] = {1, 3, 64, 65, 333};
    for (const bool flushed : {false, true})
        for (const int numChannels : {1, 2})
        {
            SCOPED_TRACE (::testing::Message() << numChannels << " channels" << (flushed ? ", flushed" : ""));
            // The optional confines flushing to the flushed pass; the guard ends with this loop
            // iteration.
            std::optional<velk::dsp::ScopedFlushDenormals> flush;
            if (flushed)
                flush.emplace();
            constexpr int total = 6000;
            Harness real (48000.0, numChannels, total);
            real.chain.stage.setCharacter (velk::dsp::laneCharacterTable[9]);
            Noise noise;
            // These values are placed at every index that is 3 mod 7, cycling through the eight:
            // denormals, signed zeros, a value inside the guard, one at the guard (zeroed), and
            // one far beyond it.
            const float awkward[] = {1e-40f, -1e-45f, 0.0f, -0.0f, 9e5f, -9e5f, 1e6f, -3e30f};
            for (auto& c : real.channels)
                for (size_t i = 0; i < c.size(); ++i)
                    c[i] = i % 7 == 3 ? awkward[(i / 7) % 8] : noise.next() * (i < 3000 ? 0.5f : 1e-30f);
            ChannelChain reference = real.chain;
            auto expected = real.channels;
            std::vector<float*> expectedPointers;
            for (auto& c : expected)
                expectedPointers.push_back (c.data());

            for (int offset = 0, k = 0; offset < total; ++k)
            {
                // Block sizes cycle through 1, 3, 64, 65 and 333 until the 6000 samples are used
                // up.
                const int length = std::min (blockSizes[k % 5], total - offset);
                real.chain.process (real.pointers.data(), offset, length, numChannels, colour);
                referenceProcess (reference, expectedPointers.data(), offset, length, numChannels, colour);
                ASSERT_EQ (real.chain.reductionMeter, reference.reductionMeter) << offset;
                offset += length;
            }
            EXPECT_EQ (real.channels, expected);
        }
}

TEST (ChannelChain, NeutralSettingsPassTheInputExactly)
{
    for (const int numChannels : {1, 2})
    {
        SCOPED_TRACE (numChannels);
        Harness h (48000.0, numChannels, 48000);
        Noise noise;
        for (auto& c : h.channels)
            for (auto& s : c)
                s = noise.next();
        const auto input = h.channels;
        // 480-sample blocks, with exact equality required, and the meter must read 0.
        h.run (neutral(), 480);
        EXPECT_EQ (h.channels, input);
        EXPECT_EQ (h.chain.reductionMeter, 0.0f);
    }
}

// Full colour, then eight seconds of silence with neutral settings; fresh noise afterwards must
// pass bit for bit.
TEST (ChannelChain, NeutralAgainOnceTheColourTailsHaveDecayed)
{
    // The processor runs the chains with denormals flushed; filter tails only reach exactly zero that way.
    velk::dsp::ScopedFlushDenormals flush;
    Harness h (44100.0, 2, 44100);
    Noise noise;
    auto params = neutral();
    params.toneFactor = 1.0f;
    params.compFactor = 1.0f;
    for (auto& c : h.channels)
        for (auto& s : c)
            s = noise.next();
    h.run (params);

    // The COMP amount glides to 0 in about 5 s of 512-sample blocks; the filter tails are gone well before.
    params = neutral();
    // With k = 0.01536 per 512-sample block, going from 1 to within 0.001 of 0 takes about
    // ln(0.001) / ln(0.98464), roughly 446 blocks, or about 5.2 s at 44.1 kHz. The snap then makes
    // the amount exactly 0.
    for (int second = 0; second < 8; ++second)
    {
        for (auto& c : h.channels)
            std::fill (c.begin(), c.end(), 0.0f);
        h.run (params);
    }
    for (auto& c : h.channels)
        for (auto& s : c)
            s = noise.next();
    const auto input = h.channels;
    h.run (params);
    EXPECT_EQ (h.channels, input);
}

// Because drive starts unset after prepare, the first block snaps it to its target, so an exact
// comparison holds after 64 samples.
TEST (ChannelChain, DriveFollowsToneTimesGroupSaturation)
{
    struct Case
    {
        const char* name;
        float tone, saturation, expectedDrive;
    };
    const Case cases[] = {
        {"busAt200", 1.0f, 2.0f, 2.0f},
        {"noBus", 1.0f, 1.0f, 1.0f},
        {"quarter", 0.25f, 1.0f, 0.25f},
        {"clampedHigh", 1.0f, 3.5f, 2.0f},
        {"brokenSaturation", 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Harness h (48000.0, 2, 64);
        auto params = neutral();
        params.toneFactor = c.tone;
        params.groupSaturation = c.saturation;
        h.run (params);
        EXPECT_EQ (h.chain.drive, c.expectedDrive);
    }
}

// The neutral run snaps the trim gain to 1; the second run ramps from there by trimStep per
// sample.
TEST (ChannelChain, TrimRampsLinearlyToItsLimitedGain)
{
    struct Case
    {
        const char* name;
        float trimDb, effectiveDb;
    };
    const Case cases[] = {
        {"plus12", 12.0f, 12.0f},
        {"minus12", -12.0f, -12.0f},
        {"plus20", 20.0f, 12.0f},
        {"minus30", -30.0f, -12.0f},
    };
    const double sampleRate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Harness h (sampleRate, 1, 9600);
        std::fill (h.channels[0].begin(), h.channels[0].end(), 0.5f);
        h.run (neutral(), 64); // settles the gain at 0 dB
        std::fill (h.channels[0].begin(), h.channels[0].end(), 0.5f);
        auto params = neutral();
        params.trimDb = c.trimDb;
        h.run (params, 64);

        const float target = std::pow (10.0f, c.effectiveDb / 20.0f);
        const float step = h.chain.trimStep;
        EXPECT_EQ (h.channels[0].back(), 0.5f * target);
        // The first sample has already taken one step away from unity gain.
        EXPECT_EQ (h.channels[0][0], 0.5f * (target > 1.0f ? 1.0f + step : 1.0f - step));
        const auto rampLength = static_cast<long> (std::ceil (std::abs (target - 1.0f) / step));
        const long firstAtTarget =
            std::find (h.channels[0].begin(), h.channels[0].end(), 0.5f * target) - h.channels[0].begin();
        // Exact search for the first sample at the target gain, allowing one sample of rounding
        // either way.
        EXPECT_NEAR (firstAtTarget + 1, rampLength, 1);
        // The test holds the ramp to about 20 ms per unit of gain, 1/960 per sample at 48 kHz. At
        // +12 dB that is about 2.98 × 960, roughly 2862 samples, which fits inside 9600.
        EXPECT_NEAR (static_cast<double> (rampLength) / sampleRate, std::abs (target - 1.0) * 0.02, 1e-4);
    }
}

TEST (ChannelChain, MuteAndDuckFadeOverTenMilliseconds)
{
    for (const bool byDuck : {false, true})
    {
        SCOPED_TRACE (byDuck ? "ducked" : "muted");
        const double sampleRate = 48000.0;
        const int fade = 480;
        Harness h (sampleRate, 2, 1024);
        for (auto& c : h.channels)
            std::fill (c.begin(), c.end(), 0.5f);
        h.run (neutral());

        auto silent = neutral();
        (byDuck ? silent.ducked : silent.muted) = true;
        for (auto& c : h.channels)
            std::fill (c.begin(), c.end(), 0.5f);
        h.run (silent);
        const auto& left = h.channels[0];
        // The fade covers 480 samples (10 ms at 48 kHz), so after 240 steps the gate is 0.5 and
        // 0.5 input gives 0.25.
        EXPECT_NEAR (left[fade / 2 - 1], 0.25f, 1e-5f);
        EXPECT_GT (left[fade - 2], 0.0f);
        // After the 480th step the gate is exactly 0 for the rest of the block.
        for (int i = fade - 1; i < 1024; ++i)
            ASSERT_EQ (left[static_cast<size_t> (i)], 0.0f) << i;
        for (int i = 1; i < fade; ++i)
            ASSERT_LT (left[static_cast<size_t> (i)], left[static_cast<size_t> (i - 1)]) << i;

        for (auto& c : h.channels)
            std::fill (c.begin(), c.end(), 0.5f);
        // Unmuting ramps back up at the same rate and reaches full gain at the same sample index.
        h.run (neutral());
        EXPECT_NEAR (h.channels[1][fade / 2 - 1], 0.25f, 1e-5f);
        EXPECT_EQ (h.channels[1][fade - 1], 0.5f);
    }
}

// The gate starts unset, so it snaps to 0 without a fade.
TEST (ChannelChain, MutedFromTheFirstBlockStartsSilent)
{
    Harness h (48000.0, 2, 256);
    for (auto& c : h.channels)
        std::fill (c.begin(), c.end(), 0.5f);
    auto params = neutral();
    params.muted = true;
    h.run (params);
    EXPECT_EQ (h.channels[0][0], 0.0f);
    EXPECT_EQ (h.channels[1][255], 0.0f);
}

// A full-scale sine has a mean power of 0.5 (-3 dB). With the threshold at -32 dB the overshoot is
// about 29 dB and the target about 9.66, and tanh(9.66 / 6) × 6 is about 5.54 dB.
TEST (ChannelChain, CompressorSettlesNearFiveAndAHalfDbOnAFullScaleSine)
{
    const double sampleRate = 48000.0;
    Harness h (sampleRate, 2, 48000);
    auto params = neutral();
    params.compFactor = 1.0f;
    float maxReduction = 0.0f;
    float lastPeak = 0.0f;
    for (int second = 0; second < 2; ++second)
    {
        for (size_t i = 0; i < h.channels[0].size(); ++i)
        {
            const auto phase = 2.0 * 3.14159265358979 * 1000.0 * static_cast<double> (i) / sampleRate;
            // The phase restarts at i = 0 each second; 1 kHz at 48 kHz is exactly 48 samples per
            // cycle, so the wave stays continuous.
            h.channels[0][i] = h.channels[1][i] = static_cast<float> (std::sin (phase));
        }
        for (int offset = 0; offset < 48000; offset += 512)
        {
            h.chain.process (h.pointers.data(), offset, std::min (512, 48000 - offset), 2, params);
            maxReduction = std::max (maxReduction, h.chain.reductionDb);
        }
        lastPeak = 0.0f;
        for (size_t i = 47000; i < 48000; ++i)
            lastPeak = std::max (lastPeak, std::abs (h.channels[0][i]));
    }
    EXPECT_NEAR (h.chain.reductionMeter, 5.54f, 0.05f);
    EXPECT_NEAR (20.0f * std::log10 (lastPeak), -5.54f, 0.1f);
    EXPECT_LT (maxReduction, 6.0f);
    // The first block snaps the comp amount straight to 1, so the threshold is exactly -32 dB.
    EXPECT_EQ (h.chain.compThresholdDb, -32.0f);
}

TEST (ChannelChain, ReductionNeverReachesSixDb)
{
    Harness h (48000.0, 2, 48000);
    auto params = neutral();
    params.compFactor = 1.0f;
    for (size_t i = 0; i < h.channels[0].size(); ++i)
        h.channels[0][i] = h.channels[1][i] = (i / 100) % 2 == 0 ? 9.0e5f : -9.0e5f;
    for (int offset = 0; offset < 48000; offset += 250)
    {
        h.chain.process (h.pointers.data(), offset, 250, 2, params);
        ASSERT_LE (h.chain.reductionDb, 6.0f);
    }
    EXPECT_GT (h.chain.reductionMeter, 5.9f);
}

TEST (ChannelChain, CompZeroLeavesTheLevelAlone)
{
    Harness h (48000.0, 2, 4800);
    for (auto& c : h.channels)
        std::fill (c.begin(), c.end(), 1.0f);
    h.run (neutral());
    EXPECT_EQ (h.chain.reductionMeter, 0.0f);
    EXPECT_EQ (h.chain.reductionDb, 0.0f);
    // With comp at 0 the detector is never updated and keeps the value prepare gave it.
    EXPECT_EQ (h.chain.detectorPower, 1e-12f);
    EXPECT_EQ (h.channels[0].back(), 1.0f);
}

TEST (ChannelChain, CompAmountGlidesPerSubBlock)
{
    struct Case
    {
        const char* name;
        int length;
        float k;
    };
    const Case cases[] = {
        {"block512", 512, 512.0f * 3e-5f},
        {"short333", 333, 0.01f},
        {"long6667", 6667, 0.2f},
        {"tiny16", 16, 0.01f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Harness h (48000.0, 2, c.length);
        // The neutral run snaps the comp state to 0, so the next run moves it to exactly k.
        h.run (neutral(), c.length);
        auto params = neutral();
        params.compFactor = 1.0f;
        h.run (params, c.length);
        EXPECT_EQ (h.chain.compAmount, c.k);
        EXPECT_EQ (h.chain.compThresholdDb, -8.0f - 24.0f * c.k);
    }

    Harness h (48000.0, 2, 512);
    auto params = neutral();
    params.compFactor = 0.5f;
    h.run (params);
    EXPECT_EQ (h.chain.compAmount, 0.5f) << "the first block after prepare starts at the knob";
    // 0.5 + 0.0009 × 0.01536 lies within 0.001 of 0.5009, so the amount snaps onto the knob.
    params.compFactor = 0.5009f;
    h.run (params);
    EXPECT_EQ (h.chain.compAmount, 0.5009f) << "within 0.001 it lands on the knob";
}

TEST (ChannelChain, MonoDetectsTheSquareOfItsOneChannel)
{
    Harness mono (48000.0, 1, 9600);
    Harness stereo (48000.0, 2, 9600);
    Noise noise;
    for (size_t i = 0; i < 9600; ++i)
        mono.channels[0][i] = stereo.channels[0][i] = stereo.channels[1][i] = noise.next();
    auto params = neutral();
    params.compFactor = 0.8f;
    params.toneFactor = 0.6f;
    mono.run (params);
    stereo.run (params);
    EXPECT_EQ (mono.chain.detectorPower, stereo.chain.detectorPower);
    EXPECT_EQ (mono.channels[0], stereo.channels[0]);
    EXPECT_GT (mono.chain.reductionMeter, 0.0f);
}

// A third host channel beyond the two prepared ones is left untouched, while a prepared channel is
// trimmed.
TEST (ChannelChain, TouchesOnlyItsPreparedChannels)
{
    Harness h (48000.0, 2, 512);
    h.channels.push_back (std::vector<float> (512, 0.75f));
    h.pointers.push_back (h.channels.back().data());
    for (int c = 0; c < 2; ++c)
        std::fill (h.channels[static_cast<size_t> (c)].begin(), h.channels[static_cast<size_t> (c)].end(), 0.5f);
    auto params = neutral();
    params.trimDb = -12.0f;
    h.run (params);
    EXPECT_EQ (h.channels[2], std::vector<float> (512, 0.75f));
    EXPECT_LT (h.channels[1][0], 0.5f);

    Harness mono (48000.0, 1, 512);
    mono.channels.push_back (std::vector<float> (512, 0.75f));
    mono.pointers.push_back (mono.channels.back().data());
    mono.run (params);
    EXPECT_EQ (mono.channels[1], std::vector<float> (512, 0.75f));
}

TEST (ChannelChain, OutOfRangeSamplesCountAsSilence)
{
    Harness h (48000.0, 2, 4);
    // NaN, 2e6, -1e6 and infinity are all treated as silence; 9e5 stays inside the guard.
    h.channels[0] = {std::numeric_limits<float>::quiet_NaN(), 2.0e6f, -1.0e6f, 0.25f};
    h.channels[1] = {0.5f, std::numeric_limits<float>::infinity(), 9.0e5f, -0.25f};
    auto params = neutral();
    params.compFactor = 1.0f;
    h.run (params);
    for (int c = 0; c < 2; ++c)
        for (const float s : h.channels[static_cast<size_t> (c)])
            EXPECT_TRUE (std::isfinite (s));
    EXPECT_EQ (h.channels[0][0], 0.0f);
    EXPECT_EQ (h.channels[0][1], 0.0f);
    EXPECT_EQ (h.channels[0][2], 0.0f);
}

TEST (ChannelChain, LowSampleRatesStayFiniteAtFullColour)
{
    for (const double sampleRate : {16000.0, 22050.0})
    {
        SCOPED_TRACE (sampleRate);
        // Two seconds of audio at each low sample rate, with drive 2, full comp and +12 dB trim.
        Harness h (sampleRate, 2, static_cast<int> (sampleRate) * 2);
        h.chain.stage.setCharacter (velk::dsp::laneCharacterTable[21]);
        Noise noise;
        for (size_t i = 0; i < h.channels[0].size(); ++i)
        {
            // Full-scale square near Nyquist plus noise: the 12 kHz low-pass of the harmonics sees the most.
            const float square = (i & 1) != 0 ? 1.0f : -1.0f;
            h.channels[0][i] = square;
            h.channels[1][i] = noise.next();
        }
        auto params = neutral();
        params.toneFactor = 1.0f;
        params.groupSaturation = 2.0f;
        params.compFactor = 1.0f;
        params.trimDb = 12.0f;
        h.run (params);
        float peak = 0.0f;
        for (const auto& c : h.channels)
            for (const float s : c)
            {
                ASSERT_TRUE (std::isfinite (s));
                peak = std::max (peak, std::abs (s));
            }
        // Even with +12 dB of trim (about 3.98 times), the peak must stay below 8.
        EXPECT_LT (peak, 8.0f);
    }
}

TEST (ChannelChain, PreparingKeepsTheAppliedCharacter)
{
    ChannelChain chain;
    chain.prepare (48000.0, 2);
    chain.stage.setCharacter (velk::dsp::laneCharacterTable[5]);
    // After re-preparing at a new rate with a request for three channels, the channel count stays
    // at 2 and the applied character is kept. Drive goes back to unset (-1) and the detector goes
    // back to 1e-12.
    chain.prepare (96000.0, 3);
    EXPECT_EQ (chain.numChannels, 2);
    EXPECT_EQ (chain.stage.character.tiltDb, velk::dsp::laneCharacterTable[5].tiltDb);
    EXPECT_EQ (chain.stage.sampleRate, 96000.0);
    EXPECT_EQ (chain.drive, -1.0f);
    EXPECT_EQ (chain.detectorPower, 1e-12f);
}
} // namespace
