#include "editor/rack/LaneRack.h"

#include "editor/rack/LaneRackGeometry.h"
#include "editor/theme/ViewDrawing.h"
#include "editor/widgets/ExactKnob.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

#include <algorithm>
#include <cmath>

namespace rackgeom = velk::rackgeom;
namespace palette = loom7::glass::palette;

namespace
{
// The rack's roles, in the kit's colours.
const juce::Colour& busAccent = palette::busAccent;
const juce::Colour& channelAccent = palette::channelAccent;
const juce::Colour& rackFill = palette::ink;
const juce::Colour& rackOutline = palette::panelRaised;
const juce::Colour& laneFill = palette::well;
const juce::Colour& hairline = palette::rim;
const juce::Colour& dimText = palette::textFaint;
const juce::Colour& brightText = palette::textBright;
const juce::Colour& laneText = palette::text;

const char* const emptyGroupText = "NO OTHER VELK INSTANCES VISIBLE IN THIS GROUP\n"
                                   "INSERT VELK ON YOUR TRACKS, OR YOUR HOST MAY BE ISOLATING PLUGINS";

juce::Font rackFont (float height, bool bold, float kerning)
{
    return loom7::glass::makeFont (height, bold).withExtraKerningFactor (kerning);
}

float wrapHue (float h) noexcept
{
    h -= std::floor (h);
    return h >= 1.0f ? 0.0f : h;
}

struct Anchor
{
    float w, value;
};

/** Piecewise linear through anchors sorted by w; flat beyond the ends. */
template <size_t N>
float throughAnchors (const Anchor (&anchors)[N], float w) noexcept
{
    if (w <= anchors[0].w)
        return anchors[0].value;

    for (size_t i = 1; i < N; ++i)
    {
        if (w <= anchors[i].w)
        {
            const auto& a = anchors[i - 1];
            const auto& b = anchors[i];
            return a.value + (w - a.w) / (b.w - a.w) * (b.value - a.value);
        }
    }

    return anchors[N - 1].value;
}
} // namespace

//============================================================================== colours and alphas
juce::Colour LaneRack::laneMeterColour (const Lane& lane, bool bright)
{
    const juce::Colour base = bright ? palette::cyan : juce::Colour (0xff23384f);
    const float w = std::clamp ((bright ? 1.0f : 0.88f) * lane.warmth, 0.0f, 1.0f);

    const float h0 = base.getHue(), s0 = base.getSaturation(), b0 = base.getBrightness();
    const float ha = busAccent.getHue(), sa = busAccent.getSaturation(), ba = busAccent.getBrightness();
    const float hc = channelAccent.getHue(), sc = channelAccent.getSaturation(), bc = channelAccent.getBrightness();

    float hue;
    if (w <= 0.42f)
        hue = h0 + std::max (w / 0.42f - 0.48f, 0.0f) / 0.52f * velk::shortHueDelta (h0, ha);
    else
        hue = ha + (w - 0.42f) / 0.58f * velk::shortHueDelta (ha, hc);

    const Anchor saturations[] = { { 0.0f, s0 }, { 0.22f, 0.32f }, { 0.30f, 0.08f }, { 0.42f, 0.10f },
                                   { 0.52f, 0.52f }, { 0.62f, 0.74f }, { 0.80f, sa }, { 1.0f, sc } };
    const float m1 = b0 + 0.55f * (0.43f - b0);
    const float m2 = m1 + 0.55f * (ba - m1);
    const Anchor brightnesses[] = { { 0.0f, b0 }, { 0.28f, m1 }, { 0.52f, m2 }, { 0.80f, ba }, { 1.0f, bc } };

    float saturation = throughAnchors (saturations, w);
    float brightness = throughAnchors (brightnesses, w);

    if (lane.muted)
    {
        saturation = std::min (saturation * 0.15f, 1.0f);
        brightness = std::min (brightness * 0.55f, 1.0f);
    }

    return juce::Colour::fromHSV (wrapHue (hue), saturation, brightness, base.getFloatAlpha());
}

