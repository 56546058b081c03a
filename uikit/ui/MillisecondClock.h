#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace loom7::ui
{
/** The millisecond counter behind step and gesture time-outs. Empty means JUCE's millisecond counter;
    tests put a clock of their own in its place. Message thread only. */
using MillisecondClock = std::function<juce::uint32()>;

inline juce::uint32 readClock (const MillisecondClock& clock)
{
    return clock != nullptr ? clock() : juce::Time::getMillisecondCounter();
}
} // namespace loom7::ui
