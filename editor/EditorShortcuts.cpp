// The editor's keyboard: one table that is both the shortcut sheet's content and the key map, four letter
// keys that act on the processor, "?" for the sheet, and the editor's OPTIONS items in the views' menus.
#include "editor/PluginEditor.h"
#include "editor/EditorShortcuts.h"

#include <cwctype>

namespace velk::shortcuts
{
// Modifiers must match exactly, text characters are compared only when both keys carry one, and
// key codes must be equal or, when both lie in 0 to 255, equal after lower-casing.
bool keyPressMatches (const juce::KeyPress& row, const juce::KeyPress& pressed)
{
    // A shortcut without modifiers must not fire with SHIFT, CTRL or ALT held.
    if (row.getModifiers().getRawFlags() != pressed.getModifiers().getRawFlags())
        return false;

    const auto rowChar = row.getTextCharacter();
    const auto pressedChar = pressed.getTextCharacter();
    // A zero text character on either side skips this test. The letter rows built in
    // buildShortcutTable carry none, so they match on key code alone.
    if (rowChar != 0 && pressedChar != 0 && rowChar != pressedChar)
        return false;

    const auto rowCode = row.getKeyCode();
    const auto pressedCode = pressed.getKeyCode();
    if (rowCode == pressedCode)
        return true;

    // 'S' (83) finds the 's' row.
    return rowCode >= 0 && rowCode < 256 && pressedCode >= 0 && pressedCode < 256
           && std::towlower (static_cast<wint_t> (rowCode)) == std::towlower (static_cast<wint_t> (pressedCode));
}
} // namespace velk::shortcuts

// The table fills in the order the sheet lists it: the default controls, the gesture rows, the
// four letter keys, then "?". Rows added with a null action only describe a gesture, and
// keyPressed passes over them.
void VelkSummingAudioProcessorEditor::buildShortcutTable()
{
    shortcutTable.addDefaultControls();

    shortcutTable.setSection ("VELK SUMMING");
    static const char* const gestureRows[][2] = {
        {"Drag a lane trim", "Ride that Channel's trim from the Bus, anchored"},
        {"ALT + wheel", "Over lane trim: 0.5 dB; SHIFT = 0.1 dB"},
        {"Double-click a trim", "Reset that lane's trim to 0 dB"},
        {"Double-click a lane name", "Rename the lane; ENTER commits, ESC cancels"},
        {"Wheel over the rack", "Scroll the lanes"},
        {"TRACKS: UP / DOWN", "Select a lane; LEFT / RIGHT adjusts trim, SHIFT fine"},
        {"TRACKS: ENTER / F2", "Enter exact trim / rename the selected lane"},
        {"TRACKS: SPACE", "Solo the selected lane in its group"},
    };
    for (const auto& row : gestureRows)
        shortcutTable.addRow ({}, row[0], row[1], nullptr);

    // The actions stay in the table and can run after the editor is gone, so each one checks this
    // pointer before calling the member.
    const juce::Component::SafePointer<VelkSummingAudioProcessorEditor> safe (this);
    const auto action = [safe] (void (VelkSummingAudioProcessorEditor::*member)())
    {
        return [safe, member]
        {
            if (safe != nullptr)
                (safe.getComponent()->*member)();
        };
    };
    // A key code with no modifiers and no text character: SHIFT+S never runs the 's' row, because
    // keyPressMatches needs the raw modifier flags to be equal.
    const auto letter = [] (char c) { return juce::KeyPress (c, juce::ModifierKeys(), 0); };

    shortcutTable.addKey (letter ('s'), "Solo this Channel in its group (Channel window)",
                          action (&VelkSummingAudioProcessorEditor::toggleSoloAction));
    shortcutTable.addKey (letter ('m'), "Mute this Channel (Channel window)",
                          action (&VelkSummingAudioProcessorEditor::toggleMuteAction));
    shortcutTable.addKey (letter ('a'), "Toggle A/B (Bus window)", action (&VelkSummingAudioProcessorEditor::toggleABAction));
    shortcutTable.addKey (letter ('b'), "Toggle bypass", action (&VelkSummingAudioProcessorEditor::toggleBypassAction));

    // "?" is handled directly by keyPressed: its key code differs between keyboard layouts.
    shortcutTable.addRow ({}, "?", "Open this shortcut sheet", nullptr);
}

