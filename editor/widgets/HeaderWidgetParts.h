#pragma once

// What the mode switch and the group chip share: which presses count, the caption font and the focus ring.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::widgets::detail
{
/** The left button down without the right one. */
bool isLeftPressOnly (const juce::MouseEvent& e);

/** Whether a position in the component's own coordinates lies inside it (0 <= x < width, 0 <= y < height). */
bool liesInside (const juce::Component& component, juce::Point<float> position);

/** Ctrl (Command) or Alt held: such keys belong to the host or the editor's shortcuts. */
bool hasCommandOrAlt (const juce::KeyPress& key);

/** Bold 10.5 with extra kerning 0.08: the captions of both widgets. */
juce::Font captionFont();

/** The 1 px ring drawn while the component or a child has the keyboard focus. */
void paintFocusRing (juce::Graphics& g, const juce::Component& component, float cornerRadius);
} // namespace velk::widgets::detail
