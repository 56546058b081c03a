/*
 * Paints a round power button in two stages: geometryFor lays out a circle centred in the button's
 * shorter side, and lookFor picks colours for the on, hover and pressed states. paintButton draws
 * the layers from the glow outward to the power symbol. Clicking flips the toggle state on its
 * own.
 */
#include "editor/widgets/ModulePower.h"

#include "editor/theme/ViewDrawing.h"
#include "uikit/glass/Palette.h"

namespace velk::widgets
{
namespace palette = loom7::glass::palette;

namespace
{
    constexpr float symbolStroke = 1.6f;
    // Angles are in radians, clockwise from 12 o'clock. The symbol arc runs from 0.55 round to 2π
    // - 0.55, leaving a gap at the top where the stem goes.
    constexpr float arcStart = 0.55f;
    constexpr float arcEnd = 5.7331853f; // 2 pi - 0.55: the arc opens at the top
    // The gloss arc spans ±1.05 rad around the top of the circle.
    constexpr float glossHalfAngle = 1.05f;
} // namespace

ModulePower::ModulePower() : juce::Button ("power")
{
    // Unlike a plain button, a click flips the toggle state here, and paintButton reads that
    // state.
    setClickingTogglesState (true);
}

ModulePower::Geometry ModulePower::geometryFor (float width, float height)
{
    Geometry geometry;
    // The circle takes the shorter side less 3, centred. A 40 x 24 button gives e = 24, d = 21 and
    // x0 = 9.5.
    const float e = juce::jmin (width, height);
    const float d = juce::jmax (e - 3.0f, 0.0f);
    const float x0 = width / 2.0f - e / 2.0f + 1.5f;
    const float y0 = height / 2.0f - e / 2.0f + 1.5f;
    const float cx = x0 + d / 2.0f;
    const float cy = y0 + d / 2.0f;

    geometry.circle = { x0, y0, d, d };
    geometry.centre = { cx, cy };
    geometry.glow = { x0 - 3.0f, y0 - 3.0f, juce::jmax (d + 6.0f, 0.0f), juce::jmax (d + 6.0f, 0.0f) };
    // For 24 x 24: centre (12, 12), and glowRadius = 12 - (1.5 - 13.2) = 23.7.
    geometry.glowRadius = cy - (y0 - 0.55f * e);
    geometry.ring = { x0 + 0.5f, y0 + 0.5f, juce::jmax (d - 1.0f, 0.0f), juce::jmax (d - 1.0f, 0.0f) };
    geometry.glossRadius = d / 2.0f - 0.8f;
    // For 24 x 24 the symbol radius is (21 - 12.96) / 2 ≈ 4.02, and the stem runs from y 6.48 to
    // 11.5 at x = 12.
    geometry.symbolRadius = juce::jmax (d - 0.54f * e, 0.0f) / 2.0f;
    geometry.stem = { cx, y0 + 0.27f * e - 1.5f, cx, cy - 0.5f };
    return geometry;
}

ModulePower::Look ModulePower::lookFor (bool on, bool highlighted, bool down)
{
    Look look;
    look.glow = on;
    // The drop shadow goes away while the button is pressed, and the gloss dims, so the button
    // looks pushed in.
    look.shadow = ! down;
    look.gloss = palette::white.withAlpha (alphaByte (down ? 0.05f : 0.11f));

    if (on)
    {
        // When on, the ring and symbol use the bus accent. When off, they use rim and muted text,
        // at full alpha while hovered.
        look.ring = palette::busAccent.withAlpha ((juce::uint8) 0xd9);
        look.symbol = palette::busAccent.brighter (0.3f);
    }
    else
    {
        look.ring = palette::rim.withAlpha ((juce::uint8) (highlighted ? 0xff : 0xcc));
        look.symbol = palette::textMuted.withAlpha ((juce::uint8) (highlighted ? 0xff : 0xbf));
    }

    return look;
}

void ModulePower::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto geometry = geometryFor ((float) getWidth(), (float) getHeight());
    const auto look = lookFor (getToggleState(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    const auto& circle = geometry.circle;
    const auto centre = geometry.centre;
    const juce::PathStrokeType stroke1 (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType strokeSymbol (symbolStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    if (look.glow)
    {
        // The radial glow fades from the accent at the centre to transparent glowRadius above it,
        // across an ellipse 3 px larger than the circle.
        g.setGradientFill (juce::ColourGradient (palette::busAccent.withAlpha ((juce::uint8) 0x47), centre,
                                                 palette::busAccent.withAlpha ((juce::uint8) 0),
                                                 centre.translated (0.0f, -geometry.glowRadius), true));
        g.fillEllipse (geometry.glow);
    }

    if (look.shadow)
    {
        g.setColour (palette::black.withAlpha ((juce::uint8) 0x42));
        // The shadow is the circle moved 1.1 px down, drawn before the body so only its lower edge
        // shows.
        g.fillEllipse (circle.translated (0.0f, 1.1f));
    }

    g.setColour (palette::field);
    g.fillEllipse (circle);

    juce::Path gloss;
    gloss.addCentredArc (centre.x, centre.y, geometry.glossRadius, geometry.glossRadius, 0.0f, -glossHalfAngle,
                         glossHalfAngle, true);
    g.setColour (look.gloss);
    g.strokePath (gloss, stroke1);

    g.setColour (look.ring);
    g.drawEllipse (geometry.ring, 1.0f);

    juce::Path symbol;
    symbol.addCentredArc (centre.x, centre.y, geometry.symbolRadius, geometry.symbolRadius, 0.0f, arcStart, arcEnd,
                          true);
    g.setColour (look.symbol);
    g.strokePath (symbol, strokeSymbol);
    // The stem uses the symbol's stroke width but a plain line, so its ends aren't rounded like
    // the arc's.
    g.drawLine (geometry.stem, symbolStroke);
}
} // namespace velk::widgets
