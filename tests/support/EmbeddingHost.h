#pragma once

// A Linux plug-in host as an X client of its own, on the X server the test's JUCE windows use: top-level
// windows in which editors are embedded (as JUCE's VST3 wrapper embeds them, by the host window's id), and the
// user's pointer, driven through the XTEST extension so that the X server itself makes the events a user's
// mouse makes: enter, leave and motion with their screen positions, presses, releases and wheel notches.
// Linux (X11) only. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom7::test
{
class EmbeddingHost
{
public:
    EmbeddingHost();
    ~EmbeddingHost();

    EmbeddingHost (const EmbeddingHost&) = delete;
    EmbeddingHost& operator= (const EmbeddingHost&) = delete;

    /** False when the display cannot be opened or has no XTEST extension. */
    bool isOpen() const noexcept { return display != nullptr; }

    /** A host window at `screenArea`, shown; its id is what a host hands a plug-in to embed its editor in. */
    unsigned long openWindow (juce::Rectangle<int> screenArea);

    /** Moves a host window as a window manager or the user would: the editor in it gets no event of its own. */
    void moveWindow (unsigned long window, juce::Point<int> screenTopLeft);

    /** Brings a host window to the front of the others, as a window manager does when the user raises it: the
        editor in it gets no event of its own. */
    void raiseWindow (unsigned long window);

    /** A window of the host's own inside a host window, never seen, where a toolkit puts the system focus for
        itself (GTK's focus window). */
    unsigned long openFocusWindow (unsigned long hostWindow);
    /** Gives the system focus to a window, as a window manager does at a press or a toolkit does for itself. */
    void focus (unsigned long window);
    /** The window that has the system focus now. */
    unsigned long focusedWindow();
    /** Whether the system focus is on `window` or on a window inside it. */
    bool focusIsInside (unsigned long window);
    /** Tells the editors embedded in a host window, as an XEMBED embedder does, that they have the keyboard or no
        longer have it. */
    void tellEmbeddedEditors (unsigned long hostWindow, bool haveTheKeyboard);

    /** The pointer to a screen point, through the points between (a step of at most 20 pixels), as a hand moves
        it. */
    void moveTo (juce::Point<int> screenPoint);
    void press (int button = 1);
    void release (int button = 1);
    /** Notches of the wheel: up when positive. */
    void wheel (int notches);

    /** Returns once the X server has carried out everything asked so far. */
    void sync();

private:
    void* display = nullptr; // ::Display*, kept out of this header with the X macros
    juce::Point<int> pointer;
};
} // namespace loom7::test
