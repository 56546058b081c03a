// The Channel view's full paint and the editor's frame tick, on a desk of live lanes in one process.
#include "tests/desk/Desk.h"

#include <benchmark/benchmark.h>

namespace
{
/** A Channel editor on a desk that has run long enough for meters, labels and lanes to settle. */
struct ChannelDesk
{
    explicit ChannelDesk (int lanes) : desk (lanes)
    {
        editor = desk.openEditor (desk.channel (0));
        desk.run ({editor.get()}, 60);
    }

    velk::desk::Desk desk;
    std::unique_ptr<VelkSummingAudioProcessorEditor> editor;
};

void channelViewFullPaint (benchmark::State& state)
{
    ChannelDesk d (16);
    auto& view = *d.editor->getMainView();
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
    }
    state.counters["width"] = view.getWidth();
    state.counters["height"] = view.getHeight();
}
BENCHMARK (channelViewFullPaint)->Unit (benchmark::kMillisecond);

void editorFrameTick (benchmark::State& state)
{
    ChannelDesk d (64);
    for (auto _ : state)
        d.editor->frameTick (velk::desk::Desk::frameMs);
}
BENCHMARK (editorFrameTick)->Unit (benchmark::kMicrosecond);
} // namespace
