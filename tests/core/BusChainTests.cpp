/*
 * Tests the bus chain end to end by driving it the way the host block loop does and comparing its
 * output with exact expectations. Neutral settings and switched-off modules must pass audio bit
 * for bit. Output trim, EQ, PUSH, WIDTH, SPACE and saturation must reach their measured gains and
 * timings. The PUSH and WIDTH paths must match sample-by-sample reference forms bit for bit at any
 * block length. Signals come from deterministic helpers, levels are measured with a single DFT
 * bin, and the chain's public meters and state fields are read between runs.
 */
#include "core/dsp/BusChain.h"

#include "core/dsp/FilterDesign.h"
#include "core/dsp/FloatMath.h"
#include "core/dsp/PadeTanh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using velk::dsp::BusBlockParams;
using velk::dsp::BusChain;

// Kept in double so the sine generator and the DFT bin use the same phase.
constexpr double pi = 3.14159265358979323846;

// An empty right vector makes Bus::run drive the chain as mono.
struct Stereo
{
    std::vector<float> left, right;
};

// Sample i is amplitude·sin(2π·f·i/fs + phase), computed in double and rounded to float; 1000 Hz
// at 48 kHz gives exactly 48 samples per period.
std::vector<float> sine (double frequencyHz, double amplitude, double sampleRate, int n, double phase = 0.0)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t> (i)] =
            static_cast<float> (amplitude * std::sin (2.0 * pi * frequencyHz * i / sampleRate + phase));
    return out;
}

// Linear congruential generator: the top 24 bits of the state are scaled by 2/2^24 and shifted
// down by 1, giving [−1, 1) before the amplitude. A state of 0 maps to −1, and a state of 16777215
// maps to just under 1. Each seed gives one fixed sequence.
std::vector<float> noise (int n, std::uint32_t seed, float amplitude)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float> (seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return out;
}

// Element-wise a + bSign·b over a's length, so b must be at least as long; bSign −1 forms a
// difference, used to build side signals.
std::vector<float> add (const std::vector<float>& a, const std::vector<float>& b, float bSign = 1.0f)
{
    std::vector<float> out (a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] + bSign * b[i];
    return out;
}

// Amplitude of one frequency over samples [from, from + count): a single DFT bin, exact for whole periods.
double amplitudeAt (const std::vector<float>& x, double frequencyHz, double sampleRate, int from, int count)
{
    double re = 0.0, im = 0.0;
    for (int i = from; i < from + count; ++i)
    {
        const double w = 2.0 * pi * frequencyHz * i / sampleRate;
        re += x[static_cast<std::size_t> (i)] * std::cos (w);
        im += x[static_cast<std::size_t> (i)] * std::sin (w);
    }
    // Returns 2·|X|/count, the peak amplitude of a sine at that frequency. Indices are absolute
    // sample positions, so the phase matches sine() and the bin can start anywhere.
    return 2.0 * std::sqrt (re * re + im * im) / count;
}

