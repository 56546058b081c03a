/*
 * Checks FeelSlider, a juce::Slider with its own drag, fine, snap, wheel, arrow-key and reset
 * handling, through a SliderParameterAttachment to the processor's "tone" parameter. A
 * GestureRecorder on that parameter writes each begin, set and end of a gesture as B, S and E, so
 * every test can check how its sets are bracketed. Time is injected: the slider's clock reads
 * nowMs and the tests call timerCallback themselves, so a wheel or key burst, a run of steps held
 * in one gesture until the slider's timer closes it after the last step, is timed exactly.
 */
#include "uikit/ui/FeelSlider.h"

#include "core/PluginProcessor.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace loom7::test::modifiers;
using loom7::test::GestureRecorder;
using loom7::test::leftButton;
using loom7::test::mouseEvent;
using loom7::test::wheelDelta;
using loom7::ui::FeelSlider;

namespace
{
// Snaps to multiples of `step` within `tolerance`, with a wider detent of `radius` around
// `detent`.
FeelSlider::Feel snappingFeel (double step, double tolerance, double detent, double radius)
{
    FeelSlider::Feel feel;
    feel.snapStep = step;
    feel.snapTolerance = tolerance;
    feel.defaultValue = detent;
    feel.defaultRadius = radius;
    return feel;
}


// A knob on the processor's "tone" (0..100 %, default 25) as a view wires it: a slider parameter attachment.
// RotaryHorizontalVerticalDrag moves the full range over 250 pixels, so 50 pixels are 20 %.
class FeelSliderTest : public ::testing::Test
{
protected:
    // The clock is set before any event can read it; resetValue 25 is the parameter's default, and
    // clearing the recorder last discards whatever attaching and setFeel recorded.
    void SetUp() override
    {
        slider.setBounds (0, 0, 80, 80);
        slider.setMillisecondClock ([this] { return nowMs; });
        attachment = std::make_unique<juce::SliderParameterAttachment> (tone, slider);
        FeelSlider::Feel feel;
        feel.resetValue = 25.0;
        slider.setFeel (feel);
        recorder.clear();
    }

    // The attachment goes before the slider: a burst still open then would end towards nobody.
    void TearDown() override { slider.endStepDrag(); }

    // Sends only drags with the left button and `mods`; the caller presses and releases.
    void drag (std::initializer_list<juce::Point<float>> path, int mods)
    {
        for (const auto& p : path)
            slider.mouseDrag (mouseEvent (slider, p, leftButton (mods)));
    }

    // Drives the 60 ms timer as JUCE would, from the last step until the burst closes; returns when it did.
    juce::uint32 runTimerUntilClosed()
    {
        // At most 100 ticks, 6 s of clock time, so a burst that never closes ends the loop instead
        // of hanging; the return value is the clock at the tick that closed it.
        for (int tick = 0; tick < 100 && slider.isStepDragOpen(); ++tick)
        {
            nowMs += 60;
            slider.timerCallback();
        }

        return nowMs;
    }

    // Declaration order matters: the parameter comes from the processor, the recorder watches it
    // before the slider exists, and the attachment is destroyed before the slider.
    VelkSummingAudioProcessor processor;
    juce::RangedAudioParameter& tone = *processor.getParameters().getParameter ("tone");
    GestureRecorder recorder { tone };
    juce::uint32 nowMs = 100000;
    FeelSlider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};
} // namespace

// Pro Tools gets Ctrl for fine moves and Alt for reset; every other host gets Shift and Ctrl.
TEST (FeelModifiers, ProToolsUsesCtrlToFineAndAltToReset)
{
    const auto proTools = loom7::ui::feelModifiersFor (true);
    EXPECT_EQ (proTools.fine, juce::ModifierKeys (ctrl));
    EXPECT_EQ (proTools.reset, juce::ModifierKeys (alt));

    const auto others = loom7::ui::feelModifiersFor (false);
    EXPECT_EQ (others.fine, juce::ModifierKeys (shift));
    EXPECT_EQ (others.reset, juce::ModifierKeys (ctrl));

    // The test program is no plug-in host: it gets the every-other-host set.
    EXPECT_EQ (loom7::ui::feelModifiers().fine, others.fine);
    EXPECT_EQ (loom7::ui::feelModifiers().reset, others.reset);
}

