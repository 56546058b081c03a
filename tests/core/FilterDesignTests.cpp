/*
 * Checks the biquad design functions against their analytic frequency responses at several sample
 * rates. Two local helpers support the tests: one evaluates a section's magnitude in dB at a
 * frequency, and one applies the second-order stability triangle. The tests cover the
 * design-frequency limit below Nyquist, peaking sections, and low- and high-pass sections built
 * with the butterworth value.
 */
#include "core/dsp/FilterDesign.h"

#include "core/dsp/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using velk::dsp::Biquad;

double magnitudeDb (const Biquad& s, double frequencyHz, double sampleRate)
{
    // Normalised angular frequency. For example, 12000 Hz at a 48000 Hz sample rate gives w = π/2.
    const double w = 2.0 * 3.14159265358979323846 * frequencyHz / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    // Transfer function with a0 normalised to 1, evaluated on the unit circle at z^-1 = e^-jw. The
    // coefficients are widened to double so that only the design's float rounding shows.
    const auto h =
        (double (s.b0) + double (s.b1) * z1 + double (s.b2) * z2) / (1.0 + double (s.a1) * z1 + double (s.a2) * z2);
    return 20.0 * std::log10 (std::abs (h));
}

bool isStable (const Biquad& s)
{
    // Both poles of a normalised second-order denominator lie inside the unit circle exactly when
    // |a2| < 1 and |a1| < 1 + a2.
    return std::abs (s.a2) < 1.0f && std::abs (s.a1) < 1.0f + s.a2;
}

TEST (FilterDesign, LimitsFrequenciesToJustBelowNyquist)
{
    struct Case
    {
        const char* name;
        float frequencyHz;
        double sampleRate;
        float expected;
    };
    // The limit is 0.45 of the sample rate, using the float 0.45 widened to double. For example,
    // 22000 Hz at 44100 Hz becomes 19845 Hz, while the 43200 Hz limit at 96000 Hz leaves 22000 Hz
    // untouched.
    const Case cases[] = {
        {"belowLimit", 12000.0f, 44100.0, 12000.0f},
        {"airAt44k", 22000.0f, 44100.0, static_cast<float> (44100.0 * double (0.45f))},
        {"airAt48k", 22000.0f, 48000.0, static_cast<float> (48000.0 * double (0.45f))},
        {"airAt96k", 22000.0f, 96000.0, 22000.0f},
        {"twelveKAt22k", 12000.0f, 22050.0, static_cast<float> (22050.0 * double (0.45f))},
        {"twelveKAt16k", 12000.0f, 16000.0, static_cast<float> (16000.0 * double (0.45f))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (velk::dsp::limitDesignFrequency (c.frequencyHz, c.sampleRate), c.expected);
    }
    EXPECT_NEAR (velk::dsp::limitDesignFrequency (22000.0f, 44100.0), 19845.0f, 0.01f);
}

TEST (FilterDesign, PeakingHitsItsGainAtTheCentre)
{
    struct Case
    {
        const char* name;
        float frequencyHz, q, gainDb;
        double sampleRate;
    };
    const Case cases[] = {
        {"lowMidBoost", 550.0f, 0.55f, 6.0f, 48000.0},
        {"highMidCut", 3000.0f, 0.6f, -6.0f, 44100.0},
        {"narrowSmall", 3000.0f, 0.33f, 0.5f, 96000.0},
        {"nearNyquistAt16k", 12000.0f, 0.6f, 6.0f, 16000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Biquad section;
        // A nonzero state shows that designing writes only the coefficients.
        section.z1 = 0.5f;
        velk::dsp::designPeakingBiquad (section, c.frequencyHz, c.q, c.gainDb, c.sampleRate);
        EXPECT_EQ (section.z1, 0.5f) << "a design leaves the states alone";
        // The numerator and denominator are expected to share the same middle coefficient.
        EXPECT_EQ (section.a1, section.b1);
        EXPECT_TRUE (isStable (section));
        // The gain is measured at the limited frequency, so the 16 kHz case is checked at 7200 Hz
        // rather than 12000 Hz.
        const double centre = velk::dsp::limitDesignFrequency (c.frequencyHz, c.sampleRate);
        EXPECT_NEAR (magnitudeDb (section, centre, c.sampleRate), c.gainDb, 1e-3);
        // Far below the centre, at 1 Hz, a peaking section must pass the signal unchanged.
        EXPECT_NEAR (magnitudeDb (section, 1.0, c.sampleRate), 0.0, 1e-3);
    }
}

TEST (FilterDesign, PeakingAtZeroGainIsTransparent)
{
    Biquad section;
    velk::dsp::designPeakingBiquad (section, 550.0f, 0.3025f, 0.0f, 48000.0);
    // At zero gain the numerator equals the normalised denominator, so the section is an identity.
    EXPECT_EQ (section.b0, 1.0f);
    EXPECT_EQ (section.b2, section.a2);
    EXPECT_EQ (section.b1, section.a1);
}

TEST (FilterDesign, LowAndHighPassCornersAndStopBands)
{
    const float butterworth = 1.4142135f;
    for (const double sampleRate : {16000.0, 44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (sampleRate);
        Biquad lowPass, highPass;
        velk::dsp::designLowPassBiquad (lowPass, 130.0f, butterworth, sampleRate);
        velk::dsp::designHighPassBiquad (highPass, 130.0f, butterworth, sampleRate);
        EXPECT_EQ (lowPass.b0, lowPass.b2);
        EXPECT_EQ (highPass.b0, highPass.b2);
        EXPECT_TRUE (isStable (lowPass));
        EXPECT_TRUE (isStable (highPass));
        // Float coefficients of a low corner cost the low-pass a few thousandths of a dB at DC.
        EXPECT_NEAR (magnitudeDb (lowPass, 1.0, sampleRate), 0.0, 0.02);
        EXPECT_NEAR (magnitudeDb (highPass, sampleRate * 0.5, sampleRate), 0.0, 1e-3);
        // At the 130 Hz corner both sections are -3.0103 dB down, which is half power. A decade
        // away they must be at least 39 dB down, close to a second-order roll-off of 40 dB per
        // decade.
        EXPECT_NEAR (magnitudeDb (lowPass, 130.0, sampleRate), -3.0103, 0.01);
        EXPECT_NEAR (magnitudeDb (highPass, 130.0, sampleRate), -3.0103, 0.01);
        EXPECT_LT (magnitudeDb (lowPass, 1300.0, sampleRate), -39.0);
        EXPECT_LT (magnitudeDb (highPass, 13.0, sampleRate), -39.0);

        Biquad topLowPass;
        // 12000 Hz lies above the 7200 Hz limit at 16 kHz, so this checks that a clamped design is
        // still stable.
        velk::dsp::designLowPassBiquad (topLowPass, 12000.0f, butterworth, sampleRate);
        EXPECT_TRUE (isStable (topLowPass));
    }
}
} // namespace
