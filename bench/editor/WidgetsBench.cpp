// Paint cost of the widgets the Bus view repaints every frame (the two cells and the meter column) and of one
// knob, in the product's look, with the software renderer.
#include "core/PluginProcessor.h"
#include "editor/theme/VelkLookAndFeel.h"
#include "editor/widgets/BusMeters.h"
#include "editor/widgets/ExactKnob.h"

#include <benchmark/benchmark.h>

namespace
{
void paintInto (juce::Image& image, juce::Component& component)
{
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
}

// One frame of the Bus view's meters: advance and paint the PHASE and LEVEL cells and the PRE MASTER column.
void BM_BusMetersFrame (benchmark::State& state)
{
    velk::widgets::PhaseCell phase;
    velk::widgets::LevelCell level;
    velk::widgets::BusMeter meter;
    phase.setBounds (0, 0, 180, 78);
    level.setBounds (0, 0, 180, 78);
    meter.setBounds (0, 0, 96, 320);
    juce::Image cellImage (juce::Image::ARGB, 180, 78, true);
    juce::Image meterImage (juce::Image::ARGB, 96, 320, true);
    int frame = 0;

    for (auto _ : state)
    {
        const float wobble = (float) (frame++ % 60) / 60.0f;
        phase.target = wobble * 2.0f - 1.0f;
        level.target = -30.0f + 24.0f * wobble;
        meter.targetL = meter.targetR = meter.targetPre = -20.0f + 18.0f * wobble;
        phase.advanceFrame();
        level.advanceFrame();
        meter.advanceFrame();
        paintInto (cellImage, phase);
        paintInto (cellImage, level);
        paintInto (meterImage, meter);
        benchmark::DoNotOptimize (cellImage.getPixelAt (0, 0));
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_BusMetersFrame)->Unit (benchmark::kMicrosecond);

void BM_KnobPaint (benchmark::State& state)
{
    VelkSummingAudioProcessor processor;
    velk::VelkLookAndFeel lookAndFeel;
    loom7::ui::FeelSlider::Feel feel;
    velk::widgets::ExactKnob knob (processor.getParameters(), "tone", "TONE", 25.0, feel, false);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 110, 140);
    juce::Image image (juce::Image::ARGB, 110, 140, true);

    for (auto _ : state)
    {
        paintInto (image, knob);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    knob.setLookAndFeel (nullptr);
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_KnobPaint)->Unit (benchmark::kMicrosecond);
} // namespace
