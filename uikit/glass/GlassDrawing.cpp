/*
 * Paints the kit's shared glass elements with JUCE Graphics: a centred value-plus-unit readout and
 * two pill shapes, one neutral and one accent-lit. Drawing the readout and measuring its ink both
 * go through layoutValueReadout and round positions the same way, so the reported box matches the
 * drawn pixels. Each pill is built in layers: a drop shadow when not pressed, a gradient body,
 * highlights or shading clipped to the rounded body, and finally an inset rim. ScopedOpacityLayer
 * wraps any drawing in its scope in a transparency layer.
 */
#include "uikit/glass/GlassDrawing.h"

#include "uikit/glass/Palette.h"

namespace loom7::glass
{
namespace
{
// Alpha is given as a byte from 0 to 255, so callers write opacities such as 0x42 rather than
// fractions.
juce::Colour alpha (juce::Colour colour, int alphaByte)
{
    return colour.withAlpha ((juce::uint8)alphaByte);
}

void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
    g.fillRect (area);
}

// Used as a clip path so that inner highlights and shading stay inside the pill's rounded outline.
juce::Path roundedBody (float x, float y, float w, float h, float r)
{
    juce::Path body;
    body.addRoundedRectangle (x, y, w, h, r);
    return body;
}
} // namespace

