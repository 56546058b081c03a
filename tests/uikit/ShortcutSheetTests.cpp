/*
 * Tests the keyboard-shortcut overlay: how key text splits into key caps and plain words, how tall
 * the row list is, where the card and its scrolling viewport sit for an editor size, how wide the
 * keys column grows, how Escape and outside clicks close it, what it tells assistive technology
 * and what it paints. Most cases use the seven default control rows and only call setRows and
 * setSize, never putting the sheet on screen.
 */
#include "uikit/ui/ShortcutSheet.h"

#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

using loom7::test::leftButton;
using loom7::test::mouseEvent;
using loom7::ui::ShortcutRow;
using loom7::ui::ShortcutSheet;
using loom7::ui::ShortcutTable;

namespace
{
// Seven control rows under one section header, with the captions for hosts other than Pro Tools.
ShortcutTable defaultTable()
{
    ShortcutTable table;
    table.addDefaultControls (false);
    return table;
}

// Joins the tokens with "|" and brackets the key caps, so one comparison checks both the split and
// each token's kind: "SHIFT + drag" reads "[SHIFT]|+|drag".
std::string describeTokens (const juce::String& keys)
{
    std::string s;

    for (const auto& t : loom7::ui::keyTokens (keys))
        s += (s.empty() ? "" : "|") + (t.keyCap ? "[" + t.text.toStdString() + "]" : t.text.toStdString());

    return s;
}
} // namespace

