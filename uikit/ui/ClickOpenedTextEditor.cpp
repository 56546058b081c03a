#include "uikit/ui/ClickOpenedTextEditor.h"

namespace loom7::ui
{
void ClickOpenedTextEditor::visibilityChanged()
{
    juce::TextEditor::visibilityChanged();

    // Each opening may have been a click (or the first clicks of a double-click) on the control beneath.
    openingSequence = isVisible();
    pressLeftOut = false;

    if (isVisible())
        ++opening;
}

void ClickOpenedTextEditor::focusLost (FocusChangeType cause)
{
    lostOpening = opening;
    juce::TextEditor::focusLost (cause);
}

void ClickOpenedTextEditor::mouseDown (const juce::MouseEvent& e)
{
    // Presses of one sequence count up from its first; a count of one starts a sequence in this editor.
    pressLeftOut = openingSequence && e.getNumberOfClicks() > 1;
    openingSequence = pressLeftOut;

    if (! pressLeftOut)
        juce::TextEditor::mouseDown (e);
}

void ClickOpenedTextEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressLeftOut)
        juce::TextEditor::mouseDrag (e);
}

void ClickOpenedTextEditor::mouseUp (const juce::MouseEvent& e)
{
    if (! pressLeftOut)
        juce::TextEditor::mouseUp (e);
}

void ClickOpenedTextEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! pressLeftOut)
        juce::TextEditor::mouseDoubleClick (e);
}
} // namespace loom7::ui
