#pragma once

#include "core/dsp/Biquad.h"
#include "core/dsp/OnePole.h"
#include "core/dsp/PadeTanh.h"

#include <cstdint>

namespace velk::dsp
{
// The four values that voice one instance's SPACE: harmonic levels in 0.75..1.25 and shaper blends in 0..1.
struct SpaceVoicing
{
    float evenLevel = 1.0f;
    float oddLevel = 1.0f;
    float evenShape = 0.5f;
    float oddShape = 0.5f;
};

// Split-band harmonics of the Bus chain: even-order harmonics from the lows (below 300 Hz), odd-order ones from the
// presence band (1350 to 5500 Hz), added to the dry signal in proportion to the amount. prepare and setVoicing
// while processing is stopped or on the audio thread between blocks; processSample on the audio thread.
struct SpaceStage
{
    double sampleRate = 48000.0;
    float evenLevel = 1.0f;
    float oddLevel = 1.0f;
    float evenShape = 0.5f;
    float oddShape = 0.5f;
    Biquad lowSections[2][3];
    Biquad bandHighSections[2][3];
    Biquad bandLowSections[2][2];
    OnePole evenDcFilter[2];

    // Designs every section of both channels for fs and clears all filter states; the voicing stays.
    void prepare (double fs) noexcept;

    void setVoicing (const SpaceVoicing& voicing) noexcept;
    SpaceVoicing getVoicing() const noexcept { return {evenLevel, oddLevel, evenShape, oddShape}; }

    // The voicing an instance seed stands for: a fixed neutral one for seed 0, otherwise four xorshift64* draws.
    static SpaceVoicing voicingFromSeed (std::uint64_t seed) noexcept;

    // channel 0 or 1; amount 0..1. The filters run on every call so that turning SPACE up starts from settled
    // state; at an amount of 1e-6 or less the input comes back exactly.
    float processSample (int channel, float x, float amount) noexcept
    {
        Biquad* lows = lowSections[channel];
        Biquad* highs = bandHighSections[channel];
        Biquad* bandLows = bandLowSections[channel];
        const float low = lows[2].step (lows[1].step (lows[0].step (x)));
        const float band = bandLows[1].step (bandLows[0].step (highs[2].step (highs[1].step (highs[0].step (x)))));

        if (amount <= 1e-6f)
        {
            evenDcFilter[channel].step (0.0f);
            return x;
        }

        const float a = low * 2.2f;
        const float u = padeTanh (a) * a;
        const float ks = evenShape * 0.35f;
        const float e = u * u * ks + (1.0f - ks) * u;
        const float even = e - evenDcFilter[channel].step (e);

        const float o = band * 2.6f;
        const float o2 = o * 1.7f;
        const float hs = oddShape * 0.5f;
        const float odd = (padeTanh (o2) - o2) * 0.35f * hs + (padeTanh (o) - o) * (1.0f - hs);

        return x + amount * (odd * (oddLevel * 0.03f) + even * (evenLevel * 0.02f));
    }

    // Both channels over n samples, the amount slewing toward target by step before each sample (as the Bus chain
    // does); the same samples as processSample per channel, computed side by side where SSE2 is there.
    void processStereo (float* left, float* right, int n, float& amount, float target, float step) noexcept;
};
} // namespace velk::dsp
