/*
 * Checks that GestureCoalescer turns discrete value steps on a host parameter into one
 * begin/set/end gesture that closes 400 ms after the last step. A fake millisecond clock supplies
 * the time, and the tests drive the timer by hand through getState().timerCallback(). Two
 * GestureRecorders share one log, so the order of begin (B), set (S) and end (E) events can be
 * checked across both parameters. Later tests call end(), attach(), detach(), or even delete the
 * coalescer, from inside the recorders' callbacks, and check that each gesture stays balanced and
 * is ended only once.
 */
#include "uikit/ui/GestureCoalescer.h"

#include "core/PluginProcessor.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

using loom7::test::GestureRecorder;
using loom7::ui::GestureCoalescer;
using loom7::ui::StepGrid;

namespace
{
class GestureCoalescerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock reads nowMs through this, so time moves only when a test changes that field.
        coalescer->setMillisecondClock ([this] { return nowMs; });
        coalescer->attach (&tone);
    }

    // Turns the normalised value back into the parameter's own range, the units the step cases use
    // (25, 30, 50 ...).
    float toneValue() const { return tone.convertFrom0to1 (tone.getValue()); }

    // Drives the 60 ms timer as JUCE would until the gesture ends; returns the time it ended.
    juce::uint32 tickUntilClosed()
    {
        // Capped at 100 ticks, 6000 ms of fake time, so a gesture that never closes fails the test
        // instead of looping forever.
        for (int tick = 0; tick < 100 && coalescer->isGestureOpen(); ++tick)
        {
            nowMs += 60;
            coalescer->getState().timerCallback();
        }

        return nowMs;
    }

    // Declared before tone and trim, which are taken from it during member initialisation in
    // declaration order.
    VelkSummingAudioProcessor processor;
    juce::RangedAudioParameter& tone = *processor.getParameters().getParameter ("tone");
    juce::RangedAudioParameter& trim = *processor.getParameters().getParameter ("trim");
    // One log shared by both recorders keeps a single ordering of events across tone and trim.
    std::shared_ptr<std::vector<GestureRecorder::Event>> log = std::make_shared<std::vector<GestureRecorder::Event>>();
    GestureRecorder toneRecorder { tone, log };
    GestureRecorder trimRecorder { trim, log };
    juce::uint32 nowMs = 50000;
    // Held by pointer so callbacks can reset it mid-call; declared last, it is destroyed first,
    // while the parameters and recorders still exist.
    std::unique_ptr<GestureCoalescer> coalescer = std::make_unique<GestureCoalescer>();
};
} // namespace

TEST_F (GestureCoalescerTest, FiveStepsAreOneGestureEnding400msAfterTheLast)
{
    // Steps are 100 ms apart (a 60 ms tick, then 40 ms more), well inside the 400 ms time-out, so
    // the ticks between them must not close the gesture.
    for (int i = 0; i < 5; ++i)
    {
        coalescer->applySteps (1, StepGrid {}, false);

        if (i < 4)
        {
            nowMs += 60;
            coalescer->getState().timerCallback();
            nowMs += 40;
        }
    }

    EXPECT_EQ (toneRecorder.summary(), "B S S S S S");
    // Five coarse steps of 5 from the default end at 50; one such step gives 30 in
    // AfterDetachStepsAreIgnored.
    EXPECT_FLOAT_EQ (toneValue(), 50.0f);

    const auto lastStep = nowMs;
    // Ticks land 60, 120 ... ms after the last step; the seventh, at 420 ms, is the first at or
    // past 400, inside the one-period slack allowed below.
    const auto closedAt = tickUntilClosed();
    EXPECT_GE (closedAt - lastStep, 400u);
    EXPECT_LT (closedAt - lastStep, 460u) << "within one timer period of the time-out";
    EXPECT_EQ (toneRecorder.summary(), "B S S S S S E");
    EXPECT_FALSE (coalescer->getState().isTimerRunning());
}

