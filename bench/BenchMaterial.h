#pragma once

// What every benchmark of the chains and instances shares: a second of varied stereo material to cycle through, so
// no figure comes from one block the caches and branch predictors have learnt by heart, and one name for the rate.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace velk::bench
{
inline constexpr double benchSampleRate = 48000.0;

struct StereoMaterial
{
    std::vector<float> left, right;

    int length() const noexcept { return static_cast<int> (left.size()); }
};

// One second of a mix-like signal: a kick-like burst twice a second on a 60 Hz tone, a tone per side and a little
// noise; seed moves the tones and the noise so that the tracks of a desk differ.
inline StereoMaterial makeMixMaterial (std::uint32_t seed = 12345u)
{
    const int length = static_cast<int> (benchSampleRate);
    StereoMaterial m;
    m.left.resize (static_cast<std::size_t> (length));
    m.right.resize (m.left.size());
    const double shift = 1.0 + 0.01 * static_cast<double> (seed % 37u);
    for (int i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float hiss = 0.05f * (static_cast<float> (seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
        const double t = i / benchSampleRate;
        const double beat = std::fmod (t * 2.0 * shift, 1.0) < 0.05 ? 0.5 : 0.1;
        const double low = beat * std::sin (2.0 * M_PI * 60.0 * shift * t);
        m.left[static_cast<std::size_t> (i)] = static_cast<float> (low + 0.2 * std::sin (2.0 * M_PI * 440.0 * shift * t)) + hiss;
        m.right[static_cast<std::size_t> (i)] = static_cast<float> (low + 0.2 * std::sin (2.0 * M_PI * 660.0 * shift * t)) - hiss;
    }
    return m;
}

// "realtime": seconds of audio processed per CPU second on one core, for whatever one iteration processes.
inline void reportRealtime (benchmark::State& state, int samplesPerIteration)
{
    const auto samples = static_cast<double> (state.iterations()) * samplesPerIteration;
    state.SetItemsProcessed (static_cast<std::int64_t> (samples));
    state.counters["realtime"] = benchmark::Counter (samples / benchSampleRate, benchmark::Counter::kIsRate);
}
} // namespace velk::bench
