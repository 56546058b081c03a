/*
 * Tests SpaceStage: how a 64-bit seed becomes a voicing, the ranges that voicing must stay in,
 * exact pass-through at zero amount, and that the block-based stereo path with its amount ramp
 * matches per-sample processing bit for bit. The last test checks which frequency bands get
 * coloured. Every test builds its own stage and calls prepare before processing, so no state
 * carries between tests.
 */
#include "core/dsp/SpaceStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using velk::dsp::SpaceStage;
using velk::dsp::SpaceVoicing;

// Exact float equality is used, so any change to the draw order or the scaling in voicingFromSeed
// breaks these golden values.
TEST (SpaceStage, VoicingFromSeed)
{
    struct Case
    {
        const char* name;
        std::uint64_t seed;
        SpaceVoicing expected;
    };
    // Golden values of the xorshift64* draws, computed independently.
    const Case cases[] = {
        {"seedZeroIsNeutral", 0, {1.0f, 1.0f, 0.5f, 0.5f}},
        {"firstInstance",
         0x9e3779b97f4a7c15ULL,
         {0.7763954401016235f, 0.9155601263046265f, 0.6573173403739929f, 0.4899604022502899f}},
        {"secondInstance",
         0x3c6ef372fe94f82aULL,
         {0.7853802442550659f, 0.9041252136230469f, 0.8453922271728516f, 0.08531247824430466f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const SpaceVoicing v = SpaceStage::voicingFromSeed (c.seed);
        EXPECT_EQ (v.evenLevel, c.expected.evenLevel);
        EXPECT_EQ (v.oddLevel, c.expected.oddLevel);
        EXPECT_EQ (v.evenShape, c.expected.evenShape);
        EXPECT_EQ (v.oddShape, c.expected.oddShape);
    }

    // A default-constructed stage already carries the neutral voicing, the same values that seed
    // zero gives.
    const SpaceStage fresh;
    EXPECT_EQ (fresh.evenLevel, 1.0f);
    EXPECT_EQ (fresh.oddShape, 0.5f);
}

TEST (SpaceStage, VoicingStaysInRangeForManySeeds)
{
    std::uint64_t seed = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // The seed grows by a fixed odd step, so the 1000 seeds differ, and each voicing must keep
        // levels in [0.75, 1.25] and shapes in [0, 1].
        seed += 0x9e3779b97f4a7c15ULL;
        const SpaceVoicing v = SpaceStage::voicingFromSeed (seed);
        ASSERT_GE (v.evenLevel, 0.75f);
        ASSERT_LE (v.evenLevel, 1.25f);
        ASSERT_GE (v.oddLevel, 0.75f);
        ASSERT_LE (v.oddLevel, 1.25f);
        ASSERT_GE (v.evenShape, 0.0f);
        ASSERT_LE (v.evenShape, 1.0f);
        ASSERT_GE (v.oddShape, 0.0f);
        ASSERT_LE (v.oddShape, 1.0f);
    }
}

TEST (SpaceStage, ZeroAmountReturnsTheInputExactly)
{
    SpaceStage stage;
    stage.prepare (48000.0);
    for (int i = 0; i < 4000; ++i)
    {
        const float x = 0.9f * std::sin (0.05f * static_cast<float> (i));
        // The first 2000 samples at full amount leave nonzero filter history, so the pass-through
        // check is not trivially met; after that, channel 0 gets amount 0 and channel 1 gets 1e-6,
        // and both must return x unchanged.
        const float amount = i < 2000 ? 1.0f : (i % 2 == 0 ? 0.0f : 1e-6f);
        const float y = stage.processSample (i % 2, x, amount);
        if (i >= 2000)
        {
            ASSERT_EQ (y, x) << i;
        }
    }
}

TEST (SpaceStage, StereoBlocksMatchTheSampleForm)
{
    SpaceStage stereo, perSample;
    stereo.prepare (44100.0);
    perSample.prepare (44100.0);
    // Both stages get the same voicing, so any output difference can only come from the block
    // path.
    stereo.setVoicing (SpaceStage::voicingFromSeed (42));
    perSample.setVoicing (SpaceStage::voicingFromSeed (42));

    const int n = 3000;
    std::vector<float> left (n), right (n);
    for (int i = 0; i < n; ++i)
    {
        left[static_cast<std::size_t> (i)] = 0.9f * std::sin (0.013f * static_cast<float> (i));
        right[static_cast<std::size_t> (i)] = 0.7f * std::sin (0.21f * static_cast<float> (i)) - 0.2f;
    }
    std::vector<float> expectedLeft = left, expectedRight = right;

    // Up from 0, held, down to 0 and resting there, in blocks of uneven length.
    const float step = 1.0f / 400.0f;
    const float targets[] = {1.0f, 1.0f, 0.0f, 0.0f};
    float amount = 0.0f, expectedAmount = 0.0f;
    for (int block = 0, offset = 0; offset < n; ++block)
    {
        // Lengths are 700, 737, 774 and then 789, clipped from 811 at n; targets 1, 1, 0, 0 give a
        // 400-sample rise, a hold, a fall starting at sample 1437 that ends by 1837, and then rest
        // at zero.
        const int len = std::min (n - offset, 700 + 37 * block);
        const float target = targets[std::min (block, 3)];
        stereo.processStereo (left.data() + offset, right.data() + offset, len, amount, target, step);
        for (int j = offset; j < offset + len; ++j)
        {
            // Each sample moves the amount one step toward the target, clamped so it never
            // overshoots, before that sample is processed; left and right share the amount.
            expectedAmount = expectedAmount < target ? std::min (expectedAmount + step, target)
                                                     : std::max (expectedAmount - step, target);
            expectedLeft[static_cast<std::size_t> (j)] =
                perSample.processSample (0, expectedLeft[static_cast<std::size_t> (j)], expectedAmount);
            expectedRight[static_cast<std::size_t> (j)] =
                perSample.processSample (1, expectedRight[static_cast<std::size_t> (j)], expectedAmount);
        }
        offset += len;
    }
    EXPECT_EQ (amount, expectedAmount);
    EXPECT_EQ (left, expectedLeft);
    EXPECT_EQ (right, expectedRight);
    // Internal filter state is compared too, so channel 1's history must match and not only its
    // output.
    EXPECT_EQ (stereo.evenDcFilter[1].s, perSample.evenDcFilter[1].s);
    EXPECT_EQ (stereo.bandLowSections[1][1].z2, perSample.bandLowSections[1][1].z2);
}

TEST (SpaceStage, AddsHarmonicsOfTheLowsAndThePresenceBand)
{
    struct Case
    {
        const char* name;
        float frequencyHz;
        bool coloured;
    };
    // The gap between 300 Hz and 1350 Hz is left clean; lows and presence are coloured.
    const Case cases[] = {
        {"lows", 80.0f, true},
        {"presence", 2500.0f, true},
        {"gapStaysClean", 700.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpaceStage stage;
        stage.prepare (48000.0);
        double added = 0.0;
        for (int i = 0; i < 48000; ++i)
        {
            const float x = 0.8f * static_cast<float> (std::sin (2.0 * 3.14159265358979 * c.frequencyHz * i / 48000.0));
            const float y = stage.processSample (0, x, 1.0f);
            // The first half second is skipped so filter transients settle; only the largest
            // steady-state difference counts.
            if (i >= 24000)
            {
                added = std::max (added, static_cast<double> (std::fabs (y - x)));
            }
        }
        if (c.coloured)
            EXPECT_GT (added, 1e-3);
        else
            EXPECT_LT (added, 1e-3);
    }
}
} // namespace