// Amplitude ratio to decibels: 2.0 gives about 6.02 dB and 1.3 gives about 2.28 dB.
double toDb (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

// A Bus with ALL SATURATION 0 and every module at 0: the chain that changes nothing.
BusBlockParams neutralParams()
{
    // Only saturation and mix are set; every other field keeps its default, which the bit-exact
    // pass test relies on being off.
    BusBlockParams p;
    p.saturationFactor = 0.0f;
    p.mixFactor = 1.0f;
    return p;
}

// Every module engaged at strong settings, with mix 0.5 and +3 dB output, so path comparisons run
// all stages together.
BusBlockParams everythingOn()
{
    BusBlockParams p;
    p.saturationFactor = 2.0f;
    p.eqDb[0] = 6.0f;
    p.eqDb[1] = -6.0f;
    p.eqDb[2] = 6.0f;
    p.eqDb[3] = -6.0f;
    p.pushFactor = 1.0f;
    p.widthFactor = 1.0f;
    p.spaceFactor = 1.0f;
    p.mixFactor = 0.5f;
    p.busoutDb = 3.0f;
    return p;
}

// Drives one chain the way the block frame does: host blocks, in place, one parameter set per block.
struct Bus
{
    BusChain chain;
    int blockSize;

    // prepare must come before process; it receives the sample rate, the channel count and the
    // block length that run() cuts into.
    Bus (double sampleRate, int channels, int block = 512) : blockSize (block)
    {
        chain.prepare (sampleRate, channels, block);
    }

    // Processes [from, to) in blockSize chunks, with the last chunk shorter; to = −1 means to the
    // end. For example, 1000 samples at 512 give calls at (0, 512) and (512, 488). The offsets
    // passed to process are absolute, and the pointers are to the buffer starts.
    void run (Stereo& s, const BusBlockParams& p, int from = 0, int to = -1)
    {
        if (to < 0)
            to = static_cast<int> (s.left.size());
        for (int offset = from; offset < to; offset += blockSize)
        {
            const int len = std::min (blockSize, to - offset);
            // With no right vector, the second pointer is null and the chain is told one channel.
            float* channels[2] = {s.left.data(), s.right.empty() ? nullptr : s.right.data()};
            chain.process (channels, offset, len, s.right.empty() ? 1 : 2, p);
        }
    }
};

// Each channel gets different low and high sines plus its own noise seed, so left and right are
// uncorrelated and cover several bands.
Stereo musicLike (double sampleRate, int n)
{
    Stereo s;
    s.left = add (add (sine (90.0, 0.3, sampleRate, n), sine (1700.0, 0.2, sampleRate, n)), noise (n, 1u, 0.1f));
    s.right = add (add (sine (60.0, 0.3, sampleRate, n, 0.7), sine (2500.0, 0.2, sampleRate, n)), noise (n, 2u, 0.1f));
    return s;
}

TEST (BusChain, NeutralSettingsPassTheInputBitForBit)
{
    const double fs = 48000.0;
    const Stereo input = musicLike (fs, 20000);
    Stereo s = input;
    Bus bus (fs, 2);
    bus.run (s, neutralParams());
    EXPECT_EQ (s.left, input.left);
    EXPECT_EQ (s.right, input.right);
    // With every module off the push meter reads exactly 0 dB.
    EXPECT_FLOAT_EQ (bus.chain.pushMeterDb, 0.0f);
}

// A module switched off must land on an exact null: afterwards the chain matches one that never had it on.
TEST (BusChain, ModuleSwitchedOffIsAnExactNullOnceLanded)
{
    struct Case
    {
        const char* name;
        void (*switchOn) (BusBlockParams&);
        void (*switchOff) (BusBlockParams&);
    };
    // Each case pairs a setting with a way to switch it off: the module's flag, an amount of zero,
    // or EQ gains within ±0.009 dB, which must count as flat.
    const Case cases[] = {
        {"eqOff", [] (BusBlockParams& p) { p.eqDb[0] = 6.0f, p.eqDb[1] = -6.0f, p.eqDb[2] = 4.0f, p.eqDb[3] = 6.0f; },
         [] (BusBlockParams& p) { p.eqOn = false; }},
        {"eqWithinHundredthOfDb", [] (BusBlockParams& p) { p.eqDb[1] = -6.0f, p.eqDb[3] = 6.0f; },
         [] (BusBlockParams& p) { p.eqDb[1] = -0.009f, p.eqDb[3] = 0.009f; }},
        {"pushOff", [] (BusBlockParams& p) { p.pushFactor = 1.0f; }, [] (BusBlockParams& p) { p.pushOn = false; }},
        {"pushZero", [] (BusBlockParams& p) { p.pushFactor = 1.0f, p.flood = true; },
         [] (BusBlockParams& p) { p.pushFactor = 0.0f; }},
        {"widthOff", [] (BusBlockParams& p) { p.widthFactor = 1.0f; }, [] (BusBlockParams& p) { p.widthOn = false; }},
        {"spaceOff", [] (BusBlockParams& p) { p.spaceFactor = 1.0f; }, [] (BusBlockParams& p) { p.spaceOn = false; }},
        {"spaceZero", [] (BusBlockParams& p) { p.spaceFactor = 1.0f; },
         [] (BusBlockParams& p) { p.spaceFactor = 0.0f; }},
    };

    // Short blocks: PUSH glides once per block (at least 1 % of the way), so at 64 samples it lands within a second.
    const double fs = 48000.0;
    const int block = 64;
    const int n = 48000 * 2;
    const int switchAt = 24000; // on a block boundary, half a second in
    const int landedAt = 84032; // 1.25 s later: every smoother has landed
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BusBlockParams base;
        base.saturationFactor = 1.0f;
        base.mixFactor = 0.7f;
        base.busoutDb = 2.0f;
        // off is derived from on, so it differs only by the switch-off change, while the reference
        // Bus runs base throughout and never has the module on.
        BusBlockParams on = base;
        c.switchOn (on);
        BusBlockParams off = on;
        c.switchOff (off);

        Stereo reference = musicLike (fs, n);
        Stereo s = reference;
        Bus referenceBus (fs, 2, block);
        referenceBus.run (reference, base);
        Bus bus (fs, 2, block);
        bus.run (s, on, 0, switchAt);
        bus.run (s, off, switchAt, n);

        // Copies each buffer from landedAt to the end, where the two runs must agree bit for bit.
        const auto tail = [landedAt] (const std::vector<float>& v)
        { return std::vector<float> (v.begin() + landedAt, v.end()); };
        // Before the switch the module must change the signal, or a later match would prove
        // nothing.
        EXPECT_NE (s.left[switchAt - 100], reference.left[switchAt - 100]);
        EXPECT_EQ (tail (s.left), tail (reference.left));
        EXPECT_EQ (tail (s.right), tail (reference.right));
    }
}

TEST (BusChain, MixZeroGivesTheInputTimesTheOutputGain)
{
    const double fs = 48000.0;
    const Stereo input = musicLike (fs, 9000);
    Stereo s = input;
    BusBlockParams p = everythingOn();
    p.mixFactor = 0.0f;
    p.busoutDb = -7.5f;
    Bus bus (fs, 2);
    bus.run (s, p);
    // With mix 0 every module's wet output is discarded, so each sample must equal the input times
    // 10^(−7.5/20), about 0.4217, exactly in float.
    const float gain = std::pow (10.0f, -7.5f / 20.0f);
    for (std::size_t i = 0; i < input.left.size(); ++i)
    {
        ASSERT_EQ (s.left[i], input.left[i] * gain) << i;
        ASSERT_EQ (s.right[i], input.right[i] * gain) << i;
    }
}

