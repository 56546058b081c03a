/*
 * Tests the bus meter widgets: first the level laws (meterPosition, smoothLevel, followPeak), then
 * each widget's per-frame advance, layout, text and repaint decisions, and last that partial
 * repaints match whole paints. A widget is driven by setting its targets and calling advanceFrame,
 * which returns whether it wants a repaint. Painting records what was drawn (paintedMarks,
 * paintedWarmth, paintedFlood), and later advances and changed-area queries compare against that
 * record. So the tests paint between advances the way a window would, and set level fields
 * directly when they need a fixed picture.
 */
#include "editor/widgets/BusMeters.h"

#include "tests/editor/ImageTestSupport.h"
#include "tests/editor/widgets/WidgetTestSupport.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velk::widgets;
using velk::test::expectRect;

namespace
{
// True only when every pixel has zero alpha, which is how a cold glow that drew nothing shows up.
bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}
} // namespace

TEST (BusMeters, TheMeterLawIsACubeOfTheClampedLevel)
{
    struct Case { float db; float position; };
    // Each expected position is ((db + 120) / 120) cubed, kept within 0..1. So -60 gives 0.5 cubed
    // = 0.125 and -24 gives 0.8 cubed = 0.512, while -200 and +6 clamp to 0 and 1.
    const Case cases[] = { { -200.0f, 0.0f }, { -120.0f, 0.0f }, { -60.0f, 0.125f }, { -48.0f, 0.216f },
                           { -24.0f, 0.512f }, { -12.0f, 0.729f }, { 0.0f, 1.0f }, { 6.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        EXPECT_NEAR (meterPosition (c.db), c.position, 1e-6);
    }
}

TEST (BusMeters, LevelsRiseQuicklyAndFallSlowly)
{
    struct Case { const char* name; float rise, fall, start, target, afterOneFrame; };
    // One frame moves a level by rise or fall times its gap to the target. Rising from -120 to -12
    // at 0.6 gives -120 + 0.6 x 108 = -55.2, and falling from -12 to -112 at 0.09 gives -12 - 0.09
    // x 100 = -21. A level already at its target stays put.
    const Case cases[] = {
        { "cell rising", 0.6f, 0.09f, -120.0f, -12.0f, -55.2f },
        { "cell falling", 0.6f, 0.09f, -12.0f, -112.0f, -21.0f },
        { "meter bar rising", 0.65f, 0.08f, -120.0f, -20.0f, -55.0f },
        { "meter bar falling", 0.65f, 0.08f, -20.0f, -120.0f, -28.0f },
        { "at its target", 0.6f, 0.09f, -30.0f, -30.0f, -30.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float level = c.start;
        smoothLevel (level, c.target, c.rise, c.fall);
        EXPECT_NEAR (level, c.afterOneFrame, 1e-4);
    }
}

// The hold waits its frames at each new peak, then falls by its rate per frame, never below the level.
TEST (BusMeters, HoldsCountFramesThenFall)
{
    struct Case { const char* name; int frames; float fall; };
    const Case cases[] = { { "LEVEL cell", LevelCell::framesToHold, 0.6f }, { "PRE MASTER meter", BusMeter::framesToHold, 0.5f } };
    // The hold lengths are pinned here too, since EachWidgetAdvancesItsOwnValuesByItsOwnRules
    // counts its 37 frames from the 36 of BusMeter.
    EXPECT_EQ (LevelCell::framesToHold, 30);
    EXPECT_EQ (BusMeter::framesToHold, 36);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A peak of -10 above the hold of -40 takes the hold at once and loads the full frame
        // count.
        float hold = -40.0f;
        int holdFrames = 0;
        followPeak (hold, holdFrames, -10.0f, c.frames, c.fall);
        EXPECT_FLOAT_EQ (hold, -10.0f);
        EXPECT_EQ (holdFrames, c.frames);

        // For exactly `frames` quieter frames the hold stays at -10 while the count runs down to
        // zero.
        for (int frame = 1; frame <= c.frames; ++frame)
        {
            followPeak (hold, holdFrames, -50.0f, c.frames, c.fall);
            ASSERT_FLOAT_EQ (hold, -10.0f) << frame;
            ASSERT_EQ (holdFrames, c.frames - frame);
        }

        // Only once the count is spent does the hold fall, by `fall` each frame.
        followPeak (hold, holdFrames, -50.0f, c.frames, c.fall);
        EXPECT_FLOAT_EQ (hold, -10.0f - c.fall);
        followPeak (hold, holdFrames, -50.0f, c.frames, c.fall);
        EXPECT_FLOAT_EQ (hold, -10.0f - 2.0f * c.fall);

        // The next fall would reach -10 - 3 x fall, but the level sits half a step above that, so
        // the hold stops at the level instead.
        followPeak (hold, holdFrames, hold - 0.5f * c.fall, c.frames, c.fall);
        EXPECT_FLOAT_EQ (hold, -10.0f - 2.5f * c.fall) << "never below the level";

        followPeak (hold, holdFrames, -5.0f, c.frames, c.fall);
        EXPECT_FLOAT_EQ (hold, -5.0f) << "a new peak restarts the count";
        EXPECT_EQ (holdFrames, c.frames);
    }
}

TEST (BusMeters, EachWidgetAdvancesItsOwnValuesByItsOwnRules)
{
    // A fresh PhaseCell starts at 1.0 here. Fast closes 0.3 of the gap to -0.35 and slow closes
    // 0.06 of it, so fast becomes 1 - 0.3 x 1.35 = 0.595.
    PhaseCell phase;
    phase.target = -0.35f;
    phase.advanceFrame();
    EXPECT_NEAR (phase.fast, 1.0f - 0.3f * 1.35f, 1e-6);
    EXPECT_NEAR (phase.slow, 1.0f - 0.06f * 1.35f, 1e-6);

    // The level cell rises at 0.6 like the cell case above, and its hold follows the new peak with
    // 30 frames loaded.
    LevelCell level;
    level.target = -12.0f;
    level.advanceFrame();
    EXPECT_NEAR (level.level, -55.2f, 1e-4);
    EXPECT_NEAR (level.hold, -55.2f, 1e-4);
    EXPECT_EQ (level.holdFrames, 30);

    // The bar meter's sides rise at 0.65: -120 towards -20 gives -55, and towards -40 gives -68.
    // Its pre-master level uses 0.6 like the level cell, and its single hold takes the louder
    // side.
    BusMeter meter;
    meter.targetL = -20.0f;
    meter.targetR = -40.0f;
    meter.targetPre = -12.0f;
    meter.advanceFrame();
    EXPECT_NEAR (meter.levelL, -55.0f, 1e-4);
    EXPECT_NEAR (meter.levelR, -68.0f, 1e-4);
    EXPECT_NEAR (meter.levelPre, -55.2f, 1e-4);
    EXPECT_NEAR (meter.hold, -55.0f, 1e-4) << "the louder side";
    EXPECT_EQ (meter.holdFrames, 36);

    // With both sides falling, 36 frames spend the hold count and the 37th drops the hold by 0.5.
    // The levels, falling at 0.08 of their gap, are far below -55.5 by then, so they never catch
    // the hold.
    meter.targetL = meter.targetR = -120.0f;

    for (int i = 0; i < 37; ++i)
        meter.advanceFrame();

    EXPECT_NEAR (meter.hold, -55.5f, 1e-4) << "36 frames held, then 0.5 dB";
}

TEST (BusMeters, PhaseReadoutAndColourFollowTheFastValue)
{
    PhaseCell cell;
    // The bar from layoutFor (200, 78) spans x 12 to 188, 176 wide. xOf maps -1..1 across it, so 0
    // lands at the centre (100) and -0.35 at 12 + 0.65 / 2 x 176 = 69.2.
    const auto bar = PhaseCell::layoutFor (200, 78).bar;

    struct Case { float fast; const char* text; juce::Colour base; float x; };
    // Readouts carry a sign and two decimals. Negative values take the second base colour; zero
    // and positive values take the first.
    const Case cases[] = {
        { 0.0f, "+0.00", juce::Colour (0xff86d4f2), 100.0f },
        { -0.35f, "-0.35", juce::Colour (0xffff6a3a), 12.0f + 0.65f * 0.5f * 176.0f },
        { 1.0f, "+1.00", juce::Colour (0xff86d4f2), 188.0f },
        { -1.0f, "-1.00", juce::Colour (0xffff6a3a), 12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        cell.fast = c.fast;
        EXPECT_EQ (cell.readoutText(), c.text);
        EXPECT_EQ (cell.baseColour(), c.base);
        EXPECT_NEAR (PhaseCell::xOf (c.fast, bar), c.x, 1e-4);
    }
}

TEST (BusMeters, CellsKeepCaptionAndRowFirstAndGiveTheBarWhatIsLeft)
{
    struct Case
    {
        const char* name;
        bool phase;
        float w, h;
        juce::Rectangle<float> caption, row, bar;
    };

    // The caption sits at the 12 px side margin and 8 px top margin, 15 high, and the row keeps
    // its height against the 8 px bottom margin. The bar is centred in the gap between them: for
    // PHASE at 78 that gap runs from 23 to 57, so the 12 high bar starts at 23 + 11 = 34. A gap
    // smaller than the bar shrinks the bar (6 at height 50), and once the bar is gone the row
    // shrinks too (9 for LEVEL at 40).
    const Case cases[] = {
        { "PHASE at 78", true, 200, 78, { 12, 8, 176, 15 }, { 12, 57, 176, 13 }, { 12, 34, 176, 12 } },
        { "LEVEL at 78", false, 200, 78, { 12, 8, 176, 15 }, { 12, 60, 176, 10 }, { 12, 33.5f, 176, 16 } },
        { "PHASE at 56: the bar just fits", true, 100, 56, { 12, 8, 76, 15 }, { 12, 35, 76, 13 }, { 12, 23, 76, 12 } },
        { "PHASE at 50", true, 100, 50, { 12, 8, 76, 15 }, { 12, 29, 76, 13 }, { 12, 23, 76, 6 } },
        { "LEVEL at 57: the bar just fits", false, 100, 57, { 12, 8, 76, 15 }, { 12, 39, 76, 10 }, { 12, 23, 76, 16 } },
        { "LEVEL at 40", false, 100, 40, { 12, 8, 76, 15 }, { 12, 23, 76, 9 }, { 12, 23, 76, 0 } },
        { "smaller than the margins", true, 20, 10, { 12, 8, 0, 0 }, { 12, 8, 0, 0 }, { 12, 8, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = c.phase ? PhaseCell::layoutFor (c.w, c.h) : LevelCell::layoutFor (c.w, c.h);
        expectRect (layout.caption, c.caption);
        expectRect (layout.row, c.row);
        expectRect (layout.bar, c.bar);
    }
}

TEST (BusMeters, TheMeterColumnLaysOutReadoutBarsAndOutRow)
{
    struct Case
    {
        const char* name;
        float w, h, scale;
        float readoutHeight, readoutScale;
        juce::Rectangle<float> leftBar, rightBar, outRow;
        float labelX;
    };

    // At scale 1 the bars are 29.5 wide with a 3 px gap, 62 in all, and labelX at their right edge
    // leaves 24 px for labels. A wider column centres that 86 px group ((100 - 86) / 2 = 7). A
    // narrower one shrinks the bars ((60 - 24 - 3) / 2 = 16.5), and below the label width they go
    // to zero. The readout is 54 x scale + 3 high under the 15 px caption, and the bars start 19
    // below it: at 1.15 that is 15 + 65.1 + 19 = 99.1. In every case here the bars end at 265,
    // above the out row at 268.
    const Case cases[] = {
        { "86 wide", 86, 300, 1.0f, 57, 0.86f, { 0, 91, 29.5f, 174 }, { 32.5f, 91, 29.5f, 174 }, { 0, 268, 86, 14 }, 62 },
        { "wider: the group is centred", 100, 300, 1.0f, 57, 0.86f, { 7, 91, 29.5f, 174 }, { 39.5f, 91, 29.5f, 174 }, { 0, 268, 100, 14 }, 69 },
        { "narrower: the bars shrink, the labels stay", 60, 300, 1.0f, 57, 0.86f, { 0, 91, 16.5f, 174 }, { 19.5f, 91, 16.5f, 174 }, { 0, 268, 60, 14 }, 36 },
        { "smallest window", 86, 300, 660.0f / 800.0f, 54.0f * 0.825f + 3.0f, 0.86f * 0.825f,
          { 0, 81.55f, 29.5f, 183.45f }, { 32.5f, 81.55f, 29.5f, 183.45f }, { 0, 268, 86, 14 }, 62 },
        { "largest scale", 86, 300, 1.15f, 54.0f * 1.15f + 3.0f, 0.86f * 1.15f,
          { 0, 99.1f, 29.5f, 165.9f }, { 32.5f, 99.1f, 29.5f, 165.9f }, { 0, 268, 86, 14 }, 62 },
        { "narrower than its labels", 20, 300, 1.0f, 57, 0.86f, { 0, 91, 0, 174 }, { 0, 91, 0, 174 }, { 0, 268, 20, 14 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = BusMeter::layoutFor (c.w, c.h, c.scale);
        expectRect (layout.caption, { 0, 0, c.w, 15 });
        EXPECT_NEAR (layout.readout.getHeight(), c.readoutHeight, 1e-4);
        EXPECT_NEAR (layout.readoutScale, c.readoutScale, 1e-5);
        expectRect (layout.leftBar, c.leftBar);
        expectRect (layout.rightBar, c.rightBar);
        expectRect (layout.outRow, c.outRow);
        EXPECT_NEAR (layout.labelX, c.labelX, 1e-4);
        // The frame reaches 2 px left of the left bar and 2 px below its bottom, whatever the
        // width and scale.
        EXPECT_NEAR (layout.frame.getX(), c.leftBar.getX() - 2.0f, 1e-4);
        EXPECT_NEAR (layout.frame.getBottom(), c.leftBar.getBottom() + 2.0f, 1e-4);
    }
}

TEST (BusMeters, TheMetersReadInfinityBelowTheirFloors)
{
    BusMeter meter;

    struct Case { float pre; const char* preText; float hold; const char* outText; };
    // The pre-master text reads -inf at -99.95 yet shows -99.9, while the out readout's floor lies
    // lower, between -110 and -105. Positive values show no plus sign, and the out text puts two
    // spaces after OUT.
    const Case cases[] = {
        { -120.0f, "-inf", -120.0f, "OUT  -inf" },
        { -99.95f, "-inf", -110.0f, "OUT  -inf" },
        { -99.9f, "-99.9", -105.0f, "OUT  -105.0" },
        { -3.26f, "-3.3", 0.0f, "OUT  0.0" },
        { 1.04f, "1.0", 2.5f, "OUT  2.5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preText);
        meter.levelPre = c.pre;
        meter.hold = c.hold;
        EXPECT_EQ (meter.preMasterText(), c.preText);
        EXPECT_EQ (meter.outText(), c.outText);
    }
}

TEST (BusMeters, TheGlowRepaintsOnlyPastItsThresholdsAndDrawsNothingWhenCold)
{
    PushGlow glow;
    glow.setBounds (0, 0, 120, 120);
    // A glow that has never been painted asks for its first paint even while cold.
    EXPECT_TRUE (glow.advanceFrame()) << "never painted yet";
    EXPECT_TRUE (isBlank (velk::test::paintToImage (glow))) << "cold";
    EXPECT_FLOAT_EQ (glow.paintedWarmth, 0.0f) << "recorded even when nothing is drawn";
    EXPECT_FLOAT_EQ (glow.paintedFlood, 0.0f);

    // Warmth closes 0.2 of its gap each frame, giving 0.002, then 0.0036, then 0.00488. The last
    // is the first value more than 0.004 from the painted 0.
    glow.targetWarmth = 0.01f;
    EXPECT_FALSE (glow.advanceFrame()); // 0.002
    EXPECT_FALSE (glow.advanceFrame()); // 0.0036
    EXPECT_TRUE (glow.advanceFrame());  // 0.00488, more than 0.004 from the last paint
    EXPECT_TRUE (isBlank (velk::test::paintToImage (glow))) << "below 0.01 still draws nothing";

    glow.warmth = glow.paintedWarmth = glow.targetWarmth = 0.5f;
    // Flood closes a tenth of its gap per frame, so from 0 towards 1 it reaches 0.1, past its
    // repaint threshold.
    glow.targetFlood = 1.0f;
    EXPECT_TRUE (glow.advanceFrame()) << "flood moved 0.1";
    EXPECT_FALSE (isBlank (velk::test::paintToImage (glow)));

    // From 0.995 a tenth of the gap to 1 is only 0.0005, and warmth already sits at its target, so
    // nothing asks for a repaint.
    glow.flood = glow.paintedFlood = 0.995f;
    EXPECT_FALSE (glow.advanceFrame()) << "flood within 0.01 of its last paint";

    EXPECT_EQ (PushGlow::glowColour (0.0f), juce::Colour (0xffffa033)) << "the Bus accent without FLOOD";
    EXPECT_GT (PushGlow::glowColour (1.0f).getBlue(), PushGlow::glowColour (1.0f).getRed()) << "nearly cyan with it";
    EXPECT_LT (PushGlow::glowColour (0.5f).getSaturation(),
               juce::jmin (PushGlow::glowColour (0.0f).getSaturation(), PushGlow::glowColour (1.0f).getSaturation()))
        << "paler half way";
}

// Every move of a mark reaches the screen, however small, and a settled display lands and asks for nothing more.
TEST (BusMeters, SmallMovesRepaintAndSettledDisplaysLandExactly)
{
    struct Case
    {
        const char* name;
        std::function<bool (float target)> advance;
        std::function<float()> value;
    };

    // Each display needs bounds so that painting has an area to draw into and record.
    PhaseCell phase;
    phase.setBounds (0, 0, 180, 78);
    LevelCell level;
    level.setBounds (0, 0, 180, 78);
    BusMeter meter;
    meter.setBounds (0, 0, 96, 320);

    // One frame, then the paint a window would give what it asked for.
    const auto frame = [] (juce::Component& display, bool asked)
    {
        // The display is painted after every advance, whatever the advance returned. That keeps
        // its record of what it last drew current, so the next advance compares with the picture
        // actually shown.
        velk::test::paintToImage (display);
        return asked;
    };
    const Case cases[] = {
        { "phase", [&] (float t) { phase.target = t; return frame (phase, phase.advanceFrame()); },
          [&] { return phase.slow; } },
        { "level", [&] (float t) { level.target = t; return frame (level, level.advanceFrame()); },
          [&] { return level.level; } },
        { "bus meter",
          [&] (float t) { meter.targetL = meter.targetR = meter.targetPre = t; return frame (meter, meter.advanceFrame()); },
          [&] { return meter.levelL; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float target = -0.5f;
        int frames = 0;
        // The exact comparison is the point. A display that only ever approaches its target never
        // settles, and the 2000-frame cap turns that into a failure instead of a hang.
        while (c.value() != target && frames < 2000)
        {
            c.advance (target);
            ++frames;
        }
        EXPECT_EQ (c.value(), target) << "landed exactly";

        // Held once the hold has fallen to the level too: nothing more to draw.
        for (int i = 0; i < 200; ++i)
            c.advance (target);
        EXPECT_FALSE (c.advance (target)) << "settled";

        // A step far below a quarter of a pixel still moves an edge's anti-aliasing.
        EXPECT_TRUE (c.advance (target + 0.01f)) << "a tiny move repaints";
    }
}

// Between two repaints the glow keeps showing what its last one drew: a neighbour's partial repaint over part of
// it then matches the rest.
TEST (BusMeters, TheGlowDrawsWhatItsLastRepaintShowed)
{
    PushGlow glow;
    glow.setBounds (0, 0, 120, 120);
    // The glow's alpha byte is warmth x 0.35 x 255: 0.498 gives 44, 0.501 gives 45, less than 0.004 apart.
    glow.warmth = glow.targetWarmth = 0.498f;
    ASSERT_TRUE (glow.advanceFrame());
    const auto shown = velk::test::paintToImage (glow);

    // One frame moves warmth 0.2 of the way: 0.498 + 0.2 x 0.015 = 0.501. That is a change of
    // 0.003, under the 0.004 threshold, yet enough to change the alpha byte.
    glow.targetWarmth = 0.513f;
    ASSERT_FALSE (glow.advanceFrame()) << "a step within the threshold asks for no repaint";
    EXPECT_NE (glow.warmth, glow.paintedWarmth);

    // An unrequested paint must reproduce the first picture exactly. That holds only if paint
    // draws from the last painted warmth, not from the moved warmth.
    const auto partial = velk::test::paintToImage (glow);
    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (partial, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (BusMeters, Snapshots)
{
    PhaseCell phase;
    phase.setBounds (0, 0, 180, 78);
    phase.fast = -0.35f;
    phase.slow = 0.2f;
    LevelCell level;
    level.setBounds (0, 0, 180, 78);
    level.level = -14.0f;
    level.hold = -8.0f;
    BusMeter meter;
    meter.setBounds (0, 0, 96, 320);
    meter.levelL = -9.0f;
    meter.levelR = -15.0f;
    meter.levelPre = -6.4f;
    meter.hold = -7.2f;
    PushGlow glow;
    glow.setBounds (0, 0, 140, 140);
    glow.warmth = 0.8f;
    glow.flood = 0.5f;

    const juce::Colour backdrop (0xff0b0d11);

    for (auto* widget : { static_cast<juce::Component*> (&phase), static_cast<juce::Component*> (&level),
                          static_cast<juce::Component*> (&meter), static_cast<juce::Component*> (&glow) })
    {
        // Each widget is rendered at three times size over the dark backdrop. The inner scope ends
        // the Graphics before the image is written out.
        juce::Image image (juce::Image::ARGB, widget->getWidth() * 3, widget->getHeight() * 3, true);
        {
            juce::Graphics g (image);
            g.fillAll (backdrop);
            g.addTransform (juce::AffineTransform::scale (3.0f));
            widget->paintEntireComponent (g, false);
        }
        // The snapshot name is picked by which widget the pointer is.
        const juce::String name = widget == &phase ? "phase-cell" : widget == &level ? "level-cell" : widget == &meter ? "bus-meter" : "push-glow";
        velk::test::writeSnapshot (image, name);
    }
}

namespace
{
// The ground painted under each display in the repaint tests; it matches the snapshots' backdrop.
const juce::Colour meterGround (0xff0b0d11);

/** A display painted whole over its ground, as the view under it paints first. */
juce::Image paintWhole (juce::Component& display)
{
    juce::Image image (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (meterGround);
    display.paintEntireComponent (g, false);
    return image;
}

/** The same display repainted only within `area`, over what an earlier paint left. */
juce::Image repaintOver (juce::Image earlier, juce::Component& display, const juce::RectangleList<int>& area)
{
    // Copies of a juce::Image share pixel data, so this copy gets its own pixels first and the
    // caller's earlier picture stays untouched.
    earlier.duplicateIfShared();
    juce::Graphics g (earlier);
    // An empty area leaves the clip empty, so nothing is drawn and the earlier picture comes back
    // unchanged. Otherwise the ground is laid first, as in paintWhole, so both routes start from
    // the same pixels.
    if (g.reduceClipRegion (area))
    {
        g.fillAll (meterGround);
        display.paintEntireComponent (g, false);
    }
    return earlier;
}

juce::Rectangle<int> differingPixels (const juce::Image& a, const juce::Image& b)
{
    // This builds the bounding box of every pixel whose ARGB differs; it stays empty when the
    // images match. It only serves failure messages, and it reads b at a's size.
    juce::Rectangle<int> found;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });
    return found;
}

int pixelCount (const juce::RectangleList<int>& area)
{
    // Sums the area of each rectangle in a consolidated copy of the list.
    juce::RectangleList<int> merged (area);
    merged.consolidate();
    int count = 0;
    for (const auto& r : merged)
        count += r.getWidth() * r.getHeight();
    return count;
}

struct MeterLevels
{
    // preMaster defaults to -20, so cases that give only three values keep the readout still from
    // one frame to the next.
    float left, right, hold, preMaster = -20.0f;
};
} // namespace

TEST (BusMeters, TheMeterRepaintsOnlyWhatMovedAndThatLooksLikeAWholePaint)
{
    // From one frame's levels to the next: each partial repaint over the old picture must equal a whole paint of
    // the new levels, and a small move must stay a small area.
    struct Case
    {
        const char* what;
        MeterLevels from, to;
        bool small;
    };
    const Case cases[] = {
        { "the left fill rises a little", { -20.0f, -30.0f, -10.0f }, { -19.4f, -30.0f, -10.0f }, true },
        { "the right fill falls a little", { -20.0f, -30.0f, -10.0f }, { -20.0f, -31.0f, -10.0f }, true },
        { "a fill drops far", { -6.0f, -30.0f, -3.0f }, { -40.0f, -30.0f, -3.0f }, false },
        { "a fill appears from silence", { -120.0f, -120.0f, -120.0f }, { -50.0f, -120.0f, -50.0f }, false },
        { "a fill goes back to nothing", { -40.0f, -45.0f, -30.0f }, { -120.0f, -45.0f, -30.0f }, false },
        { "the hold line jumps", { -20.0f, -30.0f, -18.0f }, { -20.0f, -30.0f, -4.0f }, true },
        { "the hold line creeps", { -20.0f, -30.0f, -12.0f }, { -20.0f, -30.0f, -12.3f }, true },
        { "everything moves", { -18.0f, -26.0f, -9.0f }, { -16.0f, -29.0f, -7.0f }, false },
        { "the readout ticks", { -20.0f, -30.0f, -10.0f, -12.3f }, { -20.0f, -30.0f, -10.0f, -12.4f }, false },
        { "the readout grows a digit", { -20.0f, -30.0f, -10.0f, -8.1f }, { -20.0f, -30.0f, -10.0f, -10.6f }, false },
        { "the readout falls silent", { -20.0f, -30.0f, -10.0f, -60.0f }, { -20.0f, -30.0f, -10.0f, -120.0f }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BusMeter meter;
        // This size matches the layout whose bars area bounds the small cases further down.
        meter.setBounds (0, 0, 156, 460);
        meter.levelL = c.from.left;
        meter.levelR = c.from.right;
        meter.hold = c.from.hold;
        meter.levelPre = c.from.preMaster;
        const auto before = paintWhole (meter);

        meter.levelL = c.to.left;
        meter.levelR = c.to.right;
        meter.hold = c.to.hold;
        meter.levelPre = c.to.preMaster;
        // The area compares the marks recorded by the whole paint of the old levels with the marks
        // of the new levels.
        const auto area = meter.changedArea (meter.paintedMarks, meter.currentMarks());
        const auto partial = repaintOver (before, meter, area);
        const auto whole = paintWhole (meter);

        EXPECT_TRUE (velk::test::samePixels (partial, whole)) << "differ at " << differingPixels (partial, whole).toString()
                                                             << ", repainted " << area.getBounds().toString();
        // A small move must repaint less than an eighth of the bars area of this same layout at
        // scale 1.
        const auto bars = BusMeter::barsArea (BusMeter::layoutFor (156.0f, 460.0f, 1.0f));
        if (c.small)
        {
            EXPECT_LT (pixelCount (area), bars.getWidth() * bars.getHeight() / 8) << area.getBounds().toString();
        }
        // Comparing the current marks with themselves must leave nothing to repaint.
        EXPECT_TRUE (meter.changedArea (meter.currentMarks(), meter.currentMarks()).isEmpty()) << "still: nothing";
    }
}

TEST (BusMeters, TheLevelCellRepaintsOnlyWhatMovedAndThatLooksLikeAWholePaint)
{
    struct Case
    {
        const char* what;
        float fromLevel, fromHold, toLevel, toHold;
        bool small;
    };
    const Case cases[] = {
        { "the fill grows a little", -20.0f, -8.0f, -19.5f, -8.0f, true },
        { "the fill shrinks a little", -20.0f, -8.0f, -21.0f, -8.0f, true },
        { "the fill drops to nothing", -30.0f, -8.0f, -120.0f, -8.0f, false },
        { "the fill appears from silence", -120.0f, -120.0f, -60.0f, -60.0f, false },
        { "the hold line jumps", -20.0f, -18.0f, -20.0f, -2.0f, true },
        { "the hold line creeps", -20.0f, -8.0f, -20.0f, -8.4f, true },
        { "both move", -24.0f, -10.0f, -22.0f, -9.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LevelCell cell;
        cell.setBounds (0, 0, 220, 78);
        cell.level = c.fromLevel;
        cell.hold = c.fromHold;
        const auto before = paintWhole (cell);

        cell.level = c.toLevel;
        cell.hold = c.toHold;
        // The level cell derives its area from its layout and the two sets of marks. A small move
        // must stay under a third of the whole 220 by 78 cell.
        const auto area = LevelCell::movedArea (LevelCell::layoutFor (220.0f, 78.0f), cell.paintedMarks, cell.currentMarks());
        const auto partial = repaintOver (before, cell, area);

        EXPECT_TRUE (velk::test::samePixels (partial, paintWhole (cell)))
            << "differ at " << differingPixels (partial, paintWhole (cell)).toString() << ", repainted " << area.getBounds().toString();
        if (c.small)
        {
            EXPECT_LT (pixelCount (area), 220 * 78 / 3) << area.getBounds().toString();
        }
    }
}

TEST (BusMeters, SettledReadoutsAreNotFormattedAgain)
{
    // A still meter makes no new text each frame: the same level gives back the very same string.
    BusMeter meter;
    meter.setBounds (0, 0, 156, 460);
    meter.levelPre = meter.targetPre = -12.25f;
    const auto first = meter.preMasterText();
    // Copies of a juce::String share their text. The same character address therefore shows that
    // the second call handed back the stored string instead of formatting a new one, while the new
    // level just below still gets new text.
    EXPECT_EQ (first.getCharPointer().getAddress(), meter.preMasterText().getCharPointer().getAddress());
    meter.levelPre = -3.0f;
    EXPECT_EQ (meter.preMasterText(), "-3.0");
    // A fresh meter's hold is below the out floor, so it reads -inf.
    EXPECT_EQ (meter.outText(), "OUT  -inf");

    PhaseCell phase;
    phase.fast = -0.5f;
    EXPECT_EQ (phase.readoutText(), "-0.50");
    phase.fast = 0.25f;
    EXPECT_EQ (phase.readoutText(), "+0.25");
}
