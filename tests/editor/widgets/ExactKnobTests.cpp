/*
 * Tests an ExactKnob, a rotary dial plus a typed-entry field bound to one processor parameter,
 * mostly from the host's side: a GestureRecorder on the tone parameter logs each begin, set and
 * end, and the tests check these balance across every edit path. The fixture builds a fresh knob
 * with tone at 60 and an empty record. It feeds mouse, wheel and key events straight into the dial
 * and the field. It owns both millisecond clocks, so runTimersUntilClosed can stand in for JUCE's
 * timer and decide when a burst has idled long enough to close. Later tests cover readout text,
 * typed parsing, layout geometry, accent colours and snapshots.
 */
#include "editor/widgets/ExactKnob.h"

#include "core/PluginProcessor.h"
#include "editor/theme/VelkLookAndFeel.h"
#include "tests/editor/widgets/WidgetTestSupport.h"
#include "tests/uikit/UiTestSupport.h"
#include "uikit/glass/GlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace loom7::test::modifiers;
using loom7::test::GestureRecorder;
using loom7::test::leftButton;
using loom7::test::mouseEvent;
using loom7::test::wheelDelta;
using velk::widgets::ExactKnob;

namespace
{
// The host's view of one edit: every set lies inside a gesture, exactly one gesture holds sets, every begin has
// its end. (A plain click opens and closes an empty gesture of JUCE's own; that is allowed.)
::testing::AssertionResult isOneGestureAroundItsSets (const GestureRecorder& recorder,
                                                      const juce::AudioProcessorParameter& parameter)
{
    // Scan state: open is true while a begin waits for its end, gestureHasSets records whether the
    // current gesture carried any set, and seen collects every kind for the failure message.
    bool open = false;
    bool gestureHasSets = false;
    int gesturesWithSets = 0;
    std::string seen;

    for (const auto& e : recorder.events())
    {
        // Only this parameter's events are judged; events for any other parameter are skipped.
        if (e.parameter != &parameter)
            continue;

        // The kind is appended before the checks, so a failure message ends with the event that
        // broke the rule.
        seen += e.kind;

        // Only 'B' (begin) and 'E' (end) are told apart here; every other kind counts as a set.
        if (e.kind == 'B')
        {
            if (open)
                return ::testing::AssertionFailure() << "a begin inside an open gesture: " << seen;

            open = true;
            // Reset for each new gesture, so an empty begin/end pair such as JUCE's plain click
            // adds nothing to the count.
            gestureHasSets = false;
        }
        else if (e.kind == 'E')
        {
            if (! open)
                return ::testing::AssertionFailure() << "an end without a begin: " << seen;

            open = false;
            // Example: the kinds B,E then B,set,set,E give 0 + 1 = 1 gesture with sets and pass;
            // two gestures that each carry a set give 2 and fail below.
            gesturesWithSets += gestureHasSets ? 1 : 0;
        }
        else if (! open)
        {
            return ::testing::AssertionFailure() << "a set outside a gesture: " << seen;
        }
        else
        {
            gestureHasSets = true;
        }
    }

    // A begin with no end by the end of the record is reported even if every set was inside it.
    if (open)
        return ::testing::AssertionFailure() << "a gesture left open: " << seen;

    if (gesturesWithSets != 1)
        return ::testing::AssertionFailure() << gesturesWithSets << " gestures with sets: " << seen;

    return ::testing::AssertionSuccess();
}

// A TONE knob (0..100 %, default 25) and an OUTPUT knob (trim, -12..+12 dB) of one processor, as the Channel
// view builds them, with the two 400 ms closers on a clock of the test's own.
class ExactKnobTest : public ::testing::Test
{
public: // the case tables' lambdas drive the fixture
    void SetUp() override
    {
        // Tone starts at 60, away from its default of 25, so a reset visibly moves it. The set
        // happens before recorder.clear(), so it never shows up in a test's record.
        tone.setValueNotifyingHost (tone.convertTo0to1 (60.0f));
        // 25.0 is the value a reset or double-click returns to. NamesAndSetUp also reads it back
        // from feel.
        knob = makeKnob ("tone", "TONE", 25.0, false);
        // 110 x 140 puts the point {55, 60}, which the mouse helpers use as their centre, inside
        // the dial.
        knob->setBounds (0, 0, 110, 140);
        recorder.clear();
    }

