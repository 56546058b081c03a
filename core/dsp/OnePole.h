#pragma once

namespace velk::dsp
{
// First-order low-pass in trapezoidal (topology-preserving) form; the high-pass is the input minus its output.
// setCutoff on any thread before processing; step on the audio thread.
struct OnePole
{
    float g = 0.0f; // coefficient k / (1 + k)
    float s = 0.0f; // state

    // k = tanf (float (f / fs) × π) for the corner limited by limitDesignFrequency.
    static float coefficient (float frequencyHz, double sampleRate) noexcept;

    void setCutoff (float frequencyHz, double sampleRate) noexcept { g = coefficient (frequencyHz, sampleRate); }

    float step (float x) noexcept
    {
        const float v = (x - s) * g;
        const float y = v + s;
        s = y + v;
        return y;
    }

    void reset() noexcept { s = 0.0f; }
};
} // namespace velk::dsp
