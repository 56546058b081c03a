/*
 * Tests the glass tooltip: the bold title taken from the text before the first dash separator,
 * wrapping to a maximum width, where the card is placed relative to the mouse and its area, and
 * how the card and GlassTooltipWindow are drawn. layoutTooltip gives the TextLayout measured here,
 * and the expected card sizes are built from it plus padding.
 */
#include "uikit/ui/GlassTooltipWindow.h"

#include "uikit/glass/Palette.h"
#include "tests/uikit/TooltipCardCheck.h"

#include <gtest/gtest.h>

namespace
{
using namespace loom7::ui;
namespace palette = loom7::glass::palette;

juce::String withDash (const char* utf8)
{
    // fromUTF8 reads the multi-byte dash as a single character.
    return juce::String::fromUTF8 (utf8);
}

// The separator is the blank before the dash, at index 4, right after "MUTE".
const juce::String muteTip = withDash ("MUTE \xe2\x80\x94 cuts this Channel's own audio; 10 ms fade, click-free");

/** Text, boldness and colour of each run of a layout, in order. */
struct RunInfo
{
    int glyphs;
    bool bold;
    juce::Colour colour;
};

// Flattens the runs of every line into one list, in order.
std::vector<RunInfo> runsOf (const juce::TextLayout& layout)
{
    std::vector<RunInfo> runs;
    for (const auto& line : layout)
        for (const auto* run : line.runs)
            runs.push_back ({run->glyphs.size(), run->font.isBold(), run->colour});
    return runs;
}

TEST (GlassTooltip, TitleBeforeTheFirstSeparatorIsBold)
{
    EXPECT_EQ (findTooltipTitleSeparator (muteTip), 4);

    const auto runs = runsOf (layoutTooltip (muteTip, 1000.0f));
    ASSERT_GE (runs.size(), 2u);
    EXPECT_TRUE (runs[0].bold);
    EXPECT_EQ (runs[0].colour, palette::textBright);
    // The title run holds exactly the four glyphs of "MUTE"; every later run is regular and in the
    // text colour.
    EXPECT_EQ (runs[0].glyphs, 4);
    for (size_t i = 1; i < runs.size(); ++i)
    {
        EXPECT_FALSE (runs[i].bold);
        EXPECT_EQ (runs[i].colour, palette::text);
    }
}

TEST (GlassTooltip, TitleOnlyWhenTheSeparatorStartsAtOneToFortySeven)
{
    const auto dash = withDash (" \xe2\x80\x94 rest");
    // A title exists only when the separator index is 1 to 47: there is none at 0 or 48, and a
    // lone hyphen is not a separator. The 10000-pixel width keeps every case from wrapping.
    const struct
    {
        const char* name;
        juce::String text;
        bool boldTitle;
    } cases[] = {
        {"at 0", dash.trimStart(), false}, // "— rest" has no blank before the dash
        {"at 0 with blank", dash, false},
        {"at 1", "A" + dash, true},
        {"at 47", juce::String::repeatedString ("x", 47) + dash, true},
        {"at 48", juce::String::repeatedString ("x", 48) + dash, false},
        {"none", "Plain tip - with a hyphen", false},
        {"hyphen and dash", withDash ("Cut - off \xe2\x80\x94 rest"), true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto runs = runsOf (layoutTooltip (c.text, 10000.0f));
        ASSERT_FALSE (runs.empty());
        EXPECT_EQ (runs.front().bold, c.boldTitle);
        EXPECT_FALSE (runs.back().bold);
    }

    // The hyphen at index 4 is skipped; the separator is the blank before the dash, at index 9.
    EXPECT_EQ (findTooltipTitleSeparator (withDash ("Cut - off \xe2\x80\x94 rest")), 9);
}

TEST (GlassTooltip, LongTipWrapsAtTheMaximumWidth)
{
    const auto tip =
        withDash ("WIDTH \xe2\x80\x94 ") + juce::String::repeatedString ("widens the side above the floor ", 12);
    const auto layout = layoutTooltip (tip, GlassTooltipLookAndFeel::maxTextWidth);

    // More than 3 lines, with the widest within 60 pixels of the maximum, shows the text fills the
    // width before it breaks.
    EXPECT_GT (layout.getNumLines(), 3);
    EXPECT_LE (layout.getWidth(), GlassTooltipLookAndFeel::maxTextWidth);
    EXPECT_GT (layout.getWidth(), GlassTooltipLookAndFeel::maxTextWidth - 60.0f);
}

TEST (GlassTooltip, BoundsOpenAwayFromTheNearestEdges)
{
    GlassTooltipLookAndFeel laf;
    const juce::Rectangle<int> area (0, 0, 800, 600);
    const auto layout = layoutTooltip (muteTip, 316.0f);
    // The card is the text layout plus 24 pixels across and 18 down.
    const auto w = (int)std::ceil (layout.getWidth()) + 24;
    const auto h = (int)std::ceil (layout.getHeight()) + 18;

    const juce::Rectangle<int> strip (0, 0, 800, 60);
    ASSERT_LT (h, 60);

    // The card normally opens 18 right of and 22 below the mouse, as (118, 122) from (100, 100).
    // Near the right or bottom it flips so that its right edge is 12 left of the mouse, or its
    // bottom edge 8 above it; at the right edge only x flips. In the 60-pixel strip, y 29 opens
    // downwards and is pushed up to end at 60, while y 31 opens upwards, clamped at 0.
    const struct
    {
        const char* name;
        juce::Rectangle<int> area;
        juce::Point<int> mouse;
        juce::Rectangle<int> expected;
    } cases[] = {
        {"top left", area, {100, 100}, {118, 122, w, h}},
        {"bottom right", area, {700, 550}, {700 - w - 12, 550 - h - 8, w, h}},
        {"right edge, top", area, {790, 5}, {790 - w - 12, 27, w, h}},
        {"pushed up from the bottom", strip, {10, 29}, {28, 60 - h, w, h}},
        {"pushed down from the top", strip, {10, 31}, {28, juce::jmax (0, 31 - h - 8), w, h}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (laf.getTooltipBounds (muteTip, c.mouse, c.area), c.expected);
    }

    // Larger than the area: placed at its corner and cut to its size.
    const juce::Rectangle<int> small (50, 40, 120, 30);
    // A card wider and taller than the 120 × 30 area equals that area.
    EXPECT_EQ (laf.getTooltipBounds (muteTip, {60, 45}, small), small);
}

TEST (GlassTooltip, ACardShowsItsWholeTextBrokenWhereItWasMeasured)
{
    // One line that fills the card, a plain tip, and tips that wrap at the widest line width.
    const juce::String tips[] = {
        withDash ("COPY \xe2\x80\x94 copies the live settings onto the other A/B slot"),
        muteTip,
        "Invalid value. Enter -12.00 dB to 12.00 dB",
        withDash ("WIDTH \xe2\x80\x94 ") + juce::String::repeatedString ("widens the side above the floor ", 6),
        juce::String::repeatedString ("plain words that wrap ", 20).trimEnd(),
    };

    // Covers a title tip that fills one line, a plain tip, and wrapping tips with and without a
    // title.
    for (const auto& tip : tips)
        loom7::test::expectCardShowsTheWholeTip (tip);
}

TEST (GlassTooltip, ACardCutToASmallerAreaWrapsWithinItself)
{
    // A tip wider than its area is cut to the area's width; its text then wraps within what is left.
    GlassTooltipLookAndFeel laf;
    const auto tip = withDash ("COPY \xe2\x80\x94 copies the live settings onto the other A/B slot");
    // With the mouse at (10, 10) in a 200-pixel-wide area, the card is cut to 200.
    const auto card = laf.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 200, 300 });
    ASSERT_EQ (card.getWidth(), 200);

    const auto glyphs = velk::test::glyphsDrawnBy (card.getWidth(), card.getHeight(), 1.0f, [&] (juce::Graphics& g)
                                                   { laf.drawTooltip (g, tip, card.getWidth(), card.getHeight()); });
    ASSERT_FALSE (glyphs.empty());
    for (const auto& glyph : glyphs)
        EXPECT_LE (glyph.ink.getRight(), 200.0f - 11.0f);
}

TEST (GlassTooltip, CardIsDrawnWithTransparentCorners)
{
    GlassTooltipLookAndFeel laf;
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (image);
        laf.drawTooltip (g, muteTip, 200, 60);
    }

    // Opposite corners are transparent, so the card is rounded, while a point low in the middle is
    // almost opaque and dark.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (199, 59).getAlpha(), 0);
    const auto body = image.getPixelAt (100, 55);
    EXPECT_GE (body.getAlpha(), 0xf0);
    EXPECT_LT (body.getBrightness(), 0.15f);
}

TEST (GlassTooltip, WindowUsesItsOwnLookAndFeelAndIsNotOpaque)
{
    juce::Component editor;
    {
        // The window becomes a child of the editor and is not opaque, so its corners show what
        // lies behind; destroying it removes it from the editor.
        GlassTooltipWindow window (&editor, 700);
        EXPECT_EQ (window.getParentComponent(), &editor);
        EXPECT_FALSE (window.isOpaque());
        EXPECT_NE (dynamic_cast<GlassTooltipLookAndFeel*> (&window.getLookAndFeel()), nullptr);
    }
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}
} // namespace