    std::unique_ptr<ExactKnob> makeKnob (const juce::String& id, const juce::String& caption, double reset,
                                         bool captionless)
    {
        // The same feel record goes to every knob the fixture makes, so the last knob built
        // decides its resetValue.
        auto made = std::make_unique<ExactKnob> (processor.getParameters(), id, caption, reset, feel, captionless);
        // Both closers read nowMs instead of wall time, so a test decides exactly when 400 ms have
        // passed.
        made->slider.setMillisecondClock ([this] { return nowMs; });
        // The field's coalescer is the second closer; it needs the same clock so both bursts age
        // together.
        made->entry.getCoalescer().setMillisecondClock ([this] { return nowMs; });
        return made;
    }

    // Converts the normalised value back to tone's own units (percent), the units the expectations
    // use.
    float toneValue() const { return tone.convertFrom0to1 (tone.getValue()); }

    juce::MouseEvent at (juce::Point<float> p, int mods = 0, int clicks = 1)
    {
        // eventMs moves forward 10 ms per call, so event times always increase from one call to
        // the next.
        return mouseEvent (knob->slider, p, leftButton (mods), eventMs += 10, clicks, { 55, 60 });
    }

    void press (float x, float y, int mods = 0) { knob->slider.mouseDown (at ({ x, y }, mods)); }
    void dragTo (float x, float y, int mods = 0) { knob->slider.mouseDrag (at ({ x, y }, mods)); }
    void release (float x, float y, int mods = 0) { knob->slider.mouseUp (at ({ x, y }, mods)); }

    // Each wheel step moves the closer clock and the event time by 50 ms. That is well inside the
    // 400 ms window, so repeated steps stay in one burst.
    void wheelDial (float delta, bool smooth)
    {
        nowMs += 50;
        knob->slider.mouseWheelMove (mouseEvent (knob->slider, { 55, 60 }, {}, eventMs += 50), wheelDelta (delta, smooth));
    }

    void wheelField (float delta, bool smooth)
    {
        nowMs += 50;
        knob->entry.mouseWheelMove (mouseEvent (knob->entry, { 20, 10 }, {}, eventMs += 50), wheelDelta (delta, smooth));
    }

    // Opens the field with a plain left click, replaces its text and commits it. The ASSERT_TRUE
    // returns only from this helper, but gtest still records the failure.
    void typeIntoField (const juce::String& text)
    {
        knob->entry.mouseDown (mouseEvent (knob->entry, { 20, 10 }, leftButton()));
        ASSERT_TRUE (knob->entry.isOpen());
        knob->entry.getEditor().setText (text, false);
        knob->entry.commit();
    }

    // Runs both closers' timers as JUCE would until neither has a gesture open.
    void runTimersUntilClosed()
    {
        // The cap of 100 ticks (6 s of test time) ends the loop even if a closer never closes; the
        // gesture checks then fail instead of the test hanging.
        for (int tick = 0; tick < 100 && (knob->slider.isStepDragOpen() || knob->entry.getCoalescer().isGestureOpen());
             ++tick)
        {
            // 60 ms per tick: a burst whose last step was at t closes by the seventh tick, 420 ms
            // later.
            nowMs += 60;
            knob->slider.timerCallback();
            // The coalescer's timer sits in its state object, so it is called there rather than on
            // the field.
            knob->entry.getCoalescer().getState().timerCallback();
        }
    }

    VelkSummingAudioProcessor processor;
    // Members initialise in declaration order, so processor exists before tone refers into it, and
    // tone exists before recorder watches it.
    juce::RangedAudioParameter& tone = *processor.getParameters().getParameter ("tone");
    GestureRecorder recorder { tone };
    loom7::ui::FeelSlider::Feel feel;
    juce::uint32 nowMs = 200000;
    std::int64_t eventMs = 10000;
    std::unique_ptr<ExactKnob> knob;
};
} // namespace

