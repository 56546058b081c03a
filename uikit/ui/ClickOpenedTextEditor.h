#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace loom7::ui
{
/** A text editor that a control opens under the pointer when it is clicked, with its whole text selected.

    The click that opens it is the first press of a click sequence the user may go on with: the second press of a
    double-click (the third of a triple-click) lands in this editor, where a plain TextEditor would move the caret
    and select the word under the pointer, so that what the user types next replaces only part of the value. Such
    presses, until the first press that starts a sequence of its own, are left out here: the selection stays whole.
    A double-click inside an editor that was already open still selects a word, as text editors do.

    JUCE 7 reports the editor's focus loss (onFocusLost) through a posted message, so the report arrives after
    whatever took the focus has run. By then the control may have closed this editor and opened it again, or the
    focus may have come back: the window system takes it away for a moment at a press inside a host, and the
    second press of a double-click does the same. The editor notes which opening lost the focus;
    focusLossApplies() tells its owner whether a late report still concerns what it shows. */
class ClickOpenedTextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    /** Whether the focus loss being reported now still holds: the editor is still the opening that lost the
        focus, and the focus has not come back into it. */
    bool focusLossApplies() const { return lostOpening == opening && ! hasKeyboardFocus (true); }

    void visibilityChanged() override;
    void focusLost (FocusChangeType cause) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    /** Shown, and not yet pressed by a click sequence that began inside it. */
    bool openingSequence = false;
    /** The press in progress continues the sequence that opened the editor. */
    bool pressLeftOut = false;
    /** Counts the times the editor was shown; lostOpening is the one that last lost the focus. */
    std::uint64_t opening = 0;
    std::uint64_t lostOpening = 0;
};
} // namespace loom7::ui
