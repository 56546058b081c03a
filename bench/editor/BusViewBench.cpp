// The Bus view with a full rack: a whole paint at the default size into a software image, and one frame tick.
// Targets: paint at most 4 ms median, frame tick at most 0.2 ms.
#include "editor/theme/VelkLookAndFeel.h"
#include "editor/views/BusView.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
/** 64 Channels and a Bus in a group of their own; the Channels' meters move every frame as if audio ran. */
class LiveBusDesk
{
public:
    static constexpr int lanes = 64;
    static constexpr int group = 8;

    LiveBusDesk()
    {
        for (int i = 0; i < lanes; ++i)
        {
            auto channel = std::make_unique<VelkSummingAudioProcessor>();
            channel->setGroup (group);
            channels.push_back (std::move (channel));
        }
        bus.setMode (1);
        bus.setGroup (group);
        view = std::make_unique<BusView> (bus);
        view->setLookAndFeel (&lookAndFeel);
        view->setSize (940, 700);
        for (int i = 0; i < 60; ++i)
            nextFrame();
    }

    ~LiveBusDesk()
    {
        view->setLookAndFeel (nullptr);
        view.reset();
    }

    /** New meter values for every lane and the Bus, then one frame of the view. */
    void nextFrame()
    {
        ++frame;
        for (size_t i = 0; i < channels.size(); ++i)
        {
            auto& slot = channels[i]->getOwnSlot();
            const float level = 0.5f + 0.45f * std::sin (0.11f * (float) frame + 0.7f * (float) i);
            slot.peakL.store (level, std::memory_order_relaxed);
            slot.peakR.store (level * 0.9f, std::memory_order_relaxed);
            slot.warmth.store (0.3f, std::memory_order_relaxed);
            slot.prepared.store (1, std::memory_order_relaxed);
        }
        auto& own = bus.getOwnSlot();
        const float busLevel = 0.6f + 0.3f * std::sin (0.07f * (float) frame);
        own.peakL.store (busLevel, std::memory_order_relaxed);
        own.peakR.store (busLevel * 0.95f, std::memory_order_relaxed);
        own.gainReduction.store (-1.5f + std::sin (0.05f * (float) frame), std::memory_order_relaxed);
        view->frameTick (16.7f);
    }

    velk::VelkLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> channels;
    VelkSummingAudioProcessor bus;
    std::unique_ptr<BusView> view;
    int frame = 0;
};

void BM_BusViewFullPaint (benchmark::State& state)
{
    LiveBusDesk desk;
    juce::Image image (juce::Image::ARGB, 940, 700, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        state.PauseTiming();
        desk.nextFrame();
        state.ResumeTiming();
        juce::Graphics g (image);
        desk.view->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (BM_BusViewFullPaint)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

void BM_BusViewFrameTick (benchmark::State& state)
{
    LiveBusDesk desk;
    for (auto _ : state)
        desk.nextFrame();
}
BENCHMARK (BM_BusViewFrameTick)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
} // namespace