TEST_F (ExactKnobTest, EveryEditPathIsOneHostGestureAroundItsSets)
{
    struct Path
    {
        const char* name;
        std::function<void (ExactKnobTest&)> edit;
        float expected; // NaN: any value above the start
    };

    // NaN marks paths whose end value depends on drag distance. std::isnan picks them out because
    // NaN compares unequal to every value.
    const float moved = std::nanf ("");
    // From 60, the expected values imply these step sizes: three notches reach 75 (5 each), four
    // smooth wheel moves reach 70 (2.5 each), and two arrow presses reach 70 (5 each).
    const Path paths[] = {
        { "drag", [] (ExactKnobTest& t) { t.press (55, 60); t.dragTo (65, 50); t.dragTo (85, 40); t.release (85, 40); }, moved },
        { "fine drag", [] (ExactKnobTest& t) { t.press (55, 60, shift); t.dragTo (95, 60, shift); t.release (95, 60, shift); }, moved },
        { "notched wheel on the dial", [] (ExactKnobTest& t) { for (int i = 0; i < 3; ++i) t.wheelDial (0.42f, false); }, 75.0f },
        { "smooth wheel on the dial", [] (ExactKnobTest& t) { for (int i = 0; i < 4; ++i) t.wheelDial (0.03f, true); }, 70.0f },
        { "arrow keys on the dial", [] (ExactKnobTest& t) { for (int i = 0; i < 2; ++i) t.knob->slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); }, 70.0f },
        { "notched wheel on the field", [] (ExactKnobTest& t) { for (int i = 0; i < 3; ++i) t.wheelField (0.42f, false); }, 75.0f },
        { "arrow keys on the field", [] (ExactKnobTest& t) { for (int i = 0; i < 2; ++i) t.knob->entry.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); }, 70.0f },
        { "typed value", [] (ExactKnobTest& t) { t.typeIntoField ("42.5 %"); }, 42.5f },
        { "double-click on the dial",
          [] (ExactKnobTest& t)
          {
              // A first click, then a press with click count 2 and the double-click event, as JUCE
              // delivers a double click. The expected 25 is the reset value.
              t.press (55, 60);
              t.release (55, 60);
              t.knob->slider.mouseDown (t.at ({ 55, 60 }, 0, 2));
              t.knob->slider.mouseDoubleClick (t.at ({ 55, 60 }, 0, 2));
              t.release (55, 60);
          },
          25.0f },
        { "reset click on the dial", [] (ExactKnobTest& t) { t.press (55, 60, ctrl); t.release (55, 60, ctrl); }, 25.0f },
        { "reset click on the field", [] (ExactKnobTest& t) { t.knob->entry.mouseDown (mouseEvent (t.knob->entry, { 20, 10 }, leftButton (ctrl))); }, 25.0f },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.name);
        // Each path starts from 60 and an empty record, so one path's events or value never leak
        // into the next.
        tone.setValueNotifyingHost (tone.convertTo0to1 (60.0f));
        recorder.clear();

        path.edit (*this);
        // Wheel and key bursts stay open until their timers close them; this runs those timers so
        // the end event is in the record before the check.
        runTimersUntilClosed();

        EXPECT_TRUE (isOneGestureAroundItsSets (recorder, tone));

        if (std::isnan (path.expected))
            EXPECT_GT (toneValue(), 60.0f);
        else
            EXPECT_NEAR (toneValue(), path.expected, 1e-3);
    }
}

