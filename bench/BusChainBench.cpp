#include "bench/BenchMaterial.h"
#include "core/dsp/BusChain.h"
#include "core/dsp/ScopedFlushDenormals.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// One Bus chain on a stereo mix-like signal, one host block per iteration. The goals are set on whole instances
// (ProcessorBench); this shows the chain's share of them.
void runBus (benchmark::State& state, const velk::dsp::BusBlockParams& params)
{
    using namespace velk::bench;
    const auto source = makeMixMaterial();
    const int length = source.length();

    velk::dsp::BusChain chain;
    chain.prepare (benchSampleRate, 2, blockSize);
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[2] = {left.data(), right.data()};

    velk::dsp::ScopedFlushDenormals flush; // the floating-point mode the processor runs the chains in

    int position = 0;
    for (auto _ : state)
    {
        std::memcpy (left.data(), source.left.data() + position, blockSize * sizeof (float));
        std::memcpy (right.data(), source.right.data() + position, blockSize * sizeof (float));
        chain.process (channels, 0, blockSize, 2, params);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        position = (position + blockSize) % (length - blockSize);
    }
    reportRealtime (state, blockSize);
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
