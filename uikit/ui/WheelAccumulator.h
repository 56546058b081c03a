#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace loom7::ui
{
/** Turns mouse-wheel deltas into whole steps: a notched wheel gives at least one step per event, a smooth
    wheel (trackpad) accumulates its small deltas. Plain value type; message thread only. */
struct WheelAccumulator
{
    float carry = 0.0f;      // remainder of smooth movement, less than one step
    std::int64_t lastMs = 0; // time of the last non-zero event

    /** Signed count of whole steps for this event (positive = up or right). */
    int consume (const juce::MouseWheelDetails& wheel, std::int64_t nowMs);
};
} // namespace loom7::ui
