#pragma once

#include "uikit/ui/MillisecondClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom7::ui
{
/** Keeps the keyboard focus on the control that a press inside a window gave it, whatever focus events the
    window system delivers around that press.

    Inside a host on Linux the window manager moves the system focus to the host's own window at every press, and
    gives it back once the press has focused the clicked control. JUCE's peer notes the control focused when the
    focus left, and when it comes back it hands the focus to that control again (to the window itself when it
    noted none). What the user typed next would land in the control used before the click.

    The keeper watches every press and release in the process. After one inside its window it notes the control
    the press left focused and the one the peer would restore; when, within echoMs, the focus moves to exactly
    the restored control, it gives the focus back to the pressed one. Any other move of the focus, a press
    elsewhere or the end of that moment ends the watch, so Tab, menus, dialogs and other windows keep theirs.
    Message thread only. */
class PressFocusKeeper : private juce::MouseListener,
                         private juce::FocusChangeListener
{
public:
    /** How long after a press or release a move of the focus to the control the peer restores counts as the
        window system's echo of that press rather than the user's own move. */
    static constexpr juce::uint32 echoMs = 500;

    /** Watches presses inside `window` (a component on the desktop, or inside one). */
    explicit PressFocusKeeper (juce::Component& window);
    ~PressFocusKeeper() override;

    void setMillisecondClock (MillisecondClock newClock) { clock = std::move (newClock); }

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    void notePress (const juce::MouseEvent& e, bool startsPress);
    bool isInsideWindow (const juce::Component* c) const;
    /** Where the window's peer puts the focus when the window gets the system focus back. */
    juce::Component* focusThePeerRestores() const;

    juce::Component& window;
    MillisecondClock clock;
    juce::Component::SafePointer<juce::Component> pressed;  // the control the last press left focused
    juce::Component::SafePointer<juce::Component> restored; // where the peer would put the focus back
    juce::uint32 notedAtMs = 0;

    JUCE_DECLARE_NON_COPYABLE (PressFocusKeeper)
};
} // namespace loom7::ui
