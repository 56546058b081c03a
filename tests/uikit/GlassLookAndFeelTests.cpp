/*
 * Tests GlassLookAndFeel: the palette's fixed ARGB values, the colour ids and fonts it gives JUCE
 * widgets, and how its accent colours tint those ids. It also covers a cache of rendered knob
 * images, keyed by size, display scale and quantised accent, which is checked through its entries,
 * its use counter and the least-recently-used slot a new size takes. Painting tests render real
 * buttons, sliders and combo boxes through component snapshots and read a few pixels, so they need
 * no window.
 */
#include "uikit/glass/GlassLookAndFeel.h"

#include "tests/uikit/UiKitTestSupport.h"

#include <gtest/gtest.h>

namespace
{
namespace glass = loom7::glass;
namespace palette = loom7::glass::palette;

TEST (GlassPalette, NamedColoursHaveTheirValues)
{
    // Each name is checked against an exact ARGB, so a change to any palette colour fails here
    // under its name.
    const struct
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    } cases[] = {
        {"background", palette::background, 0xff050608},
        {"textFaint", palette::textFaint, 0xff4e555f},
        {"ink", palette::ink, 0xff0b0d11},
        {"textOnAccent", palette::textOnAccent, 0xff0b0d11},
        {"rim", palette::rim, 0xff272c35},
        {"textMuted", palette::textMuted, 0xff79818c},
        {"well", palette::well, 0xff0e1116},
        {"panelRaised", palette::panelRaised, 0xff1a1e25},
        {"frost", palette::frost, 0xffc6d6e4},
        {"field", palette::field, 0xff1b1f26},
        {"busAccent", palette::busAccent, 0xffffa033},
        {"cyan", palette::cyan, 0xff86d4f2},
        {"textBright", palette::textBright, 0xfff2f5f8},
        {"white", palette::white, 0xffffffff},
        {"black", palette::black, 0xff000000},
        {"panel", palette::panel, 0xff14161c},
        {"text", palette::text, 0xffc4cad3},
        {"channelAccent", palette::channelAccent, 0xffff6a3a},
        {"glassTop", palette::glassTop, 0xff242933},
        {"transparent", palette::transparent, 0x00000000},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.colour.getARGB(), c.argb);
    }
}

TEST (GlassLookAndFeel, FreshLookAndFeelHasTheDefaultAccentAndColourIds)
{
    glass::GlassLookAndFeel laf;

    EXPECT_EQ (laf.getAccent().getARGB(), 0xffff4a2bu);
    EXPECT_EQ (laf.getAccentSoft().getARGB(), 0xffff7861u);

    // Accent-derived ids keep their own alpha over the accent's RGB: 0xe6 for the menu highlight,
    // 0x59 for text selection, full for the caret. Every outline id is fully transparent.
    const struct
    {
        int id;
        juce::uint32 argb;
    } ids[] = {
        {juce::ResizableWindow::backgroundColourId, 0xff050608},
        {juce::Label::textColourId, 0xffc4cad3},
        {juce::Label::textWhenEditingColourId, 0xfff2f5f8},
        {juce::Slider::textBoxBackgroundColourId, 0x00000000},
        {juce::Slider::textBoxOutlineColourId, 0x00000000},
        {juce::Slider::textBoxTextColourId, 0xfff2f5f8},
        {juce::TextEditor::backgroundColourId, 0xff1b1f26},
        {juce::TextEditor::outlineColourId, 0x00000000},
        {juce::TextEditor::focusedOutlineColourId, 0x00000000},
        {juce::TextEditor::textColourId, 0xfff2f5f8},
        {juce::ComboBox::backgroundColourId, 0xff1b1f26},
        {juce::ComboBox::outlineColourId, 0x00000000},
        {juce::ComboBox::textColourId, 0xffc4cad3},
        {juce::ComboBox::arrowColourId, 0xff79818c},
        {juce::PopupMenu::backgroundColourId, 0xff1b1f26},
        {juce::PopupMenu::textColourId, 0xffc4cad3},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xe6ff4a2b},
        {juce::PopupMenu::highlightedTextColourId, 0xff0b0d11},
        {juce::TextEditor::highlightColourId, 0x59ff4a2b},
        {juce::CaretComponent::caretColourId, 0xffff4a2b},
    };

    for (const auto& c : ids)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        EXPECT_EQ (laf.findColour (c.id).getARGB(), c.argb);
    }
}

