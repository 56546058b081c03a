#pragma once

// Mouse and key input handed to a window's peer, the way the windowing system hands it over: JUCE's own mouse
// source picks the component under the pointer at each press and counts the presses of a click sequence, and
// keys go to whatever has the keyboard focus. Any platform with a peer (the tests' Xvfb, Wine). Message thread.

#include "tests/services/PresetUiSupport.h"
#include "tests/uikit/UiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom7::test
{
class PeerInput
{
public:
    /** Input to `windowOnDesktop`, a component with a peer of its own. Event times start now and advance 40 ms
        per event, so the presses of one multiple click fall within the double-click time, and no press of an
        earlier test in the same program counts with them. */
    explicit PeerInput (juce::Component& windowOnDesktop) : window (windowOnDesktop) {}

    /** A point of `c` in the window's coordinates, where the peer's events are given. */
    juce::Point<float> inWindow (juce::Component& c, juce::Point<float> p) const
    {
        return window.getLocalPoint (&c, p);
    }

    void mouse (juce::Point<float> positionInWindow, juce::ModifierKeys mods)
    {
        lastEventMs += 40;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInWindow, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, lastEventMs);
    }

    /** Where the system's keyboard focus goes around each press of a click. Inside a host whose window manager
        takes it at each press, the window loses it just before the press reaches it and gets it back after the
        press, or only after the release. */
    enum class HostFocus
    {
        kept, // as in a window of its own
        backAfterPress,
        backAfterRelease,
    };

    /** How the presses of one click reach the window. */
    enum class Pace
    {
        burst, // all before any message posted by the first is delivered, as when a busy host hands them over
        apart, // the message loop runs after each press and release, as with presses a tenth of a second apart
    };

    /** `presses` presses and releases of the left button at a point of `c`, the pointer arriving there first:
        1 is a click, 2 a double-click. `focus` adds the focus events a host's window manager delivers around
        each press. */
    void click (juce::Component& c, juce::Point<float> p, int presses = 1, HostFocus focus = HostFocus::kept,
                Pace pace = Pace::burst)
    {
        auto& peer = *window.getPeer();
        const auto at = inWindow (c, p);
        mouse (at, {});
        for (int i = 0; i < presses; ++i)
        {
            if (focus != HostFocus::kept)
                peer.handleFocusLoss();
            mouse (at, juce::ModifierKeys::leftButtonModifier);
            if (focus == HostFocus::backAfterPress)
                peer.handleFocusGain();
            mouse (at, {});
            if (focus == HostFocus::backAfterRelease)
                peer.handleFocusGain();
            if (pace == Pace::apart)
                palven::presets::testsupport::pumpPending();
        }
    }

    /** One wheel event at a point of `c`, with the modifier keys held that `mods` names. */
    void wheel (juce::Component& c, juce::Point<float> p, float deltaY, juce::ModifierKeys mods = {})
    {
        const auto at = inWindow (c, p);
        mouse (at, {});
        const auto held = juce::ModifierKeys::currentModifiers;
        juce::ModifierKeys::currentModifiers = mods;
        lastEventMs += 40;
        window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, lastEventMs,
                                            wheelDelta (deltaY, false));
        juce::ModifierKeys::currentModifiers = held;
    }

    void key (int keyCode) { window.getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }

    /** Types text character by character into whatever has the keyboard focus. */
    void type (const juce::String& text)
    {
        for (const auto c : text)
            window.getPeer()->handleKeyPress (juce::KeyPress ((int) c, {}, c));
    }

private:
    juce::Component& window;
    juce::int64 lastEventMs = juce::Time::currentTimeMillis();
};
} // namespace loom7::test