TEST (BusChain, OutputTrimIsClampedToTwelveDb)
{
    struct Case
    {
        const char* name;
        float busoutDb;
        float expectedGain;
    };
    // Trims beyond ±12 dB are clamped, so +20 dB gives the +12 dB gain 10^0.6 and −40 dB gives
    // 10^−0.6.
    const Case cases[] = {
        {"plus12", 12.0f, std::pow (10.0f, 0.6f)},
        {"minus12", -12.0f, std::pow (10.0f, -0.6f)},
        {"plus20ActsAs12", 20.0f, std::pow (10.0f, 0.6f)},
        {"minus40ActsAsMinus12", -40.0f, std::pow (10.0f, -0.6f)},
        {"zero", 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stereo s{std::vector<float> (1024, 0.25f), std::vector<float> (1024, -0.5f)};
        BusBlockParams p = neutralParams();
        p.busoutDb = c.busoutDb;
        Bus bus (48000.0, 2);
        bus.run (s, p);
        EXPECT_EQ (s.left[1000], 0.25f * c.expectedGain);
        EXPECT_EQ (s.right[1000], -0.5f * c.expectedGain);
    }
    // Checks the expected factor itself: 10^0.6 is about 3.98.
    EXPECT_NEAR (std::pow (10.0f, 0.6f), 3.98f, 0.005f);
}

TEST (BusChain, OutputTrimSlewsLinearlyInGainOverTwentyMsPerUnit)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float fromDb, toDb;
    };
    const Case cases[] = {
        {"up12At48k", 48000.0, 0.0f, 12.0f},
        {"down24At44k", 44100.0, 12.0f, -12.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = 8192;
        Stereo s{std::vector<float> (n, 0.25f), std::vector<float> (n, 0.25f)};
        BusBlockParams p = neutralParams();
        p.busoutDb = c.fromDb;
        Bus bus (c.sampleRate, 2);
        // The first 512 samples run at the start level, so the change lands on a block boundary at
        // sample 512.
        bus.run (s, p, 0, 512);
        p.busoutDb = c.toDb;
        bus.run (s, p, 512, n);

        const double from = std::pow (10.0, c.fromDb / 20.0);
        const double to = std::pow (10.0, c.toDb / 20.0);
        // Linear gain moves by 1/(0.02·fs) per sample, so one unit takes 20 ms. At 48 kHz, 0 to
        // +12 dB is 1 to 3.981 in steps of 1/960, which takes ceil(2.981·960) = 2862 samples. At
        // 44.1 kHz, +12 to −12 dB is 3.981 to 0.251 in steps of 1/882, which takes 3290 samples.
        const double step = 1.0 / (0.02 * c.sampleRate);
        const int rampSamples = static_cast<int> (std::ceil (std::abs (to - from) / step));
        for (int i = 0; i < rampSamples - 2; i += 97)
        {
            // The first ramped sample has already moved one step, hence i + 1.
            const double expected = 0.25 * (from + (to > from ? 1.0 : -1.0) * step * (i + 1));
            ASSERT_NEAR (s.left[static_cast<std::size_t> (512 + i)], expected, 1e-4) << i;
        }
        // Three samples before the ramp's end the gain is still moving; two samples after it, the
        // output equals 0.25 times the target gain exactly.
        EXPECT_NE (s.left[static_cast<std::size_t> (512 + rampSamples - 3)], s.left[n - 1]);
        EXPECT_EQ (s.left[static_cast<std::size_t> (512 + rampSamples + 2)], 0.25f * std::pow (10.0f, c.toDb / 20.0f));
    }
}

TEST (BusChain, PushOnAFullScaleSineSettlesJustUnderThreeDb)
{
    struct Case
    {
        const char* name;
        bool flood;
        double meterLow, meterHigh, gainDb;
    };
    // The reduction is capped by 3·tanh(r/3), so it nears but stays under 3 dB. The meter reads it
    // positive when compressing, and FLOOD turns it into a boost of the same size that reads
    // negative.
    const Case cases[] = {
        {"compress", false, 2.99, 3.0, -3.0},
        {"floodBoosts", true, -3.0, -2.99, 3.0},
    };
    const double fs = 48000.0;
    const int n = 48000 * 3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto x = sine (1000.0, 1.0, fs, n);
        Stereo s{x, x};
        BusBlockParams p = neutralParams();
        p.pushFactor = 1.0f;
        p.flood = c.flood;
        Bus bus (fs, 2);
        bus.run (s, p);
        EXPECT_GT (bus.chain.pushMeterDb, c.meterLow);
        EXPECT_LT (bus.chain.pushMeterDb, c.meterHigh);
        // Measured over the last of the three seconds, once the detector has settled.
        EXPECT_NEAR (toDb (amplitudeAt (s.left, 1000.0, fs, n - 48000, 48000)), c.gainDb, 0.05);
        // PUSH applies one gain to both channels, so identical inputs stay identical.
        EXPECT_EQ (s.left, s.right);
    }
}

TEST (BusChain, FloodSwingsTheDirectionOver120Ms)
{
    const double fs = 48000.0;
    const int n = 48000 * 2;
    const auto x = sine (200.0, 0.5, fs, n);
    Stereo s{x, x};
    BusBlockParams p = neutralParams();
    p.pushFactor = 1.0f;
    // 48-sample blocks let the run stop at the exact sample counts below.
    Bus bus (fs, 2, 48);
    bus.run (s, p, 0, 48000);
    EXPECT_EQ (bus.chain.push.direction, -1.0f);

    p.flood = true;
    // The direction moves 2/(0.12·fs) per sample, which is 2/5760 at 48 kHz. After 2880 samples it
    // is −1 + 1 = 0; after 5712 it is about 0.983; after 5808, which is beyond 5760, it has
    // reached +1.
    bus.run (s, p, 48000, 48000 + 2880); // 60 ms: half way
    EXPECT_NEAR (bus.chain.push.direction, 0.0f, 1e-3f);
    bus.run (s, p, 48000 + 2880, 48000 + 5712); // 119 ms: not there yet
    EXPECT_LT (bus.chain.push.direction, 1.0f);
    bus.run (s, p, 48000 + 5712, 48000 + 5808); // 121 ms
    EXPECT_EQ (bus.chain.push.direction, 1.0f);
    EXPECT_LT (bus.chain.pushMeterDb, 0.0f);
}

