/*
 * Paints the FLOOD pill button in two stages: geometryFor turns the button size into rectangles
 * for the glow, glass pill, rim, dot and label, and lookFor picks colours for the on or off and
 * hover state. paintButton combines both, drawing the glow and rim only when lit.
 */
#include "editor/widgets/FloodSwitch.h"

#include "editor/theme/VelkLookAndFeel.h"
#include "editor/theme/ViewDrawing.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

namespace velk::widgets
{
namespace palette = loom7::glass::palette;

namespace
{
    juce::Colour litColour()
    {
        // This is the look and feel's flood colour run through scaleBrightness at 0.9. Every lit
        // layer derives from it.
        return scaleBrightness (VelkLookAndFeel::floodColour(), 0.9f);
    }
} // namespace

FloodSwitch::FloodSwitch() : juce::Button ("flood")
{
}

FloodSwitch::Geometry FloodSwitch::geometryFor (float width, float height)
{
    Geometry geometry;
    // Everything is inset by 1 px. l is the end radius, which is half the inset height, so the
    // ends are full semicircles.
    const float w = juce::jmax (width - 2.0f, 0.0f);
    const float h = juce::jmax (height - 2.0f, 0.0f);
    const float l = h / 2.0f;
    const float xt = l + 5.0f;

    geometry.pill = { 1.0f, 1.0f, w, h };
    geometry.corner = l;
    geometry.glow = { -2.0f, -2.0f, juce::jmax (w + 6.0f, 0.0f), juce::jmax (h + 6.0f, 0.0f) };
    geometry.glowCentre = { w / 2.0f + 1.0f, l + 1.0f };
    // This works out to l + h. For a 60 x 18 button: w = 58, h = 16, l = 8, the glow centre is
    // (30, 9) and the radius is 24.
    geometry.glowRadius = (l + 1.0f) - (1.0f - h);
    geometry.rim = { 1.5f, 1.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) };
    // The dot is centred at (l + 1, l + 1), the centre of the left end cap.
    geometry.dot = juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ l + 1.0f, l + 1.0f });
    // For 60 x 18 the label starts at x = 13 and is 59 - 13 - 4 = 42 wide, each term clamped at
    // zero.
    geometry.label = { xt, 1.0f, juce::jmax (juce::jmax (w + 1.0f - xt, 0.0f) - l / 2.0f, 0.0f), h };
    return geometry;
}

FloodSwitch::Look FloodSwitch::lookFor (bool on, bool highlighted)
{
    Look look;
    look.lit = on;
    const auto c = litColour();
    // The glow and rim colours are filled in for both states, but paintButton uses them only when
    // lit is set.
    look.glow = c.withAlpha ((juce::uint8) 0x40);
    look.rim = c.withAlpha ((juce::uint8) 0xe6);

    if (on)
    {
        look.dot = c.brighter (0.3f);
        look.label = palette::textBright;
    }
    else
    {
        // When off, hovering raises the dot and label to full alpha.
        look.dot = palette::textFaint.withAlpha ((juce::uint8) (highlighted ? 0xff : 0xcc));
        look.label = palette::textMuted.withAlpha ((juce::uint8) (highlighted ? 0xff : 0xd9));
    }

    return look;
}

void FloodSwitch::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto geometry = geometryFor ((float) getWidth(), (float) getHeight());
    const auto look = lookFor (getToggleState(), shouldDrawButtonAsHighlighted);

    if (look.lit)
    {
        // This is a radial fill from the glow colour at the pill's centre, fading to transparent
        // glowRadius above it. It is drawn first so the pill covers its middle.
        g.setGradientFill (juce::ColourGradient (look.glow, geometry.glowCentre, look.glow.withAlpha ((juce::uint8) 0),
                                                 geometry.glowCentre.translated (0.0f, -geometry.glowRadius), true));
        // The glow rectangle is 3 px larger on each side, so its corner grows by 3 to stay
        // concentric with the pill.
        g.fillRoundedRectangle (geometry.glow, geometry.corner + 3.0f);
    }

    loom7::glass::drawGlassPill (g, geometry.pill, geometry.corner, shouldDrawButtonAsHighlighted,
                                 shouldDrawButtonAsDown);

    if (look.lit)
    {
        g.setColour (look.rim);
        // The rim is drawn over the glass pill, inset by half a pixel more.
        g.drawRoundedRectangle (geometry.rim, geometry.corner, 1.0f);
    }

    g.setColour (look.dot);
    g.fillEllipse (geometry.dot);

    g.setColour (look.label);
    g.setFont (loom7::glass::makeFont (9.0f, true).withExtraKerningFactor (0.1f));
    g.drawText ("FLOOD", geometry.label, juce::Justification::centred, true);
}
} // namespace velk::widgets