TEST (GlassLookAndFeel, SetAccentColoursRetintsTheAccentIds)
{
    glass::GlassLookAndFeel laf;
    // After retinting, the same alphas sit over the new accent's RGB, as in 0xe6ffa033.
    laf.setAccentColours (palette::busAccent, juce::Colour (0xffffbd70));

    EXPECT_EQ (laf.getAccent(), palette::busAccent);
    EXPECT_EQ (laf.getAccentSoft().getARGB(), 0xffffbd70u);
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xe6ffa033u);
    EXPECT_EQ (laf.findColour (juce::TextEditor::highlightColourId).getARGB(), 0x59ffa033u);
    EXPECT_EQ (laf.findColour (juce::CaretComponent::caretColourId), palette::busAccent);
}

TEST (GlassLookAndFeel, FontsAreTheKitsCompactFonts)
{
    glass::GlassLookAndFeel laf;
    juce::TextButton button ("B");
    juce::ComboBox box;

    // With a button height of 40 the font is still 10.5.
    const auto buttonFont = laf.getTextButtonFont (button, 40);
    EXPECT_FLOAT_EQ (buttonFont.getHeight(), 10.5f);
    EXPECT_TRUE (buttonFont.isBold());
    EXPECT_FLOAT_EQ (buttonFont.getExtraKerningFactor(), 0.08f);

    const auto comboFont = laf.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (comboFont.getHeight(), 10.5f);
    EXPECT_TRUE (comboFont.isBold());
    EXPECT_FLOAT_EQ (comboFont.getExtraKerningFactor(), 0.06f);

    // The menu font is larger and regular, unlike the bold 10.5 of buttons and combo boxes.
    const auto menuFont = laf.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 13.0f);
    EXPECT_FALSE (menuFont.isBold());
}

// Returns the slider's first Label child, its value text box, or nullptr if it has none.
juce::Label* valueLabelOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

TEST (GlassLookAndFeel, SliderValueLabelsUseTheBoldValueFont)
{
    glass::GlassLookAndFeel laf;

    for (const bool tight : {false, true})
    {
        SCOPED_TRACE (tight ? "tight" : "normal");
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        // The flag is set before the look-and-feel is attached, so the text box the slider
        // rebuilds on that change already sees it.
        if (tight)
            slider.getProperties().set ("l7TightValue", true);
        slider.setLookAndFeel (&laf);

        auto* label = valueLabelOf (slider);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (label->findColour (juce::Label::backgroundWhenEditingColourId), palette::field);
        // The editing outline is the accent at alpha 0x99.
        EXPECT_EQ (label->findColour (juce::Label::outlineWhenEditingColourId).getARGB(), 0x99ff4a2bu);

        const auto font = laf.getLabelFont (*label);
        EXPECT_FLOAT_EQ (font.getHeight(), tight ? 10.5f : 13.5f);
        EXPECT_TRUE (font.isBold());
        // sliderValueFontHeight agrees with getLabelFont: 10.5 with the tight flag and 13.5
        // without it.
        EXPECT_FLOAT_EQ (glass::sliderValueFontHeight (slider), tight ? 10.5f : 13.5f);

        slider.setLookAndFeel (nullptr);
    }

    // A label that is not a slider's value box keeps its own font height.
    juce::Label plain ("plain", "x");
    plain.setFont (juce::Font (21.0f));
    EXPECT_FLOAT_EQ (laf.getLabelFont (plain).getHeight(), 21.0f);
}

//==============================================================================
TEST (GlassKnobCache, ImageSizeFollowsRequestedSizeAndScale)
{
    glass::GlassLookAndFeel laf;

    EXPECT_EQ (glass::GlassLookAndFeel::knobCanvasSide (4), 14);  // drawn at the minimum diameter 8
    EXPECT_EQ (glass::GlassLookAndFeel::knobCanvasSide (40), 64); // 40 + 2 * 12

    // Image sides are in device pixels: 40 at scale 2.0 doubles the 64-pixel canvas to 128.
    const struct
    {
        int size;
        float scale;
        int pixels;
    } cases[] = {{4, 1.0f, 14}, {40, 1.0f, 64}, {40, 2.0f, 128}, {21, 1.5f, 53}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.size) + " @ " + juce::String (c.scale));
        const auto image = laf.getCachedKnobImage (c.size, c.scale);
        EXPECT_EQ (image.getWidth(), c.pixels);
        EXPECT_EQ (image.getHeight(), c.pixels);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (GlassKnobCache, HitReturnsTheSameImageAndAKeyChangeRendersAgainInPlace)
{
    glass::GlassLookAndFeel laf;

    const auto first = laf.getCachedKnobImage (30, 1.0f);
    const auto again = laf.getCachedKnobImage (30, 1.0f);
    // juce::Image equality compares the shared pixel data, so equal images mean the second call
    // was a cache hit; each call counts as one use.
    EXPECT_TRUE (first == again);
    EXPECT_EQ (laf.getKnobUseCounter(), 2);

    // A new display scale re-renders the same entry: never more than one entry per size.
    const auto sharper = laf.getCachedKnobImage (30, 2.0f);
    EXPECT_FALSE (sharper == first);
    EXPECT_EQ (laf.getKnobCacheEntry (0).sizePx, 30);
    EXPECT_FLOAT_EQ (laf.getKnobCacheEntry (0).scale, 2.0f);
    // Entry 1 is still empty (size 0), so the scale change rendered into entry 0 again rather than
    // taking a new entry.
    EXPECT_EQ (laf.getKnobCacheEntry (1).sizePx, 0);

    laf.setAccentColours (juce::Colour (0xff33a0ff), juce::Colour (0xff70bdff));
    const auto recoloured = laf.getCachedKnobImage (30, 2.0f);
    // A new accent changes the colour key, so the same size and scale render again into entry 0.
    EXPECT_FALSE (recoloured == sharper);
    EXPECT_EQ (laf.getKnobCacheEntry (0).colourKey, glass::GlassLookAndFeel::knobColourKey (juce::Colour (0xff33a0ff)));
    EXPECT_EQ (laf.getKnobCacheEntry (1).sizePx, 0);
}

