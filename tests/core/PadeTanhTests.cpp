/*
 * Checks padeTanh, a rational tanh approximation. It must reach exactly ±1 from 3 upward,
 * including infinity, stay odd and non-decreasing, and stay close to std::tanh up to 3.
 */
#include "core/dsp/PadeTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct PadeCase
{
    const char* name;
    float input;
    float expected;
};

TEST (PadeTanh, ReachesAndHoldsItsLimits)
{
    // 0.5 and -2 are computed exactly in float: 0.5 × 27.25 / 29.25 and -2 × 31 / 63.
    const PadeCase cases[] = {
        {"zero", 0.0f, 0.0f},
        {"half", 0.5f, 13.625f / 29.25f},
        {"minusTwo", -2.0f, -62.0f / 63.0f},
        {"three", 3.0f, 1.0f},
        {"clampEdge", 4.97f, 1.0f},
        {"beyondThree", 4.0f, 1.0f},
        {"plus100", 100.0f, 1.0f},
        {"minus100", -100.0f, -1.0f},
        {"plusInfinity", std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Exact equality, so the rational values and the clamp must come out bit for bit.
        EXPECT_EQ (velk::dsp::padeTanh (c.input), c.expected);
    }
}

TEST (PadeTanh, IsOddAndMonotonicUpToThree)
{
    float previous = -1.0f;
    // 301 points from 0 to 3 in steps of 0.01.
    for (int i = 0; i <= 300; ++i)
    {
        const float x = static_cast<float> (i) * 0.01f;
        const float y = velk::dsp::padeTanh (x);
        EXPECT_EQ (velk::dsp::padeTanh (-x), -y) << x;
        EXPECT_GE (y, previous) << x;
        // The approximation may differ from std::tanh by up to 0.025 in this range.
        EXPECT_NEAR (y, std::tanh (x), 0.025f) << x;
        previous = y;
    }
}
} // namespace