TEST (BusChain, FloodFollowsAtOnceWhilePushIsZero)
{
    Stereo s{sine (200.0, 0.5, 48000.0, 1024), sine (200.0, 0.5, 48000.0, 1024)};
    BusBlockParams p = neutralParams();
    p.flood = true;
    Bus bus (48000.0, 2);
    bus.run (s, p);
    // While push is zero the direction jumps straight to the FLOOD target, and the meter stays at
    // 0 dB.
    EXPECT_EQ (bus.chain.push.direction, 1.0f);
    EXPECT_EQ (bus.chain.pushMeterDb, 0.0f);
}

TEST (BusChain, EqBandsHitTheirGainsAtTheirFrequencies)
{
    // The air-band cases probe the corner at 0.45·fs (19845 Hz at 44.1 kHz, 21600 Hz at 48 kHz)
    // and at 22 kHz from 96 kHz up. A 9 dB request acts as the 6 dB limit.
    struct Case
    {
        const char* name;
        double sampleRate;
        int band;
        float gainDb;
        double frequencyHz;
        double expectedDb;
    };
    // Bells reach their full gain at the centre, shelves half of it at their corner.
    const Case cases[] = {
        {"lowShelfUp", 48000.0, 0, 6.0f, 45.0, 3.0},    {"lowShelfDown", 48000.0, 0, -6.0f, 45.0, -3.0},
        {"bell550Up", 48000.0, 1, 6.0f, 550.0, 6.0},    {"bell550Down", 48000.0, 1, -6.0f, 550.0, -6.0},
        {"bell3kUp", 48000.0, 2, 6.0f, 3000.0, 6.0},    {"bell3kPartial", 48000.0, 2, -2.5f, 3000.0, -2.5},
        {"bellAt96k", 96000.0, 1, 4.0f, 550.0, 4.0},    {"airAt44k", 44100.0, 3, 6.0f, 19845.0, 3.0},
        {"airAt48k", 48000.0, 3, -6.0f, 21600.0, -3.0}, {"airAt96k", 96000.0, 3, 6.0f, 22000.0, 3.0},
        {"airAt192k", 192000.0, 3, 6.0f, 22000.0, 3.0}, {"gainsClampToSixDb", 48000.0, 1, 9.0f, 550.0, 6.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int fs = static_cast<int> (c.sampleRate);
        const auto x = sine (c.frequencyHz, 0.25, c.sampleRate, fs * 2);
        Stereo s{x, x};
        BusBlockParams p = neutralParams();
        p.eqDb[c.band] = c.gainDb;
        Bus bus (c.sampleRate, 2);
        bus.run (s, p);
        // Measures the second of the two seconds, after the gain glide has landed.
        EXPECT_NEAR (toDb (amplitudeAt (s.left, c.frequencyHz, c.sampleRate, fs, fs) / 0.25), c.expectedDb, 0.02);
        EXPECT_NEAR (toDb (amplitudeAt (s.right, c.frequencyHz, c.sampleRate, fs, fs) / 0.25), c.expectedDb, 0.02);
    }
}

TEST (BusChain, EqGlidesFromFlatAndIsSkippedOnceBackAtZero)
{
    Stereo s{noise (48000, 3u, 0.3f), noise (48000, 4u, 0.3f)};
    BusBlockParams p = neutralParams();
    p.eqDb[2] = -6.0f;
    Bus bus (48000.0, 2);
    bus.run (s, p, 0, 512);
    // After 512 samples the band gain is partway from 0 toward −6 dB.
    EXPECT_GT (bus.chain.eqGainDb[2], -6.0f);
    EXPECT_LT (bus.chain.eqGainDb[2], 0.0f);
    bus.run (s, p, 512, 24064);
    // By sample 24064, about half a second in, it has landed exactly on −6 dB.
    EXPECT_EQ (bus.chain.eqGainDb[2], -6.0f);
    p.eqDb[2] = 0.0f;
    bus.run (s, p, 24064, 48000);
    EXPECT_EQ (bus.chain.eqGainDb[2], 0.0f);
    // Back at exactly 0 dB, no band remains active, so the EQ stage is skipped.
    EXPECT_EQ (bus.chain.eqActive, 0);
}

TEST (BusChain, WidthLeavesIdenticalChannelsUntouched)
{
    const double fs = 48000.0;
    const auto x = musicLike (fs, 20000).left;
    Stereo s{x, x};
    BusBlockParams p = neutralParams();
    p.widthFactor = 1.0f;
    Bus bus (fs, 2);
    bus.run (s, p);
    // With identical channels the side is zero and the mid (x + x)·0.5 is x exactly, so WIDTH
    // leaves every bit unchanged.
    EXPECT_EQ (s.left, x);
    EXPECT_EQ (s.right, x);
}

TEST (BusChain, WidthWidensTheSideAboveTheMonoFloorOnly)
{
    struct Case
    {
        const char* name;
        double sideHz;
        double minDb, maxDb;
    };
    // At WIDTH 100 the side above the floor rises by at least 1.3 (2.28 dB); below it stays as it was.
    const Case cases[] = {
        {"presenceSideWidened", 3000.0, toDb (1.3) - 0.01, toDb (1.3) + 2.0},
        {"highSideWidened", 12000.0, toDb (1.3) - 0.01, toDb (1.3) + 2.0},
        {"subSideUnchanged", 30.0, -0.05, 0.05},
    };
    const double fs = 48000.0;
    const int n = 48000 * 3;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mid = sine (440.0, 0.3, fs, n);
        const auto side = sine (c.sideHz, 0.2, fs, n);
        // left = mid + side and right = mid − side, so the decode below recovers a 0.3 mid at 440
        // Hz and a 0.2 side.
        Stereo s{add (mid, side), add (mid, side, -1.0f)};
        BusBlockParams p = neutralParams();
        p.widthFactor = 1.0f;
        Bus bus (fs, 2);
        bus.run (s, p);

        std::vector<float> outMid (s.left.size()), outSide (s.left.size());
        for (std::size_t i = 0; i < s.left.size(); ++i)
        {
            outMid[i] = (s.left[i] + s.right[i]) * 0.5f;
            outSide[i] = (s.left[i] - s.right[i]) * 0.5f;
        }
        // The last second is measured; the mid must come through unchanged while only the side is
        // scaled.
        const int from = n - 48000;
        EXPECT_NEAR (amplitudeAt (outMid, 440.0, fs, from, 48000), 0.3, 1e-4);
        const double sideDb = toDb (amplitudeAt (outSide, c.sideHz, fs, from, 48000) / 0.2);
        EXPECT_GE (sideDb, c.minDb);
        EXPECT_LE (sideDb, c.maxDb);
    }
}

