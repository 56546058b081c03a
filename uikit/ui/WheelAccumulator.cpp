#include "uikit/ui/WheelAccumulator.h"

#include <algorithm>
#include <cmath>

namespace loom7::ui
{
namespace
{
    // One notch of a typical mouse wheel reports about 0.42; trackpads deliver a stream of much smaller deltas.
    constexpr float notchDelta = 0.42f;
    constexpr float smoothStepDelta = 0.06f;
    // A pause longer than this starts a new movement: an old remainder must not add a step to it.
    constexpr std::int64_t carryTimeoutMs = 500;
} // namespace

int WheelAccumulator::consume (const juce::MouseWheelDetails& wheel, std::int64_t nowMs)
{
    float d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (wheel.isReversed)
        d = -d;

    if (d == 0.0f)
        return 0;

    if (nowMs - lastMs > carryTimeoutMs)
        carry = 0.0f;

    lastMs = nowMs;

    if (! wheel.isSmooth)
    {
        carry = 0.0f;
        const int steps = std::max (1, (int) std::lround (std::abs (d) / notchDelta));
        return d > 0.0f ? steps : -steps;
    }

    float c = carry;

    if (c != 0.0f && ((c > 0.0f) != (d > 0.0f)))
        c = 0.0f;

    const float total = d + c;
    const int steps = (int) (total / smoothStepDelta);
    carry = total - (float) steps * smoothStepDelta;
    return steps;
}
} // namespace loom7::ui