float LaneRack::laneAlpha (const Lane& lane) const noexcept
{
    float a = (1.0f - 0.62f * lane.inactiveFade) * (0.35f + 0.65f * lane.appear);

    if (soloAmount > 0.0f && ! lane.soloed)
        a *= 1.0f - 0.62f * soloAmount;

    return a * revealFade * revealAlpha;
}

juce::Colour LaneRack::atPaletteAlpha (juce::Colour c) const noexcept
{
    const int alpha = std::min ((int) std::lround (c.getAlpha() * revealAlpha), 255);
    return c.withAlpha ((juce::uint8) alpha);
}

//============================================================================== what a lane covers
juce::Rectangle<int> LaneRack::laneArea() const noexcept
{
    return { rackgeom::inset, rackgeom::inset, juce::roundToInt (innerWidth()), juce::roundToInt (innerHeight()) };
}

juce::Range<int> LaneRack::shownLanes() const noexcept
{
    // Estimated from the lanes' pitch, then settled lane by lane at either end.
    const float pitch = lanePitch() * laneScale;
    const int count = (int) lanes.size();
    int first = std::clamp ((int) std::floor ((scrollPos - rackgeom::laneBody * laneScale) / pitch), 0, count);
    int end = std::clamp ((int) std::ceil ((scrollPos + innerExtent()) / pitch) + 1, first, count);

    while (first > 0 && laneShows (first - 1))
        --first;
    while (first < end && ! laneShows (first))
        ++first;
    while (end < count && laneShows (end))
        ++end;
    while (end > first && ! laneShows (end - 1))
        --end;

    return { first, end };
}

bool LaneRack::laneShows (int index) const noexcept
{
    const auto body = laneBounds (index);
    const float nearEdge = mode == modeTracks ? body.getY() : body.getX();
    const float farEdge = mode == modeTracks ? body.getBottom() : body.getRight();
    const float inset = (float) rackgeom::inset;
    return farEdge >= inset && nearEdge <= innerExtent() + inset;
}

juce::Rectangle<int> LaneRack::laneFootprint (int index, float appear) const
{
    auto area = laneBounds (index);

    if (mode == modeTracks)
        area = area.getUnion (rackgeom::rowBoxes (area).trim);
    else
        area = area.expanded (1.0f, 0.0f); // the turned name's shadow sits a pixel aside

    if (rackgeom::flashShows (appear))
        area = area.expanded (rackgeom::flashReach (appear));

    return area.getSmallestIntegerContainer().getIntersection (laneArea());
}

//============================================================================== backdrop
void LaneRack::rebuildBackdrop()
{
    laneGround = {};
    scaleLookOpacity = -1.0f; // the labels' looks are drawn again from the new backdrop

    if (getWidth() < 1 || getHeight() < 1)
    {
        backdrop = {};
        return;
    }

    backdrop = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) getWidth() * pixelScale),
                            juce::roundToInt ((float) getHeight() * pixelScale), true);
    juce::Graphics g (backdrop);
    g.addTransform (juce::AffineTransform::scale (pixelScale));

    const auto area = getLocalBounds().toFloat();
    // wash, keyLight, floorGlow, floorHueShift, floorBand, cornerShade, grain, lightX, lightY, coreLight
    const velk::RoomLighting lighting { 0.03f, 0.07f, 0.0f, 0.06f, 0.09f, 0.0f, 0.0f, 0.5f, 0.3f, 0.055f };
    velk::paintRoom (g, area, mode == modeTracks ? busAccent : channelAccent, lighting, 1.0f);

    paintScaleMarks (g);

    velk::paintCornerShade (g, area, 0.12f);
    velk::paintGrain (g, area, 0.008f);
}

namespace
{
constexpr float scaleMarks[] = { 0.0f, -6.0f, -12.0f, -24.0f, -48.0f };
constexpr const char* scaleTexts[] = { "0", "-6", "-12", "-24", "-48" };

juce::Font scaleFont()
{
    return loom7::glass::makeFont (9.0f, false);
}
} // namespace

float LaneRack::scaleMarkAt (float dB) const noexcept
{
    // The rows' and the columns' meters run from -60 dB to 0 dB.
    const float position = (dB + 60.0f) / 60.0f;

    if (mode == modeTracks)
        return position * ((innerWidth() + 10.0f - 152.0f) - 122.0f) + 122.0f;

    const float ih = innerHeight();
    return (ih - 2.0f) - position * (ih - 24.0f);
}

