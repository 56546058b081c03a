/*
 * Turns a frequency, a Q or divisor and a gain into normalised biquad coefficients. Each design
 * first clamps its frequency through biquadOmega and limitDesignFrequency, then divides every
 * coefficient by a0, so a0 itself is never stored.
 */
#include "core/dsp/FilterDesign.h"

#include "core/dsp/Biquad.h"

#include <cmath>

namespace velk::dsp
{
float limitDesignFrequency (float frequencyHz, double sampleRate) noexcept
{
    const double limitHz = sampleRate * static_cast<double> (0.45f);
    // A NaN frequency fails the comparison and comes back as the limit; at 48 kHz, for example, 22
    // kHz becomes about 21600 Hz.
    return static_cast<double> (frequencyHz) <= limitHz ? frequencyHz : static_cast<float> (limitHz);
}

float biquadOmega (float frequencyHz, double sampleRate) noexcept
{
    const double limitedHz = static_cast<double> (limitDesignFrequency (frequencyHz, sampleRate));
    return static_cast<float> (limitedHz / sampleRate) * 6.2831855f;
}

void designPeakingBiquad (Biquad& out, float frequencyHz, float q, float gainDb, double sampleRate) noexcept
{
    // The square root of the linear gain: +6 dB gives about 1.41, so the bell's peak, a squared,
    // is the full gain.
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float w = biquadOmega (frequencyHz, sampleRate);
    const float alpha = std::sin (w) / (q + q);
    const float a0 = 1.0f + alpha / a;
    out.b0 = (1.0f + alpha * a) / a0;
    out.b1 = -2.0f * std::cos (w) / a0;
    out.b2 = (1.0f - alpha * a) / a0;
    // In the peaking form the feedforward and feedback middle terms are both −2 cos w, so a1
    // reuses b1.
    out.a1 = out.b1;
    out.a2 = (1.0f - alpha / a) / a0;
}

void designLowPassBiquad (Biquad& out, float frequencyHz, float divisor, double sampleRate) noexcept
{
    const float w = biquadOmega (frequencyHz, sampleRate);
    const float cs = std::cos (w);
    const float alpha = std::sin (w) / divisor;
    const float a0 = 1.0f + alpha;
    out.b0 = (1.0f - cs) * 0.5f / a0;
    out.b1 = (1.0f - cs) / a0;
    out.b2 = out.b0;
    out.a1 = -2.0f * cs / a0;
    out.a2 = (1.0f - alpha) / a0;
}

void designHighPassBiquad (Biquad& out, float frequencyHz, float divisor, double sampleRate) noexcept
{
    const float w = biquadOmega (frequencyHz, sampleRate);
    const float cs = std::cos (w);
    const float alpha = std::sin (w) / divisor;
    const float a0 = 1.0f + alpha;
    out.b0 = (1.0f + cs) * 0.5f / a0;
    out.b1 = -(1.0f + cs) / a0;
    out.b2 = out.b0;
    out.a1 = -2.0f * cs / a0;
    out.a2 = (1.0f - alpha) / a0;
}
} // namespace velk::dsp
