/*
 * Builds the ordered list of shortcut rows that the sheet displays and that key handling consults.
 * Rows are appended in call order, and each one takes whatever section was set before it was
 * added. addKey builds its key text with describeKey, while addDefaultControls adds mouse-gesture
 * rows that have no key presses and no action. perform walks the rows in insertion order, so when
 * two rows share a key press, the earlier row wins.
 */
#include "uikit/ui/ShortcutTable.h"

#include "uikit/ui/FeelSlider.h"

#include <algorithm>
#include <iterator>

namespace loom7::ui
{
void ShortcutTable::addRow (const juce::Array<juce::KeyPress>& keyPresses, const juce::String& keys,
                            const juce::String& description, std::function<void()> action)
{
    // The row copies currentSection at the time of this call, so setSection has to come before the
    // rows it should label.
    rows.push_back ({ keys, description, currentSection, keyPresses, std::move (action) });
}

void ShortcutTable::addKey (const juce::KeyPress& keyPress, const juce::String& description, std::function<void()> action)
{
    addRow ({ keyPress }, describeKey (keyPress), description, std::move (action));
}

juce::String ShortcutTable::describeKey (const juce::KeyPress& keyPress)
{
    juce::StringArray parts;
    const auto mods = keyPress.getModifiers();

    if (mods.isCtrlDown())
        parts.add ("CTRL");

    if (mods.isAltDown())
        parts.add ("ALT");

    if (mods.isShiftDown())
        parts.add ("SHIFT");

    struct NamedKey { int code; const char* name; };
    // Backspace and Delete both show as "DELETE". A key code found here takes precedence over its
    // text character.
    static const NamedKey namedKeys[] = {
        { juce::KeyPress::backspaceKey, "DELETE" }, { juce::KeyPress::deleteKey, "DELETE" },
        { juce::KeyPress::tabKey, "TAB" },          { juce::KeyPress::returnKey, "ENTER" },
        { juce::KeyPress::escapeKey, "ESC" },       { juce::KeyPress::spaceKey, "SPACE" },
        { juce::KeyPress::leftKey, "LEFT" },        { juce::KeyPress::upKey, "UP" },
        { juce::KeyPress::rightKey, "RIGHT" },      { juce::KeyPress::downKey, "DOWN" },
    };

    const int code = keyPress.getKeyCode();
    const auto character = keyPress.getTextCharacter();
    const auto named = std::find_if (std::begin (namedKeys), std::end (namedKeys),
                                     [code] (const NamedKey& k) { return k.code == code; });
    juce::String name;

    // Fallback order: a named key, then a printable text character (33 and above, which leaves out
    // space and control codes), then a printable ASCII key code, then JUCE's own description. For
    // example, CTRL+SHIFT+z gives "CTRL SHIFT Z".
    if (named != std::end (namedKeys))
        name = named->name;
    else if (character >= 33)
        name = juce::String::charToString (character);
    else if (code >= 33 && code <= 126)
        name = juce::String::charToString ((juce::juce_wchar) code);
    else
        name = keyPress.getTextDescription();

    // Upper case makes every token a key cap, because keyTokens treats any token containing a
    // lower-case ASCII letter as a plain word.
    parts.add (name.toUpperCase());
    return parts.joinIntoString (" ");
}

void ShortcutTable::addDefaultControls()
{
    addDefaultControls (isProToolsHost());
}

void ShortcutTable::addDefaultControls (bool proToolsHost)
{
    // The rows name the modifiers of feelModifiersFor, with the command modifier called by its key's name here.
    const juce::String command = commandKeyName();

    currentSection = "CONTROLS";
    // With no key presses and no action, perform never matches these rows; they only document
    // gestures.
    addRow ({}, "Drag", "Adjust", {});
    // The fine-adjust and reset modifiers swap between the Pro Tools wording and the wording for
    // other hosts.
    addRow ({}, proToolsHost ? command + " + drag" : "SHIFT + drag", "Fine adjust, 10x finer", {});
    addRow ({}, "Wheel", "Step on the parameter grid", {});
    addRow ({}, "SHIFT + wheel", "Fine steps", {});
    addRow ({}, "Double-click", "Reset to default; value box: type an exact value", {});
    addRow ({}, proToolsHost ? "ALT + click" : command + " + click", "Reset to default", {});
    addRow ({}, "ARROWS", "Nudge one grid step; SHIFT = fine", {});
}

bool ShortcutTable::perform (const juce::KeyPress& keyPress) const
{
    for (const auto& row : rows)
    {
        if (row.action != nullptr && row.keyPresses.contains (keyPress))
        {
            // Calling through the copy keeps the function object alive even if the table's rows
            // are replaced during the call. Returning straight afterwards avoids touching the rows
            // again.
            auto action = row.action; // the action may rebuild the table
            action();
            return true;
        }
    }

    return false;
}
} // namespace loom7::ui
