/*
 * Checks the precise log10, 10^x and tanh routines against the double-precision std functions
 * rounded to float, and pins their exact and special values. The first test sweeps 200000 inputs
 * per function, geometrically for log10 and linearly for the others. Every result must be within
 * one ulp, and fewer than three may differ from the rounded reference. It then requires the array
 * form to give the scalar form's bits and to stop at the length it is given. The second test fixes
 * decades, zero, infinities and NaN, and on SSE2 builds the four-lane log10 on a mixed vector.
 */
#include "core/dsp/PreciseMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Maps a float's bits to an integer whose order matches the float order. Positives keep their
// bits; negatives are reflected below zero by subtracting their unsigned pattern from the sign
// bit. Example: -0.0f (0x80000000) maps to 0, the same as +0.0f, and the smallest negative
// denormal (0x80000001) maps to -1.
std::int32_t orderedBits (float x)
{
    std::int32_t i;
    std::memcpy (&i, &x, sizeof (i));
    return i < 0 ? std::int32_t (0x80000000u - static_cast<std::uint32_t> (i)) : i;
}

// Counts the representable floats between a and b, so neighbouring floats give 1. The difference
// is taken in 64 bits because two far-apart ordered values can overflow int32.
std::int64_t ulpDistance (float a, float b)
{
    return std::llabs (static_cast<std::int64_t> (orderedBits (a)) - orderedBits (b));
}

// One function under test: its scalar and array forms, a double reference, and the input range to
// sweep.
struct Function
{
    const char* name;
    float (*scalar) (float) noexcept;
    double (*reference) (double);
    void (*array) (const float*, float*, int) noexcept;
    float from, to; // sweep, geometric when from > 0
};

TEST (PreciseMath, MatchesTheCorrectlyRoundedResultWithinOneUlp)
{
    const Function functions[] = {
        {"log10", velk::dsp::log10Precise, [] (double x) { return std::log10 (x); },
         velk::dsp::log10Precise,
         1e-20f, 1e13f},
        {"pow10", velk::dsp::pow10Precise, [] (double x) { return std::pow (10.0, x); },
         velk::dsp::pow10Precise,
         -30.0f, 30.0f},
        {"tanh", velk::dsp::tanhPrecise, [] (double x) { return std::tanh (x); },
         velk::dsp::tanhPrecise,
         -25.0f, 25.0f},
    };
    const int count = 200000;
    for (const auto& f : functions)
    {
        SCOPED_TRACE (f.name);
        std::vector<float> xs (count);
        for (int i = 0; i < count; ++i)
        {
            // t runs from 0 to 1 inclusive, so the first and last samples land exactly on from and
            // to.
            const double t = i / double (count - 1);
            // With geometric spacing each decade of log10's 1e-20 to 1e13 range gets the same
            // share of samples; t = 0.5 gives 1e-20 * (1e33)^0.5, about 3.2e-4.
            xs[static_cast<std::size_t> (i)] =
                f.from > 0.0f ? static_cast<float> (f.from * std::pow (double (f.to) / f.from, t))
                              : static_cast<float> (f.from + (f.to - f.from) * t);
        }
        int misrounded = 0;
        for (int i = 0; i < count; ++i)
        {
            const float x = xs[static_cast<std::size_t> (i)];
            const float got = f.scalar (x);
            const float expected = static_cast<float> (f.reference (x));
            // One ulp is the hard limit; the assertion stops at the first offending input and
            // reports x.
            ASSERT_LE (ulpDistance (got, expected), 1) << x;
            // Counts results that are within the ulp limit but not equal to the rounded reference.
            misrounded += got != expected ? 1 : 0;
        }
        EXPECT_LT (misrounded, 3);

        // The four-lane path gives the scalar path's bits; an odd count exercises the tail.
        std::vector<float> out (xs.size(), 0.0f);
        // Passing count - 1 leaves the last output element unwritten. The odd length 199999 is 4 *
        // 49999 + 3, so a three-element remainder follows the four-lane groups.
        f.array (xs.data(), out.data(), count - 1);
        for (int i = 0; i < count - 1; ++i)
            ASSERT_EQ (out[static_cast<std::size_t> (i)], f.scalar (xs[static_cast<std::size_t> (i)])) << i;
        // The untouched last element shows that the array form writes no further than the length
        // it is given.
        EXPECT_EQ (out.back(), 0.0f);
    }
}

TEST (PreciseMath, ExactAndSpecialValues)
{
    EXPECT_EQ (velk::dsp::pow10Precise (0.0f), 1.0f);
    EXPECT_EQ (velk::dsp::pow10Precise (1.0f), 10.0f);
    EXPECT_EQ (velk::dsp::pow10Precise (2.0f), 100.0f);
    EXPECT_EQ (velk::dsp::log10Precise (1.0f), 0.0f);
    EXPECT_EQ (velk::dsp::log10Precise (10.0f), 1.0f);
    // 1e-20f is not exactly 1e-20, yet the result must still round to exactly -20.
    EXPECT_EQ (velk::dsp::log10Precise (1e-20f), -20.0f);
    EXPECT_EQ (velk::dsp::log10Precise (0.0f), -INFINITY);
    EXPECT_TRUE (std::isnan (velk::dsp::log10Precise (-1.0f)));
    EXPECT_EQ (velk::dsp::tanhPrecise (0.0f), 0.0f);
    EXPECT_EQ (velk::dsp::tanhPrecise (100.0f), 1.0f);
    EXPECT_EQ (velk::dsp::tanhPrecise (-100.0f), -1.0f);
    EXPECT_TRUE (std::isnan (velk::dsp::tanhPrecise (NAN)));
#if VELK_DSP_SSE2
    alignas (16) float lanes[4];
    // _mm_setr_ps puts the values in lanes 0 to 3 in the order written.
    _mm_store_ps (lanes, velk::dsp::log10Precise4 (_mm_setr_ps (100.0f, 0.0f, 1e-3f, -2.0f)));
    EXPECT_EQ (lanes[0], 2.0f);
    EXPECT_EQ (lanes[1], -INFINITY);
    // 1e-3f is inexact, so this lane is compared with the scalar result instead of with -3.
    EXPECT_EQ (lanes[2], velk::dsp::log10Precise (1e-3f));
    EXPECT_TRUE (std::isnan (lanes[3]));
#endif
}
} // namespace