TEST (ShortcutSheet, KeyTextSplitsIntoKeyCapsAndPlainWords)
{
    struct Case { const char* keys; const char* expected; };
    // Upper-case words, F keys and "?" become caps, while "+" and lower- or mixed-case words stay
    // plain; the double space in "CMD  + click" yields an empty plain token, seen as "||".
    const Case cases[] = {
        { "SHIFT + drag", "[SHIFT]|+|drag" },
        { "CTRL SHIFT Z", "[CTRL]|[SHIFT]|[Z]" },
        { "SPACE", "[SPACE]" },
        { "Double-click", "Double-click" },
        { "ARROWS", "[ARROWS]" },
        { "F1", "[F1]" },
        { "CMD  + click", "[CMD]||+|click" },
        { "?", "[?]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        EXPECT_EQ (describeTokens (c.keys), c.expected);
    }
}

TEST (ShortcutSheet, ListHeightCountsHeadersAndRows)
{
    const auto row = [] (const char* section) { return ShortcutRow { "K", "d", section, {}, {} }; };

    struct Case { const char* name; std::vector<ShortcutRow> rows; int expected; };
    // Heights add 24 for the first header, 34 for each later one and 25 per row, plus 4; a header
    // comes wherever the section changes to a non-empty name, so going back to "A" after "B" costs
    // another 34, and rows with an empty section get none.
    const Case cases[] = {
        { "empty", {}, 4 },
        { "one section", { row ("A"), row ("A"), row ("A") }, 24 + 3 * 25 + 4 },
        { "two sections", { row ("A"), row ("B"), row ("B") }, 24 + 34 + 3 * 25 + 4 },
        { "no section has no header", { row (""), row ("") }, 2 * 25 + 4 },
        { "a section after none", { row (""), row ("A") }, 24 + 2 * 25 + 4 },
        { "a section again after another", { row ("A"), row ("B"), row ("A") }, 24 + 34 + 34 + 3 * 25 + 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShortcutSheet::ListComponent list;
        list.setRows (c.rows);
        EXPECT_EQ (list.getListHeight(), c.expected);
    }
}

TEST (ShortcutSheet, CardAndListFollowTheEditorSize)
{
    ShortcutSheet sheet;
    sheet.setRows (defaultTable().getRows());
    const int listHeight = 24 + 7 * 25 + 4;
    ASSERT_EQ (sheet.getList().getListHeight(), listHeight);

    struct Case { int w, h; juce::Rectangle<int> card; };
    // The card is centred, at most 620 wide with 60 px of side margin, and as tall as the list
    // plus 72 unless that passes 80 % of the height; at 300 x 400 it is 280 x 275, so y = (400 -
    // 275) / 2 = 62 with the half pixel dropped.
    const Case cases[] = {
        { 300, 400, { 10, 62, 280, listHeight + 72 } },  // minimum width, wider than the 60 px margin allows
        { 500, 600, { 30, 162, 440, listHeight + 72 } },   // 60 px of margin
        { 800, 600, { 90, 162, 620, listHeight + 72 } },
        { 1000, 300, { 190, 30, 620, 240 } },             // widest card; 80 % of the height, the list scrolls
        { 100, 50, { -90, -23, 280, 97 } },               // never smaller than 280 x 97
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.w << " x " << c.h);
        sheet.setSize (c.w, c.h);
        EXPECT_EQ (sheet.getCard(), c.card);

        const auto& card = c.card;
        // The viewport is the card inset by 22 at each side, 40 at the top and 32 at the bottom;
        // the list is 10 px narrower and keeps its full height even when the card cuts it short,
        // as at 1000 x 300.
        const juce::Rectangle<int> viewport (card.getX() + 22, card.getY() + 40, card.getWidth() - 44, card.getHeight() - 72);
        EXPECT_EQ (sheet.getViewport().getBounds(), viewport);
        EXPECT_EQ (sheet.getList().getWidth(), viewport.getWidth() - 8 - 2);
        EXPECT_EQ (sheet.getList().getHeight(), listHeight);
    }
}

TEST (ShortcutSheet, KeyColumnFitsTheWidestKeysWithinLimits)
{
    ShortcutSheet sheet;
    const auto keyColumnFor = [&sheet] (const char* keys)
    {
        sheet.setRows ({ ShortcutRow { keys, "d", "S", {}, {} } });
        sheet.setSize (600, 400);
        return sheet.getList().getKeysColumnWidth();
    };

    // A short key falls to the 110 px floor; a very long one is capped at 240.
    EXPECT_EQ (keyColumnFor ("K"), 110);
    EXPECT_EQ (keyColumnFor ("CTRL ALT SHIFT DELETE CTRL ALT SHIFT DELETE CTRL ALT SHIFT DELETE"), 240);

    // One key cap: its text width + 12 + 4 of spacing per token.
    const auto capFont = loom7::glass::makeFont (9.5f, true).withExtraKerningFactor (0.08f);
    const auto plainFont = loom7::glass::makeFont (11.5f, false);
    // Rebuilds the width of "SHIFT + wheel" from the fonts named here, so the expectation follows
    // font metrics instead of a fixed number.
    const auto expected = (int) std::ceil (capFont.getStringWidthFloat ("SHIFT") + 12 + 4 + plainFont.getStringWidthFloat ("+") + 4
                                           + plainFont.getStringWidthFloat ("wheel") + 4);
    sheet.setRows (defaultTable().getRows());
    sheet.setSize (600, 400);
    EXPECT_EQ (sheet.getList().getKeysColumnWidth(), juce::jlimit (110, 240, expected));
}

TEST (ShortcutSheet, EscapeAndClicksOutsideTheCardClose)
{
    juce::Component editor;
    editor.setSize (640, 480);
    ShortcutSheet sheet;
    int closes = 0;
    sheet.onClose = [&closes] { ++closes; };
    // showOver makes the sheet a child of the editor filling its bounds, shows it and loads the
    // table's rows.
    sheet.showOver (editor, defaultTable());

    EXPECT_EQ (sheet.getParentComponent(), &editor);
    EXPECT_EQ (sheet.getBounds(), editor.getLocalBounds());
    EXPECT_TRUE (sheet.isVisible());
    EXPECT_EQ (sheet.getList().getRows().size(), 7u);

    // Both the centre and the top-left corner count as inside the card.
    sheet.mouseDown (mouseEvent (sheet, sheet.getCard().getCentre().toFloat(), leftButton()));
    sheet.mouseDown (mouseEvent (sheet, sheet.getCard().getTopLeft().toFloat(), leftButton()));
    EXPECT_TRUE (sheet.isVisible()) << "a press inside the card keeps it";
    // Keys other than Escape are not consumed.
    EXPECT_FALSE (sheet.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (closes, 0);

    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closes, 1);

    sheet.showOver (editor, defaultTable());
    EXPECT_TRUE (sheet.isVisible());
    // (2, 2) lies on the veil outside the card, so this press closes it.
    sheet.mouseDown (mouseEvent (sheet, { 2, 2 }, leftButton()));
    EXPECT_FALSE (sheet.isVisible());
    EXPECT_EQ (closes, 2);

    editor.setSize (500, 300);
    EXPECT_EQ (sheet.getBounds(), juce::Rectangle<int> (0, 0, 500, 300)) << "follows the editor's size";
    editor.removeChildComponent (&sheet);
}

TEST (ShortcutSheet, TellsAssistiveTechnologyWhatItIs)
{
    ShortcutSheet sheet;
    EXPECT_EQ (sheet.getTitle(), "Keyboard shortcuts");
    EXPECT_EQ (sheet.getDescription(), "The plugin's shortcut and gesture guide");
    EXPECT_EQ (sheet.getTooltip(), juce::String (juce::CharPointer_UTF8 (
                                       "KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes")));
    EXPECT_TRUE (sheet.getWantsKeyboardFocus());
}

TEST (ShortcutSheet, PaintsAVeilACardAndKeyCaps)
{
    ShortcutSheet sheet;
    ShortcutTable table;
    table.setSection ("Editor");
    // One Ctrl+Z row, so the first cap drawn is CTRL.
    table.addKey (juce::KeyPress ('z', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0), "Undo", {});
    sheet.setRows (table.getRows());
    sheet.setSize (400, 300);

    juce::Image image (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (image);
        sheet.paintEntireComponent (g, false);
    }

    // A corner pixel outside the card shows the veil: alpha 0x8c and no red.
    const auto veil = image.getPixelAt (1, 1);
    EXPECT_EQ (veil.getAlpha(), 0x8c);
    EXPECT_EQ (veil.getRed(), 0);

    // The first key cap, "CTRL", is a field-coloured key at the list's top-left, below the header row.
    const auto list = sheet.getViewport().getBounds();
    // The 24 skips the header row and the 12 moves into the cap's body; the tolerance of 3 allows
    // small blending differences.
    const auto capBody = image.getPixelAt (list.getX() + 3, list.getY() + 24 + 12);
    EXPECT_NEAR (capBody.getRed(), loom7::glass::palette::field.getRed(), 3);
    EXPECT_NEAR (capBody.getGreen(), loom7::glass::palette::field.getGreen(), 3);
    EXPECT_NEAR (capBody.getBlue(), loom7::glass::palette::field.getBlue(), 3);
}