void LaneRack::paintScaleMarks (juce::Graphics& g) const
{
    const float iw = innerWidth(), ih = innerHeight();
    const auto accent = mode == modeTracks ? busAccent : channelAccent;

    for (const float dB : scaleMarks)
    {
        g.setColour (dB == 0.0f ? accent.withAlpha ((juce::uint8) 0x33) : hairline.withAlpha ((juce::uint8) 0x8c));
        const float at = scaleMarkAt (dB);

        if (mode == modeTracks)
            g.drawLine (at, 12.0f, at, ih - 2.0f, 1.0f);
        else
            g.drawLine (12.0f, at, iw - 16.0f, at, 1.0f);
    }
}

void LaneRack::placeScaleLabels()
{
    // Each label lies under the end of its mark: below the rows' marks in Tracks, beside the columns' marks in
    // Group lanes. The patch holds the glyphs with two pixels to spare on either side, within the label's box.
    constexpr float margin = 2.0f;
    const float iw = innerWidth(), ih = innerHeight();
    const auto font = scaleFont();

    for (size_t k = 0; k < scaleLabels.size(); ++k)
    {
        auto& label = scaleLabels[k];
        label.text = scaleTexts[k];
        const float inkWidth = font.getStringWidthFloat (label.text);
        const float at = scaleMarkAt (scaleMarks[k]);

        if (mode == modeTracks)
        {
            label.box = { at - 16.0f, ih - 1.0f, 32.0f, 10.0f };
            label.justification = juce::Justification::centred;
            label.patch = label.box.withSizeKeepingCentre (inkWidth + 2.0f * margin, label.box.getHeight())
                              .getSmallestIntegerContainer();
        }
        else
        {
            label.box = { iw - 14.0f, at - 5.0f, 22.0f, 10.0f };
            label.justification = juce::Justification::centredRight;
            label.patch = label.box.withLeft (label.box.getRight() - inkWidth - margin)
                              .withWidth (inkWidth + 2.0f * margin)
                              .getSmallestIntegerContainer();
        }
    }
}

void LaneRack::paintScaleLabels (juce::Graphics& g)
{
    const float opacity = backdropOpacity();
    if (opacity <= 0.0f)
        return;

    // The patch is the ground as the rack paints it there: its opaque fill with the backdrop over it. While the
    // rack fades in its fill lets the view through, which a patch cannot show; the labels then go without one.
    const auto fill = atPaletteAlpha (rackFill);
    const bool patched = fill.isOpaque() && backdrop.isValid();

    // A live frame repaints the lanes under the labels every time; their looks are kept as images, drawn the way
    // the window is, so that most frames copy a few small opaque blocks instead of laying out text again. Kept for
    // one-to-one pixels only, as the lanes' ground is.
    const bool copied = patched && juce::approximatelyEqual (pixelScale, 1.0f) && ! isTransformed();
    if (copied && (scaleLookOpacity != opacity || scaleLookFill != fill))
    {
        for (size_t k = 0; k < scaleLabels.size(); ++k)
        {
            auto& label = scaleLabels[k];
            label.look = {};
            if (label.patch.isEmpty())
                continue;

            label.look = juce::Image (juce::Image::ARGB, label.patch.getWidth(), label.patch.getHeight(), false);
            juce::Graphics image (label.look);
            image.setOrigin (-label.patch.getPosition());
            drawScaleLabel (image, k, fill, opacity, true);
        }
        scaleLookOpacity = opacity;
        scaleLookFill = fill;
    }

    for (size_t k = 0; k < scaleLabels.size(); ++k)
    {
        const auto& label = scaleLabels[k];
        if (! g.clipRegionIntersects (label.patch))
            continue;

        if (copied && label.look.isValid())
            g.drawImageAt (label.look, label.patch.getX(), label.patch.getY());
        else
            drawScaleLabel (g, k, fill, opacity, patched);
    }
}

