/*
 * Tests the rotary knob look and feel, first through its pure geometry, value-arc and colour
 * helpers as tables of cases, then through the pixels of drawn knobs and labels. drawKnob paints a
 * slider over JUCE's default rotary travel, 1.2 pi to 2.8 pi measured clockwise from the top, and
 * onRing with alphaNear samples points on a ring round the knob's centre. The pressed-label test
 * drives a real desktop window so that a held mouse button reaches the slider through its peer.
 */
#include "editor/theme/VelkLookAndFeel.h"

#include "editor/theme/ViewDrawing.h"
#include "tests/editor/ImageTestSupport.h"
#include "tests/services/PresetUiSupport.h"
#include "uikit/glass/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace palette = loom7::glass::palette;
using LookAndFeel = velk::VelkLookAndFeel;

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float start = 1.2f * pi; // JUCE's default rotary travel
constexpr float end = 2.8f * pi;

float hueDistance (float a, float b)
{
    const auto d = std::abs (a - b);
    return std::min (d, 1.0f - d);
}

juce::Image drawKnob (LookAndFeel& lf, juce::Slider& slider, int side)
{
    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The slider's value becomes its 0..1 proportion of the range, which drawRotarySlider takes as
    // the position along the travel.
    lf.drawRotarySlider (g, 0, 0, side, side, (float)slider.valueToProportionOfLength (slider.getValue()), start, end,
                         slider);
    return image;
}

/** The most opaque pixel around a point (a 1 px line lands on two pixels at most). */
int alphaNear (const juce::Image& image, juce::Point<float> p)
{
    // Scans the 2 x 2 block of pixels nearest p: for p = (10.3, 5.7) that is x 9..10 and y 5..6.
    int best = 0;
    for (int y = (int)std::floor (p.y - 0.5f); y <= (int)std::floor (p.y + 0.5f); ++y)
        for (int x = (int)std::floor (p.x - 0.5f); x <= (int)std::floor (p.x + 0.5f); ++x)
            best = std::max (best, (int)image.getPixelAt (x, y).getAlpha());
    return best;
}

juce::Point<float> onRing (const LookAndFeel::RotaryGeometry& geo, float angle, float radius)
{
    // Angles run clockwise from twelve o'clock, so x uses the sine and y subtracts the cosine; the
    // travel's middle, 2 pi, lies straight above the centre.
    return {geo.cx + std::sin (angle) * radius, geo.cy - std::cos (angle) * radius};
}
} // namespace

