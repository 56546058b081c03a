/*
 * Tests the editor's keyboard shortcuts without a window. It covers the shortcut table's rows and
 * their order, how a pressed key matches a row, which letters act in which processor mode, and the
 * host gesture that one mute press makes. It also checks how the shortcut sheet opens and closes,
 * and how the options menu writes the shared settings file. Each case opens an editor through the
 * EditorTest fixture, drives keyPressed or menu actions directly, and then reads parameters and
 * processor state. menuTexts and findItem walk a PopupMenu's items with JUCE's MenuItemIterator.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/EditorShortcuts.h"
#include "tests/uikit/UiTestSupport.h"
#include "uikit/ui/GlassTooltipWindow.h"

namespace
{
using velk::test::EditorTest;

// Builds a key press from a code, modifier flags and an optional text character; text 0 means
// none, as in the table's letter rows.
juce::KeyPress letter (int code, int modifiers = 0, juce::juce_wchar text = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), text);
}

// Reads the solo flag of the processor's own slot with a relaxed load; any nonzero value counts as
// soloed.
bool soloed (VelkSummingAudioProcessor& p) { return velk::group::loadRelaxed (p.getOwnSlot().solo) != 0; }
// Returns the normalised value from 0 to 1; the tests read mute and bypass as on above 0.5.
float valueOf (VelkSummingAudioProcessor& p, const char* id) { return p.getParameters().getParameter (id)->getValue(); }

TEST_F (EditorTest, TheShortcutTableListsItsRowsInOrder)
{
    auto editor = openEditor (processor);
    const auto& rows = editor->getShortcutTable().getRows();
    // Twenty rows: seven CONTROLS rows, then the thirteen checked below, made of eight mouse and
    // TRACKS rows, four letters and '?'.
    ASSERT_EQ (rows.size(), 7u + 8u + 4u + 1u);

    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (rows[i].section, "CONTROLS");
    // Row 5 of the CONTROLS section is the reset click.
    EXPECT_EQ (rows[5].keys, "CTRL + click") << "the reset click names the key that works on Linux and Windows";

    const char* const expected[][3] = {
        {"Drag a lane trim", "Ride that Channel's trim from the Bus, anchored", "VELK SUMMING"},
        {"ALT + wheel", "Over lane trim: 0.5 dB; SHIFT = 0.1 dB", "VELK SUMMING"},
        {"Double-click a trim", "Reset that lane's trim to 0 dB", "VELK SUMMING"},
        {"Double-click a lane name", "Rename the lane; ENTER commits, ESC cancels", "VELK SUMMING"},
        {"Wheel over the rack", "Scroll the lanes", "VELK SUMMING"},
        {"TRACKS: UP / DOWN", "Select a lane; LEFT / RIGHT adjusts trim, SHIFT fine", "VELK SUMMING"},
        {"TRACKS: ENTER / F2", "Enter exact trim / rename the selected lane", "VELK SUMMING"},
        {"TRACKS: SPACE", "Solo the selected lane in its group", "VELK SUMMING"},
        {"S", "Solo this Channel in its group (Channel window)", "VELK SUMMING"},
        {"M", "Mute this Channel (Channel window)", "VELK SUMMING"},
        {"A", "Toggle A/B (Bus window)", "VELK SUMMING"},
        {"B", "Toggle bypass", "VELK SUMMING"},
        {"?", "Open this shortcut sheet", "VELK SUMMING"},
    };
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        // The expected rows start right after the seven CONTROLS rows.
        const auto& row = rows[7 + i];
        SCOPED_TRACE (expected[i][0]);
        EXPECT_EQ (row.keys, expected[i][0]);
        EXPECT_EQ (row.description, expected[i][1]);
        EXPECT_EQ (row.section, expected[i][2]);
        // Only expected rows 8 to 11 (S, M, A, B) carry an action and exactly one key press; the
        // mouse, TRACKS and '?' rows carry neither.
        const auto isLetter = i >= 8 && i < 12;
        EXPECT_EQ (row.action != nullptr, isLetter);
        ASSERT_EQ (row.keyPresses.size(), isLetter ? 1 : 0);
        if (isLetter)
        {
            // The key code is the lower-case letter, for example 's' for the row named S, with no
            // text and no modifier.
            EXPECT_EQ (row.keyPresses[0].getKeyCode(), juce::String (expected[i][0]).toLowerCase()[0]);
            EXPECT_EQ (row.keyPresses[0].getTextCharacter(), 0);
            EXPECT_TRUE (row.keyPresses[0].getModifiers().isAnyModifierKeyDown() == false);
        }
    }
}

TEST (EditorShortcutMatching, KeysMatchByModifiersTextAndCaseBlindCodes)
{
    using velk::shortcuts::keyPressMatches;
    // The row's key is code 's', with no modifiers and no text.
    const auto row = letter ('s');
    const struct
    {
        const char* what;
        juce::KeyPress pressed;
        bool matches;
    } cases[] = {
        {"the same key", letter ('s'), true},
        {"upper-case code", letter ('S'), true},
        {"with its text", letter ('s', 0, 's'), true},
        {"SHIFT held", letter ('s', juce::ModifierKeys::shiftModifier), false},
        {"CTRL held", letter ('s', juce::ModifierKeys::commandModifier), false},
        {"ALT held", letter ('s', juce::ModifierKeys::altModifier), false},
        {"another letter", letter ('d'), false},
        {"a code above 255 is never folded", letter ('s' + 256), false},
    };
    // By these cases, 'S' matches a lower-case row by code but 's' + 256 does not, so case folding
    // applies only to codes up to 255; any held modifier breaks the match.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (keyPressMatches (row, c.pressed), c.matches);
    }

    // A text set on one side only still matches, but two set texts must be equal.
    EXPECT_FALSE (keyPressMatches (letter ('s', 0, 's'), letter ('s', 0, 'x'))) << "both texts set and different";
    EXPECT_TRUE (keyPressMatches (letter (0x10000a), letter (0x10000a))) << "equal codes above 255";
}

TEST_F (EditorTest, TheLetterKeysActOnlyInTheirMode)
{
    const struct
    {
        const char* what;
        int mode;
        juce::KeyPress key;
        bool handled;
        bool solo, mute, usingB, bypass; // after the key
    } cases[] = {
        {"s solos a Channel", 0, letter ('s'), true, true, false, false, false},
        {"S (code 83) too", 0, letter ('S'), true, true, false, false, false},
        {"SHIFT+s does nothing", 0, letter ('s', juce::ModifierKeys::shiftModifier), false, false, false, false, false},
        {"s in a Bus window is handled, does nothing", 1, letter ('s'), true, false, false, false, false},
        {"m mutes a Channel", 0, letter ('m'), true, false, true, false, false},
        {"m in a Bus window", 1, letter ('m'), true, false, false, false, false},
        {"a in a Channel window", 0, letter ('a'), true, false, false, false, false},
        {"a switches a Bus to B", 1, letter ('a'), true, false, false, true, false},
        {"b bypasses a Channel", 0, letter ('b'), true, false, false, false, true},
        {"b bypasses a Bus", 1, letter ('b'), true, false, false, false, true},
        {"x is nobody's", 0, letter ('x'), false, false, false, false, false},
    };

    // Each case gets a fresh processor in mode 0 (Channel) or 1 (Bus) and its own editor, so no
    // state carries over from one key to the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VelkSummingAudioProcessor p;
        p.setMode (c.mode);
        auto editor = openEditor (p);
        // A table letter used in the wrong mode is still reported as handled but changes nothing,
        // as m does in a Bus window.
        EXPECT_EQ (editor->keyPressed (c.key), c.handled);
        EXPECT_EQ (soloed (p), c.solo);
        EXPECT_EQ (valueOf (p, "mute") > 0.5f, c.mute);
        EXPECT_EQ (p.isUsingB(), c.usingB);
        EXPECT_EQ (valueOf (p, "bypass") > 0.5f, c.bypass);
    }
}

TEST_F (EditorTest, SoloAndMuteToggleBackAndMuteIsOneHostGesture)
{
    auto editor = openEditor (processor);
    EXPECT_TRUE (editor->keyPressed (letter ('s')));
    EXPECT_TRUE (soloed (processor));
    EXPECT_TRUE (editor->keyPressed (letter ('s')));
    EXPECT_FALSE (soloed (processor));

    auto& mute = *processor.getParameters().getParameter ("mute");
    loom7::test::GestureRecorder recorder (mute);
    EXPECT_TRUE (editor->keyPressed (letter ('m')));
    // One press records exactly one gesture, and the second press below appends another of the
    // same three events.
    EXPECT_EQ (recorder.summary(), "B S E");
    EXPECT_EQ (mute.getValue(), 1.0f);
    EXPECT_TRUE (editor->keyPressed (letter ('m')));
    EXPECT_EQ (mute.getValue(), 0.0f);
    EXPECT_EQ (recorder.summary(), "B S E B S E");
}

TEST_F (EditorTest, QuestionMarkOpensTheSheetAndOnlyEscapeClosesIt)
{
    auto editor = openEditor (processor);
    // '?' is given as the '/' code with SHIFT held and the text '?'.
    const auto question = letter ('/', juce::ModifierKeys::shiftModifier, '?');

    EXPECT_TRUE (editor->keyPressed (question));
    auto* sheet = editor->getShortcutSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_TRUE (sheet->isVisible());
    EXPECT_EQ (sheet->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (sheet->getList().getRows().size(), editor->getShortcutTable().getRows().size());

    // While the sheet shows, both a second '?' and the b shortcut are refused, and bypass stays
    // off.
    EXPECT_FALSE (editor->keyPressed (question));
    EXPECT_FALSE (editor->keyPressed (letter ('b')));
    EXPECT_EQ (valueOf (processor, "bypass"), 0.0f) << "keys do not reach the table while the sheet shows";

    EXPECT_TRUE (editor->keyPressed (letter (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet->isVisible());

    // Empties the sheet's rows, so the next opening can show that the rows are copied from the
    // table again.
    sheet->setRows ({});
    EXPECT_TRUE (editor->keyPressed (question));
    EXPECT_EQ (editor->getShortcutSheet(), sheet) << "the same sheet again";
    EXPECT_EQ (sheet->getList().getRows().size(), editor->getShortcutTable().getRows().size()) << "rows copied anew";
}

/** The texts of a menu's items and section headers, in order. */
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // Headers come out as items too, which is why OPTIONS leads the expected texts.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    return texts;
}