// Step 1, tolerance 0.15, detent 0 with radius 0.35: 0.3 and -0.35 fall into the detent (so its
// edge counts), 1.1 and 2.85 go to the nearest step, 1.2 and -1.5 are too far from one and stay,
// and -1.9 shows that negative values snap too.
TEST (FeelSliderSnap, DetentThenStepWithinTolerance)
{
    auto feel = snappingFeel (1.0, 0.15, 0.0, 0.35);

    struct Case { double value; double expected; };
    const Case cases[] = { { 0.3, 0.0 }, { -0.35, 0.0 }, { 1.1, 1.0 }, { 1.2, 1.2 }, { 2.85, 3.0 }, { -1.5, -1.5 }, { -1.9, -2.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_DOUBLE_EQ (loom7::ui::snapToStep (c.value, feel), c.expected);
    }

    // With no step the detent is switched off as well, although 0.3 lies within its radius.
    feel.snapStep = 0.0;
    EXPECT_DOUBLE_EQ (loom7::ui::snapToStep (0.3, feel), 0.3) << "no step: no detent either";
}

// 50 pixels of drag at full rate are 20 %, so 25 becomes 45, with the one begin from the press and
// the one end from the release around the three sets.
TEST_F (FeelSliderTest, DragIsOneGestureAroundItsSets)
{
    slider.mouseDown (mouseEvent (slider, { 40, 40 }, leftButton()));
    drag ({ { 50, 40 }, { 70, 40 }, { 90, 40 } }, 0);
    slider.mouseUp (mouseEvent (slider, { 90, 40 }, leftButton()));

    EXPECT_EQ (recorder.summary(), "B S S S E");
    EXPECT_FLOAT_EQ (tone.convertFrom0to1 (tone.getValue()), 45.0f);
    EXPECT_FALSE (recorder.sawUnbalancedGesture());
}

// After the modifier changes, the next movement continues from the current value at the new rate
// instead of being recomputed from the press point: 25 + 2 = 27, + 20 = 47, + 2 = 49.
TEST_F (FeelSliderTest, FineDragMovesATenthWithoutAJumpWhenTheModifierChanges)
{
    slider.mouseDown (mouseEvent (slider, { 40, 40 }, leftButton (shift)));
    drag ({ { 90, 40 } }, shift);
    EXPECT_NEAR (slider.getValue(), 27.0, 1e-6) << "50 px at 0.1x are 2 %";

    drag ({ { 140, 40 } }, 0);
    EXPECT_NEAR (slider.getValue(), 47.0, 1e-6) << "released mid-drag: full rate from where it was";

    drag ({ { 190, 40 } }, shift);
    EXPECT_NEAR (slider.getValue(), 49.0, 1e-6);
    slider.mouseUp (mouseEvent (slider, { 190, 40 }, leftButton (shift)));

    EXPECT_EQ (recorder.count ('B'), 1);
    EXPECT_EQ (recorder.count ('E'), 1);
    EXPECT_FALSE (recorder.isGestureOpen());
}

TEST_F (FeelSliderTest, DragSnapsToStepsAndTheDetentButNotWhileFine)
{
    slider.setFeel (snappingFeel (10.0, 1.5, 25.0, 2.0));

    struct Case { const char* name; float dx; int mods; double expected; };
    const Case cases[] = {
        { "near a step", 39.0f, 0, 40.0 },             // 25 + 15.6 = 40.6, within 1.5 of 40
        { "between steps", 45.0f, 0, 43.0 },           // 25 + 18 = 43
        { "detent before the step", -4.0f, 0, 25.0 },  // 23.4 lies within 2 of the default
        { "fine drags never snap", 39.0f, shift, 26.6 } // 3.9 px of movement: +1.56, rounded to the 0.1 interval
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from 25 again and ends with a release, so no case leans on the one
        // before it.
        slider.setValue (25.0, juce::sendNotificationSync);
        slider.mouseDown (mouseEvent (slider, { 40, 40 }, leftButton (c.mods)));
        drag ({ { 40 + c.dx, 40 } }, c.mods);
        EXPECT_NEAR (slider.getValue(), c.expected, 1e-4);
        slider.mouseUp (mouseEvent (slider, { 40 + c.dx, 40 }, leftButton (c.mods)));
    }
}

// A non-smooth wheel delta of 0.42 is one coarse step of 5 %, so five events take 25 to 50; one
// gesture holds them all.
TEST_F (FeelSliderTest, WheelBurstIsOneGestureClosing400msAfterTheLastStep)
{
    for (int i = 0; i < 5; ++i)
    {
        // Each event carries a different time, so none is taken for a repeat of the one before it.
        slider.mouseWheelMove (mouseEvent (slider, { 40, 40 }, {}, 5000 + 100 * i), wheelDelta (0.42f, false));

        if (i < 4)
        {
            nowMs += 60;
            slider.timerCallback();
            nowMs += 40;
        }
    }

    EXPECT_EQ (recorder.summary(), "B S S S S S");
    EXPECT_NEAR (slider.getValue(), 50.0, 1e-6) << "five coarse steps of 5 %";
    const auto lastStep = nowMs;

    for (int tick = 1; tick <= 7; ++tick)
    {
        nowMs = lastStep + 60u * (juce::uint32) tick;
        slider.timerCallback();
        // Ticks fall every 60 ms after the last step: the burst stays open up to +360 ms and is
        // closed by the tick at +420, the first one at least 400 ms after it.
        EXPECT_EQ (recorder.isGestureOpen(), nowMs - lastStep < 400) << "tick at +" << (nowMs - lastStep) << " ms";
    }

    EXPECT_EQ (recorder.summary(), "B S S S S S E");
    // The timer stops once the burst is closed.
    EXPECT_FALSE (slider.isTimerRunning());
}

// The first smooth delta makes one set; each later delta is too small to move the value but still
// counts as activity, because the burst outlives 400 ms from the first step.
TEST_F (FeelSliderTest, SmoothWheelBelowAStepKeepsTheBurstOpen)
{
    slider.mouseWheelMove (mouseEvent (slider, { 40, 40 }, {}, 5000), wheelDelta (0.06f, true));
    ASSERT_TRUE (slider.isStepDragOpen());

    // Slow scrolling: small deltas every 300 ms, each below a whole step on its own.
    for (int i = 1; i <= 3; ++i)
    {
        nowMs += 300;
        slider.mouseWheelMove (mouseEvent (slider, { 40, 40 }, {}, 5000 + 300 * i), wheelDelta (0.01f, true));
        slider.timerCallback();
        EXPECT_TRUE (slider.isStepDragOpen()) << i;
    }

    runTimerUntilClosed();
    EXPECT_EQ (recorder.summary(), "B S E");
}

// The second delivery has the same event time, so it is dropped: one coarse step, 25 to 30.
TEST_F (FeelSliderTest, TheSameWheelEventDeliveredTwiceMovesOnce)
{
    const auto e = mouseEvent (slider, { 40, 40 }, {}, 7777);
    slider.mouseWheelMove (e, wheelDelta (0.42f, false));
    slider.mouseWheelMove (e, wheelDelta (0.42f, false));
    EXPECT_NEAR (slider.getValue(), 30.0, 1e-6);
}

// A wheel event with a button down is ignored completely, not even opening a gesture; with Shift a
// step is 1 %, so 25 becomes 24.
TEST_F (FeelSliderTest, WheelWithAButtonDownOrShiftAndWheelOnFineGrid)
{
    slider.mouseWheelMove (mouseEvent (slider, { 40, 40 }, leftButton(), 5000), wheelDelta (0.42f, false));
    EXPECT_EQ (recorder.summary(), "") << "ignored while a button is down";

    slider.mouseWheelMove (mouseEvent (slider, { 40, 40 }, juce::ModifierKeys (shift), 5100), wheelDelta (-0.42f, false));
    EXPECT_NEAR (slider.getValue(), 24.0, 1e-6) << "a fine step is 1 %";
}

// Up and right add 5 each, Shift with down and left take 1 each: 25 + 10 - 2 = 33, with the
// presses 150 ms apart kept in one burst.
TEST_F (FeelSliderTest, ArrowKeysStepInOneGesture)
{
    struct Press { int key; int mods; };
    const Press presses[] = { { juce::KeyPress::upKey, 0 }, { juce::KeyPress::rightKey, 0 },
                              { juce::KeyPress::downKey, shift }, { juce::KeyPress::leftKey, shift } };

    for (const auto& p : presses)
    {
        EXPECT_TRUE (slider.keyPressed (juce::KeyPress (p.key, juce::ModifierKeys (p.mods), 0)));
        nowMs += 150;
        slider.timerCallback();
    }

    EXPECT_NEAR (slider.getValue(), 33.0, 1e-6);
    // The loop advanced the clock 150 ms after the last press, so that press happened 150 ms
    // earlier.
    const auto lastKey = nowMs - 150;
    const auto closedAt = runTimerUntilClosed();
    // The close comes at least 400 ms after the last step and within one 60 ms tick of that.
    EXPECT_GE (closedAt - lastKey, 400u);
    EXPECT_LT (closedAt - lastKey, 460u);
    EXPECT_EQ (recorder.summary(), "B S S S S E");

    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (ctrl), 0)))
        << "Ctrl+arrow is left to JUCE, which ignores modified keys";
}

