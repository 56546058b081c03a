// Whole instances through processBlock, as a host runs them: the frame, the registry hand-over and the chains, fed
// from a second of varied material. For the desk, "realtime" counts the seconds of the whole desk together.
// Goals (Release, one core, medians): the desk at least 10 times real time, a Channel with COMP 100 at least 600,
// a Bus with every module on at least 250, and both at their defaults no slower than they were (about 790 and 290).
#include "bench/BenchMaterial.h"
#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace
{
using velk::bench::benchSampleRate;

void setParam (VelkSummingAudioProcessor& p, const char* id, float value)
{
    auto* param = p.getParameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Where a track reads its next block from the second of material. The tracks of a desk start at different places
// in one shared second, so the desk hears varied material without the cache misses of 65 separate seconds (a host
// hands its plug-ins buffers it has just written).
struct Track
{
    const velk::bench::StereoMaterial* source = nullptr;
    int position = 0;

    void nextBlock (juce::AudioBuffer<float>& buffer)
    {
        const int n = buffer.getNumSamples();
        buffer.copyFrom (0, 0, source->left.data() + position, n);
        buffer.copyFrom (1, 0, source->right.data() + position, n);
        position = (position + n) % (source->length() - n);
    }
};

using Settings = std::vector<std::pair<const char*, float>>;

void runInstance (benchmark::State& state, int mode, const Settings& settings)
{
    constexpr int blockSize = 512;
    velk::group::Registry registry;
    VelkSummingAudioProcessor processor (registry);
    processor.setMode (mode);
    for (const auto& [id, value] : settings)
        setParam (processor, id, value);
    processor.prepareToPlay (benchSampleRate, blockSize);

    const auto material = velk::bench::makeMixMaterial();
    Track track {&material};
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        track.nextBlock (buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    velk::bench::reportRealtime (state, blockSize);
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
    const auto material = velk::bench::makeMixMaterial();
    std::vector<Track> tracks;
    for (int i = 0; i <= channels; ++i)
    {
        desk.push_back (std::make_unique<VelkSummingAudioProcessor> (registry));
        tracks.push_back ({&material, (i * 7331) % (material.length() - blockSize)});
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
        p.prepareToPlay (benchSampleRate, blockSize);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
        for (std::size_t i = 0; i < desk.size(); ++i)
        {
            tracks[i].nextBlock (buffer);
            desk[i]->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    velk::bench::reportRealtime (state, blockSize);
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
