#include "core/dsp/BusChain.h"
#include "core/dsp/ScopedFlushDenormals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// One Bus on a stereo mix-like signal, one host block per iteration. "rtf" is the real-time factor: seconds of
// audio processed per CPU second on one core; the goal is at least 100 with every module active.
void runBus (benchmark::State& state, const velk::dsp::BusBlockParams& params)
{
    const int length = static_cast<int> (sampleRate); // one second, looped
    std::vector<float> sourceL (static_cast<std::size_t> (length)), sourceR (sourceL.size());
    std::uint32_t seed = 12345u;
    for (int i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float hiss = 0.05f * (static_cast<float> (seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
        const double t = i / sampleRate;
        const double beat = std::fmod (t * 2.0, 1.0) < 0.05 ? 0.5 : 0.1; // a kick-like envelope twice a second
        sourceL[static_cast<std::size_t> (i)] =
            static_cast<float> (beat * std::sin (2.0 * M_PI * 60.0 * t) + 0.2 * std::sin (2.0 * M_PI * 440.0 * t)) +
            hiss;
        sourceR[static_cast<std::size_t> (i)] =
            static_cast<float> (beat * std::sin (2.0 * M_PI * 60.0 * t) + 0.2 * std::sin (2.0 * M_PI * 660.0 * t)) -
            hiss;
    }

    velk::dsp::BusChain chain;
    chain.prepare (sampleRate, 2, blockSize);
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[2] = {left.data(), right.data()};

    velk::dsp::ScopedFlushDenormals flush; // the floating-point mode the processor runs the chains in

    int position = 0;
    for (auto _ : state)
    {
        std::memcpy (left.data(), sourceL.data() + position, blockSize * sizeof (float));
        std::memcpy (right.data(), sourceR.data() + position, blockSize * sizeof (float));
        chain.process (channels, 0, blockSize, 2, params);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        position = (position + blockSize) % (length - blockSize);
    }

    const double seconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["rtf"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void busDefaults (benchmark::State& state)
{
    runBus (state, velk::dsp::BusBlockParams{});
}

void busEveryModule (benchmark::State& state)
{
    velk::dsp::BusBlockParams p;
    p.eqDb[0] = 6.0f;
    p.eqDb[1] = -6.0f;
    p.eqDb[2] = 6.0f;
    p.eqDb[3] = -6.0f;
    p.pushFactor = 1.0f;
    p.widthFactor = 1.0f;
    p.spaceFactor = 1.0f;
    p.mixFactor = 0.5f;
    runBus (state, p);
}
} // namespace

BENCHMARK (busDefaults);
BENCHMARK (busEveryModule);
