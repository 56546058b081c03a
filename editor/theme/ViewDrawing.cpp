/*
 * Implements the editor's shared drawing helpers: easing, gliding, alpha conversion, HSB colour
 * blends, an animated colour, reveal progress, and the painters for rooms, corners, grain, rims,
 * highlights and knob wells. Colour work goes through the private Hsba record, so blends move the
 * hue by the signed short delta instead of through RGB. paintRoom derives its light colours from
 * the room colour and stacks up to five gradient layers under one saved Graphics state. It then
 * hands the corners and the grain to paintCornerShade and paintGrain. The grain comes from a
 * fixed-seed 48-bit generator, so its tile is identical on every call.
 */
#include "editor/theme/ViewDrawing.h"

#include "uikit/glass/Palette.h"

#include <cmath>
#include <cstdint>

namespace velk
{
namespace palette = loom7::glass::palette;

namespace
{
// Drops the whole part, and floor makes negatives wrap as well: -0.1 becomes 0.9 and 1.2 becomes
// 0.2.
float wrapHue (float hue) noexcept
{
    return hue - std::floor (hue);
}

struct Hsba
{
    float hue = 0.0f, saturation = 0.0f, brightness = 0.0f, alpha = 0.0f;

    // Reads hue, saturation and brightness as floats, plus the alpha; toColour turns the four
    // values back into a colour with fromHSV.
    static Hsba of (juce::Colour c)
    {
        Hsba v;
        c.getHSB (v.hue, v.saturation, v.brightness);
        v.alpha = c.getFloatAlpha();
        return v;
    }

    juce::Colour toColour() const { return juce::Colour::fromHSV (hue, saturation, brightness, alpha); }
};

// Saturation, brightness and alpha move linearly by t, clamped to 0..1, while the hue moves by the
// signed short delta and is rewrapped. From hue 0.9 to 0.1 at t = 0.5, the hue goes 0.9 + 0.2 ×
// 0.5 = 1.0, which wraps to 0.0 and never passes through 0.5.
Hsba blendHsb (juce::Colour from, juce::Colour to, float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);
    const auto a = Hsba::of (from);
    const auto b = Hsba::of (to);
    return {wrapHue (a.hue + t * shortHueDelta (a.hue, b.hue)), a.saturation + (b.saturation - a.saturation) * t,
            a.brightness + (b.brightness - a.brightness) * t, a.alpha + (b.alpha - a.alpha) * t};
}

// The shift is a fraction of the hue circle and is wrapped. The alpha is replaced outright, not
// scaled.
juce::Colour withHueShift (juce::Colour c, float shift, float alpha)
{
    auto v = Hsba::of (c);
    v.hue = wrapHue (v.hue + shift);
    v.alpha = alpha;
    return v.toColour();
}

// The strength goes through alphaByte, so strengths below 0 or above 1 clamp to 0 or 255.
juce::Colour at (juce::Colour c, float strength)
{
    return c.withAlpha (alphaByte (strength));
}

bool isEmpty (juce::Rectangle<float> area) noexcept
{
    return area.getWidth() <= 0.0f || area.getHeight() <= 0.0f;
}

juce::ColourGradient radialGradient (juce::Point<float> centre, float radius, juce::Colour inner, juce::Colour outer)
{
    // The edge point lies radius below the centre, so every colour stop is placed as a fraction of
    // that radius.
    return juce::ColourGradient (inner, centre, outer, centre.translated (0.0f, radius), true);
}

/** The square of side 2r around a point, inside the area: radial layers fade out within r, so painting
    beyond it would only cost time. */
juce::Rectangle<float> squareAround (juce::Point<float> centre, float r, juce::Rectangle<float> area)
{
    return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre).getIntersection (area);
}