TEST_F (GestureCoalescerTest, StepsMoveOnTheGrid)
{
    struct Case { const char* name; float from; int steps; StepGrid grid; bool fine; float expected; };
    // Mode 0 moves by 5, or by 1 when fine, counting from grid points: 27.3 goes up to 30, not
    // 32.3, and 98 stops at 100. With {1, 10.0, 1.0, 5.0}, 25 goes to 35; with mode 2 and 2.0, two
    // steps from 20 give 20 × 2 × 2 = 80.
    const Case cases[] = {
        { "mode 0 coarse up", 25.0f, 1, StepGrid {}, false, 30.0f },
        { "mode 0 fine down twice", 25.0f, -2, StepGrid {}, true, 23.0f },
        { "mode 0 from between points", 27.3f, 1, StepGrid {}, false, 30.0f },
        { "mode 0 stops at the end", 98.0f, 3, StepGrid {}, false, 100.0f },
        { "mode 1 from an origin", 25.0f, 1, StepGrid { 1, 10.0, 1.0, 5.0 }, false, 35.0f },
        { "mode 2 ratio steps", 20.0f, 2, StepGrid { 2, 2.0, 1.5, 5.0 }, false, 80.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tone.setValueNotifyingHost (tone.convertTo0to1 (c.from));
        coalescer->applySteps (c.steps, c.grid, c.fine);
        EXPECT_NEAR (toneValue(), c.expected, 1e-4f);
        // Closes the gesture so each case begins a fresh one.
        coalescer->end();
    }
}

TEST_F (GestureCoalescerTest, AStepAtTheRangeEndIsStillSentToKeepTheGesture)
{
    tone.setValueNotifyingHost (1.0f);
    // Drops what positioning the value logged, so the summary holds only what the coalescer sends.
    log->clear();
    // At the top the step cannot move the value, yet it is still sent as a set so the gesture
    // stays open for the host.
    coalescer->applySteps (1, StepGrid {}, false);
    EXPECT_EQ (toneRecorder.summary(), "B S");
    coalescer->end();
}

TEST_F (GestureCoalescerTest, AStepThatCannotMoveSendsNothingAndOpensNoGesture)
{
    // Grids with zero steps, mode 2 with a ratio of 1.0 (which leaves any value unchanged), and
    // mode 7; none may open a gesture or start the timer.
    const StepGrid grids[] = { { 0, 0.0, 0.0, 0.0 }, { 1, 0.0, 0.0, 0.0 }, { 2, 1.0, 1.0, 20.0 }, { 7, 1.0, 1.0, 0.0 } };

    for (const auto& grid : grids)
    {
        SCOPED_TRACE (grid.mode);
        coalescer->applySteps (3, grid, false);
        EXPECT_FALSE (coalescer->isGestureOpen());
        EXPECT_FALSE (coalescer->getState().isTimerRunning());
    }

    // Zero steps sends nothing either; the empty summary shows no grid above sent any event.
    coalescer->applySteps (0, StepGrid {}, false);
    EXPECT_EQ (toneRecorder.summary(), "");
}

TEST_F (GestureCoalescerTest, EndWithoutAGestureIsInvisibleToTheHost)
{
    // An end() with nothing open emits no E; after the gesture's single E, further end() calls are
    // silent too.
    coalescer->end();
    coalescer->applySteps (1, StepGrid {}, false);
    coalescer->end();
    coalescer->end();
    EXPECT_EQ (toneRecorder.summary(), "B S E");
}

TEST_F (GestureCoalescerTest, ANewParameterEndsTheOldGestureBeforeTouchingTheNewOne)
{
    coalescer->applySteps (1, StepGrid {}, false);
    // Attaching trim while tone's gesture is open must send tone's E before trim's B.
    coalescer->attach (&trim);
    coalescer->applySteps (1, StepGrid { 1, 1.0, 0.1, 0.0 }, false);

    ASSERT_EQ (log->size(), 5u);
    const char expectedKinds[] = { 'B', 'S', 'E', 'B', 'S' };
    const juce::AudioProcessorParameter* expectedParameters[] = { &tone, &tone, &tone, &trim, &trim };

    for (size_t i = 0; i < log->size(); ++i)
    {
        EXPECT_EQ ((*log)[i].kind, expectedKinds[i]) << i;
        EXPECT_EQ ((*log)[i].parameter, expectedParameters[i]) << i;
    }

    EXPECT_FLOAT_EQ (trim.convertFrom0to1 (trim.getValue()), 1.0f);
    coalescer->end();
    EXPECT_EQ (trimRecorder.summary(), "B S E");
}

TEST_F (GestureCoalescerTest, AfterDetachStepsAreIgnored)
{
    coalescer->applySteps (1, StepGrid {}, false);
    // detach() closes the open gesture with an E, and the step after it leaves tone at 30.
    coalescer->detach();
    coalescer->applySteps (1, StepGrid {}, false);
    EXPECT_EQ (toneRecorder.summary(), "B S E");
    EXPECT_FLOAT_EQ (toneValue(), 30.0f);
}

TEST_F (GestureCoalescerTest, AnEndAskedForInsideACallbackIsDeferredAndSentOnce)
{
    struct Case { const char* name; char trigger; const char* expected; };
    // An end asked for during the begin drops the set, giving "B E". Asked for during the set or
    // the end, it adds no second E. sawUnbalancedGesture confirms that no B or E was ever nested
    // inside another.
    const Case cases[] = {
        { "during the begin", 'B', "B E" },
        { "during the set", 'S', "B S E" },
        { "during the end", 'E', "B S E" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        log->clear();
        int requests = 0;
        // Asks for end() only on the first event of the chosen kind; the counter stops the nested
        // end() in the 'E' case from asking again.
        toneRecorder.onEvent = [&] (char kind)
        {
            if (kind == c.trigger && requests++ == 0)
                coalescer->end();
        };

        coalescer->applySteps (1, StepGrid {}, false);

        // With trigger 'E' nothing else ends the gesture, so the test ends it itself to reach that
        // callback.
        if (c.trigger == 'E')
            coalescer->end();

        toneRecorder.onEvent = nullptr;
        EXPECT_EQ (toneRecorder.summary(), c.expected);
        EXPECT_FALSE (coalescer->isGestureOpen());
        EXPECT_FALSE (toneRecorder.sawUnbalancedGesture());
    }
}

TEST_F (GestureCoalescerTest, TheOwnerDeletedInsideTheSetStillEndsTheGesture)
{
    // Deletes the coalescer while the set notification is still running; the gesture must still be
    // ended afterwards.
    toneRecorder.onEvent = [this] (char kind)
    {
        if (kind == 'S')
            coalescer.reset();
    };

    coalescer->applySteps (1, StepGrid {}, false);
    toneRecorder.onEvent = nullptr;
    EXPECT_EQ (coalescer, nullptr);
    EXPECT_EQ (toneRecorder.summary(), "B S E");
}

TEST_F (GestureCoalescerTest, TheTimerKeepsItsStateAliveWhileClosing)
{
    coalescer->applySteps (1, StepGrid {}, false);
    // Taken before the reset, because the test calls the timer on this state after its owner is
    // gone.
    auto& state = coalescer->getState();
    toneRecorder.onEvent = [this] (char kind)
    {
        if (kind == 'E')
            coalescer.reset();
    };

    // Exactly the 400 ms time-out, so this single tick closes the gesture and fires the E in which
    // the callback deletes the coalescer.
    nowMs += 400;
    state.timerCallback();
    toneRecorder.onEvent = nullptr;
    EXPECT_EQ (coalescer, nullptr);
    EXPECT_EQ (toneRecorder.summary(), "B S E");
}