// The checks run in a fixed order: a focused text entry, then the open sheet, then "?", then the
// table. In the table, the first row with an action and a matching key press wins.
bool VelkSummingAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Typing into a value or name entry never triggers a shortcut.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
        {
            shortcutSheet->close();
            return true;
        }
        // While the sheet is open, no letter action runs behind it; any key other than ESC is left
        // unhandled here.
        return false;
    }

    // This compares the text character, not the key code, so it matches whichever physical key
    // types '?' on the current layout.
    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    for (const auto& row : shortcutTable.getRows())
    {
        if (row.action == nullptr)
            continue;

        for (const auto& press : row.keyPresses)
        {
            if (velk::shortcuts::keyPressMatches (press, key))
            {
                auto action = row.action; // the action may outlive the row it came from
                action();
                return true;
            }
        }
    }

    return false;
}

// The sheet is created once and kept. Each call stretches it over the editor and reloads the rows,
// so it always shows the table as it is now.
void VelkSummingAudioProcessorEditor::showShortcutSheet()
{
    if (shortcutSheet == nullptr)
    {
        shortcutSheet = std::make_unique<loom7::ui::ShortcutSheet>();
        addChildComponent (*shortcutSheet);
    }

    shortcutSheet->setBounds (0, 0, getWidth(), getHeight());
    shortcutSheet->setRows (shortcutTable.getRows());
    // setBounds lays out only when the size changes, so the rows just set get their layout from
    // this direct call. A zero-width sheet skips it.
    if (shortcutSheet->getWidth() > 0)
        shortcutSheet->resized();

    shortcutSheet->setVisible (true);
    shortcutSheet->toFront (true);
    shortcutSheet->grabKeyboardFocus();
}

void VelkSummingAudioProcessorEditor::appendOptionsMenu (juce::PopupMenu& menu)
{
    editorOptions.addOptionsSection (menu);

    const juce::Component::SafePointer<VelkSummingAudioProcessorEditor> safe (this);
    // The menu can outlive the editor, so the item checks the pointer before it opens the sheet.
    const auto openShortcutSheetAction = [safe]
    {
        if (safe != nullptr)
            safe->showShortcutSheet();
    };
    editorOptions.addShortcutsItem (menu, openShortcutSheetAction);
}

//============================================================================== the four letter actions
void VelkSummingAudioProcessorEditor::toggleSoloAction()
{
    // Solo works only in Channel mode. It reads this instance's slot and asks for the opposite
    // state through setSolo, not through a parameter.
    if (audioProcessor.getMode() != velk::group::modeChannel)
        return;

    const auto soloed = velk::group::loadRelaxed (audioProcessor.getOwnSlot().solo) != 0;
    audioProcessor.setSolo (!soloed);
}

void VelkSummingAudioProcessorEditor::toggleMuteAction()
{
    // Mute works only in Channel mode and goes through the "mute" parameter; in Bus mode the key
    // does nothing.
    if (audioProcessor.getMode() == velk::group::modeChannel)
        toggleBoolParameter ("mute");
}

void VelkSummingAudioProcessorEditor::toggleABAction()
{
    // A/B works only in Bus mode. If the view cannot finish its pending edits, the switch does not
    // happen.
    if (audioProcessor.getMode() != velk::group::modeBus)
        return;

    // Pending knob edits end in the slot they were made in.
    if (mainView != nullptr && !mainView->finishPendingEdits())
        return;

    audioProcessor.setUsingB (!audioProcessor.isUsingB());
}

void VelkSummingAudioProcessorEditor::toggleBypassAction()
{
    toggleBoolParameter ("bypass");
}

void VelkSummingAudioProcessorEditor::toggleBoolParameter (const juce::String& parameterId)
{
    // An unknown parameter ID makes this a no-op.
    auto* parameter = audioProcessor.getParameters().getParameter (parameterId);
    if (parameter == nullptr)
        return;

    // The begin and end gesture calls make the host record the flip as one edit. Values above 0.5
    // count as on: 0.7 becomes 0, and 0.3 becomes 1.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}
