// The lane rack with 64 Channels in its group: one frame tick (handle validation, trim reads, smoothing) and one
// paint, both of which must fit well inside a 12.5 ms editor frame beside the rest of the view.
#include "core/PluginProcessor.h"
#include "editor/rack/LaneRack.h"
#include "tests/support/RepaintRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int laneCount = 64;

/** A Bus and 64 Channels of one group on a registry of their own, with meters and warmth as if playing. */
struct Desk
{
    Desk()
    {
        instances.push_back (std::make_unique<VelkSummingAudioProcessor> (registry));
        instances.front()->setMode (velk::group::modeBus);

        for (int i = 0; i < laneCount; ++i)
        {
            instances.push_back (std::make_unique<VelkSummingAudioProcessor> (registry));
            auto& slot = instances.back()->getOwnSlot();
            velk::group::storeRelaxed (slot.prepared, 1);
            velk::group::storeRelaxed (slot.warmth, (float) (i % 11) / 10.0f);
            velk::group::storeRelaxed (slot.silenced, i % 9 == 0 ? 1 : 0);
        }
    }

    ~Desk()
    {
        instances.clear();
    }

    /** New peaks, as the Channels' audio threads would publish between two frames. */
    void play (int frame)
    {
        for (size_t i = 1; i < instances.size(); ++i)
            velk::group::storeRelaxed (instances[i]->getOwnSlot().peakL, (float) ((frame + (int) i) % 17) / 17.0f);
    }

    velk::group::Registry registry;
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> instances;
};

std::unique_ptr<LaneRack> makeRack (Desk& desk, int ownerIndex, int mode, int width, int height)
{
    auto rack = std::make_unique<LaneRack> (*desk.instances[(size_t) ownerIndex], mode);
    rack->setSize (width, height);
    for (int frame = 0; frame < 60; ++frame)
    {
        desk.play (frame);
        rack->frameTick();
    }
    return rack;
}

void frameTickBenchmark (benchmark::State& state, bool membershipChanges)
{
    Desk desk;
    auto rack = makeRack (desk, 0, LaneRack::modeTracks, 908, 260);
    int frame = 0;

    for (auto _ : state)
    {
        desk.play (++frame);
        if (membershipChanges)
            desk.registry.bumpGeneration (0);
        rack->frameTick();
    }

    state.counters["lanes"] = rack->getNumLanes();
}

void BM_LaneRack64_FrameTick (benchmark::State& state)
{
    frameTickBenchmark (state, false);
}
BENCHMARK (BM_LaneRack64_FrameTick)->Unit (benchmark::kMicrosecond);

// The frame after a membership, label or solo change: the list is rebuilt from the registry.
void BM_LaneRack64_FrameTickWithRefresh (benchmark::State& state)
{
    frameTickBenchmark (state, true);
}
BENCHMARK (BM_LaneRack64_FrameTickWithRefresh)->Unit (benchmark::kMicrosecond);

void paintBenchmark (benchmark::State& state, int ownerIndex, int mode, int width, int height)
{
    Desk desk;
    auto rack = makeRack (desk, ownerIndex, mode, width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        rack->paintEntireComponent (g, true);
    }
}

// The Bus view's rack at its default size: 64 rows at their least height, about 14 of them visible.
void BM_LaneRack64_PaintTracks (benchmark::State& state)
{
    paintBenchmark (state, 0, LaneRack::modeTracks, 908, 260);
}
BENCHMARK (BM_LaneRack64_PaintTracks)->Unit (benchmark::kMicrosecond);

// A Channel view's rack: 64 columns, as many as fit visible.
void BM_LaneRack64_PaintGroupLanes (benchmark::State& state)
{
    paintBenchmark (state, 1, LaneRack::modeGroupLanes, 700, 220);
}
BENCHMARK (BM_LaneRack64_PaintGroupLanes)->Unit (benchmark::kMicrosecond);

// A playing desk, frame after frame: the tick, then a paint of just what the rack asked to repaint, as a peer
// would. `pixels` is the area painted per frame.
void liveFrameBenchmark (benchmark::State& state, int ownerIndex, int mode, int width, int height)
{
    Desk desk;
    auto rack = makeRack (desk, ownerIndex, mode, width, height);
    auto& recorder = velk::test::RepaintRecorder::installOn (*rack);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::int64 pixels = 0, frames = 0;
    int frame = 0;

    for (auto _ : state)
    {
        desk.play (++frame);
        rack->frameTick();
        pixels += recorder.pixels (rack->getLocalBounds());
        ++frames;

        juce::Graphics g (image);
        if (! recorder.whole)
            g.reduceClipRegion (recorder.areas);
        if (! g.isClipEmpty())
            rack->paintEntireComponent (g, true);
        recorder.clear();
    }

    state.counters["pixels"] = frames > 0 ? (double) pixels / (double) frames : 0.0;
}

void BM_LaneRack64_LiveFrameTracks (benchmark::State& state)
{
    liveFrameBenchmark (state, 0, LaneRack::modeTracks, 908, 260);
}
BENCHMARK (BM_LaneRack64_LiveFrameTracks)->Unit (benchmark::kMicrosecond);

void BM_LaneRack64_LiveFrameGroupLanes (benchmark::State& state)
{
    liveFrameBenchmark (state, 1, LaneRack::modeGroupLanes, 700, 220);
}
BENCHMARK (BM_LaneRack64_LiveFrameGroupLanes)->Unit (benchmark::kMicrosecond);
} // namespace