TEST_F (FeelSliderTest, DoubleClickResetIsOneCompleteGestureNeverNested)
{
    slider.setValue (70.0, juce::sendNotificationSync);
    recorder.clear();

    // The second press's later time and click count of 2 make it a double click, after 70 was set
    // and the recorder cleared.
    slider.mouseDown (mouseEvent (slider, { 40, 40 }, leftButton(), 1000));
    slider.mouseUp (mouseEvent (slider, { 40, 40 }, leftButton(), 1050));
    slider.mouseDown (mouseEvent (slider, { 40, 40 }, leftButton(), 1150, 2));
    slider.mouseDoubleClick (mouseEvent (slider, { 40, 40 }, leftButton(), 1150, 2));
    slider.mouseUp (mouseEvent (slider, { 40, 40 }, leftButton(), 1200, 2));

    EXPECT_FLOAT_EQ (tone.convertFrom0to1 (tone.getValue()), 25.0f);
    EXPECT_FALSE (recorder.sawUnbalancedGesture());
    EXPECT_FALSE (recorder.isGestureOpen());
    // The presses open and close empty gestures; the reset's one set sits alone in its own.
    EXPECT_EQ (recorder.summary(), "B E B E B S E");
}

// Each case starts at 70 with an empty recorder; only the exact reset modifier resets, so adding
// Shift to Ctrl turns the click into an ordinary press.
TEST_F (FeelSliderTest, ResetClickNeedsExactlyTheResetModifier)
{
    struct Case { const char* name; int mods; const char* expected; float value; };
    const Case cases[] = {
        { "Ctrl-click resets", ctrl, "B S E", 25.0f },
        { "Ctrl+Shift-click is an ordinary press", ctrl | shift, "B E", 70.0f },
        { "Alt-click is JUCE's own reset", alt, "B S E", 25.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        slider.setValue (70.0, juce::sendNotificationSync);
        recorder.clear();
        slider.mouseDown (mouseEvent (slider, { 40, 40 }, leftButton (c.mods)));
        slider.mouseUp (mouseEvent (slider, { 40, 40 }, leftButton (c.mods)));
        EXPECT_EQ (recorder.summary(), c.expected);
        EXPECT_FLOAT_EQ (tone.convertFrom0to1 (tone.getValue()), c.value);
        EXPECT_FALSE (recorder.sawUnbalancedGesture());
    }
}

// The up key opens a burst; the press ends that burst before opening its own gesture, so the two
// never overlap.
TEST_F (FeelSliderTest, APressEndsAStepBurstFirst)
{
    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    slider.mouseDown (mouseEvent (slider, { 40, 40 }, leftButton()));
    drag ({ { 50, 40 } }, 0);
    slider.mouseUp (mouseEvent (slider, { 50, 40 }, leftButton()));

    EXPECT_EQ (recorder.summary(), "B S E B S E");
    EXPECT_FALSE (recorder.sawUnbalancedGesture());
}

// With a coarse step of 0 the up key cannot move the value but still opens a gesture, which the
// timer closes.
TEST_F (FeelSliderTest, ZeroCoarseStepStillOpensAndClosesTheDrag)
{
    FeelSlider::Feel feel;
    feel.grid.coarseStep = 0.0;
    slider.setFeel (feel);

    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    runTimerUntilClosed();
    EXPECT_NEAR (slider.getValue(), 25.0, 1e-9);
    EXPECT_EQ (recorder.summary(), "B E");
}

// In grid mode one the key steps in parameter units on the grid 5 + 10n: up from 25 reaches 35,
// and Shift with down takes the fine step of 1 to 34.
TEST_F (FeelSliderTest, GridModeOneStepsOnTheParameterUnits)
{
    FeelSlider::Feel feel;
    feel.grid = { 1, 10.0, 1.0, 5.0 };
    slider.setFeel (feel);

    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_NEAR (slider.getValue(), 35.0, 1e-9) << "from 25 on the grid 5 + 10n";
    slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys (shift), 0));
    EXPECT_NEAR (slider.getValue(), 34.0, 1e-9);
}

// The hook runs once per burst, before the gesture begins: when it deletes the slider and its
// attachment, keyPressed must not touch the slider afterwards, and the recorder sees nothing.
TEST_F (FeelSliderTest, EditStartHookRunsOnceAndMayDeleteTheSlider)
{
    int calls = 0;
    slider.onEditStart = [&calls] { ++calls; };
    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (calls, 1) << "a running burst is one edit";
    runTimerUntilClosed();

    auto doomed = std::make_unique<FeelSlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    auto doomedAttachment = std::make_unique<juce::SliderParameterAttachment> (tone, *doomed);
    doomed->onEditStart = [&] { doomedAttachment.reset(); doomed.reset(); };
    recorder.clear();
    doomed->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (recorder.summary(), "");
}

// This slider has no attachment; its destructor still ends the open burst, calling onDragEnd once.
TEST_F (FeelSliderTest, DestroyingTheSliderEndsAnOpenBurst)
{
    auto other = std::make_unique<FeelSlider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    int starts = 0, ends = 0;
    other->onDragStart = [&starts] { ++starts; };
    other->onDragEnd = [&ends] { ++ends; };
    other->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (ends, 0);
    other.reset();
    EXPECT_EQ (ends, 1);
}
