#pragma once

namespace velk::dsp
{
// Soft clipper shared by both chains: a Padé approximant of tanh that reaches exactly ±1 at ±3 and stays there.
// The input clamp at ±4.97 keeps x² far from overflow; the output clamp removes the approximant's overshoot
// between 3 and 4.97. Any thread.
inline float padeTanh (float x) noexcept
{
    x = x < -4.97f ? -4.97f : (x > 4.97f ? 4.97f : x);
    const float x2 = x * x;
    const float y = x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
    return y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
}
} // namespace velk::dsp
