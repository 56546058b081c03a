/*
 * Checks the frame kernels against plain per-sample loops, both with and without denormal
 * flushing. Outputs are compared bit for bit, so NaN, signed zeros and denormals all count.
 * zeroBeyondAndCopy is expected to zero samples outside an open range, copy the result to a second
 * buffer and return the running peak from a starting floor. crossfadeSteady is expected to blend
 * dry into wet by a share, zero non-finite results and return the peak.
 */
#include "core/dsp/FrameKernels.h"

#include "core/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace
{
using velk::dsp::crossfadeSteady;
using velk::dsp::zeroBeyondAndCopy;

// Denormals, signed zeros, huge values, infinities and NaN among ordinary samples, so that every group of four
// holds some of them at some point.
std::vector<float> awkwardSamples (int n, std::uint32_t seed)
{
    const float specials[] = {0.0f,   -0.0f, 1e-40f, -1e-45f, 3.4e38f, -3.4e38f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e7f};
    std::vector<float> out (static_cast<std::size_t> (n));
    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        // A linear congruential step. When the top four bits are below 4 (4 cases in 16), a
        // special value is picked; otherwise bits 8 to 31 give a uniform value in [-1, 1).
        x = (seed >> 28) < 4u ? specials[(seed >> 8) % 10u] : static_cast<float> (seed >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
    return out;
}

// Compares bits rather than values, so NaN matches NaN and -0 differs from 0, which == cannot do.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t> (a[i]) != std::bit_cast<std::uint32_t> (b[i]))
            return false;
    return true;
}

// The frame's one-sample forms, as the processor computed them before they went four samples at a time.
float oneSampleCrossfade (const std::vector<float>& dry, std::vector<float>& wet, float share, float peak)
{
    for (std::size_t s = 0; s < wet.size(); ++s)
    {
        float out = dry[s] + (wet[s] - dry[s]) * share;
        // A non-finite blend, such as infinity minus infinity, becomes 0.
        if (! std::isfinite (out))
            out = 0.0f;
        wet[s] = out;
        peak = std::max (peak, std::abs (out));
    }
    return peak;
}

TEST (FrameKernels, MatchTheOneSampleFormsBitForBit)
{
    // Lengths cover zero, partial groups below four, exact groups of four and eight, and long runs
    // that end in tails.
    const int lengths[] = {0, 1, 3, 4, 5, 7, 8, 13, 64, 1001};
    const float shares[] = {1.0f, 0.0f, 0.5f, 0.123f};
    for (const bool flushed : {false, true})
    {
        std::optional<velk::dsp::ScopedFlushDenormals> flush;
        if (flushed)
            flush.emplace();
        for (const int n : lengths)
        {
            SCOPED_TRACE (::testing::Message() << "length " << n << (flushed ? " flushed" : ""));
            // The seed depends on the length, so each length gets different data.
            const auto input = awkwardSamples (n, static_cast<std::uint32_t> (n) + 5u);

            // The frame's guard (infinity as the limit) and the Bus chain's range guard.
            for (const float limit : {std::numeric_limits<float>::infinity(), 1e6f})
            {
                SCOPED_TRACE (limit);
                auto samples = input;
                // The buffer is filled with 99 so that any slot left unwritten shows up.
                std::vector<float> guarded (input.size(), 99.0f);
                const float peak = zeroBeyondAndCopy (samples.data(), guarded.data(), n, limit, 0.5f);
                auto expected = input;
                float expectedPeak = 0.5f;
                for (auto& x : expected)
                {
                    // NaN fails both comparisons and is zeroed, as are the infinities. With the
                    // 1e6 limit, 1e7 and ±3.4e38 are zeroed too.
                    x = x > -limit && x < limit ? x : 0.0f;
                    // The peak starts from the 0.5 floor passed to the kernel.
                    expectedPeak = std::max (expectedPeak, std::fabs (x));
                }
                EXPECT_TRUE (sameBits (samples, expected));
                EXPECT_TRUE (sameBits (guarded, expected));
                EXPECT_EQ (peak, expectedPeak);
            }
            auto copy = input;
            // The dry samples are made finite first, so only the wet buffer carries special
            // values.
            for (auto& x : copy)
                x = std::isfinite (x) ? x : 0.0f;

            for (const float share : shares)
            {
                SCOPED_TRACE (share);
                auto wet = awkwardSamples (n, static_cast<std::uint32_t> (n) * 3u + 1u);
                auto expectedWet = wet;
                const float peak = crossfadeSteady (copy.data(), wet.data(), n, share, 0.25f);
                // The reference loop starts from the same 0.25 peak floor.
                EXPECT_EQ (peak, oneSampleCrossfade (copy, expectedWet, share, 0.25f));
                EXPECT_TRUE (sameBits (wet, expectedWet));
            }
        }
    }
}
} // namespace
