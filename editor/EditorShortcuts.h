#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::shortcuts
{
/** Whether a pressed key runs a shortcut row's key press: the same modifiers, the same text character
    (or either without one), and the same key code, letters compared without case. */
bool keyPressMatches (const juce::KeyPress& row, const juce::KeyPress& pressed);
} // namespace velk::shortcuts
