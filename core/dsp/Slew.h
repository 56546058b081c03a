#pragma once

namespace velk::dsp
{
// Moves current toward target by at most step (step >= 0), never past it: the linear glide of the chains' values.
inline float slewToward (float current, float target, float step) noexcept
{
    if (current < target)
        return current + step < target ? current + step : target;
    if (current > target)
        return current - step > target ? current - step : target;
    return current;
}
} // namespace velk::dsp
