// Whole instances through processBlock, as a host runs them: the frame, the registry hand-over and the chains.
// The "realtime" counter is seconds of audio processed per CPU second (for the desk: of the whole desk together).
#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

void setParam (VelkSummingAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::AudioBuffer<float> makeSource (int numSamples)
{
    juce::AudioBuffer<float> source (2, numSamples);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            source.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);
    return source;
}

void reportRealtime (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

using Settings = std::vector<std::pair<const char*, float>>;

void runInstance (benchmark::State& state, int mode, const Settings& settings)
{
    constexpr int blockSize = 512;
    velk::group::Registry registry;
    VelkSummingAudioProcessor processor (registry);
    processor.setMode (mode);
    for (const auto& [id, value] : settings)
        setParam (processor, id, value);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = makeSource (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealtime (state, blockSize);
}

void BM_ChannelInstanceDefaults (benchmark::State& state) { runInstance (state, velk::group::modeChannel, {}); }
void BM_ChannelInstanceComp100 (benchmark::State& state) { runInstance (state, velk::group::modeChannel, { { "comp", 100.0f } }); }
void BM_BusInstanceDefaults (benchmark::State& state) { runInstance (state, velk::group::modeBus, {}); }
void BM_BusInstanceAllModules (benchmark::State& state)
{
    runInstance (state, velk::group::modeBus,
                 { { "eq_low", 6.0f }, { "eq_lowmid", -6.0f }, { "eq_highmid", 6.0f }, { "eq_air", -6.0f },
                   { "push", 100.0f }, { "width", 100.0f }, { "space", 100.0f }, { "mix", 50.0f } });
}

// 64 Channels with COMP and one Bus of their group, at 64-sample blocks: the desk a session runs.
void BM_DeskOf64ChannelsAndABus (benchmark::State& state)
{
    constexpr int blockSize = 64;
    constexpr int channels = 64;
    velk::group::Registry registry;
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> desk;
    for (int i = 0; i <= channels; ++i)
    {
        desk.push_back (std::make_unique<VelkSummingAudioProcessor> (registry));
        auto& p = *desk.back();
        if (i == channels)
        {
            p.setMode (velk::group::modeBus);
            setParam (p, "push", 50.0f);
            setParam (p, "width", 50.0f);
            setParam (p, "space", 30.0f);
        }
        else
            setParam (p, "comp", 40.0f);
        p.prepareToPlay (sampleRate, blockSize);
    }

    const auto source = makeSource (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
        for (auto& p : desk)
        {
            buffer.makeCopyOf (source, true);
            p->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    reportRealtime (state, blockSize);
}
} // namespace

BENCHMARK (BM_ChannelInstanceDefaults);
BENCHMARK (BM_ChannelInstanceComp100);
BENCHMARK (BM_BusInstanceDefaults);
BENCHMARK (BM_BusInstanceAllModules);
BENCHMARK (BM_DeskOf64ChannelsAndABus);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
