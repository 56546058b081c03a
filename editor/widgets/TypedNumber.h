#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velk::widgets
{
/** Reads a number that the user typed into a value field, with an optional unit suffix ("dB", "%") that may
    follow it in any letter case. The decimal point is always '.', whatever locale the host process runs in.
    Returns no value for anything that is not one finite float with nothing left over. Range checks are the
    caller's. Any thread. */
std::optional<float> parseTypedNumber (const juce::String& text, const juce::String& suffix);
} // namespace velk::widgets
