#include "core/dsp/FloatMath.h"
#include "core/dsp/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// Distance in representable floats between two finite floats of the same sign.
long ulpDistance (float a, float b)
{
    const auto ia = static_cast<long> (std::bit_cast<std::int32_t> (a));
    const auto ib = static_cast<long> (std::bit_cast<std::int32_t> (b));
    return ia > ib ? ia - ib : ib - ia;
}

struct Sweep
{
    const char* name;
    float from, to; // both positive or both negative, |from| < |to|
    float (*subject) (float);
    double (*reference) (double);
};

double log10d (double x) { return std::log10 (x); }
double tanhd (double x) { return std::tanh (x); }
double exp10d (double x) { return std::pow (10.0, x); }

// About 100000 floats evenly spread (by representation) between the limits, against the double-precision function rounded once: at most one float step
// apart, and the correctly rounded result in all but a vanishing share.
TEST (FloatMath, MatchesTheCorrectlyRoundedResult)
{
    const Sweep sweeps[] = {
        { "log10Detector", 1e-20f, 1e12f, velk::dsp::log10Float, log10d },
        { "log10NearOne", 0.5f, 2.0f, velk::dsp::log10Float, log10d },
        { "tanhSmall", 1e-30f, 0.5f, velk::dsp::tanhFloat, tanhd },
        { "tanhLarge", 0.5f, 12.0f, velk::dsp::tanhFloat, tanhd },
        { "tanhNegative", -1e-6f, -4.0f, velk::dsp::tanhFloat, tanhd },
        { "exp10Gain", -1e-9f, -0.35f, velk::dsp::exp10Float, exp10d },
        { "exp10Wide", -0.35f, -36.0f, velk::dsp::exp10Float, exp10d },
        { "exp10Positive", 1e-9f, 37.0f, velk::dsp::exp10Float, exp10d },
    };
    for (const auto& sweep : sweeps)
    {
        SCOPED_TRACE (sweep.name);
        const auto first = std::bit_cast<std::int32_t> (sweep.from);
        const auto last = std::bit_cast<std::int32_t> (sweep.to);
        const std::int32_t stride = (last - first) / 100000 | 1; // odd, so every last digit comes up
        long checked = 0, offByOne = 0;
        for (std::int32_t bits = first; bits <= last; bits += stride)
        {
            const float x = std::bit_cast<float> (bits);
            const float expected = static_cast<float> (sweep.reference (static_cast<double> (x)));
            const float got = sweep.subject (x);
            const long distance = ulpDistance (got, expected);
            ASSERT_LE (distance, 1) << x;
            offByOne += distance;
            ++checked;
        }
        EXPECT_GT (checked, 50000);
        EXPECT_LE (offByOne * 100000, checked) << offByOne << " of " << checked;
    }
}

TEST (FloatMath, EdgesFollowThePlatformFunctions)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (velk::dsp::log10Float (1.0f), 0.0f);
    EXPECT_EQ (velk::dsp::log10Float (1000.0f), 3.0f);
    EXPECT_EQ (velk::dsp::log10Float (0.0f), -inf);
    EXPECT_TRUE (std::isnan (velk::dsp::log10Float (-1.0f)));
    EXPECT_EQ (velk::dsp::log10Float (1e-40f), std::log10 (1e-40f));
    EXPECT_EQ (velk::dsp::tanhFloat (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (velk::dsp::tanhFloat (-0.0f)));
    EXPECT_EQ (velk::dsp::tanhFloat (20.0f), 1.0f);
    EXPECT_EQ (velk::dsp::tanhFloat (-inf), -1.0f);
    EXPECT_TRUE (std::isnan (velk::dsp::tanhFloat (nan)));
    EXPECT_EQ (velk::dsp::exp10Float (0.0f), 1.0f);
    EXPECT_EQ (velk::dsp::exp10Float (-0.0f), 1.0f);
    EXPECT_EQ (velk::dsp::exp10Float (2.0f), 100.0f);
    EXPECT_EQ (velk::dsp::exp10Float (-40.0f), std::pow (10.0f, -40.0f));
    EXPECT_EQ (velk::dsp::exp10Float (inf), inf);
}

// Values every run form must survive with the single-value form's bits: denormals, signed zeros, the largest
// floats, infinities and NaN (alone and beside ordinary values in one group of four), then the working ranges.
std::vector<float> awkwardValues (float from, float to)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f,    -0.0f,       1e-45f,   -1e-45f, 1e-40f, -1e-40f, 1.17549435e-38f,
                                 3.4e38f, -3.4e38f,    1e30f,    -1e30f,  inf,    -inf,    std::numeric_limits<float>::quiet_NaN(),
                                 1.0f,    0.5f,        1e-20f,   -2.0f,   1e12f,  -1e-7f,  0.001f};
    std::uint32_t seed = 99u;
    for (int i = 0; i < 4003; ++i) // not a multiple of four: the tail runs too
    {
        seed = seed * 1664525u + 1013904223u;
        const float u = static_cast<float> (seed >> 8) * (1.0f / 16777216.0f);
        values.push_back (from + (to - from) * u * u);
    }
    return values;
}

TEST (FloatMath, RunFormsGiveTheSingleValueBitsOnEveryPath)
{
    using velk::dsp::RunPath;
    struct Form
    {
        const char* name;
        void (*run) (float*, int, RunPath) noexcept;
        float (*single) (float);
        float from, to;
    };
    const Form forms[] = {
        { "log10", velk::dsp::log10Floats, velk::dsp::log10Float, 1e-20f, 1e12f },
        { "tanh", velk::dsp::tanhFloats, velk::dsp::tanhFloat, -12.0f, 12.0f },
        { "exp10", velk::dsp::exp10Floats, velk::dsp::exp10Float, -50.0f, 40.0f },
    };
    const RunPath paths[] = { RunPath::single, RunPath::sse2, RunPath::avx2 };
    for (const bool flushed : { false, true })
    {
        // The plug-in runs its chains with denormals flushed; tests and other hosts may not.
        std::optional<velk::dsp::ScopedFlushDenormals> flush;
        if (flushed)
            flush.emplace();
        for (const auto& form : forms)
            for (const auto path : paths)
            {
                SCOPED_TRACE (::testing::Message() << form.name << " path " << static_cast<int> (path) << " of widest "
                                                   << static_cast<int> (velk::dsp::widestRunPath())
                                                   << (flushed ? " flushed" : ""));
                const auto input = awkwardValues (form.from, form.to);
                // Run lengths that end on each kind of tail: after whole groups of eight, a group of four, single values.
                for (const std::size_t shortBy : { 0u, 1u, 4u, 7u })
                {
                    SCOPED_TRACE (::testing::Message() << "run of " << input.size() - shortBy);
                    auto values = input;
                    form.run (values.data(), static_cast<int> (input.size() - shortBy), path);
                    for (std::size_t i = 0; i < input.size() - shortBy; ++i)
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (values[i]), std::bit_cast<std::uint32_t> (form.single (input[i])))
                            << input[i];
                    for (std::size_t i = input.size() - shortBy; i < input.size(); ++i)
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (values[i]), std::bit_cast<std::uint32_t> (input[i]));
                }
            }
    }
}
} // namespace
