/*
 * Tests the glass drawing helpers: how fonts are made, how a value readout with an optional unit
 * is laid out and painted, and that the pill painters and ScopedOpacityLayer leave a Graphics
 * context as expected. Everything is rendered into in-memory ARGB images and checked by reading
 * pixels.
 */
#include "uikit/glass/GlassDrawing.h"

#include "uikit/glass/Palette.h"

#include <gtest/gtest.h>

namespace
{
namespace glass = loom7::glass;

TEST (GlassFonts, MakeFontGivesTheDefaultTypefaceInTheAskedStyle)
{
    const auto regular = glass::makeFont (13.0f, false);
    EXPECT_EQ (regular.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (regular.getHeight(), 13.0f);
    EXPECT_EQ (regular.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    const auto bold = glass::makeFont (10.5f, true);
    EXPECT_EQ (bold.getTypefaceStyle(), "Bold");
    EXPECT_TRUE (bold.isBold());
    EXPECT_FLOAT_EQ (bold.getHeight(), 10.5f);

#if JUCE_LINUX
    // The package list installs DejaVu, which JUCE finds without fontconfig.
    EXPECT_EQ (regular.getTypefacePtr()->getName(), "DejaVu Sans");
#endif
}

TEST (GlassReadout, ValueAndUnitAreCentredAsOneLine)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 300.0f, 100.0f);

    // With no unit, both gap and unit width are zero and the value alone is centred on the area.
    const auto alone = glass::layoutValueReadout (area, "-3.5", {}, 1.0f);
    EXPECT_FLOAT_EQ (alone.gap, 0.0f);
    EXPECT_FLOAT_EQ (alone.unitWidth, 0.0f);
    EXPECT_NEAR (alone.valueX + alone.valueWidth / 2.0f, area.getCentreX(), 1.0e-3);

    const auto withUnit = glass::layoutValueReadout (area, "-3.5", "dB", 1.0f);
    EXPECT_FLOAT_EQ (withUnit.gap, 5.0f);
    EXPECT_GT (withUnit.unitWidth, 0.0f);
    // Value, 5-pixel gap and unit are centred as one block, so the block's midpoint sits on the
    // area's centre.
    EXPECT_NEAR (withUnit.valueX + (withUnit.valueWidth + withUnit.gap + withUnit.unitWidth) / 2.0f, area.getCentreX(),
                 1.0e-3);
    EXPECT_FLOAT_EQ (withUnit.unitX, withUnit.valueX + withUnit.valueWidth + 5.0f);

    const auto font = glass::makeFont (52.0f, false);
    // The baseline sits half of ascent minus descent below the centre, which centres the 52-point
    // text vertically.
    EXPECT_NEAR (withUnit.baseline, area.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f, 1.0e-3);

    // The scale shrinks everything, and never below 0.05.
    const auto half = glass::layoutValueReadout (area, "-3.5", "dB", 0.5f);
    // At scale 0.5 the 5-pixel gap becomes 2.5; a scale of 0 is raised to 0.05, giving 5 × 0.05 =
    // 0.25.
    EXPECT_FLOAT_EQ (half.gap, 2.5f);
    EXPECT_NEAR (half.valueWidth, withUnit.valueWidth / 2.0f, 0.5);
    EXPECT_FLOAT_EQ (glass::layoutValueReadout (area, "1", "dB", 0.0f).gap, 0.25f);
}

TEST (GlassReadout, DrawsTheValueInItsColourAndTheUnitMuted)
{
    juce::Image image (juce::Image::ARGB, 300, 100, true);
    juce::Graphics g (image);
    glass::drawValueReadout (g, image.getBounds().toFloat(), "88", "%", juce::Colours::red, 1.0f);

    bool sawRed = false, sawMuted = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Alpha above 128 skips anti-aliased edge pixels; red is matched loosely and the muted
            // unit colour within 4 per channel.
            if (c.getAlpha() > 128 && c.getRed() > 240 && c.getGreen() < 16)
                sawRed = true;
            const auto muted = glass::palette::textMuted;
            if (c.getAlpha() > 128 && std::abs (c.getRed() - muted.getRed()) < 4 &&
                std::abs (c.getGreen() - muted.getGreen()) < 4 && std::abs (c.getBlue() - muted.getBlue()) < 4)
                sawMuted = true;
        }

    EXPECT_TRUE (sawRed);
    EXPECT_TRUE (sawMuted);
}

TEST (GlassPills, PaintersLeaveTheGraphicsStateAsTheyFoundIt)
{
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    juce::Graphics g (image);
    // Colour and font are set first so that any change the painters leave behind shows up below.
    g.setColour (juce::Colours::green);
    g.setFont (31.0f);

    glass::drawGlassPill (g, {4.0f, 4.0f, 100.0f, 30.0f}, 100.0f, true, false);
    glass::drawGlassPill (g, {4.0f, 4.0f, 100.0f, 30.0f}, 8.0f, false, true);
    glass::drawLitPill (g, {4.0f, 4.0f, 100.0f, 30.0f}, juce::Colour (0xffff4a2b), juce::Colour (0xffff7861), 8.0f,
                        true);
    // A zero-size lit pill covers the empty-area path.
    glass::drawLitPill (g, {4.0f, 4.0f, 0.0f, 0.0f}, juce::Colour (0xffff4a2b), juce::Colour (0xffff7861), 8.0f, false);

    // The font height is still 31 and a plain fill still comes out green, so neither font nor
    // colour leaked out of the painters.
    EXPECT_FLOAT_EQ (g.getCurrentFont().getHeight(), 31.0f);
    g.fillRect (0, 0, 1, 1);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::green);
}

TEST (GlassPills, ScopedOpacityLayerFadesOnlyWhenActive)
{
    for (const bool active : {false, true})
    {
        SCOPED_TRACE (active);
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        {
            // The Graphics and the layer go out of scope before the pixel is read, so whatever the
            // layer applies is in the image by then.
            juce::Graphics g (image);
            const glass::ScopedOpacityLayer layer (g, active, glass::disabledOpacity);
            g.fillAll (juce::Colours::white);
        }
        // A white fill stays at alpha 255 without the layer and drops to about 0.38 × 255 ≈ 97
        // with it.
        EXPECT_NEAR (image.getPixelAt (4, 4).getAlpha(), active ? 0.38 * 255 : 255, 2);
    }
}
} // namespace