void fillWithGradient (juce::Graphics& g, const juce::ColourGradient& gradient, juce::Rectangle<float> area)
{
    // Every layer funnels through here, so an empty target draws nothing; the callers hold the
    // saved state.
    if (isEmpty (area))
        return;

    g.setGradientFill (gradient);
    g.fillRect (area);
}

// drand48's generator, so that the grain is the same on every platform and in every build.
class Drand48
{
public:
    // The seed is cut to the generator's 48 bits.
    explicit Drand48 (std::uint64_t seed) noexcept : state (seed & mask) {}

    std::uint64_t next() noexcept
    {
        // Each step is state = (a × state + c) mod 2^48, with the modulo done by the mask. The
        // whole state is returned, and callers pick the bits they need.
        state = (multiplier * state + increment) & mask;
        return state;
    }

private:
    static constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
    static constexpr std::uint64_t increment = 11;
    static constexpr std::uint64_t mask = (1ULL << 48) - 1;
    std::uint64_t state;
};

// Packs the eight characters into one 64-bit number, the first character in the highest byte.
// Being constexpr, the seed is fixed at compile time.
constexpr std::uint64_t grainSeed()
{
    constexpr const char* text = "L7M1GRN1";
    std::uint64_t seed = 0;
    for (int i = 0; i < 8; ++i)
        seed = (seed << 8) | (std::uint64_t) (unsigned char)text[i];
    return seed;
}

double unitOf (std::uint64_t state) noexcept
{
    // Takes the top 32 of the 48 bits as a fraction of 2^32, which lies in 0..1. The cap keeps the
    // answer below 1.
    return std::min (0.9999999, (double)(state >> 16) * (1.0 / 4294967296.0));
}
} // namespace

// Solves the curve's x(t) = 0.58t³ − 0.06t² + 0.48t for t by Newton's method, starting from t = x,
// then returns y(t) = 1 − (1 − t)³. At t = 0.5, x is 0.2975 and the answer is 0.875, so the curve
// covers most of its travel in the first third of the time. Inputs 0 and 1 are fixed points and
// return 0 and 1.
float ease (float x) noexcept
{
    x = juce::jlimit (0.0f, 1.0f, x);
    auto t = x;

    for (int step = 0; step < 4; ++step)
    {
        const auto X = 0.58f * t * t * t - 0.06f * t * t + 0.48f * t;
        // The divisor is dx/dt. Its discriminant is negative, so it stays above zero for every t
        // and the step never divides by zero.
        t -= (X - x) / (1.74f * t * t - 0.12f * t + 0.48f);
    }

    // Newton steps can overshoot the ends, so t is clamped again before y is taken.
    t = juce::jlimit (0.0f, 1.0f, t);
    const auto rest = 1.0f - t;
    return 1.0f - rest * rest * rest;
}

float glideToward (float value, float target, float rate, float landing) noexcept
{
    // From 0 toward 1 at rate 0.25, the next value is 0.25. From 0.995 with landing 0.01, the next
    // value is 0.99625, which lies within 0.01 of the target and lands on exactly 1.
    const float next = value + (target - value) * rate;
    return std::abs (target - next) < landing ? target : next;
}

juce::uint8 alphaByte (float strength) noexcept
{
    if (strength <= 0.0f)
        return 0;
    if (strength >= 1.0f)
        return 255;
    // A strength of 0.2 gives 51.
    return (juce::uint8)juce::roundToInt (strength * 255.0f);
}

void AnimatedColour::jumpTo (juce::Colour c)
{
    // Both ends hold c and durationMs is 0, which getCurrent reads as "no transition" and answers
    // with target.
    target = c;
    const auto v = Hsba::of (c);
    fromHue = toHue = v.hue;
    fromSaturation = toSaturation = v.saturation;
    fromBrightness = toBrightness = v.brightness;
    fromAlpha = toAlpha = v.alpha;
    hueDelta = 0.0f;
    durationMs = 0.0f;
    elapsedMs = 0.0f;
}