const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

TEST_F (EditorTest, TheOptionsItemsReadInOrderAndWriteTheSharedSettings)
{
    auto editor = openEditor (processor);
    juce::PopupMenu menu;
    editor->getMainView()->optionsProvider (menu);
    // The last item ends in the UTF-8 ellipsis, as the comment further down writes it.
    EXPECT_EQ (menuTexts (menu).joinIntoString ("|"),
               juce::String::fromUTF8 ("OPTIONS|Show tooltips|Check for updates|Keyboard shortcuts\xe2\x80\xa6"));

    // Both options start ticked because SetUp removed their stored values.
    EXPECT_TRUE (findItem (menu, "Show tooltips")->isTicked);
    EXPECT_TRUE (findItem (menu, "Check for updates")->isTicked);
    EXPECT_NE (editor->getEditorOptions().getTooltipWindow(), nullptr);

    // Each action toggles its option; turning tooltips off removes the editor's tooltip window.
    findItem (menu, "Show tooltips")->action();
    findItem (menu, "Check for updates")->action();
    EXPECT_EQ (editor->getEditorOptions().getTooltipWindow(), nullptr);

    // A fresh read of the shared file, and a second editor opened now, see both choices.
    auto settings = loom7::ui::detail::SharedSettingsFile::get();
    EXPECT_FALSE (settings->getBoolValue ("showTooltips", true));
    EXPECT_FALSE (settings->getBoolValue ("checkForUpdates", true));
    VelkSummingAudioProcessor other;
    auto second = openEditor (other);
    // A second editor opened now starts from the stored choices.
    EXPECT_EQ (second->getEditorOptions().getTooltipWindow(), nullptr);
    juce::PopupMenu secondMenu;
    second->appendOptionsMenu (secondMenu);
    EXPECT_FALSE (findItem (secondMenu, "Show tooltips")->isTicked);
    EXPECT_FALSE (findItem (secondMenu, "Check for updates")->isTicked);

    // "Keyboard shortcuts…" opens the sheet while its editor exists, and does nothing after.
    findItem (secondMenu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"))->action();
    ASSERT_NE (second->getShortcutSheet(), nullptr);
    EXPECT_TRUE (second->getShortcutSheet()->isVisible());

    juce::PopupMenu lateMenu;
    editor->appendOptionsMenu (lateMenu);
    // Destroys the first editor while its menu's actions stay callable.
    editor.reset();
    findItem (lateMenu, "Show tooltips")->action();
    findItem (lateMenu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"))->action();
    EXPECT_FALSE (settings->getBoolValue ("showTooltips", true)) << "a menu that outlived its editor does nothing";
}
} // namespace