// WIDTH written out sample by sample, straight from its formulas, as a reference for the chain's batched form.
Stereo widenedByReference (const Stereo& input, float amount, double fs)
{
    using namespace velk::dsp;
    // Two cascaded sections per path split the side at 130 Hz: the low part is added back as is,
    // and the high part is widened.
    Biquad sideLow[2], sideHigh[2];
    OnePole split[3];
    for (int i = 0; i < 2; ++i)
    {
        designLowPassBiquad (sideLow[i], 130.0f, 1.4142f, fs);
        designHighPassBiquad (sideHigh[i], 130.0f, 1.4142f, fs);
    }
    split[0].setCutoff (550.0f, fs);
    split[1].setCutoff (2000.0f, fs);
    split[2].setCutoff (8000.0f, fs);
    // One-pole smoothing coefficient 1 − e^(−1/(τ·fs)); τ = 0.03 s at 48 kHz gives about 6.94e−4.
    const auto coef = [fs] (float seconds) { return 1.0f - std::exp (-1.0f / (seconds * static_cast<float> (fs))); };
    const float attack[4] = {coef (0.06f), coef (0.03f), coef (0.012f), coef (0.012f)};
    const float release[4] = {coef (0.15f), coef (0.15f), coef (0.3f), coef (0.15f)};
    // The energy followers start at 1e−12, not zero, so the first level is a finite −120 dB.
    float fast[4] = {1e-12f, 1e-12f, 1e-12f, 1e-12f}, slow[4] = {1e-12f, 1e-12f, 1e-12f, 1e-12f};
    float state[4] = {};

    Stereo out = input;
    for (std::size_t j = 0; j < input.left.size(); ++j)
    {
        const float l = input.left[j], r = input.right[j];
        const float m = (r + l) * 0.5f, s = (l - r) * 0.5f;
        const float sLow = sideLow[1].step (sideLow[0].step (s));
        const float sHigh = sideHigh[1].step (sideHigh[0].step (s));
        float b[4];
        // Successive one-pole low passes at 550, 2000 and 8000 Hz each take a band and pass on the
        // residue, so b0 + b1 + b2 + b3 rebuilds sHigh.
        b[0] = split[0].step (sHigh);
        const float r1 = sHigh - b[0];
        b[1] = split[1].step (r1);
        const float r2 = r1 - b[1];
        b[2] = split[2].step (r2);
        b[3] = r2 - b[2];
        float processed = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            const float e = b[i] * b[i];
            // The fast follower has a 30 ms time constant and the slow one 2.5 s; their difference
            // drives each band's boost.
            fast[i] += (e - fast[i]) * coef (0.03f);
            slow[i] += (e - slow[i]) * coef (2.5f);
            const float fastDb = 10.0f * log10Float (fast[i] + 1e-20f);
            float target = 0.0f;
            // A band below −60 dB gets a target of 0, meaning no boost.
            if (fastDb > -60.0f)
            {
                const float x = fastDb - (10.0f * log10Float (slow[i] + 1e-20f) + 3.0f);
                // x is how far the fast level sits above the slow level plus 3 dB. The knee gives
                // 0 below −3, x above +3, and (x + 3)²/12 between, which meets both ends: 0 at −3
                // and 36/12 = 3 at +3. 2·tanh(k/2) keeps the target under 2 dB.
                const float k = x <= -3.0f ? 0.0f : (x >= 3.0f ? x : (x + 3.0f) * (x + 3.0f) / 12.0f);
                target = 2.0f * padeTanh (k * 0.5f);
            }
            // Attack applies while the target is above the state, release otherwise, with times
            // per band.
            state[i] += (target - state[i]) * (target > state[i] ? attack[i] : release[i]);
            // exp10(amount·state·0.05) is 10^(amount·state/20), so the state is a gain in dB.
            const float term = b[i] * exp10Float (amount * state[i] * 0.05f);
            // Starting from the first term rather than 0.0f + term keeps a −0 term, which the
            // addition would turn into +0.
            processed = i == 0 ? term : processed + term;
        }
        // The widened high side is scaled by 1 + 0.3·amount (1.3 at full), then the untouched low
        // side is added back.
        const float sOut = (amount * 0.3f + 1.0f) * processed + sLow;
        // The chain's MIX 100 and OUTPUT 0 dB stage, which need not return its input bit for bit.
        out.left[j] = ((m + sOut) - l) * 1.0f + l;
        out.right[j] = ((m - sOut) - r) * 1.0f + r;
    }
    return out;
}

