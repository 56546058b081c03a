#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace loom7::ui
{
/** One row of the shortcut guide: what to press, what it does, and the action the key press runs. */
struct ShortcutRow
{
    juce::String keys;        // key text as shown, e.g. "CTRL SHIFT Z" or "SHIFT + drag"
    juce::String description;
    juce::String section;     // the table's section when the row was added
    juce::Array<juce::KeyPress> keyPresses; // empty for rows that only document a mouse gesture
    std::function<void()> action;           // may be empty
};

/** The editor's ordered list of shortcuts, used for key handling and shown by the ShortcutSheet.
    Message thread only. */
class ShortcutTable
{
public:
    void setSection (const juce::String& section) { currentSection = section; }
    const juce::String& getSection() const noexcept { return currentSection; }

    void addRow (const juce::Array<juce::KeyPress>& keyPresses, const juce::String& keys, const juce::String& description,
                 std::function<void()> action);

    /** A row for one key press, its key text built from the press ("CTRL SHIFT Z"). */
    void addKey (const juce::KeyPress& keyPress, const juce::String& description, std::function<void()> action);

    /** The mouse-gesture rows of the kit's controls, in section "CONTROLS", worded for this host. */
    void addDefaultControls();
    void addDefaultControls (bool proToolsHost);

    /** Runs the action of the first row that the key press matches; false when no row with an action does. */
    bool perform (const juce::KeyPress& keyPress) const;

    const std::vector<ShortcutRow>& getRows() const noexcept { return rows; }

    /** The key text that `addKey` shows for a key press. */
    static juce::String describeKey (const juce::KeyPress& keyPress);

private:
    juce::String currentSection;
    std::vector<ShortcutRow> rows;
};
} // namespace loom7::ui
