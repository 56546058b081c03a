/*
 * Checks the brand wordmark: that its image is decoded once into a shared 394 x 96 picture of
 * light, unsaturated letters on a transparent ground, how layoutBrandMark sizes the mark and
 * places a caption beside it, and that paintBrandMark honours opacity and paints nothing into an
 * empty area. The last test ties layout to drawing: whenever the caption box is at least the
 * font's measured string width, the glyphs actually drawn must be the caption's full ink glyphs.
 */
#include "editor/theme/BrandMark.h"

#include "tests/editor/ImageTestSupport.h"
#include "tests/support/GlyphRecorder.h"
#include "uikit/glass/GlassDrawing.h"

#include <gtest/gtest.h>

namespace
{
// Renders into a cleared 240 x 40 ARGB software image, so anything outside that box is clipped and
// untouched pixels stay at alpha 0.
juce::Image paintMark (juce::Rectangle<float> area, float opacity, const juce::String& caption = {})
{
    juce::Image image (juce::Image::ARGB, 240, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    velk::paintBrandMark (g, area, opacity, caption);
    return image;
}
} // namespace

TEST (BrandMark, DecodesOnceToALightNeutralWordmarkOnTransparency)
{
    const auto& image = velk::getBrandMarkImage();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 394);
    EXPECT_EQ (image.getHeight(), 96);
    // Comparing addresses shows the getter hands back one cached image rather than decoding it
    // again.
    EXPECT_EQ (&image, &velk::getBrandMarkImage());

    for (const auto& corner : {juce::Point<int> (0, 0), {393, 0}, {0, 95}, {393, 95}})
        EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0) << corner.toString();

    // Solid letters, light and without a tint of their own (the accents sit beside it).
    int solid = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            if (pixel.getAlpha() < 255)
                continue;
            ++solid;
            EXPECT_GT (pixel.getBrightness(), 0.85f);
            EXPECT_LT (pixel.getSaturation(), 0.1f);
        }
    }
    // At least a sixth of the image, 394 x 96 / 6 = 6304 pixels, must be fully opaque, so the
    // brightness and saturation checks above really cover the letters.
    EXPECT_GT (solid, 394 * 96 / 6);
}

TEST (BrandMark, IsElevenToSixteenPixelsHighAndLeavesTheRestToItsCaption)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<float> area;
        juce::String caption;
        float markHeight;
    };
    const juce::String longCaption ("A CAPTION FAR TOO LONG TO FIT BESIDE THE MARK IN THIS AREA");
    // The mark keeps the image's 394 : 96 ratio, so a 16 px high mark is about 65.67 px wide, and
    // the narrow case without a caption gets a height of 54 x 96 / 394, about 13.16 px.
    const Case cases[] = {
        {"wide and 30 px high: 16 px", {16.0f, 0.0f, 300.0f, 30.0f}, {}, 16.0f},
        {"wide with a caption: 16 px", {16.0f, 0.0f, 300.0f, 44.0f}, "VELK SUMMING", 16.0f},
        {"a long caption in a narrow area: still 11 px", {16.0f, 0.0f, 60.0f, 44.0f}, longCaption, 11.0f},
        {"narrow without a caption: fills the width", {0.0f, 0.0f, 54.0f, 40.0f}, {}, 54.0f * 96.0f / 394.0f},
        {"lower than 11 px: the area's height", {0.0f, 0.0f, 300.0f, 8.0f}, {}, 8.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = velk::layoutBrandMark (c.area, c.caption);
        EXPECT_NEAR (layout.mark.getHeight(), c.markHeight, 1.0e-3f);
        EXPECT_NEAR (layout.mark.getWidth(), c.markHeight * 394.0f / 96.0f, 1.0e-3f);
        // The mark sits at the area's left edge, centred vertically in it.
        EXPECT_EQ (layout.mark.getX(), c.area.getX());
        EXPECT_NEAR (layout.mark.getCentreY(), c.area.getCentreY(), 1.0e-4f);

        if (c.caption.isEmpty())
        {
            EXPECT_TRUE (layout.caption.isEmpty());
            continue;
        }

        // The caption starts 12 px right of the mark and runs to the area's right edge at the
        // area's full height.
        EXPECT_NEAR (layout.caption.getX(), layout.mark.getRight() + 12.0f, 1.0e-3f);
        EXPECT_NEAR (layout.caption.getRight(), c.area.getRight(), 1.0e-3f);
        EXPECT_EQ (layout.caption.getY(), c.area.getY());
        EXPECT_EQ (layout.caption.getHeight(), c.area.getHeight());
    }
}

TEST (BrandMark, PaintsAtTheGivenOpacityAndNothingIntoAnEmptyArea)
{
    const auto full = velk::test::mostOpaqueAlpha (paintMark ({4.0f, 4.0f, 200.0f, 30.0f}, 1.0f, "VELK SUMMING"));
    const auto half = velk::test::mostOpaqueAlpha (paintMark ({4.0f, 4.0f, 200.0f, 30.0f}, 0.5f, "VELK SUMMING"));
    EXPECT_GT (full, 200);
    // Half opacity must roughly halve the most opaque alpha, within 3 levels for rounding.
    EXPECT_NEAR (half, full / 2, 3);

    EXPECT_EQ (velk::test::mostOpaqueAlpha (paintMark ({4.0f, 4.0f, 0.0f, 30.0f}, 1.0f, "VELK SUMMING")), 0);
    EXPECT_EQ (velk::test::mostOpaqueAlpha (paintMark ({4.0f, 4.0f, 200.0f, 0.0f}, 1.0f)), 0);
}

TEST (BrandMark, ACaptionGivenTheRoomItWasMeasuredForIsDrawnWhole)
{
    // The mark takes what the caption's measured width leaves, so the caption's box is exactly that width.
    const juce::String caption ("VELK SUMMING");
    const auto font = loom7::glass::makeFont (10.0f, true).withExtraKerningFactor (0.22f);
    const auto whole = velk::test::inkGlyphsOf (font, caption);
    int fitted = 0;

    // Widths step by half a pixel; only those whose caption box is at least the measured string
    // width are drawn and checked, and the count afterwards proves some were.
    for (float width = 120.0f; width <= 300.0f; width += 0.5f)
    {
        const juce::Rectangle<float> area (16.0f, 0.0f, width, 44.0f);
        if (velk::layoutBrandMark (area, caption).caption.getWidth() < font.getStringWidthFloat (caption))
            continue;

        ++fitted;
        const auto drawn = velk::test::glyphsDrawnBy (340, 44, 1.0f, [&] (juce::Graphics& g)
                                                      { velk::paintBrandMark (g, area, 1.0f, caption); });
        EXPECT_EQ (velk::test::codesOf (drawn), whole) << "in an area " << width << " px wide";
    }
    EXPECT_GT (fitted, 0);
    EXPECT_GE (velk::layoutBrandMark ({ 16.0f, 0.0f, 170.0f, 44.0f }, caption).caption.getWidth(),
               font.getStringWidthFloat (caption))
        << "the Bus header's brand area is among them";
}
