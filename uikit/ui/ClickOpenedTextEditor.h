#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom7::ui
{
/** A text editor that a control opens under the pointer when it is clicked, with its whole text selected.

    The click that opens it is the first press of a click sequence the user may go on with: the second press of a
    double-click (the third of a triple-click) lands in this editor, where a plain TextEditor would move the caret
    and select the word under the pointer, so that what the user types next replaces only part of the value. Such
    presses, until the first press that starts a sequence of its own, are left out here: the selection stays whole.
    A double-click inside an editor that was already open still selects a word, as text editors do. */
class ClickOpenedTextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    /** Shown, and not yet pressed by a click sequence that began inside it. */
    bool openingSequence = false;
    /** The press in progress continues the sequence that opened the editor. */
    bool pressLeftOut = false;
};
} // namespace loom7::ui