TEST (VelkRotaryGeometry, PlacesTheKnobInTheLargestSquareAndTicksOnlyWhereTheyFit)
{
    struct Case
    {
        const char* name;
        int x, y, width, height;
        float cx, cy, r, k;
        int knobImageSize;
        bool ticks;
    };
    // In the first four cases the arc radius is half the shorter side less 10.5 and the knob
    // radius 0.66 of that, e.g. 41 - 10.5 = 30.5 and 30.5 x 0.66 = 20.13; ticks appear once r - k
    // passes 10.5, which 82 px misses (10.37) and 84 px clears (10.71).
    const Case cases[] = {
        {"30 x 30: the smallest knob image", 0, 0, 30, 30, 15.0f, 15.0f, 4.5f, 2.97f, 10, false},
        {"wide slider, knob centred", 10, 20, 100, 60, 60.0f, 50.0f, 19.5f, 12.87f, 26, false},
        {"82 x 82: r - k just below 10.5", 0, 0, 82, 82, 41.0f, 41.0f, 30.5f, 20.13f, 40, false},
        {"84 x 84: r - k just above 10.5", 0, 0, 84, 84, 42.0f, 42.0f, 31.5f, 20.79f, 42, true},
        {"smaller than its margins", 0, 0, 8, 8, 6.0f, 6.0f, -4.5f, -2.97f, 10, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto geo = LookAndFeel::rotaryGeometry (c.x, c.y, c.width, c.height, 0.25f, start, end);
        EXPECT_NEAR (geo.cx, c.cx, 1.0e-4f);
        EXPECT_NEAR (geo.cy, c.cy, 1.0e-4f);
        EXPECT_NEAR (geo.arcRadius, c.r, 1.0e-4f);
        EXPECT_NEAR (geo.knobRadius, c.k, 1.0e-4f);
        // A position of 0.25 puts the value angle a quarter of the way along the 1.6 pi travel,
        // whatever the size.
        EXPECT_NEAR (geo.valueAngle, start + 0.25f * (end - start), 1.0e-5f);
        EXPECT_EQ (geo.knobImageSize, c.knobImageSize);
        EXPECT_EQ (geo.showsTicks, c.ticks);
    }
}

TEST (VelkRotaryValueArc, BipolarControlsGrowFromTheMiddleOfTheirTravel)
{
    const auto mid = (start + end) / 2.0f;
    const auto angleAt = [] (float position) { return start + position * (end - start); };

    struct Case
    {
        const char* name;
        double minimum, maximum;
        float position;
        bool zeroMarker, drawn;
        float from, to;
    };
    // On the 24 dB span of a trim, +0.1 dB is 0.1 / 24 of the travel past the middle.
    const auto tenthOfADb = 0.5f + 0.1f / 24.0f;
    // Ranges that straddle zero draw from the middle angle with a zero marker there; others draw
    // from the start angle, and the 0.4 % and 1 % cases show that a unipolar arc is not drawn at
    // 0.4 % but is at 1 %.
    const Case cases[] = {
        {"trim at 0 dB: marker, no arc", -12.0, 12.0, 0.5f, true, false, mid, mid},
        {"trim at +0.1 dB: a short arc clockwise from the top", -12.0, 12.0, tenthOfADb, true, true, mid,
         angleAt (tenthOfADb)},
        {"trim at -6 dB: an arc back from the top", -12.0, 12.0, 0.25f, true, true, angleAt (0.25f), mid},
        {"EQ gain at its maximum", -6.0, 6.0, 1.0f, true, true, mid, end},
        {"TONE at its minimum: nothing", 0.0, 100.0, 0.0f, false, false, start, start},
        {"TONE at 0.4 %: still nothing", 0.0, 100.0, 0.004f, false, false, start, angleAt (0.004f)},
        {"TONE at 1 %: a short arc", 0.0, 100.0, 0.01f, false, true, start, angleAt (0.01f)},
        {"a range that only touches 0 is not bipolar", -12.0, 0.0, 0.5f, false, true, start, mid},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto arc = LookAndFeel::valueArcOf (c.minimum, c.maximum, c.position, start, end, angleAt (c.position));
        EXPECT_EQ (arc.zeroMarker, c.zeroMarker);
        EXPECT_EQ (arc.drawn, c.drawn);
        EXPECT_NEAR (arc.from, c.from, 1.0e-5f);
        EXPECT_NEAR (arc.to, c.to, 1.0e-5f);
        // The zero angle is only checked where a marker is expected.
        if (c.zeroMarker)
        {
            EXPECT_NEAR (arc.zeroAngle, mid, 1.0e-5f);
        }
    }
}

TEST (VelkKnobColours, PushWarmsTheAccentAndFloodCoolsItTowardCyan)
{
    const auto dimAccent = juce::Colour::fromHSV (0.08f, 0.8f, 0.6f, 1.0f);
    const auto soft = velk::lightenChannels (dimAccent, 0.7407407f);

    // With no warmth and no flood, the accent and the soft accent come back unchanged.
    const auto [plainA, plainS] = LookAndFeel::knobColours (dimAccent, soft, 0.0f, 0.0f);
    EXPECT_EQ (plainA, dimAccent);
    EXPECT_EQ (plainS, soft);

    const auto [warmA, warmS] = LookAndFeel::knobColours (dimAccent, soft, 1.0f, 0.0f);
    // Full warmth lifts this dim accent to brightness 0.75 while keeping its hue, and lifts the
    // bus accent to full brightness.
    EXPECT_NEAR (warmA.getBrightness(), 0.75f, 0.01f);
    EXPECT_NEAR (warmA.getHue(), dimAccent.getHue(), 0.01f);
    EXPECT_FLOAT_EQ (LookAndFeel::knobColours (palette::busAccent, soft, 1.0f, 0.0f).first.getBrightness(), 1.0f);

    const auto flood = LookAndFeel::floodColour();
    EXPECT_LT (hueDistance (flood.getHue(), palette::cyan.getHue()), 0.05f);

    const auto [coolA, coolS] = LookAndFeel::knobColours (palette::busAccent, soft, 0.0f, 1.0f);
    EXPECT_EQ (coolA, flood);
    EXPECT_EQ (coolS, velk::lightenChannels (flood, 0.8f));

    const auto [halfA, halfS] = LookAndFeel::knobColours (palette::busAccent, soft, 0.0f, 0.5f);
    // Half way between the bus accent and the flood colour the blend loses saturation, falling
    // below half of the lesser of the two ends.
    EXPECT_LT (halfA.getSaturation(), 0.5f * std::min (palette::busAccent.getSaturation(), flood.getSaturation()));
}

TEST (VelkRotarySlider, DrawsTicksOnlyWhereTheRingHasRoomAndAtLeastATenPixelKnob)
{
    LookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 100.0);
    slider.setValue (0.0);

    // Ticks are 21 thin lines: at a tick's angle the tick band is clearly more opaque than half way to the next
    // one. The knob's own shadow reaches into the band, but evenly round the knob.
    for (const auto side : {82, 84})
    {
        SCOPED_TRACE (side);
        const auto geo = LookAndFeel::rotaryGeometry (0, 0, side, side, 0.0f, start, end);
        const auto image = drawKnob (lf, slider, side);
        // Samples the middle of the tick band, which runs from knob radius + 2.5 out to the nearer
        // of arc radius - 5 and knob radius + 5.8.
        const auto radius = (geo.knobRadius + 2.5f + std::min (geo.arcRadius - 5.0f, geo.knobRadius + 5.8f)) / 2.0f;
        const auto tickAngle = (start + end) / 2.0f;
        // With 21 ticks over the travel there are 20 gaps, so (end - start) / 40 is half a gap,
        // the point midway between two ticks.
        const auto betweenAngle = tickAngle + (end - start) / 40.0f;
        const auto contrast =
            alphaNear (image, onRing (geo, tickAngle, radius)) - alphaNear (image, onRing (geo, betweenAngle, radius));
        // Where ticks are shown, the straight-up tick must stand more than 40 alpha levels above
        // the gap; where they are not, the two must be within 10.
        if (geo.showsTicks)
            EXPECT_GT (contrast, 40);
        else
            EXPECT_LT (std::abs (contrast), 10);
    }

    // A 30 px slider needs the smallest knob image, 10 px, which must then be found among the knob
    // cache's entries.
    drawKnob (lf, slider, 30);
    bool sawTenPixelKnob = false;
    for (int i = 0; i < LookAndFeel::knobCacheSize; ++i)
        sawTenPixelKnob = sawTenPixelKnob || lf.getKnobCacheEntry (i).sizePx == 10;
    EXPECT_TRUE (sawTenPixelKnob);
}