void LaneRack::drawScaleLabel (juce::Graphics& g, size_t index, juce::Colour fill, float opacity, bool patched) const
{
    const auto& label = scaleLabels[index];

    if (patched)
    {
        juce::Graphics::ScopedSaveState patch (g);
        g.reduceClipRegion (label.patch);
        g.setColour (fill);
        g.fillRect (label.patch);
        g.setOpacity (opacity);
        g.drawImage (backdrop, getLocalBounds().toFloat());
    }

    g.setColour (dimText.withAlpha (opacity));
    g.setFont (scaleFont());
    g.drawText (label.text, label.box, label.justification, true);
}

//============================================================================== paint
void LaneRack::paint (juce::Graphics& g)
{
    const float scale = std::clamp (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f, 4.0f);
    if (! juce::approximatelyEqual (scale, pixelScale))
    {
        pixelScale = scale;
        rebuildBackdrop();
    }

    // Most frames repaint a few lanes and nothing of the rim: their ground is copied from the cache instead of
    // filled and blended again.
    if (! paintCachedLaneGround (g))
        paintGround (g);

    if (lanes.empty())
    {
        g.setColour (atPaletteAlpha (dimText));
        g.setFont (rackFont (10.0f, true, 0.14f));
        g.drawFittedText (emptyGroupText, 24, 24, std::max (getWidth() - 48, 0), std::max (getHeight() - 48, 0),
                          juce::Justification::centred, 3);
        paintScaleLabels (g);
        return;
    }

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (laneArea());

        const auto shown = shownLanes();
        for (int i = shown.getStart(); i < shown.getEnd(); ++i)
        {
            // A partial repaint leaves out the lanes that draw nothing inside it.
            const auto footprint = laneFootprint (i, lanes[(size_t) i].appear);
            if (! g.clipRegionIntersects (footprint))
                continue;

            // Each shape is rasterised over the bounds of the clip and then cut to its rectangles: narrowed to the
            // lane, a frame that repaints many lanes meets each shape with one or two rectangles, not all of them.
            // The footprint's sides are the lanes' own sides or a gap no shape of the lane reaches, so the
            // narrowing changes no pixel.
            juce::Graphics::ScopedSaveState laneClip (g);
            g.reduceClipRegion (footprint);
            const auto body = laneBounds (i);

            if (mode == modeTracks)
                paintTrackRow (g, lanes[(size_t) i], body);
            else
                paintGroupColumn (g, lanes[(size_t) i], body);
        }

        paintScrollBar (g);
    }

    paintScaleLabels (g);
    paintSoloBanner (g);
}

float LaneRack::backdropOpacity() const noexcept
{
    return (1.0f - 0.5f * soloAmount) * revealFade * revealAlpha;
}

void LaneRack::paintGround (juce::Graphics& g) const
{
    const float width = (float) getWidth(), height = (float) getHeight();
    const auto fill = atPaletteAlpha (rackFill);
    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 10.0f);
    // A path filled under a small clip can come out a level light along the clip's edge, and the lanes' area,
    // wholly inside the rounding, is where partial repaints clip: there the same opaque fill goes again as a plain
    // rectangle, whose pixels do not depend on the clip.
    if (fill.isOpaque())
        g.fillRect (laneArea());
    g.setColour (atPaletteAlpha (rackOutline));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f), 10.0f, 1.0f);

    const float opacity = backdropOpacity();
    if (backdrop.isValid() && opacity > 0.0f)
    {
        g.setOpacity (opacity);
        g.drawImage (backdrop, { 0.0f, 0.0f, width, height });
        g.setOpacity (1.0f);
    }
}

