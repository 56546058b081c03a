#pragma once

namespace loom7::ui
{
/** The grid that wheel and arrow-key steps move on. Plain value type. */
struct StepGrid
{
    /** 0: fractions of the normalised travel (the caller steps in 0..1 itself);
        1: linear steps from `origin` (origin + n × step); 2: ratio steps from `origin` (origin × step^n). */
    int mode = 0;
    double coarseStep = 0.05;
    double fineStep = 0.01; // used while the fine request (Shift) is held
    double origin = 0.0;
};

/** From a grid point, the next point in `direction`; from between two points, the next point that way. */
double nextGridIndex (double position, int direction);

/** One grid step of modes 1 and 2 from `value`, clamped to the range whose ends may come in either order.
    Mode 0 and unusable steps leave the value unchanged (still clamped). */
double stepOnGrid (double value, int direction, const StepGrid& grid, bool fine, double rangeEndA, double rangeEndB);

/** True when a step on this grid can move a value at all: mode 0 or 1 with a positive step, mode 2 with a
    ratio above 1. */
bool gridCanStep (const StepGrid& grid, bool fine);
} // namespace loom7::ui
