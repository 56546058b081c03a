/*
 * Pins down how WheelAccumulator::consume turns wheel events plus a millisecond timestamp into
 * whole steps, while keeping a fractional carry and the last event time between calls. Each test
 * builds a fresh accumulator and sometimes presets carry. It then feeds wheelDelta events, whose
 * second argument is true in the smooth tests and false in the notched ones, and checks the
 * returned step count together with carry or lastMs.
 */
#include "uikit/ui/WheelAccumulator.h"

#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

using loom7::test::wheelDelta;
using loom7::ui::WheelAccumulator;

TEST (WheelAccumulator, NotchedWheelGivesAtLeastOneStepPerEvent)
{
    // With 0.05 already in carry, a notched event still gives at least one step, so 0.1 yields 1
    // and 1.0 yields 2, and the event clears the carry.
    struct Case { float deltaY; int expected; };
    const Case cases[] = { { 0.1f, 1 }, { 0.42f, 1 }, { 0.7f, 2 }, { 1.0f, 2 }, { 1.3f, 3 }, { -0.1f, -1 }, { -1.0f, -2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.deltaY);
        WheelAccumulator w;
        w.carry = 0.05f;
        EXPECT_EQ (w.consume (wheelDelta (c.deltaY, false), 1000), c.expected);
        EXPECT_EQ (w.carry, 0.0f) << "a notch never keeps a remainder";
    }
}

TEST (WheelAccumulator, SmoothWheelAccumulatesSlowMovement)
{
    // Steps are 0.06 each here. The first 0.05 stays in carry. Then 0.05 + 0.05 = 0.10 gives one
    // step with 0.04 left, and 0.04 + 0.25 = 0.29 gives four steps with 0.05 left.
    WheelAccumulator w;
    EXPECT_EQ (w.consume (wheelDelta (0.05f, true), 1000), 0);
    EXPECT_FLOAT_EQ (w.carry, 0.05f);
    EXPECT_EQ (w.consume (wheelDelta (0.05f, true), 1016), 1);
    EXPECT_NEAR (w.carry, 0.04f, 1e-6f);
    EXPECT_EQ (w.consume (wheelDelta (0.25f, true), 1032), 4) << "0.29 is four whole steps of 0.06";
    EXPECT_NEAR (w.carry, 0.05f, 1e-6f);
}

TEST (WheelAccumulator, ReversalDropsTheCarry)
{
    WheelAccumulator w;
    w.consume (wheelDelta (0.05f, true), 1000);
    // The opposite-sign event does not cancel the held 0.05: carry ends at -0.05, not 0, so the
    // old remainder was discarded first.
    EXPECT_EQ (w.consume (wheelDelta (-0.05f, true), 1010), 0);
    EXPECT_FLOAT_EQ (w.carry, -0.05f);
    EXPECT_EQ (w.consume (wheelDelta (-0.05f, true), 1020), -1);
}

TEST (WheelAccumulator, APauseOfMoreThan500msDropsTheCarry)
{
    struct Case { std::int64_t gapMs; int expected; };
    // At a gap of exactly 500 ms the two 0.05 movements add up to one step, while at 501 ms the
    // first is forgotten; lastMs follows the latest event either way.
    const Case cases[] = { { 500, 1 }, { 501, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gapMs);
        WheelAccumulator w;
        w.consume (wheelDelta (0.05f, true), 2000);
        EXPECT_EQ (w.consume (wheelDelta (0.05f, true), 2000 + c.gapMs), c.expected);
        EXPECT_EQ (w.lastMs, 2000 + c.gapMs);
    }
}

TEST (WheelAccumulator, DirectionComesFromTheLargerAxisAndTheReversedFlag)
{
    struct Case { const char* name; juce::MouseWheelDetails wheel; int expected; };
    const Case cases[] = {
        { "vertical up", wheelDelta (0.5f, false), 1 },
        { "horizontal right counts down", wheelDelta (0.1f, false, 0.5f), -1 },
        { "horizontal left counts up", wheelDelta (0.1f, false, -0.5f), 1 },
        { "reversed vertical", wheelDelta (0.5f, false, 0.0f, true), -1 },
        { "equal axes take the vertical one", wheelDelta (-0.5f, false, 0.5f), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WheelAccumulator w;
        EXPECT_EQ (w.consume (c.wheel, 1000), c.expected);
    }
}

TEST (WheelAccumulator, ZeroDeltaChangesNothing)
{
    WheelAccumulator w;
    w.consume (wheelDelta (0.05f, true), 1000);
    // A zero event leaves both carry and lastMs untouched, even after a four-second gap.
    EXPECT_EQ (w.consume (wheelDelta (0.0f, true), 5000), 0);
    EXPECT_EQ (w.lastMs, 1000);
    EXPECT_FLOAT_EQ (w.carry, 0.05f);
}