bool LaneRack::paintCachedLaneGround (juce::Graphics& g)
{
    // Inside the lanes' area the ground is the opaque fill with the backdrop blended over it, the same for every
    // frame until the size, the solo dim or the entrance moves. Kept for one-to-one pixels only (the cache is drawn
    // the way the window is, so its pixels are the ones a full paint puts there); a repaint that reaches the rim
    // draws the ground whole.
    const auto area = laneArea();
    const auto fill = atPaletteAlpha (rackFill);
    // (The rack slides in on a translation during its entrance; copied at a fraction of a pixel, the cache would
    // be resampled.)
    if (! juce::approximatelyEqual (pixelScale, 1.0f) || isTransformed() || ! fill.isOpaque() || ! backdrop.isValid()
        || area.isEmpty() || ! area.contains (g.getClipBounds()))
        return false;

    const float opacity = backdropOpacity();
    if (! laneGround.isValid() || laneGround.getBounds() != area.withZeroOrigin() || laneGroundOpacity != opacity
        || laneGroundFill != fill)
    {
        laneGround = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
        juce::Graphics cache (laneGround);
        cache.setOrigin (-area.getPosition());
        cache.setColour (fill);
        cache.fillRect (area);
        if (opacity > 0.0f)
        {
            cache.setOpacity (opacity);
            cache.drawImage (backdrop, getLocalBounds().toFloat());
        }
        laneGroundOpacity = opacity;
        laneGroundFill = fill;
    }

    g.drawImageAt (laneGround, area.getX(), area.getY());
    return true;
}

juce::Rectangle<float> LaneRack::scrollTrack() const noexcept
{
    if (! (innerExtent() < contentLength()))
        return {};

    const float iw = innerWidth(), ih = innerHeight();
    if (mode == modeTracks)
    {
        const float t = std::min (iw, 3.0f);
        return { iw + 10.0f - t, 10.0f, t, ih };
    }

    const float t = std::min (ih, 3.0f);
    return { 10.0f, ih + 10.0f - t, iw, t };
}

void LaneRack::paintScrollBar (juce::Graphics& g) const
{
    const auto track = scrollTrack();
    if (track.isEmpty())
        return;

    const float c = contentLength();
    const float ratio = innerExtent() / c;
    const float position = scrollPos / c;
    const float iw = innerWidth(), ih = innerHeight();
    juce::Rectangle<float> thumb;

    if (mode == modeTracks)
        thumb = { track.getX(), position * ih + 10.0f, track.getWidth(), std::max (ratio * ih, 0.0f) };
    else
        thumb = { position * iw + 10.0f, track.getY(), std::max (ratio * iw, 0.0f), track.getHeight() };

    g.setColour (atPaletteAlpha (rackOutline));
    g.fillRoundedRectangle (track, 1.5f);
    g.setColour (atPaletteAlpha (dimText));
    g.fillRoundedRectangle (thumb, 1.5f);
}

void LaneRack::paintSoloBanner (juce::Graphics& g) const
{
    if (soloAmount <= 0.02f)
        return;

    g.setColour (dimText.withAlpha (std::clamp (0.8f * soloAmount * revealAlpha, 0.0f, 1.0f)));
    g.setFont (rackFont (9.0f, true, 0.16f));
    g.drawText ("SOLO",
                juce::Rectangle<float> (10.0f, 2.0f, std::max ((float) getWidth() - 20.0f, 0.0f),
                                        std::max (std::min ((float) getHeight(), 16.0f) - 4.0f, 0.0f)),
                juce::Justification::topRight, true);
}

