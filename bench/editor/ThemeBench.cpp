// Figures of the editor's painting floor: the easing curve that every revealed child runs each frame, the room
// backdrop that is rendered on resize and drawn every frame, the grain, and one knob of the look and feel.
#include "editor/theme/VelkLookAndFeel.h"
#include "editor/theme/ViewDrawing.h"
#include "editor/views/VelkView.h"
#include "uikit/glass/Palette.h"

#include <benchmark/benchmark.h>

namespace
{
namespace palette = loom7::glass::palette;

/** A view of the Bus editor's size with a few panels in its backdrop, as the real views have. */
class BenchView : public velk::VelkView
{
public:
    BenchView() { setSize (940, 700); }

    void frameTick (float) override {}
    void applyReveal() override {}

    void paintBackdrop (juce::Graphics& g) override
    {
        for (int i = 0; i < 4; ++i)
        {
            const juce::Rectangle<float> panel (20.0f + 230.0f * (float)i, 380.0f, 210.0f, 290.0f);
            g.setColour (palette::panel);
            g.fillRoundedRectangle (panel, 12.0f);
            velk::paintTopHighlight (g, panel, 12.0f, 0.06f);
            velk::paintAccentRim (g, panel, 12.0f, palette::busAccent, 0.08f);
            velk::paintKnobWell (g, panel.withSizeKeepingCentre (90.0f, 90.0f));
        }
    }
};

void BM_Ease (benchmark::State& state)
{
    float x = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (velk::ease (x));
        x = x < 1.0f ? x + 0.001f : 0.0f;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_Ease);

// On resize or a change of display scale only. Argument: the display scale in percent.
void BM_RebuildBackdrop (benchmark::State& state)
{
    BenchView view;
    view.backdropScale = (float)state.range (0) / 100.0f;
    for (auto _ : state)
        view.rebuildBackdrop (palette::busAccent, {0.5f, 0.55f});
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_RebuildBackdrop)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

// Every frame that repaints the whole view.
void BM_PaintCachedBackdrop (benchmark::State& state)
{
    BenchView view;
    view.revealState = velk::VelkView::revealDone;
    view.rebuildBackdrop (palette::busAccent, {0.5f, 0.55f});
    juce::Image target (juce::Image::ARGB, 940, 700, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (target);
        view.paintCachedBackdrop (g);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_PaintCachedBackdrop)->Unit (benchmark::kMicrosecond);

void BM_PaintGrain (benchmark::State& state)
{
    juce::Image target (juce::Image::ARGB, 940, 700, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (target);
        velk::paintGrain (g, {0.0f, 0.0f, 940.0f, 700.0f}, 0.008f);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_PaintGrain)->Unit (benchmark::kMicrosecond);

// One 96 px knob with a bipolar range, its body from the look and feel's cache.
void BM_DrawRotaryKnob (benchmark::State& state)
{
    velk::VelkLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (-12.0, 12.0);
    slider.setValue (3.0);
    juce::Image target (juce::Image::ARGB, 96, 96, true, juce::SoftwareImageType());
    const auto pi = juce::MathConstants<float>::pi;
    for (auto _ : state)
    {
        juce::Graphics g (target);
        lookAndFeel.drawRotarySlider (g, 0, 0, 96, 96, 0.625f, 1.2f * pi, 2.8f * pi, slider);
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_DrawRotaryKnob)->Unit (benchmark::kMicrosecond);
} // namespace
