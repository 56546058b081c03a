/*
 * Decodes the embedded wordmark PNG once and lays it out beside an optional caption.
 * layoutBrandMark sizes the mark from the width the caption and gap leave over and from the area
 * height. paintBrandMark then draws both pieces into that layout.
 */
#include "editor/theme/BrandMark.h"

#include "editor/theme/ViewDrawing.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

#include <VelkAssets.h>

namespace velk
{
const juce::Image& getBrandMarkImage()
{
    // Decoded once; a software image, so drawing it never waits on a graphics context's own copy.
    static const juce::Image image = []
    {
        const auto decoded =
            juce::ImageFileFormat::loadFrom (VelkAssets::brandmark_png, (size_t)VelkAssets::brandmark_pngSize);
        // A failed decode yields a null image, and paintBrandMark then draws nothing.
        return decoded.isValid() ? juce::SoftwareImageType().convert (decoded) : juce::Image();
    }();
    return image;
}

namespace
{
juce::Font captionFont()
{
    return loom7::glass::makeFont (10.0f, true).withExtraKerningFactor (0.22f);
}

float aspectOf (const juce::Image& image)
{
    // Without an image the layout still uses the wordmark's 394 by 96 proportions, about 4.10 wide
    // per unit of height.
    return image.isValid() ? (float)image.getWidth() / (float)image.getHeight() : 394.0f / 96.0f;
}
} // namespace

BrandMarkLayout layoutBrandMark (juce::Rectangle<float> area, const juce::String& caption)
{
    const auto aspect = aspectOf (getBrandMarkImage());
    const auto captionWidth = caption.isEmpty() ? 0.0f : captionFont().getStringWidthFloat (caption);
    // The 12 px gap exists only when there is a caption, so a bare mark starts flush at the area's
    // left edge.
    const auto gap = caption.isEmpty() ? 0.0f : 12.0f;

    // Never smaller than 11 px (below that the letters close up), never taller than 16 px.
    const auto markHeight = juce::jmin (juce::jmax (11.0f, (area.getWidth() - gap - captionWidth) / aspect),
                                        juce::jmin (area.getHeight(), 16.0f));
    // Example: a 200 by 20 area with a 60 px caption gives (200 - 12 - 60) / 4.10 ≈ 31.2, capped
    // at 16, so the mark is 16 by about 65.7. An area 8 px high gives 8, because the height cap is
    // applied after the 11 px floor.
    const auto markWidth = markHeight * aspect;

    BrandMarkLayout layout;
    // The caption takes the full area height, and its box starts after the mark and gap.
    layout.mark = {area.getX(), area.getCentreY() - markHeight / 2.0f, markWidth, markHeight};
    if (caption.isNotEmpty())
        layout.caption = {area.getX() + markWidth + gap, area.getY(), area.getWidth() - markWidth - gap,
                          area.getHeight()};
    return layout;
}

void paintBrandMark (juce::Graphics& g, juce::Rectangle<float> area, float opacity, const juce::String& caption)
{
    const auto& image = getBrandMarkImage();
    if (!image.isValid() || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto layout = layoutBrandMark (area, caption);

    {
        // The saved state restores opacity and resampling, so the caption is not drawn at the
        // image's opacity twice.
        juce::Graphics::ScopedSaveState saved (g);
        g.setOpacity (opacity);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, layout.mark, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
    }

    if (caption.isNotEmpty())
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The caption fades through its colour's alpha rather than through setOpacity.
        g.setColour (loom7::glass::palette::textMuted.withAlpha (alphaByte (opacity)));
        g.setFont (captionFont());
        g.drawText (caption, layout.caption, juce::Justification::centredLeft, true);
    }
}
} // namespace velk