TEST (GlassKnobCache, AccentsWithinOneQuantisationStepShareTheImage)
{
    // 0.25 is a multiple of 1/24. near lies 0.004 short of half that step away and across lies
    // 0.004 past it, and the key changes only for across.
    const auto base = juce::Colour::fromHSV (0.25f, 0.75f, 0.875f, 1.0f);
    const auto near = juce::Colour::fromHSV (0.25f + 0.5f / 24.0f - 0.004f, 0.75f, 0.875f, 1.0f);
    const auto across = juce::Colour::fromHSV (0.25f + 0.5f / 24.0f + 0.004f, 0.75f, 0.875f, 1.0f);

    EXPECT_EQ (glass::GlassLookAndFeel::knobColourKey (base), glass::GlassLookAndFeel::knobColourKey (near));
    EXPECT_NE (glass::GlassLookAndFeel::knobColourKey (base), glass::GlassLookAndFeel::knobColourKey (across));
    // The key's top byte is 0xff.
    EXPECT_EQ (glass::GlassLookAndFeel::knobColourKey (base) >> 24, 0xffu);

    glass::GlassLookAndFeel laf;
    // An accent with the same key reuses the cached image; one with a different key renders again.
    laf.setAccentColours (base, base);
    const auto first = laf.getCachedKnobImage (24, 1.0f);
    laf.setAccentColours (near, near);
    EXPECT_TRUE (laf.getCachedKnobImage (24, 1.0f) == first);
    laf.setAccentColours (across, across);
    EXPECT_FALSE (laf.getCachedKnobImage (24, 1.0f) == first);
}

TEST (GlassKnobCache, TheTwentyFifthSizeReplacesTheLeastRecentlyUsedEntry)
{
    glass::GlassLookAndFeel laf;

    // Fills every entry in order, size 10 in entry 0 and 11 in entry 1.
    for (int size = 10; size < 10 + glass::GlassLookAndFeel::knobCacheSize; ++size)
        laf.getCachedKnobImage (size, 1.0f);

    // Touch the oldest size, so the second oldest (11, in entry 1) becomes the least recently used.
    laf.getCachedKnobImage (10, 1.0f);
    // A size the full cache lacks evicts the least recently used entry, 11 in entry 1, and the new
    // entry's lastUse equals the current counter.
    laf.getCachedKnobImage (100, 1.0f);

    EXPECT_EQ (laf.getKnobCacheEntry (0).sizePx, 10);
    EXPECT_EQ (laf.getKnobCacheEntry (1).sizePx, 100);
    EXPECT_EQ (laf.getKnobCacheEntry (1).lastUse, laf.getKnobUseCounter());

    for (int i = 0; i < glass::GlassLookAndFeel::knobCacheSize; ++i)
        EXPECT_NE (laf.getKnobCacheEntry (i).sizePx, 11) << "entry " << i;
}

