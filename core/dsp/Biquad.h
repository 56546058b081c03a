#pragma once

namespace velk::dsp
{
// Second-order section in transposed direct form II, normalised so that a0 = 1. Default-constructed it passes its
// input through unchanged. Coefficients come from the designs in FilterDesign.h. Audio thread once running.
struct Biquad
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    float step (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void setPassThrough() noexcept
    {
        b0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }
};
} // namespace velk::dsp