juce::Font makeFont (float height, bool bold)
{
    // JUCE 7 has no FontOptions: the height-and-style constructor picks the default sans-serif typeface.
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

float sliderValueFontHeight (const juce::Slider& slider)
{
    // A missing property converts to false, so a slider gets the 13.5 height unless it sets the
    // flag.
    return static_cast<bool> (slider.getProperties()["l7TightValue"]) ? 10.5f : 13.5f;
}

namespace
{
juce::Font readoutValueFont (float scale)
{
    // Scale is floored at 0.05, so a zero or negative scale still gives a font height of 2.6.
    return makeFont (52.0f * juce::jmax (scale, 0.05f), false);
}

juce::Font readoutUnitFont (float scale)
{
    return makeFont (12.0f * juce::jmax (scale, 0.05f), true).withExtraKerningFactor (0.1f);
}
} // namespace

ReadoutLayout layoutValueReadout (juce::Rectangle<float> area, const juce::String& value, const juce::String& unit,
                                  float scale)
{
    const auto s = juce::jmax (scale, 0.05f);
    const auto valueFont = readoutValueFont (scale);
    const auto unitFont = readoutUnitFont (scale);

    ReadoutLayout layout;
    layout.valueWidth = valueFont.getStringWidthFloat (value);
    // An empty unit takes no width and no gap, so the value alone is centred.
    layout.unitWidth = unit.isEmpty() ? 0.0f : unitFont.getStringWidthFloat (unit);
    layout.gap = unit.isEmpty() ? 0.0f : 5.0f * s;
    // Centres the combined run. For example, an area at x 0 that is 200 wide, a value 100 wide, a
    // unit 20 wide and a gap of 5 give valueX 37.5 and unitX 142.5.
    layout.valueX = area.getX() + (area.getWidth() - (layout.valueWidth + layout.gap + layout.unitWidth)) / 2.0f;
    layout.unitX = layout.valueX + layout.valueWidth + layout.gap;
    // Centres the value's glyph box, not its line box, on the area.
    layout.baseline = area.getCentreY() + (valueFont.getAscent() - valueFont.getDescent()) / 2.0f;
    return layout;
}

void drawValueReadout (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& value,
                       const juce::String& unit, juce::Colour colour, float scale)
{
    const auto layout = layoutValueReadout (area, value, unit, scale);
    // Both texts share one rounded baseline, and their x positions are rounded too, because
    // drawSingleLineText takes integer coordinates.
    const auto baseline = juce::roundToInt (layout.baseline);

    juce::Graphics::ScopedSaveState saved (g);
    g.setColour (colour);
    g.setFont (readoutValueFont (scale));
    g.drawSingleLineText (value, juce::roundToInt (layout.valueX), baseline);

    if (unit.isNotEmpty())
    {
        // The unit ignores the colour argument and is drawn in the muted palette colour.
        g.setColour (palette::textMuted);
        g.setFont (readoutUnitFont (scale));
        g.drawSingleLineText (unit, juce::roundToInt (layout.unitX), baseline);
    }
}

juce::Rectangle<float> valueReadoutInk (juce::Rectangle<float> area, const juce::String& value, const juce::String& unit,
                                        float scale)
{
    const auto layout = layoutValueReadout (area, value, unit, scale);
    // Repeats the rounding of drawValueReadout so the glyph boxes land on the same pixels as the
    // drawn text.
    const auto baseline = (float) juce::roundToInt (layout.baseline);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (readoutValueFont (scale), value, (float) juce::roundToInt (layout.valueX), baseline);
    if (unit.isNotEmpty())
        glyphs.addLineOfText (readoutUnitFont (scale), unit, (float) juce::roundToInt (layout.unitX), baseline);
    // Returns the bounds of every glyph, whitespace included.
    return glyphs.getBoundingBox (0, -1, true);
}

void drawGlassPill (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, bool highlighted, bool down)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The radius cannot exceed half the height, so a large cornerRadius yields a full capsule.
    const auto r = juce::jmin (h / 2.0f, cornerRadius);

    juce::Graphics::ScopedSaveState saved (g);

    // Only an unpressed pill gets the two shadow layers: a tight one 1.1 px down, and a fainter
    // one grown by 0.6 px on each side.
    if (!down)
    {
        g.setColour (alpha (palette::black, 0x42));
        g.fillRoundedRectangle (x, y + 1.1f, w, h, r);
        g.setColour (alpha (palette::black, 0x1a));
        g.fillRoundedRectangle (x - 0.6f, y + 1.4f, w + 1.2f, h + 1.2f, r + 0.6f);
    }

    // A pressed pill uses darker field tones, while hovering only brightens the top stop.
    const auto top =
        down ? palette::field.darker (0.1f) : (highlighted ? palette::glassTop.brighter (0.07f) : palette::glassTop);
    const auto bottom = down ? palette::field.darker (0.02f) : palette::field.darker (0.1f);
    g.setGradientFill (juce::ColourGradient::vertical (top, y, bottom, y + h));
    g.fillRoundedRectangle (x, y, w, h, r);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (roundedBody (x, y, w, h, r));

        if (down)
        {
            // Pressed: a dark shade fades out over the top 45% of the body, and a faint light line
            // runs along the bottom edge.
            juce::ColourGradient shade (alpha (palette::black, 0x4c), 0.0f, y, alpha (palette::black, 0), 0.0f,
                                        y + 0.45f * h, false);
            shade.addColour (0.45, alpha (palette::black, 0x1f));
            g.setGradientFill (shade);
            g.fillRect (x, y, w, 0.45f * h);

            g.setColour (alpha (palette::white, 0x0d));
            g.fillRect (x, y + h - 1.2f, w, 1.2f);
        }
        else
        {
            // Unpressed: a 1 px highlight line sits just under the top edge, with a soft white
            // fade over the top 38%; both are stronger when highlighted.
            g.setColour (alpha (palette::white, highlighted ? 0x29 : 0x1c));
            g.fillRect (x + 1.0f, y + 0.8f, juce::jmax (0.0f, w - 2.0f), 1.0f);

            fillVertical (g, {x, y, w, 0.38f * h}, alpha (palette::white, highlighted ? 0x12 : 0x0d),
                          alpha (palette::white, 0));
        }
    }

    g.setColour (alpha (palette::rim, 0xf2));
    // The rim is inset by 0.4 px with its radius reduced to match, which keeps the 1 px stroke on
    // the body.
    g.drawRoundedRectangle (x + 0.4f, y + 0.4f, juce::jmax (0.0f, w - 0.8f), juce::jmax (0.0f, h - 0.8f),
                            juce::jmax (0.0f, r - 0.4f), 1.0f);
}