TEST (VelkRotarySlider, TheValueArcAppearsWithTheValue)
{
    LookAndFeel lf;
    juce::Slider trim (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    trim.setRange (-12.0, 12.0);
    const auto side = 100;
    const auto geo = LookAndFeel::rotaryGeometry (0, 0, side, side, 0.5f, start, end);

    // A point on the ring a little clockwise of the top, away from the value dot at 0 dB.
    const auto probeAngle = (start + end) / 2.0f + 0.35f;
    // At +6 dB the position is 0.75 and the arc runs from 2 pi to 2.4 pi, about 1.26 rad, so it
    // covers this probe 0.35 rad past the top.
    const auto probe = juce::Point<int> ((int)(geo.cx + std::sin (probeAngle) * geo.arcRadius),
                                         (int)(geo.cy - std::cos (probeAngle) * geo.arcRadius));

    trim.setValue (0.0);
    const auto atZero = drawKnob (lf, trim, side).getPixelAt (probe.x, probe.y);
    trim.setValue (6.0);
    const auto atSix = drawKnob (lf, trim, side).getPixelAt (probe.x, probe.y);

    // At 0 dB only the dark track is there; at +6 dB the accent arc covers it.
    EXPECT_LT (atZero.getSaturation(), 0.3f);
    EXPECT_GT (atSix.getSaturation(), 0.5f);
    EXPECT_LT (hueDistance (atSix.getHue(), lf.getAccent().getHue()), 0.05f);
}

TEST (VelkLabel, LabelsOutsideASliderAreTheKitsOwn)
{
    LookAndFeel lf;
    loom7::glass::GlassLookAndFeel kit;

    juce::Label loose ("loose", "12.5 dB");
    loose.setSize (80, 20);
    loose.setColour (juce::Label::textColourId, palette::text);

    const auto paintWith = [] (juce::LookAndFeel& l, juce::Label& label)
    {
        juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        l.drawLabel (g, label);
        return image;
    };

    // A label outside a slider must render pixel for pixel as the kit's GlassLookAndFeel draws it.
    EXPECT_TRUE (velk::test::samePixels (paintWith (lf, loose), paintWith (kit, loose)));
}

/** Real mouse input through a window on the tests' own X server: JUCE's mouse sources learn of held buttons only
    from a peer. */
class VelkPressedLabel : public palven::presets::testsupport::WindowTest
{
};

TEST_F (VelkPressedLabel, TurnsToTheSoftAccentWhileItsSliderIsPressed)
{
    LookAndFeel lf;
    lf.setAccentColours (palette::busAccent, velk::lightenChannels (palette::busAccent, 0.7407407f));

    juce::Component window;
    window.setLookAndFeel (&lf);
    window.setBounds (100, 100, 200, 200);
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setRange (0.0, 100.0);
    slider.setBounds (0, 0, 200, 200);
    window.addAndMakeVisible (slider);
    window.addToDesktop (0);
    window.setVisible (true);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // The slider's first child is its text-box label, whose text colour follows the press.
    auto* label = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (label, nullptr);

    const auto paintLabel = [&]
    {
        juce::Image image (juce::Image::ARGB, label->getWidth(), label->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        lf.drawLabel (g, *label);
        return image;
    };

    // The colour of the text: that of its most opaque pixel.
    const auto brightestTextColour = [&]
    {
        const auto image = paintLabel();
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best.withAlpha ((juce::uint8)255);
    };

    const auto send = [&] (juce::Point<float> position, juce::ModifierKeys mods)
    {
        // Each event goes to the peer as real mouse input, and the left-button modifier is what
        // makes JUCE count the button as held over the slider.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    const auto knobCentre = juce::Point<float> (100.0f, 80.0f);
    // A move without buttons first puts the mouse over the knob, so the next event is a press on
    // it.
    send (knobCentre, juce::ModifierKeys());
    EXPECT_FALSE (LookAndFeel::isSliderPressed (slider));
    EXPECT_EQ (brightestTextColour(), palette::textBright);

    send (knobCentre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (LookAndFeel::isSliderPressed (slider));
    EXPECT_EQ (brightestTextColour(), lf.getAccentSoft());

    // A value being typed in is the kit's to draw (its editor shows the text), pressed or not.
    label->showEditor();
    ASSERT_TRUE (label->isBeingEdited());
    // While the editor is shown, this look and feel paints nothing for the label.
    EXPECT_TRUE (velk::test::isBlank (paintLabel()));
    label->hideEditor (true);

    // A disabled slider never reports pressed, even while the button is held.
    slider.setEnabled (false);
    EXPECT_FALSE (LookAndFeel::isSliderPressed (slider));
    slider.setEnabled (true);

    send (knobCentre, juce::ModifierKeys());
    EXPECT_FALSE (LookAndFeel::isSliderPressed (slider));

    // The window leaves the desktop and drops the look and feel before these locals are destroyed.
    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}
