/*
 * Renders a themed view in the channel and bus accents, plain and fully dimmed, at twice scale,
 * and writes each image to a PNG for a person to look at. SnapshotView sets the look and feel's
 * accent pair, lays out four rotary knobs carrying push-warm and push-flood properties, and paints
 * a panel and knob wells into the cached backdrop that paint draws beneath the brand mark.
 * writeSnapshot only saves the files; the sole check on the image is its width.
 */
#include "editor/theme/BrandMark.h"
#include "editor/theme/VelkLookAndFeel.h"
#include "editor/theme/ViewDrawing.h"
#include "editor/views/VelkView.h"
#include "uikit/glass/Palette.h"

#include <gtest/gtest.h>

// Snapshots to look at, not to compare: a room backdrop with a panel, knob wells, knobs and the brand mark, in
// both accents, written as PNGs next to the test program (snapshots/theme-*.png).

namespace
{
namespace palette = loom7::glass::palette;

class SnapshotView : public velk::VelkView
{
public:
    explicit SnapshotView (juce::Colour accentColour) : accent (accentColour)
    {
        // The soft accent is the accent with every colour channel moved toward white by
        // lightenChannels.
        lookAndFeel.setAccentColours (accent, velk::lightenChannels (accent, 0.7407407f));
        setLookAndFeel (&lookAndFeel);

        // Four knobs: a plain unipolar one, a bipolar -12..12 one, one fully warmed, and one part
        // warmed and fully flooded, so each state of the knob colours shows up in the snapshot.
        const struct
        {
            double minimum, maximum, value;
            float warm, flood;
        } knobs[] = {{0.0, 100.0, 40.0, 0.0f, 0.0f},
                     {-12.0, 12.0, 3.0, 0.0f, 0.0f},
                     {0.0, 100.0, 70.0, 1.0f, 0.0f},
                     {0.0, 100.0, 70.0, 0.6f, 1.0f}};

        for (const auto& k : knobs)
        {
            auto& slider = sliders.emplace_back (std::make_unique<juce::Slider> (
                juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow));
            slider->setRange (k.minimum, k.maximum);
            slider->setValue (k.value);
            slider->setNumDecimalPlacesToDisplay (1);
            slider->getProperties().set (velk::VelkLookAndFeel::pushWarmProperty, k.warm);
            slider->getProperties().set (velk::VelkLookAndFeel::pushFloodProperty, k.flood);
            addAndMakeVisible (*slider);
        }

        addAndMakeVisible (dimVeil);
        setSize (540, 430);
    }

    // Clearing the look and feel here keeps the component from still pointing at the member
    // LookAndFeel while that member is being destroyed.
    ~SnapshotView() override { setLookAndFeel (nullptr); }

    void frameTick (float) override {}
    void applyReveal() override {}

    void resized() override
    {
        panel = juce::Rectangle<float> (20.0f, 200.0f, 500.0f, 210.0f);
        for (size_t i = 0; i < sliders.size(); ++i)
        {
            // Knobs sit 122 px apart in 112 x 140 boxes; each well drops the bottom 20 px and a 14
            // px margin, so the first well is 84 x 92 at (44, 234).
            const auto bounds = juce::Rectangle<int> (30 + (int)i * 122, 220, 112, 140);
            sliders[i]->setBounds (bounds);
            wells[i] = bounds.withHeight (bounds.getHeight() - 20).toFloat().reduced (14.0f);
        }
        dimVeil.setBounds (getLocalBounds());
        dimVeil.clipArea = {20, 50, 500, 130};
        // The backdrop is rebuilt only after the panel and wells are set, because paintBackdrop
        // draws from them.
        rebuildBackdrop (accent, {0.5f, 0.7f});
    }

    void paintBackdrop (juce::Graphics& g) override
    {
        g.setColour (palette::panel);
        g.fillRoundedRectangle (panel, 12.0f);
        velk::paintTopHighlight (g, panel, 12.0f, 0.06f);
        velk::paintAccentRim (g, panel, 12.0f, accent, 0.08f);
        for (const auto& well : wells)
            velk::paintKnobWell (g, well);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (palette::background);
        paintCachedBackdrop (g);
        // The brand mark is painted after the cached backdrop, so it sits on top of it.
        velk::paintBrandMark (g, {16.0f, 0.0f, 300.0f, 44.0f}, 1.0f, "VELK SUMMING");
    }

private:
    juce::Colour accent;
    velk::VelkLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::array<juce::Rectangle<float>, 4> wells;
    juce::Rectangle<float> panel;
};

void writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("snapshots");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // JUCE's FileOutputStream appends to an existing file, so the old snapshot is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

TEST (ThemeSnapshot, WritesBothAccentsPlainAndDimmed)
{
    const struct
    {
        const char* name;
        juce::Colour accent;
        float dim;
    } cases[] = {{"theme-channel.png", palette::channelAccent, 0.0f},
                 {"theme-bus.png", palette::busAccent, 0.0f},
                 {"theme-bus-dimmed.png", palette::busAccent, 1.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnapshotView view (c.accent);
        view.setDim (c.dim);
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 2.0f);
        // Captured at scale 2.0, the 540 px wide view gives a 1080 px wide image.
        EXPECT_EQ (image.getWidth(), 1080);
        writeSnapshot (image, c.name);
    }
}