void drawLitPill (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, juce::Colour softAccent,
                  float cornerRadius, bool down)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto r = juce::jmin (h / 2.0f, cornerRadius);

    juce::Graphics::ScopedSaveState saved (g);

    if (!down)
    {
        g.setColour (alpha (palette::black, 0x38));
        g.fillRoundedRectangle (x, y + 1.1f, w, h, r);
    }

    // A translucent accent halo, 1.8 px larger on every side, is drawn before the body, so only
    // its outer band stays visible.
    g.setColour (accent.withAlpha ((juce::uint8)0x38));
    g.fillRoundedRectangle (x - 1.8f, y - 1.8f, juce::jmax (0.0f, w + 3.6f), juce::jmax (0.0f, h + 3.6f), r + 1.8f);

    const auto top = down ? softAccent.darker (0.08f) : softAccent.brighter (0.18f);
    const auto bottom = down ? accent.darker (0.25f) : accent.darker (0.15f);
    g.setGradientFill (juce::ColourGradient::vertical (top, y, bottom, y + h));
    g.fillRoundedRectangle (x, y, w, h, r);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (roundedBody (x, y, w, h, r));

        // The gloss fades from white at the top to clear at 55% of the height, and is weaker when
        // pressed.
        const auto glossHeight = juce::jmax (0.0f, 0.55f * h);
        juce::ColourGradient gloss (alpha (palette::white, down ? 0x2e : 0x6b), 0.0f, y, alpha (palette::white, 0),
                                    0.0f, y + glossHeight, false);
        gloss.addColour (0.38, alpha (palette::white, down ? 0x1a : 0x38));
        g.setGradientFill (gloss);
        g.fillRect (x, y, w, glossHeight);

        // A white glow rises over the bottom 24%, then a dark accent line covers the bottom 1.4
        // px.
        fillVertical (g, {x, y + h - 0.24f * h, w, 0.24f * h}, alpha (palette::white, 0), alpha (palette::white, 0x2e));

        g.setColour (accent.darker (0.55f).withAlpha ((juce::uint8)0x73));
        g.fillRect (x, y + h - 1.4f, w, 1.4f);

        // Pressing adds a deep accent shade over the top 48%, drawn on top of the gloss.
        if (down)
        {
            const auto shadeHeight = juce::jmax (0.0f, 0.48f * h);
            const auto deep = accent.darker (0.62f);
            juce::ColourGradient shade (deep.withAlpha ((juce::uint8)0x6b), 0.0f, y, deep.withAlpha ((juce::uint8)0),
                                        0.0f, y + shadeHeight, false);
            shade.addColour (0.45, deep.withAlpha ((juce::uint8)0x29));
            g.setGradientFill (shade);
            g.fillRect (x, y, w, shadeHeight);
        }
    }

    g.setColour (softAccent.brighter (0.35f).withAlpha ((juce::uint8) (down ? 0x4d : 0x99)));
    g.drawRoundedRectangle (x + 0.9f, y + 0.9f, juce::jmax (0.0f, w - 1.8f), juce::jmax (0.0f, h - 1.8f),
                            juce::jmax (0.0f, r - 0.9f), 1.1f);
}

ScopedOpacityLayer::ScopedOpacityLayer (juce::Graphics& g, bool shouldBeActive, float opacity)
    : graphics (g), active (shouldBeActive)
{
    if (active)
    {
        // State is saved before the layer begins, and the destructor ends the layer before
        // restoring, so the two pairs nest.
        graphics.saveState();
        graphics.beginTransparencyLayer (opacity);
    }
}

ScopedOpacityLayer::~ScopedOpacityLayer()
{
    if (active)
    {
        graphics.endTransparencyLayer();
        graphics.restoreState();
    }
}
} // namespace loom7::glass
