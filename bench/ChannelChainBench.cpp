// Channel chain cost, stereo at 48 kHz in 512-sample blocks. The goals are set on whole instances (ProcessorBench);
// this shows the chain's share of them.
#include "bench/BenchMaterial.h"
#include "core/dsp/ChannelChain.h"
#include "core/dsp/ScopedFlushDenormals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int sourceBlocks = 94; // about one second of source material, cycled

std::vector<float> makeSource (std::uint32_t seed)
{
    // Noise at about -10 dBFS RMS: a busy track that keeps the compressor working.
    std::vector<float> source (static_cast<size_t> (blockSize * sourceBlocks));
    for (auto& s : source)
    {
        seed = seed * 1664525u + 1013904223u;
        s = (static_cast<float> (seed >> 8) * (2.0f / 16777216.0f) - 1.0f) * 0.55f;
    }
    return source;
}

void runChannelChain (benchmark::State& state, const velk::dsp::ChannelBlockParams& params, bool processAudio)
{
    velk::dsp::ScopedFlushDenormals flush; // the floating-point mode the processor runs the chains in
    const auto sourceLeft = makeSource (1u);
    const auto sourceRight = makeSource (2u);
    std::vector<float> left (blockSize), right (blockSize);
    float* channels[2] = {left.data(), right.data()};

    velk::dsp::ChannelChain chain;
    chain.prepare (velk::bench::benchSampleRate, 2);
    chain.stage.setCharacter (velk::dsp::laneCharacterTable[3]);

    int block = 0;
    for (auto _ : state)
    {
        const auto offset = static_cast<std::ptrdiff_t> (block * blockSize);
        std::copy_n (sourceLeft.begin() + offset, blockSize, left.begin());
        std::copy_n (sourceRight.begin() + offset, blockSize, right.begin());
        if (processAudio)
            chain.process (channels, 0, blockSize, 2, params);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
        block = (block + 1) % sourceBlocks;
    }
    velk::bench::reportRealtime (state, blockSize);
}

velk::dsp::ChannelBlockParams defaults()
{
    velk::dsp::ChannelBlockParams params;
    params.toneFactor = 0.25f; // TONE's default
    params.groupSaturation = 1.0f;
    return params;
}

// Baseline: the block copies alone, the floor under every figure below.
void BM_CopyOnly (benchmark::State& state)
{
    runChannelChain (state, defaults(), false);
}

void BM_ChannelChainDefaults (benchmark::State& state)
{
    runChannelChain (state, defaults(), true);
}

void BM_ChannelChainComp100 (benchmark::State& state)
{
    auto params = defaults();
    params.compFactor = 1.0f;
    runChannelChain (state, params, true);
}
} // namespace

BENCHMARK (BM_CopyOnly);
BENCHMARK (BM_ChannelChainDefaults);
BENCHMARK (BM_ChannelChainComp100);
