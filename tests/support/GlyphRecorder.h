#pragma once

// A software renderer that also notes every glyph it draws and where its ink lies, so a test can ask where text
// landed (inside a card, under a component) without telling glyph pixels from the pixels around them.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velk::test
{
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        int code;
        juce::Rectangle<float> ink;   // the glyph's outline bounds, in the image's pixels
        juce::Rectangle<float> shown; // the part of that inside the clip; empty when clipped away
        juce::Colour colour;          // the fill's colour, its opacity applied
    };

    explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyphNumber, outline);

        if (!outline.isEmpty())
        {
            // As the renderer places a glyph: its outline at the font's size, then the glyph's own transform,
            // then the context's.
            const auto toImage =
                juce::AffineTransform::scale (font.getHeight() * font.getHorizontalScale(), font.getHeight())
                    .followedBy (t)
                    .followedBy (stack->transform.getTransform());
            const auto ink = outline.getBoundsTransformed (toImage);
            const auto clip =
                stack->clip != nullptr ? stack->clip->getClipBounds().toFloat() : juce::Rectangle<float>();
            const auto& fill = stack->fillType;
            glyphs.push_back (
                {glyphNumber, ink, ink.getIntersection (clip), fill.colour.withMultipliedAlpha (fill.getOpacity())});
        }

        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<Glyph> glyphs;
};

/** The glyphs that a drawing puts into an area width x height in logical pixels, at a screen scale. */
template <typename Draw>
std::vector<GlyphRecorder::Glyph> glyphsDrawnBy (int width, int height, float scale, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, std::max (1, (int)std::ceil ((float)width * scale)),
                       std::max (1, (int)std::ceil ((float)height * scale)), true);
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        g.addTransform (juce::AffineTransform::scale (scale));
        draw (g);
    }
    return recorder.glyphs;
}

/** The glyph numbers of a drawing's glyphs, in the order drawn. */
inline std::vector<int> codesOf (const std::vector<GlyphRecorder::Glyph>& glyphs)
{
    std::vector<int> codes;
    for (const auto& glyph : glyphs)
        codes.push_back (glyph.code);
    return codes;
}

/** The glyph numbers of a text's ink, as a line of it in that font draws them (blanks draw none). */
inline std::vector<int> inkGlyphsOf (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (text, glyphs, offsets);

    std::vector<int> codes;
    auto character = text.getCharPointer();
    for (const auto glyph : glyphs)
        if (!juce::CharacterFunctions::isWhitespace (character.getAndAdvance()))
            codes.push_back (glyph);
    return codes;
}
} // namespace velk::test
