/*
 * Tests the trapezoidal one-pole filter in three ways: a recurrence traced by hand, the
 * coefficient against the bilinear-transform corner, and bounded behaviour at rates where the
 * corner is limited.
 */
#include "core/dsp/OnePole.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using velk::dsp::OnePole;

TEST (OnePole, StepsFollowTheTrapezoidalRecurrence)
{
    OnePole filter;
    filter.g = 0.25f;
    // v = (x - s) g; y = v + s; s = y + v, with values exact in float.
    const float inputs[] = {1.0f, 1.0f, 0.0f, -2.0f};
    // For example, the first step has x = 1 and s = 0, giving v = 0.25, y = 0.25 and then s = 0.5.
    // The second step gives v = 0.125, y = 0.625 and s = 0.75.
    const float outputs[] = {0.25f, 0.625f, 0.5625f, -0.21875f};
    const float states[] = {0.5f, 0.75f, 0.375f, -0.8125f};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (filter.step (inputs[i]), outputs[i]);
        EXPECT_EQ (filter.s, states[i]);
    }
    filter.reset();
    EXPECT_EQ (filter.s, 0.0f);
}

struct CoefficientCase
{
    const char* name;
    float frequencyHz;
    double sampleRate;
    double effectiveHz; // the corner after the design limit
};

TEST (OnePole, CoefficientMatchesTheBilinearCornerWithinTheDesignLimit)
{
    const CoefficientCase cases[] = {
        {"tenHertz", 10.0f, 48000.0, 10.0},
        {"sevenHundred", 700.0f, 44100.0, 700.0},
        {"twelveKAt44k", 12000.0f, 44100.0, 12000.0},
        {"twelveKAt96k", 12000.0f, 96000.0, 12000.0},
        {"twelveKAt24k", 12000.0f, 24000.0, 24000.0 * 0.45},
        {"twelveKAt16k", 12000.0f, 16000.0, 16000.0 * 0.45},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float g = OnePole::coefficient (c.frequencyHz, c.sampleRate);
        // Prewarped k = tan(π fc / fs), and the expected g is k / (1 + k). For example, 12000 Hz
        // at 16000 Hz is limited to 7200 Hz, giving k ≈ 6.314 and g ≈ 0.863.
        const double k = std::tan (c.effectiveHz / c.sampleRate * 3.14159265358979);
        EXPECT_NEAR (g, k / (1.0 + k), 2e-6);
        EXPECT_GT (g, 0.0f);
        EXPECT_LT (g, 1.0f);
    }
}

TEST (OnePole, ConvergesToDcAndStaysBoundedAtLowRates)
{
    for (const double sampleRate : {16000.0, 22050.0, 24000.0, 48000.0})
    {
        SCOPED_TRACE (sampleRate);
        OnePole filter;
        filter.setCutoff (12000.0f, sampleRate);
        float y = 0.0f;
        for (int i = 0; i < 200; ++i)
        {
            // Alternating ±1 is a signal at Nyquist, and the output must never exceed 1 in
            // magnitude.
            y = filter.step ((i & 1) != 0 ? 1.0f : -1.0f);
            ASSERT_LE (std::abs (y), 1.0f);
        }
        for (int i = 0; i < 200; ++i)
            y = filter.step (1.0f);
        // A steady input of 1 must then settle at unity DC gain.
        EXPECT_NEAR (y, 1.0f, 1e-6f);
    }
}
} // namespace