TEST (BusChain, WidthMatchesItsFormulasBitForBit)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float amount;
    };
    const Case cases[] = {
        {"full", 48000.0, 1.0f},
        {"partAt44k", 44100.0, 0.37f},
        {"fullAt96k", 96000.0, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stereo input = musicLike (c.sampleRate, 9000);
        // A transient burst in the side, so that every band's detector rises above its slow level.
        for (int i = 4000; i < 4400; ++i)
            input.right[static_cast<std::size_t> (i)] *= -1.0f;
        Stereo s = input;
        BusBlockParams p = neutralParams();
        p.widthFactor = c.amount;
        Bus bus (c.sampleRate, 2);
        bus.run (s, p);
        const Stereo expected = widenedByReference (input, c.amount, c.sampleRate);
        EXPECT_EQ (s.left, expected.left);
        EXPECT_EQ (s.right, expected.right);
        // At least one band's state rose above 0.1, which shows the knee path was exercised.
        EXPECT_GT (*std::max_element (bus.chain.width.bandState, bus.chain.width.bandState + 4), 0.1f);
    }
}

// PUSH written out sample by sample from its formulas, for a constant amount and FLOOD switched on at floodFrom.
Stereo pushedByReference (const Stereo& input, float amount, int floodFrom, double fs)
{
    using namespace velk::dsp;
    const auto coef = [fs] (float seconds) { return 1.0f - std::exp (-1.0f / (seconds * static_cast<float> (fs))); };
    // The amount shifts the detector from −18 dB at 0 to +12 dB at 1.
    const float offsetDb = amount * 30.0f - 18.0f;
    // Moves the direction from −1 to +1 in 0.12 s.
    const float directionStep = 2.0f / (0.12f * static_cast<float> (fs));
    float power = 1e-12f, reduction = 0.0f, average = 0.0f, fast = -80.0f, slow = -80.0f, lift = 0.0f;
    float direction = floodFrom <= 0 ? 1.0f : -1.0f;

    Stereo out = input;
    for (std::size_t j = 0; j < input.left.size(); ++j)
    {
        const float l = input.left[j], r = input.right[j];
        // Shared power from both channels, smoothed over 30 ms, so both channels get one gain.
        power += ((r * r + l * l) * 0.5f - power) * coef (0.03f);
        const float driven = 10.0f * log10Float (power + 1e-20f) + offsetDb;
        const float over = driven + 18.0f;
        // For a full-scale sine at amount 1: power 0.5 gives −3.01 dB, driven 8.99, over 26.99 and
        // target 13.5. The cap then gives 3·tanh(4.5), about 2.9993 dB, just under 3.
        const float target =
            over <= -3.0f ? 0.0f : (over >= 3.0f ? over * 0.5f : (over + 3.0f) * 0.5f * (over + 3.0f) / 12.0f);
        const float attack =
            coef (0.06f) + (coef (0.03f) - coef (0.06f)) * (target <= 6.0f ? target * 0.16666667f : 1.0f);
        average += (reduction - average) * coef (1.5f);
        // The average follows the reduction over 1.5 s; the release blends from 80 ms at an
        // average of 0 to 350 ms at 2 dB and above.
        const float release = coef (0.08f) + (coef (0.35f) - coef (0.08f)) * (average <= 2.0f ? average * 0.5f : 1.0f);
        reduction += (target - reduction) * (target > reduction ? attack : release);
        const float capped = tanhFloat (reduction / 3.0f) * 3.0f;
        fast += (driven - fast) * coef (0.005f);
        slow += (driven - slow) * coef (0.05f);
        // The gap between the 5 ms and 50 ms levels, clamped to 0–12 dB, is scaled to 0–1 and by
        // 1.2·amount, so transients lift by up to 1.2 dB. The lift rises over 2 ms and falls over
        // 60 ms.
        const float liftTarget = amount * 1.2f * (std::clamp (fast - slow, 0.0f, 12.0f) * 0.083333336f);
        lift += (liftTarget - lift) * (liftTarget > lift ? coef (0.002f) : coef (0.06f));
        const float directionTarget = static_cast<int> (j) >= floodFrom ? 1.0f : -1.0f;
        direction = direction < directionTarget ? std::min (direction + directionStep, directionTarget)
                                                : std::max (direction - directionStep, directionTarget);
        // Direction −1 turns the capped reduction into a cut and +1 into a boost; the lift is
        // added either way.
        const float gain = exp10Float ((capped * direction + lift) / 20.0f);
        // The chain's MIX 100 and OUTPUT 0 dB stage, which need not return its input bit for bit.
        out.left[j] = ((l * gain) - l) * 1.0f + l;
        out.right[j] = ((r * gain) - r) * 1.0f + r;
    }
    return out;
}

TEST (BusChain, PushMatchesItsFormulasBitForBit)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float amount;
        int floodFrom; // sample from which FLOOD is on (a block boundary)
    };
    // 1 << 30 puts the switch beyond the signal so FLOOD stays off; 0 has it on from the first
    // sample.
    const Case cases[] = {
        {"compress", 48000.0, 1.0f, 1 << 30},
        {"floodFromTheStart", 44100.0, 0.8f, 0},
        {"floodSwitchedOn", 48000.0, 0.55f, 6144},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stereo input = musicLike (c.sampleRate, 16384);
        for (int i = 9000; i < 9300; ++i) // a transient, for the lift
            input.left[static_cast<std::size_t> (i)] *= 3.0f;
        Stereo s = input;
        BusBlockParams p = neutralParams();
        p.pushFactor = c.amount;
        Bus bus (c.sampleRate, 2);
        const int n = static_cast<int> (input.left.size());
        // The switch point is clipped to the signal length; when floodFrom is 0 the first run
        // covers no samples.
        const int switchAt = std::min (c.floodFrom, n);
        p.flood = c.floodFrom <= 0;
        bus.run (s, p, 0, switchAt);
        p.flood = true;
        bus.run (s, p, switchAt, n);
        const Stereo expected = pushedByReference (input, c.amount, c.floodFrom, c.sampleRate);
        EXPECT_EQ (s.left, expected.left);
        EXPECT_EQ (s.right, expected.right);
        // A positive lift shows the tripled transient reached the lift path.
        EXPECT_GT (bus.chain.push.lift, 0.0f);
    }
}