void AnimatedColour::animateTo (juce::Colour c, float ms)
{
    if (c == target)
        return;

    // A zero or negative time snaps to the colour instead of fading.
    if (ms <= 0.0f)
    {
        jumpTo (c);
        return;
    }

    // The fade starts from what is on screen now, so a retarget in mid-fade continues from there
    // rather than jumping back to the old start.
    auto start = Hsba::of (getCurrent());
    auto end = Hsba::of (c);

    // A grey has no hue of its own: let it borrow the other end's, so the fade never swings round the circle.
    constexpr float grey = 0.001f;
    if (end.saturation < grey && start.saturation >= grey)
        end.hue = start.hue;
    else if (start.saturation < grey && end.saturation >= grey)
        start.hue = end.hue;

    target = c;
    fromHue = start.hue;
    fromSaturation = start.saturation;
    fromBrightness = start.brightness;
    fromAlpha = start.alpha;
    toHue = end.hue;
    toSaturation = end.saturation;
    toBrightness = end.brightness;
    toAlpha = end.alpha;
    // The delta is taken after the grey adjustment, so a fade to or from a grey has no hue change.
    hueDelta = shortHueDelta (fromHue, toHue);
    durationMs = ms;
    elapsedMs = 0.0f;
}

juce::Colour AnimatedColour::getCurrent() const
{
    // Once elapsed reaches the duration, or when the duration is 0, the answer is target.
    // Otherwise the eased fraction blends each channel: with 200 ms and 50 elapsed, p =
    // ease(0.25).
    if (!(durationMs > 0.0f && elapsedMs < durationMs))
        return target;

    const auto p = ease (elapsedMs / durationMs);
    return Hsba{wrapHue (fromHue + p * hueDelta), fromSaturation + (toSaturation - fromSaturation) * p,
                fromBrightness + (toBrightness - fromBrightness) * p, fromAlpha + (toAlpha - fromAlpha) * p}
        .toColour();
}

float revealProgress (int revealState, int revealGroups, float revealStaggerMs, float revealDurationMs,
                      float revealElapsedMs) noexcept
{
    // Any state other than 0 or 1 counts as running.
    if (revealState == 0)
        return 1.0f;
    if (revealState == 1)
        return 0.0f;

    // With 3 groups, a 100 ms stagger and a 400 ms duration, total is 600 (above the 520 floor)
    // and delay is 180. At 390 ms the ramp reads ease(0.5), and before 180 ms the negative
    // fraction clamps to 0.
    const auto total = juce::jmax (520.0f, (float)(revealGroups - 1) * revealStaggerMs + revealDurationMs);
    // The backdrop waits for the first controls to be on their way before it fades in.
    const auto delay = 0.3f * total;
    return ease ((revealElapsedMs - delay) / juce::jmax (1.0f, total - delay));
}

juce::Colour warmTint (juce::Colour base, juce::Colour c)
{
    // The weight follows the base hue in degrees: 1 up to 70°, falling linearly to 0 at 100°, 0
    // from there to 320°, then rising to 1 at 360°.
    const auto hue = base.getHue() * 360.0f;
    const auto sb = base.getSaturation();
    const auto sc = c.getSaturation();
    const auto bc = c.getBrightness();

    float weight = 0.0f;
    if (hue <= 70.0f)
        weight = 1.0f;
    else if (hue < 100.0f)
        weight = 1.0f - (hue - 70.0f) / 30.0f;
    else if (hue > 320.0f)
        weight = (hue - 320.0f) / 40.0f;

    // Base saturation scales the weight and gives full effect from 0.25. With a base at 30° and
    // saturation 0.5, and c at saturation 0.4, f is 1 and the new saturation is min(1, 0.5 × 1.35)
    // = 0.675. The result takes the base hue, c's brightness and alpha 1.
    const auto f = juce::jmin (1.0f, sb * 4.0f) * weight;
    if (f <= 0.0f)
        return c;

    const auto saturation = sc + (juce::jmin (1.0f, juce::jmax (sc, sb) * 1.35f) - sc) * f;
    return juce::Colour::fromHSV (base.getHue(), saturation, bc, 1.0f);
}

