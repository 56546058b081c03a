#pragma once

// The group chip's action for a main view: a choice of group from a menu that may outlive the state it was
// opened in.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelkSummingAudioProcessor;

namespace velk
{
/** Captures the instance's state as the menu opens and answers the action that the menu calls with the group
    1..8 chosen. The action does nothing once the view is gone, and drops a choice made after the instance's
    group or mode changed meanwhile (an instance without a registry slot: after its state revision moved). */
std::function<void (int)> makeGroupChangeAction (juce::Component& view, VelkSummingAudioProcessor& processor);
} // namespace velk
