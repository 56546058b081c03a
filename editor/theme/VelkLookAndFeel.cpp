/*
 * Draws the rack's rotary knobs and the text on a slider's value label. rotaryGeometry and
 * valueArcOf turn the bounds and slider position into centre, radii, angles and arc span without
 * drawing anything. knobColours brightens and tints the accent colours from the slider's warm and
 * flood properties. drawRotarySlider stacks the pieces in order: a press halo, the cached knob
 * image, ticks, the rim track, the value arc, the pointer and the end dot. drawLabel switches a
 * slider's label to bold accent text while any mouse button holds the slider or one of its
 * children.
 */
#include "editor/theme/VelkLookAndFeel.h"

#include "editor/theme/ViewDrawing.h"

#include <cmath>

namespace velk
{
namespace palette = loom7::glass::palette;

namespace
{
juce::Point<float> polar (float cx, float cy, float angle, float radius)
{
    // Angle 0 points straight up and angles grow clockwise, as in JUCE's rotary angles. For
    // example, an angle of π/2 gives (cx + radius, cy).
    return {cx + std::sin (angle) * radius, cy - std::cos (angle) * radius};
}

void drawRadialLine (juce::Graphics& g, float cx, float cy, float angle, float inner, float outer, float width)
{
    g.drawLine (juce::Line<float> (polar (cx, cy, angle, inner), polar (cx, cy, angle, outer)), width);
}

juce::Path arcPath (float cx, float cy, float radius, float from, float to)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return arc;
}

const juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

/** c with its alpha scaled by f, rounded, at most 255. */
juce::Colour scaledAlpha (juce::Colour c, float f)
{
    // Example: alpha 200 scaled by 0.8 gives 160.
    return c.withAlpha ((juce::uint8)juce::jmin (255, juce::roundToInt ((float)c.getAlpha() * f)));
}

float propertyOf (const juce::Slider& slider, const juce::Identifier& name)
{
    // A property the slider lacks reads as 0, and every value is limited to 0 to 1.
    return juce::jlimit (0.0f, 1.0f, (float)(double)slider.getProperties().getWithDefault (name, 0.0));
}
} // namespace

VelkLookAndFeel::RotaryGeometry VelkLookAndFeel::rotaryGeometry (int x, int y, int width, int height, float position,
                                                                 float startAngle, float endAngle) noexcept
{
    // A 6 px margin is kept on every side, and the knob occupies the largest square, centred in
    // what remains.
    const auto w = juce::jmax (0.0f, (float)width - 12.0f);
    const auto h = juce::jmax (0.0f, (float)height - 12.0f);
    const auto s = juce::jmin (w, h);
    const auto R = s / 2.0f;

    RotaryGeometry geometry;
    // Example: a 100 by 80 slider gives w 88, h 68, s 68 and R 34, so cx = x + 50. The arc radius
    // is then 29.5 and the knob radius 19.47, giving a 39 px image. The gap of 10.03 is under
    // 10.5, so no ticks are drawn.
    geometry.cx = (float)x + 6.0f + (w - s) / 2.0f + R;
    geometry.cy = (float)y + 6.0f + (h - s) / 2.0f + R;
    geometry.arcRadius = R - 4.5f;
    geometry.knobRadius = 0.66f * geometry.arcRadius;
    geometry.valueAngle = startAngle + position * (endAngle - startAngle);
    geometry.knobImageSize = juce::jmax (10, juce::roundToInt (2.0f * geometry.knobRadius));
    geometry.showsTicks = geometry.arcRadius - geometry.knobRadius >= 10.5f;
    return geometry;
}

VelkLookAndFeel::ValueArc VelkLookAndFeel::valueArcOf (double rangeMinimum, double rangeMaximum, float position,
                                                       float startAngle, float endAngle, float valueAngle) noexcept
{
    ValueArc arc;

    // For a range spanning zero, the arc runs between the value and the middle of the sweep, where
    // a marker is drawn.
    if (rangeMinimum < 0.0 && rangeMaximum > 0.0)
    {
        const auto mid = (startAngle + endAngle) / 2.0f;
        arc.zeroMarker = true;
        arc.zeroAngle = mid;
        arc.from = juce::jmin (valueAngle, mid);
        arc.to = juce::jmax (valueAngle, mid);
        // An arc under 0.012 rad, or a position under 0.004, is not drawn at all.
        arc.drawn = std::abs (valueAngle - mid) > 0.012f;
    }
    else
    {
        arc.from = startAngle;
        arc.to = valueAngle;
        arc.drawn = position > 0.004f;
    }

    return arc;
}

juce::Colour VelkLookAndFeel::floodColour()
{
    return lerpColourHsb (palette::busAccent, palette::cyan, 0.94f);
}

std::pair<juce::Colour, juce::Colour> VelkLookAndFeel::knobColours (juce::Colour accent, juce::Colour accentSoft,
                                                                    float warm, float flood)
{
    // Example: warm 1 brightens both colours by 25%.
    const auto warmth = 1.0f + 0.25f * warm;
    auto A = scaleBrightness (accent, warmth);
    auto S = scaleBrightness (accentSoft, warmth);

    if (flood > 0.001f)
    {
        const auto T = floodColour();
        A = lerpColourPale (A, T, flood);
        // The soft colour is pulled toward a lighter version of the flood colour.
        S = lerpColourPale (S, lightenChannels (T, 0.8f), flood);
    }

    return {A, S};
}

void VelkLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                        float startAngle, float endAngle, juce::Slider& slider)
{
    const auto geo = rotaryGeometry (x, y, width, height, position, startAngle, endAngle);
    const auto cx = geo.cx, cy = geo.cy, r = geo.arcRadius, k = geo.knobRadius, a = geo.valueAngle;

    if (slider.isEnabled() && slider.isMouseButtonDown())
    {
        const auto halo = juce::jmax (0.0f, 2.0f * k + 7.0f);
        g.setColour (getAccent().withAlpha ((juce::uint8)10));
        g.drawEllipse (cx - k - 3.5f, cy - k - 3.5f, halo, halo, 7.0f);

        const auto ring = juce::jmax (0.0f, 2.0f * k + 1.6f);
        g.setColour (getAccentSoft().withAlpha ((juce::uint8)26));
        g.drawEllipse (cx - k - 0.8f, cy - k - 0.8f, ring, ring, 1.2f);
    }

    const auto warm = propertyOf (slider, pushWarmProperty);
    const auto flood = propertyOf (slider, pushFloodProperty);
    const auto [A, S] = knobColours (getAccent(), getAccentSoft(), warm, flood);

    // The physical pixel scale is limited to 1 to 4, so the cached knob image matches display
    // density within that span.
    const auto scale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    drawKnobImage (g, getCachedKnobImage (geo.knobImageSize, scale), scale, {cx, cy});

    // Below this the knob fills its slider: there is no ring to draw arcs on.
    if (r <= 0.0f)
        return;

    if (geo.showsTicks)
    {
        const auto inner = k + 2.5f;
        // Ticks end at least 5 px inside the ring.
        const auto outer = juce::jmin (r - 5.0f, k + 5.8f);

        // Draws 21 ticks across the sweep, with every fifth one brighter, at 0, 25, 50, 75 and
        // 100%.
        for (int i = 0; i <= 20; ++i)
        {
            g.setColour (palette::textFaint.withAlpha ((juce::uint8) (i % 5 == 0 ? 140 : 82)));
            drawRadialLine (g, cx, cy, startAngle + (float)i * (endAngle - startAngle) / 20.0f, inner, outer, 1.0f);
        }
    }

    g.setColour (palette::rim.withAlpha ((juce::uint8)230));
    // The rim is the full-sweep track that the value arc is stroked over.
    g.strokePath (arcPath (cx, cy, r, startAngle, endAngle), roundStroke (1.6f));

    const auto& range = slider.getRange();
    const auto arc = valueArcOf (range.getStart(), range.getEnd(), position, startAngle, endAngle, a);

    if (arc.zeroMarker)
    {
        g.setColour (palette::textFaint);
        drawRadialLine (g, cx, cy, arc.zeroAngle, r - 3.0f, r + 3.0f, 1.2f);
    }

    if (arc.drawn)
    {
        const auto valuePath = arcPath (cx, cy, r, arc.from, arc.to);

        // A wide faint stroke, stronger when warm, glows under the 3 px gradient arc.
        g.setColour (A.withAlpha (0.13f + 0.1f * warm));
        g.strokePath (valuePath, roundStroke (9.0f));

        // The gradient runs from the bottom-left (accent) to the top-right (soft accent) corner of
        // the ring's bounds.
        g.setGradientFill (
            juce::ColourGradient (scaledAlpha (A, 0.8f), cx - r, cy + r, scaledAlpha (S, 0.8f), cx + r, cy - r, false));
        g.strokePath (valuePath, roundStroke (3.0f));
    }

    g.setColour (palette::textBright.withAlpha ((juce::uint8)235));
    // The pointer runs from 45% to 88% of the knob radius.
    drawRadialLine (g, cx, cy, a, 0.45f * k, 0.88f * k, 2.0f);

    // The value's end sits on the ring, drawn as a 9 px glow under a 4.2 px core.
    const auto dot = polar (cx, cy, a, r);
    g.setColour (S.withAlpha ((juce::uint8)71));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (dot));
    g.setColour (scaledAlpha (S, 0.9f));
    g.fillEllipse (juce::Rectangle<float> (4.2f, 4.2f).withCentre (dot));
}

bool VelkLookAndFeel::isSliderPressed (const juce::Slider& slider)
{
    if (!slider.isEnabled())
        return false;

    // JUCE 7 has no back and forward buttons; the left, right and middle buttons are all that can be held.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (!source.getCurrentModifiers().isAnyMouseButtonDown())
            continue;

        if (auto* under = source.getComponentUnderMouse())
            if (under == &slider || slider.isParentOf (under))
                return true;
    }

    return false;
}

void VelkLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only labels whose direct parent is a Slider, such as its value box, can take the pressed
    // style.
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    if (slider == nullptr || label.isBeingEdited() || !isSliderPressed (*slider))
    {
        GlassLookAndFeel::drawLabel (g, label);
        return;
    }

    g.setColour (getAccentSoft());
    g.setFont (loom7::glass::makeFont (13.5f, true));
    // Draws the text on one line, with no background or outline, while the slider is held.
    g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(), 1);
}
} // namespace velk