juce::Colour scaleBrightness (juce::Colour c, float factor)
{
    // A brightness of 0.8 scaled by 1.5 stops at 1.
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * factor));
}

juce::Colour lightenChannels (juce::Colour c, float keep)
{
    // A channel of 55 with keep 0.5 gives 255 − 200 × 0.5 = 155. A keep of 1 leaves the channel as
    // it is, and 0 makes it white; the int cast truncates.
    const auto lighten = [keep] (juce::uint8 channel)
    { return (juce::uint8) (int)(255.0f - (255.0f - (float)channel) * keep); };
    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}

void paintRoom (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, const RoomLighting& L, float intensity)
{
    if (isEmpty (area))
        return;

    // At intensity 0 the light layers are skipped, but the corner shade and the grain below still
    // draw.
    const auto k = juce::jlimit (0.0f, 1.0f, intensity);

    if (k > 0.0f)
    {
        juce::Graphics::ScopedSaveState saved (g);

        // M sits 40 % of the way from a brightened c to a whitened c. W is warmTint(c, M), so the
        // layers fade from M at the light toward W, which differs from M only for warm room
        // colours.
        const auto base = Hsba::of (c);
        const auto bright =
            juce::Colour::fromHSV (base.hue, base.saturation, juce::jmin (1.0f, base.brightness * 1.55f), base.alpha);
        const auto light = lightenChannels (c, 0.71428573f);
        const auto M = bright.interpolatedWith (light, 0.4f);
        const auto W = warmTint (c, M);

        const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        const auto size = juce::jmax (w, h);
        // The light point comes from lightX and lightY as fractions of the area.
        const juce::Point<float> P (x + w * L.lightX, y + h * L.lightY);

        if (L.wash > 0.0f)
        {
            g.setColour (at (c, k * L.wash));
            g.fillRect (area);
        }

        if (L.keyLight > 0.0f)
        {
            // The key light reaches 0.85 of the longer side. It is fully transparent from 0.7 of
            // that radius outward and is filled over the whole area.
            auto key = radialGradient (P, 0.85f * size, at (M, k * L.keyLight), at (W, 0.0f));
            key.addColour (0.18, at (M.interpolatedWith (W, 0.3f), L.keyLight * 0.62f * k));
            key.addColour (0.36, at (M.interpolatedWith (W, 0.7f), L.keyLight * 0.3f * k));
            // The jmin keeps this far stop at most 0.02 × k, however strong the key light is.
            key.addColour (0.55, at (W, juce::jmin (0.02f, L.keyLight) * k));
            key.addColour (0.7, at (W, 0.0f));
            fillWithGradient (g, key, area);
        }

        if (L.coreLight > 0.0f)
        {
            // The tight core, at 0.22 of the longer side, is transparent beyond its radius, so
            // only the square around the light point is filled.
            const auto r = 0.22f * size;
            auto core = radialGradient (P, r, at (M, k * L.coreLight), at (W, 0.0f));
            core.addColour (0.3, at (M.interpolatedWith (W, 0.25f), L.coreLight * 0.6f * k));
            core.addColour (0.6, at (M.interpolatedWith (W, 0.65f), L.coreLight * 0.22f * k));
            core.addColour (0.85, at (W, L.coreLight * 0.06f * k));
            fillWithGradient (g, core, squareAround (P, r, area));
        }

        if (L.floorGlow > 0.0f)
        {
            // The floor glow is turned by floorHueShift. It is anchored 24 % across and 12 % above
            // the bottom, with a radius of 0.6 of the longer side.
            const auto A = withHueShift (M, L.floorHueShift, 1.0f);
            const auto B = withHueShift (c, L.floorHueShift, c.getFloatAlpha());
            const auto F = warmTint (B, A);
            const juce::Point<float> Q (x + 0.24f * w, y + h - 0.12f * h);
            auto glow = radialGradient (Q, 0.6f * size, at (A, k * L.floorGlow), at (F, 0.0f));
            glow.addColour (0.3, at (A.interpolatedWith (F, 0.4f), L.floorGlow * 0.42f * k));
            glow.addColour (0.55, at (F, juce::jmin (0.015f, L.floorGlow) * k));
            glow.addColour (0.7, at (F, 0.0f));
            fillWithGradient (g, glow, area);
        }

        if (L.floorBand > 0.0f)
        {
            // The floor band is a vertical gradient over the lowest 38 % of the area: clear at its
            // top and strongest at the bottom edge.
            const auto top = y + h - 0.38f * h;
            juce::ColourGradient band (at (W, 0.0f), area.getCentreX(), top, at (M, k * L.floorBand), area.getCentreX(),
                                       y + h, false);
            band.addColour (0.3, at (W, L.floorBand * 0.09f * k));
            band.addColour (0.55, at (M.interpolatedWith (W, 0.55f), L.floorBand * 0.28f * k));
            band.addColour (0.8, at (M.interpolatedWith (W, 0.2f), L.floorBand * 0.62f * k));
            fillWithGradient (g, band, {x, top, w, 0.38f * h});
        }
    }

    paintCornerShade (g, area, L.cornerShade);
    paintGrain (g, area, L.grain);
}