//============================================================================== a Tracks row
void LaneRack::paintTrackRow (juce::Graphics& g, const Lane& lane, juce::Rectangle<float> body) const
{
    const float L = laneAlpha (lane);
    const float x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const auto boxes = rackgeom::rowBoxes (body);
    const float nw = boxes.nameWidth;

    g.setColour (laneFill.withAlpha (L));
    g.fillRoundedRectangle (body, 7.0f);

    const float mx = boxes.meter.getX(), my = boxes.meter.getY();
    const float mw = boxes.meter.getWidth(), mh = boxes.meter.getHeight();

    // A frame that repaints only the meters leaves the name, the solo button and the trim column out.
    if (g.clipRegionIntersects (boxes.name.getSmallestIntegerContainer()))
    {
        // Host colour strip and the name beside it.
        float nameOffset = std::min (nw, 7.5f);
        if (lane.colour != 0)
        {
            const float c = std::min (nw, 3.5f);
            g.setColour (juce::Colour (lane.colour).withAlpha (0.95f * L));
            g.fillRoundedRectangle (x, my, c, mh, 1.6f);
            nameOffset = c + std::min (nw - c, 4.0f);
        }

        g.setColour ((lane.isSelf ? brightText : laneText).withAlpha (L));
        g.setFont (rackFont (10.0f, true, 0.1f));
        g.drawText (lane.shownName,
                    juce::Rectangle<float> (x + nameOffset, y, std::max (nw - nameOffset - 18.0f, 0.0f), h),
                    juce::Justification::centredLeft, true);

        // Solo button.
        if (lane.soloed)
        {
            g.setColour (atPaletteAlpha (busAccent));
            g.fillEllipse (boxes.solo);
            g.setColour (atPaletteAlpha (rackFill));
        }
        else
        {
            g.setColour (atPaletteAlpha (hairline));
            g.drawEllipse (boxes.solo.getX() + 0.5f, boxes.solo.getY() + 0.5f, 13.0f, 13.0f, 1.0f);
            g.setColour (dimText.withAlpha (0.7f * L));
        }
        g.setFont (rackFont (8.5f, true, 0.02f));
        g.drawText ("S", boxes.solo, juce::Justification::centred, false);
    }

    // Meter.
    g.setColour (laneFill.brighter (0.06f).withAlpha (L));
    g.fillRoundedRectangle (mx, my, mw, mh, 3.0f);

    const float lw = std::max (mw * lane.meter, 0.0f);
    if (lw > 1.0f)
    {
        const auto bright = laneMeterColour (lane, true);
        g.setGradientFill (juce::ColourGradient (laneMeterColour (lane, false).withAlpha (0.85f * L), mx,
                                                 my + mh / 2.0f, bright.withAlpha (L), mx + lw, my + mh / 2.0f,
                                                 false));
        g.fillRoundedRectangle (mx, my, lw, mh, 3.0f);

        const float cap = std::min (lw, 2.2f);
        g.setColour (bright.brighter (0.3f).withAlpha (0.9f * L));
        g.fillRoundedRectangle (mx + lw - cap, my, cap, mh, 1.2f);
    }

    if (lane.muted)
    {
        g.setColour (dimText.withAlpha (L));
        g.setFont (rackFont (8.5f, true, 0.05f));
        g.drawText ("MUTED", juce::Rectangle<float> (mx, my, mw, mh), juce::Justification::centred, false);
    }

    // The trim column draws nothing in the lanes' last column, which a frame of moving meters repaints alone.
    if (g.clipRegionIntersects (boxes.trim.getSmallestIntegerContainer().withTrimmedRight (1)))
    {
        // Trim slider.
        const float sl = boxes.slider.getWidth();
        const float sx = boxes.slider.getX();
        const float cy = y + h / 2.0f;
        g.setColour (hairline.withAlpha (L));
        g.drawLine (sx, cy, sx + sl, cy, 1.0f);

        for (const float dB : { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f })
        {
            const float tx = sx + (dB + 12.0f) / 24.0f * sl;
            const float reach = dB == 0.0f ? 4.0f : 2.5f;
            g.drawLine (tx, cy - reach, tx, cy + reach, 1.0f);
        }

        const float px = sx + (std::clamp (lane.trimDb, -12.0f, 12.0f) + 12.0f) / 24.0f * sl - 3.5f;
        g.setColour (busAccent.withAlpha (0.24f * L));
        g.fillRoundedRectangle (px - 2.5f, cy - 9.0f, 12.0f, 18.0f, 4.5f);
        g.setColour (busAccent.brighter (0.35f).withMultipliedBrightness (0.85f).withAlpha (L));
        g.fillRoundedRectangle (px, cy - 6.5f, 7.0f, 13.0f, 3.0f);

        // Trim value.
        g.setColour (brightText.withAlpha (L));
        g.setFont (loom7::glass::makeFont (10.0f, false));
        g.drawText (velk::widgets::formatKnobValue (lane.trimDb, "dB"), boxes.value, juce::Justification::centred,
                    true);
    }

    if (lane.handle == selectedLane && hasKeyboardFocus (true))
    {
        g.setColour (brightText.withAlpha ((juce::uint8) 0xb2));
        g.drawRoundedRectangle (x + 0.75f, y + 0.75f, std::max (w - 1.5f, 0.0f), std::max (h - 1.5f, 0.0f), 7.0f,
                                1.0f);
    }

    if (rackgeom::flashShows (lane.appear))
    {
        const float k = rackgeom::flashReach (lane.appear);
        g.setColour (busAccent.withAlpha ((1.0f - lane.appear) * 0.3f * revealFade * revealAlpha));
        g.fillRoundedRectangle (x - k, y - k, std::max (w + 2.0f * k, 0.0f), std::max (h + 2.0f * k, 0.0f), 9.0f);
    }
}

