/*
 * Tests the grid stepping helpers: nextGridIndex moves a fractional grid position to the next
 * whole index, stepOnGrid steps a value on a linear or a ratio grid and clamps the result to the
 * range, and gridCanStep tells whether a grid's step would move a value at all.
 */
#include "uikit/ui/StepGrid.h"

#include <gtest/gtest.h>

using loom7::ui::StepGrid;

TEST (StepGrid, NextGridIndexStepsFromAPointAndReachesTheNextPointFromBetween)
{
    struct Case { double position; int direction; double expected; };
    // From a point the index moves one whole step; from between points, up goes to the ceiling and
    // down to the floor, so 2.3 gives 3 or 2 and -0.5 gives 0 or -1.
    const Case cases[] = {
        { 2.0, 1, 3.0 },      { 2.0, -1, 1.0 },
        { 2.0004, 1, 3.0 },   { 1.9996, -1, 1.0 }, // within the 0.001 tolerance: on the point
        { 2.3, 1, 3.0 },      { 2.3, -1, 2.0 },
        { -0.5, 1, 0.0 },     { -0.5, -1, -1.0 },
        { 0.0, 1, 1.0 },      { 0.0, -1, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "position " << c.position << " direction " << c.direction);
        EXPECT_DOUBLE_EQ (loom7::ui::nextGridIndex (c.position, c.direction), c.expected);
    }
}

TEST (StepGrid, StepOnGridFollowsLinearAndRatioGrids)
{
    // As the cases use them: a mode (1 linear, 2 ratio), a step, a fine step and an origin.
    const StepGrid linearHalf { 1, 0.5, 0.1, 0.0 };
    const StepGrid linearFromOne { 1, 2.0, 0.5, 1.0 };
    const StepGrid ratioTwo { 2, 2.0, 1.1, 20.0 };
    const StepGrid ratioNoOrigin { 2, 10.0, 2.0, 0.0 };

    struct Case { const char* name; double value; int direction; StepGrid grid; bool fine; double lo, hi; double expected; };
    // Ratio points are the origin times powers of the step: for ratioTwo, 20, 40, 80, 160, 320, so
    // 100 steps up to 160 and down to 80; linearFromOne counts 1, 3, 5 from its origin, taking 2
    // up to 3.
    const Case cases[] = {
        { "linear up from between", 0.3, 1, linearHalf, false, -10, 10, 0.5 },
        { "linear up from a point", 0.5, 1, linearHalf, false, -10, 10, 1.0 },
        { "linear down from a point", 0.5, -1, linearHalf, false, -10, 10, 0.0 },
        { "linear fine step", 0.5, 1, linearHalf, true, -10, 10, 0.6 },
        { "linear counted from origin", 2.0, 1, linearFromOne, false, -10, 10, 3.0 },
        { "linear clamped at the top", 9.8, 1, linearHalf, false, -10, 10, 10.0 },
        { "range ends in either order", 9.8, 1, linearHalf, false, 10, -10, 10.0 },
        { "ratio up", 100.0, 1, ratioTwo, false, 20, 20000, 160.0 },
        { "ratio down", 100.0, -1, ratioTwo, false, 20, 20000, 80.0 },
        { "ratio from a point", 160.0, 1, ratioTwo, false, 20, 20000, 320.0 },
        { "ratio without origin counts from 1", 10.0, 1, ratioNoOrigin, false, 1, 100000, 100.0 },
        { "ratio step 1.1 is used when fine", 20.0, 1, ratioTwo, true, 20, 20000, 22.0 },
        { "linear step 0 leaves the value", 0.3, 1, StepGrid { 1, 0.0, 0.0, 0.0 }, false, -1, 1, 0.3 },
        { "ratio step 1 leaves the value", 5.0, 1, StepGrid { 2, 1.0, 1.0, 1.0 }, false, 0, 10, 5.0 },
        { "mode 0 leaves the value", 0.3, 1, StepGrid {}, false, 0, 1, 0.3 },
        { "an unchanged value is still clamped", 3.0, 1, StepGrid {}, false, 0, 1, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (loom7::ui::stepOnGrid (c.value, c.direction, c.grid, c.fine, c.lo, c.hi), c.expected, 1e-9);
    }
}

TEST (StepGrid, GridCanStepOnlyWithAStepThatMoves)
{
    // A linear step must be above zero and a ratio above 1; in mode 0 a zero step with a 0.01 fine
    // step can step only when fine, and mode 3 never steps.
    EXPECT_TRUE (loom7::ui::gridCanStep (StepGrid {}, false));
    EXPECT_FALSE (loom7::ui::gridCanStep (StepGrid { 0, 0.0, 0.01, 0.0 }, false));
    EXPECT_TRUE (loom7::ui::gridCanStep (StepGrid { 0, 0.0, 0.01, 0.0 }, true));
    EXPECT_FALSE (loom7::ui::gridCanStep (StepGrid { 1, -0.5, 0.1, 0.0 }, false));
    EXPECT_FALSE (loom7::ui::gridCanStep (StepGrid { 2, 1.0, 1.0, 20.0 }, false));
    EXPECT_TRUE (loom7::ui::gridCanStep (StepGrid { 2, 1.5, 1.0, 20.0 }, false));
    EXPECT_FALSE (loom7::ui::gridCanStep (StepGrid { 3, 1.0, 1.0, 0.0 }, false));
}
