#include "editor/views/VelkView.h"

#include "uikit/glass/Palette.h"

namespace velk
{
namespace
{
// Changes of dim smaller than this are invisible; ignoring them keeps a settled solo from repainting.
constexpr float dimStep = 0.004f;

/** Whether a dim of `from` takes the new value `to`: a visible step, or the landing of a glide on either end, so
    that a solo that has faded out leaves the view exactly undimmed. */
bool dimMoves (float from, float to) noexcept
{
    return to != from && (to == 0.0f || to == 1.0f || std::abs (to - from) >= dimStep);
}
} // namespace

RoomDimVeil::RoomDimVeil()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void RoomDimVeil::paint (juce::Graphics& g)
{
    if (dim <= dimStep)
        return;

    juce::Graphics::ScopedSaveState saved (g);

    if (clipArea.getWidth() > 0 && clipArea.getHeight() > 0)
        g.excludeClipRegion (clipArea);

    g.fillAll (loom7::glass::palette::black.withAlpha (alphaByte (dim * 0.45f)));
}

VelkView::KnobFeel::KnobFeel (bool decibels)
{
    feel.grid.mode = 1;
    feel.grid.coarseStep = decibels ? 0.5 : 5.0;
    feel.grid.fineStep = decibels ? 0.1 : 1.0;
    feel.grid.origin = 0.0;
    feel.fineDragFactor = 0.1;
    feel.snapStep = decibels ? 1.0 : 0.0;
    feel.snapTolerance = 0.15;
    feel.defaultValue = 0.0;
    feel.defaultRadius = decibels ? 0.35 : 0.0;
    feel.resetOnDoubleClick = true;
}

VelkView::VelkView() = default;

VelkView::~VelkView()
{
    // The cached image goes first; the veil, the options hook and the component follow in member order.
    backdropImage = {};
}

float VelkView::revealTotalMs() const noexcept
{
    return juce::jmax (520.0f, (float)(revealGroups - 1) * revealStaggerMs + revealDurationMs);
}

void VelkView::advanceReveal (float elapsedMs)
{
    if (revealState == revealDone)
        return;

    // A view that opens hidden shows complete when it returns; nobody saw it arrive.
    if (!isShowingForReveal())
    {
        revealState = revealDone;
    }
    else if (revealState == revealPending || revealState == revealRunning)
    {
        if (revealState == revealPending)
            revealState = revealRunning; // the first running frame starts at 0
        else
            revealElapsedMs += juce::jmax (0.0f, elapsedMs);

        if (revealElapsedMs >= revealTotalMs())
            revealState = revealDone;
    }

    applyReveal();
    repaint();
}

void VelkView::setRevealState (juce::Component& child, float alpha, float offsetPx)
{
    // Component::setAlpha stores 255 - round (alpha x 255) and notifies only when that byte changes.
    child.setAlpha (alpha);
    child.setTransform (offsetPx == 0.0f ? juce::AffineTransform()
                                         : juce::AffineTransform::translation (0.0f, offsetPx));
}

float VelkView::revealGroupProgress (int group) const noexcept
{
    if (revealState == revealDone)
        return 1.0f;
    if (revealState == revealPending)
        return 0.0f;

    const auto k = juce::jlimit (0, juce::jmax (0, revealGroups - 1), group);
    return ease ((revealElapsedMs - (float)k * revealStaggerMs) / juce::jmax (1.0f, revealDurationMs));
}

VelkView::RevealStep VelkView::revealStepOf (int group) const noexcept
{
    const auto p = revealGroupProgress (group);
    return {p, (1.0f - p) * revealOffsetPx};
}

RoomLighting VelkView::backdropLighting (juce::Point<float> light)
{
    RoomLighting lighting;
    lighting.wash = 0.035f;
    lighting.keyLight = 0.125f;
    lighting.floorGlow = 0.06f;
    lighting.floorHueShift = 0.06f;
    lighting.floorBand = 0.085f;
    lighting.cornerShade = 0.0f;
    lighting.grain = 0.0f;
    lighting.lightX = light.x;
    lighting.lightY = light.y;
    lighting.coreLight = 0.11f;
    return lighting;
}

void VelkView::paintAccentPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour accent,
                                 float lineInset)
{
    g.setColour (loom7::glass::palette::panel);
    g.fillRoundedRectangle (r, corner);
    paintTopHighlight (g, r, corner, 0.06f);
    paintAccentRim (g, r, corner, accent, 0.08f);
    g.setColour (juce::Colour (0xffffffff).withAlpha ((juce::uint8)0x08));
    g.drawLine (r.getX() + lineInset, r.getY() + 2.3f, r.getRight() - lineInset, r.getY() + 2.3f, 1.0f);
    g.setColour (juce::Colour (0xff000000).withAlpha ((juce::uint8)0x2e));
    g.drawLine (r.getX() + lineInset, r.getBottom() - 1.5f, r.getRight() - lineInset, r.getBottom() - 1.5f, 1.0f);
}

