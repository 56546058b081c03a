/*
 * Steps values along a StepGrid for wheel and arrow input. stepOnGrid maps a value into grid-index
 * space, moves one index with nextGridIndex, maps it back and clamps. Mode 1 uses (value - origin)
 * / step as the index, and mode 2 uses the logarithm of value / origin in base step. gridCanStep
 * applies the same step checks, so callers can tell in advance when a step would leave the value
 * unchanged.
 */
#include "uikit/ui/StepGrid.h"

#include <algorithm>
#include <cmath>

namespace loom7::ui
{
double nextGridIndex (double position, int direction)
{
    const double nearest = std::round (position);

    // Positions computed through logs and ratios land a hair off the grid; treat those as on it.
    if (std::abs (position - nearest) < 0.001)
        return nearest + direction;

    // For example, 2.4 goes to 3 upward and to 2 downward, while 2.0004 counts as 2 and moves to 3
    // or 1.
    return direction > 0 ? std::ceil (position) : std::floor (position);
}

double stepOnGrid (double value, int direction, const StepGrid& grid, bool fine, double rangeEndA, double rangeEndB)
{
    const double step = fine ? grid.fineStep : grid.coarseStep;
    const double lo = std::min (rangeEndA, rangeEndB);
    const double hi = std::max (rangeEndA, rangeEndB);

    if (grid.mode == 1 && step > 0.0)
    {
        value = grid.origin + nextGridIndex ((value - grid.origin) / step, direction) * step;
    }
    else if (grid.mode == 2)
    {
        // The logarithm needs a positive ratio, so a non-positive origin falls back to 1.
        // max(value, 1e-6) does the same for the value. Example: origin 1, ratio 2, value 3 gives
        // an index of about 1.585, which steps up to 2, giving 4.
        const double origin = grid.origin <= 0.0 ? 1.0 : grid.origin;

        if (step > 1.0)
        {
            const double k = nextGridIndex (std::log (std::max (value, 1e-6) / origin) / std::log (step), direction);
            value = origin * std::pow (step, k);
        }
    }

    return std::clamp (value, lo, hi);
}

bool gridCanStep (const StepGrid& grid, bool fine)
{
    const double step = fine ? grid.fineStep : grid.coarseStep;

    switch (grid.mode)
    {
        case 0:
        case 1:
            return step > 0.0;
        case 2:
            return step > 1.0;
        default:
            return false;
    }
}
} // namespace loom7::ui
