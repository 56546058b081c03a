/*
 * Tests the table that collects shortcut rows: the captions addKey makes from a KeyPress, the rows
 * addDefaultControls appends for Pro Tools and for other hosts, and perform, which runs the action
 * of the row whose presses match. Each row keeps its caption, description, section, presses and
 * action, and takes the section last set on the table.
 */
#include "uikit/ui/ShortcutTable.h"

#include <gtest/gtest.h>

using loom7::ui::ShortcutTable;

TEST (ShortcutTable, AddKeyCaptionsTheKeyPress)
{
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;

    struct Case { juce::KeyPress press; const char* expected; };
    // Modifiers are captioned in the order CTRL ALT SHIFT, the key by its upper-case name or text
    // character; backspace reads DELETE like the delete key, and shifted '/' reads "SHIFT ?" from
    // its text character.
    const Case cases[] = {
        { juce::KeyPress ('z', juce::ModifierKeys (ctrl | shift), 0), "CTRL SHIFT Z" },
        { juce::KeyPress (juce::KeyPress::spaceKey), "SPACE" },
        { juce::KeyPress ('a', juce::ModifierKeys (ctrl | alt | shift), 'a'), "CTRL ALT SHIFT A" },
        { juce::KeyPress (juce::KeyPress::backspaceKey), "DELETE" },
        { juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys (alt), 0), "ALT DELETE" },
        { juce::KeyPress (juce::KeyPress::tabKey), "TAB" },
        { juce::KeyPress (juce::KeyPress::returnKey), "ENTER" },
        { juce::KeyPress (juce::KeyPress::escapeKey), "ESC" },
        { juce::KeyPress (juce::KeyPress::leftKey), "LEFT" },
        { juce::KeyPress (juce::KeyPress::upKey), "UP" },
        { juce::KeyPress (juce::KeyPress::rightKey), "RIGHT" },
        { juce::KeyPress (juce::KeyPress::downKey), "DOWN" },
        { juce::KeyPress ('/', juce::ModifierKeys (shift), '?'), "SHIFT ?" },
        { juce::KeyPress (juce::KeyPress::F1Key), "F1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        ShortcutTable table;
        table.setSection ("Editor");
        table.addKey (c.press, "does it", {});
        ASSERT_EQ (table.getRows().size(), 1u);
        const auto& row = table.getRows()[0];
        EXPECT_EQ (row.keys, c.expected);
        EXPECT_EQ (row.description, "does it");
        EXPECT_EQ (row.section, "Editor");
        // addKey keeps the press itself, which is what perform matches later.
        ASSERT_EQ (row.keyPresses.size(), 1);
        EXPECT_EQ (row.keyPresses[0], c.press);
    }
}

TEST (ShortcutTable, DefaultControlsDocumentTheGesturesOfThisHost)
{
    // Linux and Windows keyboards have no Command key: JUCE's command modifier is Ctrl there.
    struct Row { const char* keys; const char* description; };
    const Row everyOtherHost[] = {
        { "Drag", "Adjust" },
        { "SHIFT + drag", "Fine adjust, 10x finer" },
        { "Wheel", "Step on the parameter grid" },
        { "SHIFT + wheel", "Fine steps" },
        { "Double-click", "Reset to default; value box: type an exact value" },
        { "CTRL + click", "Reset to default" },
        { "ARROWS", "Nudge one grid step; SHIFT = fine" },
    };

    for (bool proTools : { false, true })
    {
        SCOPED_TRACE (proTools ? "Pro Tools" : "other hosts");
        ShortcutTable table;
        table.setSection ("EDITOR");
        table.addKey (juce::KeyPress ('k'), "Shortcut sheet", {});
        // Appended after the existing row, so rows 1 to 7 are the controls and row 0 keeps the
        // section "EDITOR".
        table.addDefaultControls (proTools);

        // The table's current section stays CONTROLS afterwards, so rows added later would land
        // there.
        EXPECT_EQ (table.getSection(), "CONTROLS");
        ASSERT_EQ (table.getRows().size(), 8u);
        EXPECT_EQ (table.getRows()[0].section, "EDITOR");

        for (size_t i = 0; i < std::size (everyOtherHost); ++i)
        {
            const auto& row = table.getRows()[i + 1];
            juce::String keys = everyOtherHost[i].keys;

            // Only two captions change for Pro Tools: fine adjust uses CTRL and reset by click
            // uses ALT.
            if (proTools && i == 1)
                keys = "CTRL + drag";
            else if (proTools && i == 5)
                keys = "ALT + click";

            EXPECT_EQ (row.keys, keys) << i;
            EXPECT_EQ (row.description, everyOtherHost[i].description) << i;
            EXPECT_EQ (row.section, "CONTROLS");
            // Control rows are captions only: with no presses and no action, perform never matches
            // them.
            EXPECT_TRUE (row.keyPresses.isEmpty());
            EXPECT_EQ (row.action, nullptr);
        }
    }

    ShortcutTable hosted;
    // Without an argument the table decides from the host it runs in.
    hosted.addDefaultControls();
    EXPECT_EQ (hosted.getRows()[1].keys, "SHIFT + drag") << "the test program is no Pro Tools";
}

TEST (ShortcutTable, PerformRunsTheMatchingRowsAction)
{
    ShortcutTable table;
    int undo = 0, sheet = 0;
    table.addKey (juce::KeyPress ('z', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0), "Undo", [&undo] { ++undo; });
    // One row may carry several presses; either 'k' or '?' runs the same action.
    table.addRow ({ juce::KeyPress ('k'), juce::KeyPress ('?') }, "K ?", "Shortcut sheet", [&sheet] { ++sheet; });
    table.addDefaultControls (false);

    EXPECT_TRUE (table.perform (juce::KeyPress ('?')));
    EXPECT_TRUE (table.perform (juce::KeyPress ('z', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0)));
    // Plain 'z' lacks the Ctrl modifier, so it matches no row and returns false; each action ran
    // exactly once.
    EXPECT_FALSE (table.perform (juce::KeyPress ('z')));
    EXPECT_EQ (undo, 1);
    EXPECT_EQ (sheet, 1);
}