// With the modules that couple the channels out of the way, each channel of a stereo Bus is a mono Bus.
TEST (BusChain, StereoChannelsRunLikeTwoMonoBuses)
{
    const double fs = 48000.0;
    BusBlockParams p = everythingOn();
    // PUSH and WIDTH are the stages that mix channels (shared power, mid and side), so they are
    // switched off.
    p.pushOn = false;
    p.widthOn = false;
    const Stereo input = musicLike (fs, 12000);
    Stereo stereo = input;
    Bus stereoBus (fs, 2);
    stereoBus.run (stereo, p);
    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        Stereo mono{channel == 0 ? input.left : input.right, {}};
        Bus monoBus (fs, 1);
        monoBus.run (mono, p);
        EXPECT_EQ (mono.left, channel == 0 ? stereo.left : stereo.right);
    }
}

// The stereo paths run their sections in vectors, some stages a sample apart, with a start and an end to every
// chunk: in blocks of any length each channel still has the bits of the per-channel forms, and WIDTH those of its
// formulas, also on denormals, signed zeros and samples beyond the range guard.
TEST (BusChain, BlocksOfAnyLengthKeepTheBitsOfTheSampleForms)
{
    const double fs = 44100.0;
    const int blockSizes[] = {1, 2, 3, 4, 5, 31, 33, 65, 700};
    for (const int block : blockSizes)
    {
        SCOPED_TRACE (block);
        Stereo input = musicLike (fs, 3000);
        // A subnormal, the smallest negative subnormal and a zero.
        input.left[10] = 1e-40f;
        input.right[13] = -1e-45f;
        input.left[1500] = 0.0f;

        // The extreme values go only to the per-channel comparison; WIDTH's reference runs on the
        // milder input.
        Stereo awkward = input;
        awkward.right[11] = -0.0f;
        awkward.left[12] = 2e6f;
        awkward.right[900] = -3e30f;
        BusBlockParams p = everythingOn();
        p.pushOn = false;
        p.widthOn = false;
        Stereo stereo = awkward;
        Bus stereoBus (fs, 2, block);
        stereoBus.run (stereo, p);
        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (channel);
            Stereo mono{channel == 0 ? awkward.left : awkward.right, {}};
            Bus monoBus (fs, 1, block);
            monoBus.run (mono, p);
            EXPECT_EQ (mono.left, channel == 0 ? stereo.left : stereo.right);
        }

        BusBlockParams widthOnly = neutralParams();
        widthOnly.widthFactor = 1.0f;
        Stereo widened = input;
        Bus widthBus (fs, 2, block);
        widthBus.run (widened, widthOnly);
        const Stereo expected = widenedByReference (input, 1.0f, fs);
        EXPECT_EQ (widened.left, expected.left);
        EXPECT_EQ (widened.right, expected.right);
    }
}

TEST (BusChain, SpaceVoicingFollowsTheSeed)
{
    const double fs = 48000.0;
    const Stereo input = musicLike (fs, 24000);
    BusBlockParams p = neutralParams();
    p.spaceFactor = 1.0f;
    // Each render uses a fresh Bus, so no state carries from one seed to the next.
    const auto render = [&] (std::uint64_t seed)
    {
        Bus bus (fs, 2);
        bus.chain.space.setVoicing (velk::dsp::SpaceStage::voicingFromSeed (seed));
        Stereo s = input;
        bus.run (s, p);
        return s;
    };
    const std::uint64_t seedA = 0x9e3779b97f4a7c15ULL;
    const std::uint64_t seedB = 0x3c6ef372fe94f82aULL;
    const Stereo a1 = render (seedA);
    const Stereo a2 = render (seedA);
    const Stereo b = render (seedB);
    // The same seed must render identically, a different seed must differ, and SPACE at 1 must
    // change the signal.
    EXPECT_EQ (a1.left, a2.left);
    EXPECT_EQ (a1.right, a2.right);
    EXPECT_NE (a1.left, b.left);
    EXPECT_NE (a1.right, b.right);
    EXPECT_NE (a1.left, input.left);
}

TEST (BusChain, CorrelationReadsTheOutputsPhaseRelation)
{
    struct Case
    {
        const char* name;
        float rightSign; // right = sign × left; 0 = silence
        int channels;
        float expected;
    };
    // Silence and a mono Bus both read +1; four seconds of noise let the meter settle.
    const Case cases[] = {
        {"identical", 1.0f, 2, 1.0f},
        {"inverted", -1.0f, 2, -1.0f},
        {"silence", 0.0f, 2, 1.0f},
        {"mono", 1.0f, 1, 1.0f},
    };
    const double fs = 48000.0;
    const int n = 48000 * 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stereo s;
        s.left = c.rightSign == 0.0f ? std::vector<float> (n, 0.0f) : noise (n, 7u, 0.5f);
        if (c.channels == 2)
            s.right = add (std::vector<float> (n, 0.0f), s.left, c.rightSign);
        Bus bus (fs, c.channels);
        bus.run (s, neutralParams());
        EXPECT_NEAR (bus.chain.correlation, c.expected, 1e-3f);
    }
}