TEST (GlassKnobCache, KnobBodyIsAnOpaqueDiscOnAShadow)
{
    glass::GlassLookAndFeel laf;
    // Size 40 gives a 64-pixel canvas, so (32, 32) is its centre and (0, 0) a corner outside the
    // disc.
    const auto image = laf.getCachedKnobImage (40, 1.0f);

    const auto centre = image.getPixelAt (32, 32);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_LT (centre.getBrightness(), 0.25f); // dark glass
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

//==============================================================================
// Painted through real components into images, without a window.

juce::Image snapshot (juce::Component& component)
{
    // Paints the component and its children at scale 1 into a new image.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

TEST (GlassLookAndFeelPainting, ToggledButtonIsLitAndDisabledOneIsFaded)
{
    glass::GlassLookAndFeel laf;
    juce::TextButton button ("A/B");
    button.setLookAndFeel (&laf);
    button.setSize (80, 28);

    // (20, 14) lies inside the body of the 80 × 28 button.
    const auto off = snapshot (button).getPixelAt (20, 14);
    EXPECT_EQ (off.getAlpha(), 255);
    EXPECT_LT (off.getBrightness(), 0.3f);

    button.setToggleState (true, juce::dontSendNotification);
    const auto lit = snapshot (button).getPixelAt (20, 14);
    EXPECT_EQ (lit.getAlpha(), 255);
    EXPECT_GT (lit.getRed(), 200);
    EXPECT_LT (lit.getBlue(), 150);

    // A disabled lit button keeps its colour but is drawn at 0.38 opacity, so alpha falls to about
    // 97.
    button.setEnabled (false);
    const auto faded = snapshot (button).getPixelAt (20, 14);
    EXPECT_GT (faded.getRed(), faded.getBlue());   // still lit ...
    EXPECT_NEAR (faded.getAlpha(), 0.38 * 255, 3); // ... at 0.38 opacity

    button.setLookAndFeel (nullptr);
}

TEST (GlassLookAndFeelPainting, TinyButtonsAndSlidersDrawWithoutFailing)
{
    glass::GlassLookAndFeel laf;

    for (const int height : {0, 1, 4})
    {
        SCOPED_TRACE (height);
        juce::TextButton button ("x");
        button.setLookAndFeel (&laf);
        // A height of 0 is sent as 1, so the buttons are 1, 1 and 4 pixels tall; only the 4-pixel
        // one is toggled on.
        button.setSize (30, height == 0 ? 1 : height);
        button.setToggleState (height == 4, juce::dontSendNotification);
        // Nothing is checked: a case passes if painting completes.
        snapshot (button);

        juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        rotary.setLookAndFeel (&laf);
        rotary.setSize (12 + height, 12 + height);
        rotary.setValue (0.7 * rotary.getMaximum());
        snapshot (rotary);

        button.setLookAndFeel (nullptr);
        rotary.setLookAndFeel (nullptr);
    }
}

TEST (GlassLookAndFeelPainting, LinearFillRunsFromTheTrackStartToTheValue)
{
    glass::GlassLookAndFeel laf;

    const struct
    {
        const char* name;
        juce::Slider::SliderStyle style;
        int width, height;
        juce::Point<int> filled, empty;
    } cases[] = {
        {"horizontal: filled left of the thumb", juce::Slider::LinearHorizontal, 200, 24, {30, 12}, {170, 12}},
        {"vertical: filled below the thumb", juce::Slider::LinearVertical, 24, 200, {12, 170}, {12, 30}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&laf);
        slider.setRange (0.0, 1.0);
        // At 0.5, a point near the start of the track is filled and a point near the far end is
        // not; a vertical track starts at the bottom.
        slider.setValue (0.5);
        slider.setSize (c.width, c.height);
        const auto image = snapshot (slider);

        EXPECT_GT (image.getPixelAt (c.filled.x, c.filled.y).getRed(), 180);
        EXPECT_LT (image.getPixelAt (c.empty.x, c.empty.y).getRed(), 60);
        slider.setLookAndFeel (nullptr);
    }
}

TEST (GlassLookAndFeelPainting, RotaryValueArcIsAccentAndComboBoxIsAGlassPill)
{
    glass::GlassLookAndFeel laf;

    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    rotary.setLookAndFeel (&laf);
    rotary.setRange (0.0, 1.0);
    // JUCE measures rotary angles clockwise from 12 o'clock, so 2π − 2.4 to 2π + 2.4 is symmetric
    // about the top, and value 1.0 fills all of it.
    rotary.setRotaryParameters (juce::MathConstants<float>::twoPi - 2.4f, juce::MathConstants<float>::twoPi + 2.4f,
                                true);
    rotary.setValue (1.0);
    rotary.setSize (100, 100);

    // Square side 88 centred at (50, 50), ring radius 39.5: the arc passes above the centre at 12 o'clock.
    const auto arc = snapshot (rotary).getPixelAt (50, 11);
    // 50 − 39.5 = 10.5, so pixel row 11 falls on the ring.
    EXPECT_GT (arc.getRed(), 200);
    EXPECT_GT (arc.getRed(), arc.getBlue() + 60);
    rotary.setLookAndFeel (nullptr);

    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.setSize (140, 26);
    // (20, 13) is in the body of the 140 × 26 box; an opaque, dark pixel there is the glass pill.
    const auto body = snapshot (box).getPixelAt (20, 13);
    EXPECT_EQ (body.getAlpha(), 255);
    EXPECT_LT (body.getBrightness(), 0.3f);
    box.setLookAndFeel (nullptr);
}
} // namespace