void paintCornerShade (juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    if (isEmpty (area) || strength <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState saved (g);

    // The strength is clamped to 0..1 and then capped at 0.2.
    const auto s = juce::jmin (0.2f, juce::jlimit (0.0f, 1.0f, strength));
    const auto centre = area.getCentre();
    // Each corner's gradient reaches 40 % of the way to the centre, and the corner-to-centre
    // distance is the half diagonal, so r matches the fill square. For 200 × 150 the half diagonal
    // is 125 and r is 50.
    const auto halfDiagonal = 0.5f * std::hypot (area.getWidth(), area.getHeight());
    const auto r = 0.4f * halfDiagonal;
    const juce::Point<float> corners[] = {area.getTopLeft(), area.getTopRight(), area.getBottomLeft(),
                                          area.getBottomRight()};

    for (const auto corner : corners)
    {
        juce::ColourGradient shade (at (palette::black, s), corner, palette::transparent,
                                    corner + (centre - corner) * 0.4f, true);
        shade.addColour (0.4, at (palette::black, s * 0.42f));
        shade.addColour (0.7, at (palette::black, s * 0.12f));
        fillWithGradient (g, shade, squareAround (corner, r, area));
    }
}

juce::Image makeGrainTile()
{
    constexpr int side = 128;
    // The tile is a cleared software ARGB image.
    juce::Image tile (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Image::BitmapData pixels (tile, juce::Image::BitmapData::writeOnly);
    Drand48 random (grainSeed());

    for (int row = 0; row < side; ++row)
    {
        for (int column = 0; column < side; ++column)
        {
            // Three draws per pixel, in row-major order from the fixed seed, fix the pattern. Bit
            // 46 of the first draw picks white or black, and the other two average to an alpha of
            // 0.25..0.75.
            const auto s1 = random.next();
            const auto s2 = random.next();
            const auto s3 = random.next();
            const auto alpha = (unitOf (s3) + unitOf (s2)) * 0.25 + 0.25;
            const auto speck = ((s1 >> 46) & 1) != 0 ? palette::white : palette::black;
            pixels.setPixelColour (column, row, at (speck, (float)alpha));
        }
    }

    return tile;
}

void paintGrain (juce::Graphics& g, juce::Rectangle<float> area, float opacity)
{
    if (isEmpty (area) || opacity <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    // Grain is felt, not seen: stronger requests are held at the most that still reads as texture.
    g.setTiledImageFill (makeGrainTile(), (int)std::floor (area.getX()), (int)std::floor (area.getY()),
                         juce::jmin (opacity, 0.012f));
    g.fillRect (area);
}

void paintAccentRim (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour accent, float strength)
{
    if (isEmpty (area) || strength <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState saved (g);

    // The stroke runs from a whitened accent at full strength at the top, through 22 % at 45 % of
    // the height, to clear at the bottom.
    juce::ColourGradient rim (at (lightenChannels (accent, 0.7407407f), strength), area.getCentreX(), area.getY(),
                              accent.withAlpha ((juce::uint8)0), area.getCentreX(), area.getBottom(), false);
    rim.addColour (0.45, at (accent, strength * 0.22f));
    g.setGradientFill (rim);
    // The half-pixel inset puts the 1 px line on whole pixels inside the area.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                            juce::jmax (0.0f, area.getHeight() - 1.0f), corner, 1.0f);
}

void paintTopHighlight (juce::Graphics& g, juce::Rectangle<float> area, float corner, float strength)
{
    if (isEmpty (area) || strength <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState saved (g);

    juce::Path panel;
    panel.addRoundedRectangle (area, corner);
    // The clip keeps the line inside the rounded corners.
    g.reduceClipRegion (panel);

    const auto x = area.getX(), y = area.getY(), w = area.getWidth();
    // The line is clear at both ends and at full strength between 15 % and 85 % of the width.
    juce::ColourGradient line (palette::white.withAlpha ((juce::uint8)0), x + 1.0f, y + 1.5f,
                               palette::white.withAlpha ((juce::uint8)0), x + w - 1.0f, y + 1.5f, false);
    line.addColour (0.15, at (palette::white, strength));
    line.addColour (0.85, at (palette::white, strength));
    g.setGradientFill (line);
    g.fillRect (juce::Rectangle<float> (x + 1.0f, y + 1.0f, w - 2.0f, 1.0f));
}

void paintKnobWell (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (isEmpty (area))
        return;

    juce::Graphics::ScopedSaveState saved (g);

    const auto d = juce::jmin (area.getWidth(), area.getHeight());
    const auto well = area.withSizeKeepingCentre (d, d);

    // The well is dark at its centre, clear by 58 % of the radius and slightly dark again at 85 %,
    // then ringed by a 1 px rim.
    auto shade =
        radialGradient (well.getCentre(), d / 2.0f, palette::black.withAlpha ((juce::uint8)31), palette::transparent);
    shade.addColour (0.58, palette::transparent);
    shade.addColour (0.85, palette::black.withAlpha ((juce::uint8)14));
    g.setGradientFill (shade);
    g.fillEllipse (well);

    const auto rimSide = juce::jmax (0.0f, d - 1.0f);
    g.setColour (palette::panelRaised);
    g.drawEllipse (well.withSizeKeepingCentre (rimSide, rimSide), 1.0f);
}

juce::Colour lerpColourHsb (juce::Colour from, juce::Colour to, float t)
{
    return blendHsb (from, to, t).toColour();
}

juce::Colour lerpColourPale (juce::Colour from, juce::Colour to, float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);
    auto blend = blendHsb (from, to, t);
    // The factor 1 − 0.85 sin(πt) leaves the saturation whole at the ends and cuts it to 15 % at t
    // = 0.5.
    blend.saturation *= 1.0f - 0.85f * std::sin (juce::MathConstants<float>::pi * t);
    return blend.toColour();
}
float shortHueDelta (float fromHue, float toHue) noexcept
{
    // From hue 0.9 to 0.1 the raw delta of −0.8 becomes +0.2. A delta of exactly 0.5 is kept.
    auto delta = toHue - fromHue;
    if (delta > 0.5f)
        delta -= 1.0f;
    else if (delta < -0.5f)
        delta += 1.0f;
    return delta;
}

} // namespace velk