void VelkView::rebuildBackdrop (juce::Colour colour, juce::Point<float> light)
{
    backdropColour = colour;
    backdropLight = light;
    settledBackdrop = {};

    if (getWidth() <= 0 || getHeight() <= 0)
    {
        backdropImage = {};
        return;
    }

    const auto width = (float)getWidth(), height = (float)getHeight();
    backdropImage = juce::Image (juce::Image::ARGB, juce::roundToInt (width * backdropScale),
                                 juce::roundToInt (height * backdropScale), true, juce::NativeImageType());

    juce::Graphics g (backdropImage);
    g.addTransform (juce::AffineTransform::scale (backdropScale));
    const juce::Rectangle<float> area (0.0f, 0.0f, width, height);
    paintRoom (g, area, colour, backdropLighting (light), 1.0f);
    paintBackdrop (g);
    paintCornerShade (g, area, 0.14f);
    paintGrain (g, area, 0.008f);
}

void VelkView::finishLayout (juce::Colour accent, juce::Point<float> light)
{
    rebuildBackdrop (accent, light);

    // The panels, headers and captions that the view paints around its children move with its layout, but JUCE
    // repaints the view only when its size changes: a layout run again at the same size (a rack that grows or
    // shrinks with its lane count) repaints just the children that move, over the old and the new areas, and
    // would leave the rest of the old picture on the screen. Layouts are rare; a whole paint misses nothing.
    repaint();
}

void VelkView::paintCachedBackdrop (juce::Graphics& g)
{
    // A move to a display of another scale is first seen here, in paint.
    const auto scale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (!juce::approximatelyEqual (scale, backdropScale))
    {
        backdropScale = scale;
        rebuildBackdrop (backdropColour, backdropLight);
    }

    if (!backdropImage.isValid())
        return;

    const auto reveal = revealState == revealDone ? 1.0f : revealProgress (*this);
    const auto opacity = (1.0f - dim * 0.7f) * reveal;
    if (opacity <= 0.0f)
        return;

    g.setOpacity (opacity);
    g.drawImage (backdropImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);
}

void VelkView::paintGroundAndBackdrop (juce::Graphics& g)
{
    // Undimmed and fully revealed, the translucent room over the ground is the same on every frame: kept as one
    // opaque image, a repaint copies its pixels instead of filling the ground and blending the room over it.
    const auto scale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    if (!paintsSettledRoom() || !juce::approximatelyEqual (scale, backdropScale))
    {
        g.fillAll (loom7::glass::palette::background);
        paintCachedBackdrop (g);
        return;
    }

    if (!settledBackdrop.isValid())
    {
        settledBackdrop = juce::Image (juce::Image::RGB, backdropImage.getWidth(), backdropImage.getHeight(), false);
        juce::Graphics composite (settledBackdrop);
        composite.fillAll (loom7::glass::palette::background);
        composite.drawImageAt (backdropImage, 0, 0);
    }

    g.drawImage (settledBackdrop, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

bool VelkView::leaveOutSettledRack (juce::Graphics& g, const juce::Component& rack, int rackRevealGroup) const
{
    const auto rackReveal = revealStepOf (rackRevealGroup);
    const bool wholeView = g.getClipBounds().contains (getLocalBounds());
    if (wholeView || ! rack.isVisible() || rackReveal.alpha < 1.0f || rackReveal.offsetPx != 0.0f)
        return true;

    constexpr int rackCorner = 10;
    g.excludeClipRegion (rack.getBounds().reduced (rackCorner, 0));
    g.excludeClipRegion (rack.getBounds().reduced (0, rackCorner));
    return ! g.isClipEmpty();
}

bool VelkView::paintsSettledRoom() const noexcept
{
    return dim <= 0.0f && revealState == revealDone && backdropImage.isValid();
}

void VelkView::setDim (float amount)
{
    const auto d = juce::jlimit (0.0f, 1.0f, amount);
    if (!dimMoves (dim, d))
        return;

    dim = d;

    if (dimMoves (dimVeil.dim, d))
    {
        dimVeil.dim = d;
        dimVeil.repaint();
    }

    repaint();
}

float revealProgress (const VelkView& view) noexcept
{
    return revealProgress (view.revealState, view.revealGroups, view.revealStaggerMs, view.revealDurationMs,
                           view.revealElapsedMs);
}
} // namespace velk