TEST (BusChain, MonoBusMatchesTheLeftOfAStereoBusFedIdenticalChannels)
{
    const double fs = 44100.0;
    const auto x = musicLike (fs, 30000).left;
    Stereo stereo{x, x};
    Bus stereoBus (fs, 2);
    stereoBus.run (stereo, everythingOn());

    // A mono Bus on a two-channel host buffer leaves the second channel alone.
    const std::vector<float> untouched = noise (30000, 9u, 0.4f);
    Stereo mono{x, untouched};
    Bus monoBus (fs, 1);
    monoBus.run (mono, everythingOn());

    EXPECT_EQ (mono.left, stereo.left);
    EXPECT_EQ (mono.right, untouched);
    // For identical channels (l² + l²)·0.5 equals l² exactly in float, as in the PUSH reference
    // form, so the meters agree bit for bit.
    EXPECT_EQ (monoBus.chain.pushMeterDb, stereoBus.chain.pushMeterDb);
    EXPECT_NEAR (monoBus.chain.correlation, 1.0f, 1e-6f);
}

TEST (BusChain, SanitisesInputAndReportsThePrePeak)
{
    Stereo s{std::vector<float> (600, 0.1f), std::vector<float> (600, -0.2f)};
    s.left[3] = std::nanf ("");
    s.left[10] = INFINITY;
    s.right[20] = -2e6f;
    s.right[550] = -0.75f;
    BusBlockParams p = everythingOn();
    Bus bus (48000.0, 2);
    float* channels[2] = {s.left.data(), s.right.data()};
    bus.chain.process (channels, 0, 512, 2, p);
    // The NaN, the infinity and −2e6 do not count toward the peak; only 0.1 and −0.2 do, so it
    // reads 0.2.
    EXPECT_FLOAT_EQ (bus.chain.preMasterPeak, 0.2f);
    bus.chain.process (channels, 512, 88, 2, p);
    // The peak belongs to each call: the second call's −0.75 sets it.
    EXPECT_FLOAT_EQ (bus.chain.preMasterPeak, 0.75f);
    for (std::size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (s.left[i])) << i;
        ASSERT_TRUE (std::isfinite (s.right[i])) << i;
    }
}

TEST (BusChain, LongSubBlocksRunInWorkLengthChunks)
{
    const double fs = 48000.0;
    const Stereo input = musicLike (fs, 4096);
    Stereo whole = input;
    Stereo split = input;
    Bus a (fs, 2, 256);
    Bus b (fs, 2, 256);
    float* channels[2] = {whole.left.data(), whole.right.data()};
    // One call of 4096 samples on a chain prepared for 256 must equal 256-sample blocks.
    a.chain.process (channels, 0, 4096, 2, everythingOn());
    b.run (split, everythingOn());
    EXPECT_EQ (whole.left, split.left);
    EXPECT_EQ (whole.right, split.right);
}

TEST (BusChain, NanParametersLandOnTheirLowerLimits)
{
    Stereo s = musicLike (48000.0, 4096);
    BusBlockParams p = everythingOn();
    p.saturationFactor = p.pushFactor = p.widthFactor = p.spaceFactor = p.mixFactor = p.busoutDb = NAN;
    p.eqDb[2] = NAN;
    Bus bus (48000.0, 2);
    bus.run (s, p);
    // Every NaN parameter falls to its lower limit: drive 0, mix 0, EQ toward −6 dB and output −12
    // dB.
    EXPECT_EQ (bus.chain.ampDrive, 0.0f);
    EXPECT_EQ (bus.chain.mixCurrent, 0.0f);
    EXPECT_LT (bus.chain.eqGainDb[2], -5.0f); // gliding toward -6 dB
    EXPECT_FLOAT_EQ (bus.chain.busoutGain, std::pow (10.0f, -0.6f));
    for (std::size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (s.left[i])) << i;
        ASSERT_TRUE (std::isfinite (s.right[i])) << i;
    }
    EXPECT_TRUE (std::isfinite (bus.chain.correlation));
}

TEST (BusChain, UnpreparedChainLeavesTheAudioAlone)
{
    BusChain chain;
    std::vector<float> left (64, 0.5f), right (64, -0.5f);
    float* channels[2] = {left.data(), right.data()};
    // Without prepare, process leaves both buffers unchanged.
    chain.process (channels, 0, 64, 2, everythingOn());
    EXPECT_EQ (left, std::vector<float> (64, 0.5f));
    EXPECT_EQ (right, std::vector<float> (64, -0.5f));
}

TEST (BusChain, SaturationDrivesTheAmplifierStage)
{
    struct Case
    {
        const char* name;
        float saturationFactor;
        float expectedDrive;
    };
    // The drive is 0.6 times the factor, with the factor clamped to 0–2, so drive runs from 0 to
    // 1.2.
    const Case cases[] = {
        {"off", 0.0f, 0.0f},          {"default", 1.0f, 0.6f},       {"full", 2.0f, 1.2f},
        {"clampedAbove", 3.5f, 1.2f}, {"clampedBelow", -1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stereo s = musicLike (48000.0, 1024);
        const Stereo input = s;
        BusBlockParams p = neutralParams();
        p.saturationFactor = c.saturationFactor;
        Bus bus (48000.0, 2);
        bus.run (s, p);
        EXPECT_FLOAT_EQ (bus.chain.ampDrive, c.expectedDrive);
        // The output equals the input exactly when, and only when, the drive is zero.
        EXPECT_EQ (s.left == input.left, c.expectedDrive == 0.0f);
    }
}
} // namespace