TEST_F (ExactKnobTest, BurstsCloseFourHundredMillisecondsAfterTheirLastStep)
{
    struct Case { const char* name; std::function<void (ExactKnobTest&)> step; std::function<bool (ExactKnobTest&)> isOpen; };
    const Case cases[] = {
        { "dial", [] (ExactKnobTest& t) { t.wheelDial (0.42f, false); }, [] (ExactKnobTest& t) { return t.knob->slider.isStepDragOpen(); } },
        { "field", [] (ExactKnobTest& t) { t.wheelField (0.42f, false); }, [] (ExactKnobTest& t) { return t.knob->entry.getCoalescer().isGestureOpen(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        recorder.clear();
        c.step (*this);
        // The check times below are measured from the last step, not from when the burst opened.
        const auto lastStep = nowMs;

        // Samples at 60, 120 … 480 ms: the burst must still be open at 360 and closed by 420.
        for (juce::uint32 after = 60; after <= 480; after += 60)
        {
            nowMs = lastStep + after;
            // Both timers tick in every case, so the idle control's timer must not close or
            // disturb the open one.
            knob->slider.timerCallback();
            knob->entry.getCoalescer().getState().timerCallback();
            EXPECT_EQ (recorder.isGestureOpen(), after < 400) << after << " ms after the step";
            EXPECT_EQ (c.isOpen (*this), after < 400);
        }
    }
}

// Starting on one control closes the other's gesture before its own begins, so the host never sees two.
TEST_F (ExactKnobTest, AnEditOnOneControlClosesTheOthersGestureFirst)
{
    struct Case
    {
        const char* name;
        std::function<void (ExactKnobTest&)> first;
        std::function<void (ExactKnobTest&)> second;
    };

    const Case cases[] = {
        { "field wheel, then a press on the dial", [] (ExactKnobTest& t) { t.wheelField (0.42f, false); },
          [] (ExactKnobTest& t) { t.press (55, 60); t.dragTo (75, 50); t.release (75, 50); } },
        { "field keys, then the dial's wheel", [] (ExactKnobTest& t) { t.knob->entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); },
          [] (ExactKnobTest& t) { t.wheelDial (0.42f, false); } },
        { "dial wheel, then field keys", [] (ExactKnobTest& t) { t.wheelDial (0.42f, false); },
          [] (ExactKnobTest& t) { t.knob->entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); } },
        { "dial keys, then a typed value", [] (ExactKnobTest& t) { t.knob->slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); },
          [] (ExactKnobTest& t) { t.typeIntoField ("30"); } },
        { "a drag held open, then a typed value", [] (ExactKnobTest& t) { t.press (55, 60); t.dragTo (75, 50); },
          [] (ExactKnobTest& t) { t.typeIntoField ("30"); } },
        { "a drag held open, then the field's wheel", [] (ExactKnobTest& t) { t.press (55, 60); t.dragTo (75, 50); },
          [] (ExactKnobTest& t) { t.wheelField (-0.42f, false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from 60 so the typed "30" and the wheel steps always change the value.
        tone.setValueNotifyingHost (tone.convertTo0to1 (60.0f));
        recorder.clear();

        c.first (*this);
        // The first control's gesture must be open when the second starts, or the case tests
        // nothing.
        ASSERT_TRUE (recorder.isGestureOpen());
        // Index of the first event caused by the second control; that event must be the first
        // gesture's end.
        const auto afterFirst = recorder.events().size();
        c.second (*this);
        runTimersUntilClosed();
        release (75, 50); // a stale release of the first control's press changes nothing

        EXPECT_FALSE (recorder.sawUnbalancedGesture()) << recorder.summary();
        EXPECT_FALSE (recorder.isGestureOpen());
        ASSERT_GT (recorder.events().size(), afterFirst);
        EXPECT_EQ (recorder.events()[afterFirst].kind, 'E') << "the first gesture ends before the second: " << recorder.summary();
        // Exactly two begins and two ends: one gesture per control, never nested.
        EXPECT_EQ (recorder.count ('B'), 2) << recorder.summary();
        EXPECT_EQ (recorder.count ('E'), 2) << recorder.summary();
    }
}

TEST_F (ExactKnobTest, APressOnTheDialClosesAnOpenFieldWithoutCommitting)
{
    // The field is open with unsaved text "80" when the dial is pressed; the press must close it
    // without committing, so tone stays at 60 from SetUp.
    knob->entry.mouseDown (mouseEvent (knob->entry, { 20, 10 }, leftButton()));
    ASSERT_TRUE (knob->entry.isOpen());
    knob->entry.getEditor().setText ("80", false);

    press (55, 60);
    release (55, 60);

    EXPECT_FALSE (knob->entry.isOpen());
    EXPECT_FLOAT_EQ (toneValue(), 60.0f);
}

TEST_F (ExactKnobTest, BothControlsRunTheViewsHookBeforeEveryEdit)
{
    int calls = 0;
    // Counts runs of the view's hook; each separate edit below must raise it by one.
    knob->onInteractionStart = [&calls] { ++calls; };

    press (55, 60);
    release (55, 60);
    EXPECT_EQ (calls, 1);

    knob->slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (calls, 2);

    knob->entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (calls, 3);

    typeIntoField ("40");
    // At least one more run: the field's open click and its commit together start the typed edit.
    EXPECT_GE (calls, 4);
    runTimersUntilClosed();
    EXPECT_FALSE (recorder.sawUnbalancedGesture());
}

TEST_F (ExactKnobTest, ARefusingGateSendsNothingAndSwallowsKeys)
{
    // Both controls share one gate that stays false, so every path below is refused, including the
    // Ctrl resets and the double-click.
    bool allowed = false;
    knob->slider.canInteract = [&allowed] { return allowed; };
    knob->entry.canInteract = [&allowed] { return allowed; };
    int hookCalls = 0;
    knob->onInteractionStart = [&hookCalls] { ++hookCalls; };

    press (55, 60);
    dragTo (95, 30);
    release (95, 30);
    knob->slider.mouseDoubleClick (at ({ 55, 60 }, 0, 2));
    wheelDial (0.42f, false);
    // A refused key still returns true (consumed), so it does not travel on to other components.
    EXPECT_TRUE (knob->slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey))) << "swallowed";
    EXPECT_TRUE (knob->slider.keyPressed (juce::KeyPress ('a'))) << "swallowed";
    wheelField (0.42f, false);
    knob->entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    knob->entry.mouseDown (mouseEvent (knob->entry, { 20, 10 }, leftButton (ctrl)));
    runTimersUntilClosed();

    // An empty summary means the recorder saw no begin, set or end at all.
    EXPECT_EQ (recorder.summary(), "");
    EXPECT_EQ (hookCalls, 0);
    EXPECT_FLOAT_EQ (toneValue(), 60.0f);
}

// The view's hook may shut the gate (it took the trim back from a riding Bus and a call is still being
// delivered): the dial asks the gate again after the hook.
TEST_F (ExactKnobTest, TheGateIsAskedAgainAfterTheHook)
{
    bool allowed = true;
    knob->slider.canInteract = [&allowed] { return allowed; };
    // The hook shuts the gate after the first check has passed; the dial must check again, so no
    // press becomes active and nothing reaches the host.
    knob->onInteractionStart = [&allowed] { allowed = false; };

    press (55, 60);
    dragTo (95, 30);
    release (95, 30);

    EXPECT_FALSE (knob->slider.isPressActive());
    EXPECT_EQ (recorder.summary(), "");
}

TEST_F (ExactKnobTest, AHookThatDeletesTheKnobStopsEverythingAfterIt)
{
    struct Case { const char* name; std::function<void (ExactKnobTest&)> edit; };
    const Case cases[] = {
        { "press", [] (ExactKnobTest& t) { t.press (55, 60); } },
        { "double-click", [] (ExactKnobTest& t) { t.knob->slider.mouseDoubleClick (t.at ({ 55, 60 }, 0, 2)); } },
        { "dial wheel", [] (ExactKnobTest& t) { t.knob->slider.mouseWheelMove (mouseEvent (t.knob->slider, { 55, 60 }, {}, 123456), wheelDelta (0.42f, false)); } },
        { "dial key", [] (ExactKnobTest& t) { t.knob->slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); } },
        { "field key", [] (ExactKnobTest& t) { t.knob->entry.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new knob for each case, since the previous case's hook deleted it.
        knob = makeKnob ("tone", "TONE", 25.0, false);
        knob->setBounds (0, 0, 110, 140);
        recorder.clear();
        // The hook destroys the knob from inside its own handler; nothing after the hook may touch
        // the knob or send to the host.
        knob->onInteractionStart = [this] { knob.reset(); };

        c.edit (*this);

        EXPECT_EQ (knob, nullptr);
        EXPECT_EQ (recorder.summary(), "");
    }
}

TEST_F (ExactKnobTest, AnInteractionCutShortStillEndsItsGesture)
{
    struct Case { const char* name; std::function<void (ExactKnobTest&)> cut; };
    const Case cases[] = {
        { "focus lost", [] (ExactKnobTest& t) { t.knob->slider.focusLost (juce::Component::focusChangedDirectly); } },
        { "hidden", [] (ExactKnobTest& t) { t.knob->slider.setVisible (false); } },
        { "cancelled by the view", [] (ExactKnobTest& t) { t.knob->cancelInteraction(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Undoes the "hidden" case of the previous iteration so the press lands on a visible dial.
        knob->slider.setVisible (true);
        recorder.clear();

        press (55, 60);
        dragTo (75, 50);
        c.cut (*this);
        EXPECT_FALSE (recorder.isGestureOpen());
        // The value reached before the cut; the rest of the drag must not move it.
        const auto valueAfterCut = toneValue();

        dragTo (95, 20); // the rest of the drag and its release go nowhere
        release (95, 20);
        EXPECT_TRUE (isOneGestureAroundItsSets (recorder, tone));
        EXPECT_FLOAT_EQ (toneValue(), valueAfterCut);

        // Shown again so the key burst below works after the "hidden" cut.
        knob->slider.setVisible (true);
        knob->slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
        ASSERT_TRUE (recorder.isGestureOpen());
        // A key burst would otherwise wait 400 ms for its timer; a cut must end it at once.
        c.cut (*this);
        EXPECT_FALSE (recorder.isGestureOpen()) << "a key burst ends at once as well";
    }
}

// A view destroys its knobs while a burst or a press may still be open: the host still gets each end.
TEST_F (ExactKnobTest, DestroyingTheKnobEndsWhatIsOpen)
{
    struct Case { const char* name; std::function<void (ExactKnobTest&)> open; };
    const Case cases[] = {
        { "dial wheel burst", [] (ExactKnobTest& t) { t.wheelDial (0.42f, false); } },
        { "dial key burst", [] (ExactKnobTest& t) { t.knob->slider.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); } },
        { "field wheel burst", [] (ExactKnobTest& t) { t.wheelField (0.42f, false); } },
        { "press being dragged", [] (ExactKnobTest& t) { t.press (55, 60); t.dragTo (75, 50); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        knob = makeKnob ("tone", "TONE", 25.0, false);
        recorder.clear();

        c.open (*this);
        ASSERT_TRUE (recorder.isGestureOpen());
        // Destroying the knob with a burst or press still open must still send the end.
        knob.reset();

        EXPECT_FALSE (recorder.isGestureOpen()) << recorder.summary();
        EXPECT_FALSE (recorder.sawUnbalancedGesture());
    }
}

TEST_F (ExactKnobTest, DraggingIsVelocitySensitiveWhateverModifiersAreHeld)
{
    EXPECT_TRUE (knob->slider.getVelocityBasedMode());
    EXPECT_FALSE (knob->slider.getVelocityModeIsSwappable());

    // Resets tone to 10, drags right from the centre in events equal steps and returns how far
    // tone rose.
    auto dragBy = [this] (int events, float pixelsEach, int mods)
    {
        tone.setValueNotifyingHost (tone.convertTo0to1 (10.0f));
        press (55, 60);

        for (int i = 1; i <= events; ++i)
            dragTo (55 + pixelsEach * (float) i, 60, mods);

        release (55 + pixelsEach * (float) events, 60, mods);
        return toneValue() - 10.0f;
    };

    // Same 100 px in total: ten 10 px moves against one 100 px move, so only the speed differs.
    const float slow = dragBy (10, 10.0f, 0);
    const float fast = dragBy (1, 100.0f, 0);
    EXPECT_GT (slow, 0.0f);
    EXPECT_LT (slow, fast) << "100 px slowly move less than 100 px at once";
    // Exact equality with the unmodified fast drag shows Ctrl and Alt change nothing here.
    EXPECT_FLOAT_EQ (dragBy (1, 100.0f, ctrl | alt), fast) << "Ctrl and Alt do not swap to absolute dragging";
}

TEST_F (ExactKnobTest, ReadoutsCarryTheUnitDecidedByTheRange)
{
    auto trimKnob = makeKnob ("trim", "OUTPUT", 0.0, false);
    auto eqKnob = makeKnob ("eq_low", "LOW", 0.0, false);
    auto allsatKnob = makeKnob ("allsat", "ALL SATURATION", 100.0, false);

    // dB ranges show two decimals and percent ranges one, as the cases below expect.
    EXPECT_EQ (trimKnob->getUnit(), "dB");
    EXPECT_EQ (eqKnob->getUnit(), "dB");
    EXPECT_EQ (knob->getUnit(), "%");
    EXPECT_EQ (allsatKnob->getUnit(), "%");

    struct Case { ExactKnob* knob; float value; const char* shown; };
    // Values that round to zero show without a minus sign: -0.004 reads "0.00 dB" and "0.0 %".
    const Case cases[] = {
        { trimKnob.get(), -3.5f, "-3.50 dB" }, { trimKnob.get(), 0.004f, "0.00 dB" }, { trimKnob.get(), -0.004f, "0.00 dB" },
        { trimKnob.get(), 12.0f, "12.00 dB" }, { knob.get(), 25.0f, "25.0 %" }, { knob.get(), -0.004f, "0.0 %" },
        { knob.get(), 0.004f, "0.0 %" }, { allsatKnob.get(), 200.0f, "200.0 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        EXPECT_EQ (c.knob->entry.textFromValue (c.value), c.shown);
    }
}

TEST_F (ExactKnobTest, TypedValuesUseTheUnitAndTheParametersRange)
{
    auto eqKnob = makeKnob ("eq_low", "LOW", 0.0, false);
    auto mixKnob = makeKnob ("mix", "MIX", 100.0, false);
    auto& eq = *processor.getParameters().getParameter ("eq_low");
    auto& mix = *processor.getParameters().getParameter ("mix");

    struct Case { ExactKnob* knob; juce::RangedAudioParameter* parameter; const char* typed; bool accepted; float expected; };
    // Cases run in order on shared parameters: a refused entry leaves the value from the case
    // before it ("7" keeps eq at 2, "50 dB" keeps mix at 50). The unit's letter case does not
    // matter ("db").
    const Case cases[] = {
        { eqKnob.get(), &eq, "+2 db", true, 2.0f },
        { eqKnob.get(), &eq, "7", false, 2.0f },
        { eqKnob.get(), &eq, "-1.5dB", true, -1.5f },
        { mixKnob.get(), &mix, "50%", true, 50.0f },
        { mixKnob.get(), &mix, "50 dB", false, 50.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Each entry is opened and closed around its commit so an error state from one case does
        // not carry into the next.
        c.knob->entry.show();
        c.knob->entry.getEditor().setText (c.typed, false);
        EXPECT_EQ (c.knob->entry.commit(), c.accepted);
        // A refused entry shows an error; an accepted one clears it.
        EXPECT_EQ (c.knob->entry.isErrorShown(), ! c.accepted);
        EXPECT_NEAR (c.parameter->convertFrom0to1 (c.parameter->getValue()), c.expected, 1e-4);
        c.knob->entry.hide();
    }
}

TEST_F (ExactKnobTest, LayoutPlacesCaptionDialAndField)
{
    struct Case
    {
        const char* name;
        bool captionless;
        int w, h;
        juce::Rectangle<int> caption, dial, field;
    };

    // Captionless, the field is 72 x 24 and centred vertically ((60 - 24) / 2 = 18). The dial
    // takes what is left (200 - 72 = 128); when the knob is narrower than the field, the dial is 0
    // wide and the field is centred at (50 - 72) / 2 = -11. With a caption, 210 high gives scale
    // 1.5: caption 22, field 33 high and 150 wide, 5 px in from each side of 160, and the dial
    // gets the 155 px in between.
    const Case cases[] = {
        { "captionless 200 x 60", true, 200, 60, {}, { 0, 0, 128, 60 }, { 128, 18, 72, 24 } },
        { "captionless narrower than its field", true, 50, 40, {}, { 0, 0, 0, 40 }, { -11, 8, 72, 24 } },
        { "120 high: scale 1", false, 110, 120, { 0, 0, 110, 15 }, { 0, 15, 110, 83 }, { 5, 98, 100, 22 } },
        { "140 high: still 1", false, 95, 140, { 0, 0, 95, 15 }, { 0, 15, 95, 103 }, { 0, 118, 95, 22 } },
        // 15 x 1.5 = 22.5 rounds to the even 22, as JUCE rounds
        { "210 high: 1.5", false, 160, 210, { 0, 0, 160, 22 }, { 0, 22, 160, 155 }, { 5, 177, 150, 33 } },
        { "300 high: capped at 1.5", false, 160, 300, { 0, 0, 160, 22 }, { 0, 22, 160, 245 }, { 5, 267, 150, 33 } },
        { "too short for the field", false, 80, 30, { 0, 0, 80, 15 }, { 0, 15, 80, 0 }, { 0, 12, 80, 22 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto k = makeKnob ("tone", "TONE", 25.0, c.captionless);
        k->setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (k->getCaptionArea(), c.caption);
        EXPECT_EQ (k->slider.getBounds(), c.dial);
        EXPECT_EQ (k->entry.getBounds(), c.field);
    }
}

TEST_F (ExactKnobTest, NamesAndSetUp)
{
    EXPECT_EQ (knob->getName(), "TONE");
    EXPECT_EQ (knob->slider.getName(), "TONE");
    EXPECT_EQ (knob->slider.getTitle(), "TONE");
    EXPECT_TRUE (knob->slider.getWantsKeyboardFocus());
    EXPECT_EQ (knob->slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob->slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_DOUBLE_EQ (knob->slider.getDoubleClickReturnValue(), 25.0);
    // Shows the knob writes into the feel it was given, not only into its own slider.
    EXPECT_DOUBLE_EQ (feel.resetValue, 25.0) << "the knob writes the reset value into the view's record";
    EXPECT_DOUBLE_EQ (knob->slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (knob->slider.getMaximum(), 100.0);
    EXPECT_FALSE (knob->entry.isOpen());
    EXPECT_TRUE (knob->slider.isVisible());
    EXPECT_TRUE (knob->entry.isVisible());
}

// The editor fades the accent between Bus and Channel on a shared look and feel, repainting as it goes; the
// field's focus frame and selection must follow on those repaints, not wait for the next resize.
TEST_F (ExactKnobTest, TheFieldFollowsTheAccentWheneverItChanges)
{
    loom7::glass::GlassLookAndFeel lookAndFeel;
    // Starting accent; the highlight must be the first colour at alpha 0x4c.
    lookAndFeel.setAccentColours (juce::Colour (0xffffa033), juce::Colour (0xffffbd70));
    juce::Component view;
    view.setLookAndFeel (&lookAndFeel);
    view.setBounds (0, 0, 200, 200);
    view.addAndMakeVisible (*knob);

    auto highlight = [this] { return knob->entry.getEditor().findColour (juce::TextEditor::highlightColourId); };
    EXPECT_EQ (highlight(), juce::Colour (0xffffa033).withAlpha ((juce::uint8) 0x4c));

    for (const auto accent : { juce::Colour (0xffff8a36), juce::Colour (0xffff6a3a) })
    {
        lookAndFeel.setAccentColours (accent, accent.brighter (0.35f));
        // Painting is the only nudge: the highlight must already follow the new accent after this
        // repaint, with no resize.
        velk::test::paintToImage (view);
        EXPECT_EQ (highlight(), accent.withAlpha ((juce::uint8) 0x4c));
    }

    loom7::glass::GlassLookAndFeel other;
    other.setAccentColours (juce::Colour (0xff3366ff), juce::Colour (0xff99bbff));
    // Swapping in another look and feel updates the highlight without a paint.
    view.setLookAndFeel (&other);
    EXPECT_EQ (highlight(), juce::Colour (0xff3366ff).withAlpha ((juce::uint8) 0x4c)) << "a new look and feel";

    // The knob outlives this view, and `other` is destroyed before `view`, so both links are cut
    // before the locals go out of scope.
    view.removeChildComponent (knob.get());
    view.setLookAndFeel (nullptr);
}

TEST_F (ExactKnobTest, AMissingParameterLeavesTheDialEditingNothing)
{
    auto lost = makeKnob ("no_such_id", "LOST", 0.0, false);
    // An unknown id leaves parameter null; the dial must still take input and paint without
    // sending anything.
    EXPECT_EQ (lost->parameter, nullptr);
    lost->setBounds (0, 0, 110, 140);
    lost->slider.mouseDown (mouseEvent (lost->slider, { 55, 60 }, leftButton()));
    lost->slider.mouseDrag (mouseEvent (lost->slider, { 95, 20 }, leftButton()));
    lost->slider.mouseUp (mouseEvent (lost->slider, { 95, 20 }, leftButton()));
    lost->slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // Ending a step drag that never opened must also send nothing.
    lost->slider.endStepDrag();

    EXPECT_EQ (recorder.summary(), "");
    EXPECT_FLOAT_EQ (toneValue(), 60.0f);
    EXPECT_NO_THROW (velk::test::paintToImage (*lost));
}

TEST_F (ExactKnobTest, Snapshots)
{
    velk::VelkLookAndFeel lookAndFeel;
    lookAndFeel.setAccentColours (juce::Colour (0xffff6a3a), juce::Colour (0xffff9574));

    struct Shot { const char* name; const char* id; const char* caption; bool captionless; int w, h; };
    const Shot shots[] = {
        { "knob-tone-95x120", "tone", "TONE", false, 95, 120 },
        { "knob-trim-110x210", "trim", "OUTPUT", false, 110, 210 },
        { "knob-captionless-200x60", "trim", "OUTPUT", true, 200, 60 },
    };

    for (const auto& shot : shots)
    {
        auto k = makeKnob (shot.id, shot.caption, 0.0, shot.captionless);
        k->setLookAndFeel (&lookAndFeel);
        k->setBounds (0, 0, shot.w, shot.h);
        // The image is twice the knob's size and the transform scales by 2, so the snapshot
        // renders at double density.
        juce::Image image (juce::Image::ARGB, shot.w * 2, shot.h * 2, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff0b0d11));
            g.addTransform (juce::AffineTransform::scale (2.0f));
            k->paintEntireComponent (g, false);
        }
        velk::test::writeSnapshot (image, shot.name);
        // The knob drops its pointer to this look and feel before the loop's next knob uses it.
        k->setLookAndFeel (nullptr);
    }
}