//============================================================================== a Group-lanes column
void LaneRack::paintGroupColumn (juce::Graphics& g, const Lane& lane, juce::Rectangle<float> body) const
{
    const float L = laneAlpha (lane);
    const float x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();

    g.setColour (laneFill.withAlpha (L));
    g.fillRoundedRectangle (body, 7.0f);

    const auto bar = rackgeom::columnBar (body, lane.meter);
    const float ml = bar.getHeight();
    const auto bright = laneMeterColour (lane, true);
    g.setGradientFill (juce::ColourGradient (bright.withAlpha (L), x, bar.getY(),
                                             laneMeterColour (lane, false).withAlpha (0.85f * L), x, bar.getBottom(),
                                             false));
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (bright.brighter (0.3f).withAlpha (0.9f * L));
    g.fillRoundedRectangle (bar.withHeight (std::min (ml, 2.2f)), 1.2f);

    if (rackgeom::flashShows (lane.appear))
    {
        const float k = rackgeom::flashReach (lane.appear);
        g.setColour (channelAccent.withAlpha ((1.0f - lane.appear) * 0.3f * revealFade * revealAlpha));
        g.fillRoundedRectangle (x - k, y - k, std::max (w + 2.0f * k, 0.0f), std::max (h + 2.0f * k, 0.0f), 9.0f);
    }

    // Name, turned to read upward from the column's foot.
    {
        juce::Graphics::ScopedSaveState turned (g);
        const float cx = x + w / 2.0f, cy = y + h / 2.0f;
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, cy));

        const juce::Rectangle<float> box (cx - (h - 30.0f) / 2.0f, cy - w / 2.0f, h - 30.0f, w);
        const auto& text = lane.shownName;
        g.setFont (rackFont (9.0f, true, 0.14f));
        g.setColour (juce::Colours::black.withAlpha (0.55f * L));
        g.drawText (text, box.translated (1.0f, 1.0f), juce::Justification::centredLeft, true);
        g.setColour ((lane.isSelf ? brightText : laneText).withAlpha (L));
        g.drawText (text, box, juce::Justification::centredLeft, true);
    }

    // Solo and mute marks at the foot.
    const float marksHeight = std::min (h, 12.0f);
    auto strip = juce::Rectangle<float> (x + 3.0f, y + h - marksHeight + 2.0f, std::max (w - 6.0f, 0.0f),
                                         std::max (marksHeight - 4.0f, 0.0f));
    if (lane.soloed)
    {
        const auto dotArea = strip.removeFromLeft (std::min (strip.getWidth(), 7.0f));
        g.setColour (channelAccent.withAlpha (0.95f * revealAlpha));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (dotArea.getCentre()));
    }

    if (lane.muted)
    {
        g.setColour (dimText.withAlpha (L));
        g.setFont (rackFont (8.0f, true, 0.05f));
        g.drawText ("M", strip, juce::Justification::centredRight, false);
    }

    if (lane.isSelf)
    {
        g.setColour (channelAccent.withAlpha (0.25f * revealAlpha + 0.55f * L));
        g.drawRoundedRectangle (x + 0.8f, y + 0.8f, std::max (w - 1.6f, 0.0f),
                                std::max (h - marksHeight - 1.6f, 0.0f), 7.0f, 1.2f);
    }

    if (lane.colour != 0)
    {
        g.setColour (juce::Colour (lane.colour).withAlpha (0.9f * L));
        g.fillRoundedRectangle (x + 6.0f, y, std::max (w - 12.0f, 0.0f), 3.0f, 1.5f);
    }
}
