/*
 * Tests the shared drawing helpers: the easing curve, alpha rounding, colour interpolation and
 * AnimatedColour transitions, the reveal timing, warm tints, and the painters for room lighting,
 * corner shade, grain, top highlight, accent rim and knob well. Pure functions are checked against
 * worked numbers or an independently solved curve. Painters are rendered through render into a
 * cleared ARGB image and judged by the alpha and colour of chosen pixels, by isBlank, or by
 * samePixels against another render. The AnimatedColour tests set elapsedMs directly rather than
 * letting time pass.
 */
#include "editor/theme/ViewDrawing.h"

#include "tests/editor/ImageTestSupport.h"
#include "uikit/glass/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
namespace palette = loom7::glass::palette;
using velk::test::isBlank;
using velk::test::samePixels;

/** The timing curve solved exactly (bisection on the Bezier's x), to hold the four Newton steps against. */
double exactEase (double x)
{
    x = juce::jlimit (0.0, 1.0, x);
    // The curve is a cubic Bezier whose x is 0.58 t^3 - 0.06 t^2 + 0.48 t for a parameter t; the
    // result is 1 - (1 - t)^3 at the t that yields x.
    const auto X = [] (double t) { return 0.58 * t * t * t - 0.06 * t * t + 0.48 * t; };
    double lo = 0.0, hi = 1.0;
    // Two hundred halvings of [0, 1] pin t far below float precision; the ternary chooses whether
    // lo or hi moves to the midpoint.
    for (int i = 0; i < 200; ++i)
        (X ((lo + hi) / 2.0) < x ? lo : hi) = (lo + hi) / 2.0;
    return 1.0 - std::pow (1.0 - lo, 3.0);
}

juce::Image blankImage (int w = 64, int h = 64)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

juce::Image render (const std::function<void (juce::Graphics&)>& paint, int w = 64, int h = 64)
{
    // A cleared image starts at alpha 0 everywhere, so any visible pixel was painted by the
    // callback.
    auto image = blankImage (w, h);
    juce::Graphics g (image);
    paint (g);
    return image;
}

float hueDistance (float a, float b)
{
    const auto d = std::abs (a - b);
    return std::min (d, 1.0f - d);
}
} // namespace

TEST (Ease, FollowsTheExactCurveAndClampsOutsideZeroToOne)
{
    struct Case
    {
        float x;
        double expected;
    };
    // Inputs below 0 and above 1 clamp to the ends, and the inner points must match the bisected
    // curve to within 1e-5.
    const Case cases[] = {{-1.0f, 0.0},
                          {0.0f, 0.0},
                          {0.1f, exactEase (0.1)},
                          {0.25f, exactEase (0.25)},
                          {0.5f, exactEase (0.5)},
                          {0.9f, exactEase (0.9)},
                          {1.0f, 1.0},
                          {2.0f, 1.0}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_NEAR (velk::ease (c.x), c.expected, 1.0e-5);
    }

    // Steep start, slow settle: about half way at a tenth of the time.
    EXPECT_NEAR (velk::ease (0.1f), 0.5f, 0.02f);
    // Each 0.01 step must not go down, allowing 1e-6 for float rounding.
    for (float x = 0.0f; x < 1.0f; x += 0.01f)
        EXPECT_LE (velk::ease (x), velk::ease (x + 0.01f) + 1.0e-6f) << x;
}

TEST (AlphaByte, RoundsStrengthsAndClampsTheEnds)
{
    struct Case
    {
        float strength;
        int expected;
    };
    // The expected bytes are strength x 255 rounded to nearest and clamped: 0.002 x 255 = 0.51
    // gives 1, 0.45 x 255 = 114.75 gives 115, and 0.5 x 255 = 127.5 gives 128.
    const Case cases[] = {{-0.5f, 0},  {0.0f, 0},     {0.002f, 1}, {0.45f, 115},
                          {0.5f, 128}, {0.999f, 255}, {1.0f, 255}, {3.0f, 255}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.strength);
        EXPECT_EQ ((int)velk::alphaByte (c.strength), c.expected);
    }
}

TEST (AnimatedColour, JumpsWhenToldToAndOnAZeroDuration)
{
    velk::AnimatedColour colour;
    colour.jumpTo (palette::channelAccent);
    EXPECT_EQ (colour.getCurrent(), palette::channelAccent);
    EXPECT_EQ (colour.durationMs, 0.0f);

    // A zero duration lands on the target at once instead of starting a transition.
    colour.animateTo (palette::busAccent, 0.0f);
    EXPECT_EQ (colour.getCurrent(), palette::busAccent);
    EXPECT_EQ (colour.durationMs, 0.0f);
}

TEST (AnimatedColour, TheSameTargetDoesNotRestartARunningTransition)
{
    velk::AnimatedColour colour;
    colour.jumpTo (palette::channelAccent);
    colour.animateTo (palette::busAccent, 280.0f);
    // Setting elapsedMs directly puts the transition half way through its 280 ms.
    colour.elapsedMs = 140.0f;
    const auto halfWay = colour.getCurrent();

    // Asking again for the target already being approached must keep both the elapsed time and the
    // current colour.
    colour.animateTo (palette::busAccent, 280.0f);

    EXPECT_EQ (colour.elapsedMs, 140.0f);
    EXPECT_EQ (colour.getCurrent(), halfWay);
    EXPECT_NE (halfWay, palette::channelAccent);
    EXPECT_NE (halfWay, palette::busAccent);

    colour.elapsedMs = 280.0f;
    EXPECT_EQ (colour.getCurrent(), palette::busAccent);
}

TEST (AnimatedColour, TakesTheShortWayRoundTheHueCircle)
{
    velk::AnimatedColour colour;
    colour.jumpTo (juce::Colour::fromHSV (0.95f, 0.8f, 0.9f, 1.0f));
    // From hue 0.95 to 0.05 the short way crosses 0, so hueDelta is +0.1 and every sample stays
    // within 0.06 of red.
    colour.animateTo (juce::Colour::fromHSV (0.05f, 0.8f, 0.9f, 1.0f), 100.0f);
    EXPECT_NEAR (colour.hueDelta, 0.1f, 0.01f);

    for (float t = 0.0f; t < 100.0f; t += 10.0f)
    {
        colour.elapsedMs = t;
        EXPECT_LT (hueDistance (colour.getCurrent().getHue(), 0.0f), 0.06f) << "through red, not green, at " << t;
    }
}

TEST (AnimatedColour, AGreyEndBorrowsTheOtherEndsHue)
{
    const auto orange = palette::busAccent;
    const auto blue = juce::Colour (0xff3a7bff);

    struct Case
    {
        const char* name;
        juce::Colour from, to, hueOf;
    };
    const Case cases[] = {{"orange to grey", orange, juce::Colour (0xff808080), orange},
                          {"grey to blue", juce::Colour (0xff404040), blue, blue},
                          {"orange to transparent black", orange, juce::Colour (0x00000000), orange}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        velk::AnimatedColour colour;
        colour.jumpTo (c.from);
        colour.animateTo (c.to, 100.0f);

        // A grey or fully transparent end has no hue of its own, so the transition keeps the other
        // end's hue and hueDelta stays 0.
        EXPECT_FLOAT_EQ (colour.hueDelta, 0.0f);
        colour.elapsedMs = 5.0f; // early: the eased fade has taken away little of the colour yet
        const auto mid = colour.getCurrent();
        EXPECT_GT (mid.getSaturation(), 0.05f);
        EXPECT_LT (hueDistance (mid.getHue(), c.hueOf.getHue()), 0.01f);
    }
}

TEST (RevealProgress, FollowsTheRevealState)
{
    struct Case
    {
        const char* name;
        int state;
        float elapsed;
        float expected;
    };
    // Three groups, 40 ms apart, 280 ms each: the whole reveal is max (520, 360) = 520 ms and the backdrop waits
    // for the first 156 ms of it.
    const Case cases[] = {{"done", 0, 0.0f, 1.0f},
                          {"pending", 1, 300.0f, 0.0f},
                          {"running, first frame", 2, 0.0f, 0.0f},
                          {"running, before 30 %", 2, 150.0f, 0.0f},
                          {"running, half of the rest", 2, 156.0f + 182.0f, velk::ease (0.5f)},
                          {"running, at the end", 2, 520.0f, 1.0f},
                          {"running, beyond the end", 2, 900.0f, 1.0f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // State 0 reads as done and 1 as pending; while running, progress is ease((elapsed - 156)
        // / 364) after the 30 % wait, so 156 + 182 ms is half of the rest.
        EXPECT_NEAR (velk::revealProgress (c.state, 3, 40.0f, 280.0f, c.elapsed), c.expected, 1.0e-5f);
    }

    // A longer stagger stretches the whole: 5 groups of 100 ms stagger make 400 + 280 = 680 ms.
    EXPECT_NEAR (velk::revealProgress (2, 5, 100.0f, 280.0f, 204.0f + 238.0f), velk::ease (0.5f), 1.0e-5f);
}

TEST (WarmTint, WarmBasesPullTheTintTowardTheirHue)
{
    const auto tint = juce::Colour::fromHSV (0.6f, 0.3f, 0.7f, 0.5f);

    struct Case
    {
        const char* name;
        juce::Colour base;
        float weight; // expected share of the pull, 0 = unchanged
    };
    const Case cases[] = {
        {"cyan base", juce::Colour (0xff00ffff), 0.0f},
        {"grey base", juce::Colour (0xff808080), 0.0f},
        {"orange base", juce::Colour::fromHSV (30.0f / 360.0f, 0.8f, 1.0f, 1.0f), 1.0f},
        {"yellow-green base at 85 degrees", juce::Colour::fromHSV (85.0f / 360.0f, 0.8f, 1.0f, 1.0f), 0.5f},
        {"rose base at 340 degrees", juce::Colour::fromHSV (340.0f / 360.0f, 0.8f, 1.0f, 1.0f), 0.5f},
        {"faint orange base", juce::Colour::fromHSV (30.0f / 360.0f, 0.1f, 1.0f, 1.0f), 0.4f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = velk::warmTint (c.base, tint);

        // A weight of 0 means the tint must come back exactly as it went in.
        if (c.weight == 0.0f)
        {
            EXPECT_EQ (result, tint);
            continue;
        }

        const auto sb = c.base.getSaturation();
        const auto sc = tint.getSaturation();
        // The pull aims at 1.35 times the larger saturation, capped at 1, scaled by the weight:
        // for the orange base 0.8 x 1.35 = 1.08 caps at 1, giving 0.3 + 0.7 x 1 = 1.0; for the
        // faint one 0.3 x 1.35 = 0.405 gives 0.3 + 0.105 x 0.4 = 0.342.
        const auto expectedSaturation = sc + (std::min (1.0f, std::max (sc, sb) * 1.35f) - sc) * c.weight;
        // The result is opaque even though the tint's own alpha is 0.5.
        EXPECT_EQ (result.getAlpha(), 255);
        EXPECT_LT (hueDistance (result.getHue(), c.base.getHue()), 0.01f);
        EXPECT_NEAR (result.getSaturation(), expectedSaturation, 0.01f);
        EXPECT_NEAR (result.getBrightness(), tint.getBrightness(), 0.01f);
    }
}

TEST (ColourLerps, BlendHueTheShortWayAndPaleHalfWay)
{
    const auto from = juce::Colour::fromHSV (0.9f, 1.0f, 1.0f, 1.0f);
    const auto to = juce::Colour::fromHSV (0.1f, 0.6f, 0.5f, 0.2f);

    struct Case
    {
        float t;
        float hue, saturation, brightness, alpha;
    };
    // Half way, hue 0.9 to 0.1 goes the short way through 0, while saturation (1 + 0.6) / 2 = 0.8,
    // brightness 0.75 and alpha 0.6 are plain averages; a t outside 0..1 clamps to the ends.
    const Case cases[] = {{-1.0f, 0.9f, 1.0f, 1.0f, 1.0f},
                          {0.0f, 0.9f, 1.0f, 1.0f, 1.0f},
                          {0.5f, 0.0f, 0.8f, 0.75f, 0.6f},
                          {1.0f, 0.1f, 0.6f, 0.5f, 0.2f},
                          {2.0f, 0.1f, 0.6f, 0.5f, 0.2f}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.t);
        const auto hsb = velk::lerpColourHsb (from, to, c.t);
        EXPECT_LT (hueDistance (hsb.getHue(), c.hue), 0.01f);
        EXPECT_NEAR (hsb.getSaturation(), c.saturation, 0.01f);
        EXPECT_NEAR (hsb.getBrightness(), c.brightness, 0.01f);
        EXPECT_NEAR (hsb.getFloatAlpha(), c.alpha, 0.01f);

        const auto pale = velk::lerpColourPale (from, to, c.t);
        const auto t = juce::jlimit (0.0f, 1.0f, c.t);
        // The pale blend scales saturation by 1 - 0.85 sin(pi t), which is 1 at the ends and 0.15
        // at t = 0.5, so the middle saturation is 0.8 x 0.15 = 0.12.
        const auto paling = 1.0f - 0.85f * std::sin (juce::MathConstants<float>::pi * t);
        EXPECT_LT (hueDistance (pale.getHue(), c.hue), 0.02f); // a pale colour's hue is coarser in 8 bits
        EXPECT_NEAR (pale.getSaturation(), c.saturation * paling, 0.01f);
        EXPECT_NEAR (pale.getBrightness(), c.brightness, 0.01f);
        EXPECT_NEAR (pale.getFloatAlpha(), c.alpha, 0.01f);
    }
}

TEST (LightenChannels, MovesEachChannelTowardWhiteAndTruncates)
{
    // 255 - (255 - 0xa0) x 0.7407407 = 184.6 -> 184, 255 - (255 - 0x33) x 0.7407407 = 103.9 -> 103; alpha stays.
    EXPECT_EQ (velk::lightenChannels (juce::Colour (0x80ffa033), 0.7407407f), juce::Colour (0x80ffb867));
    // A factor of 1 leaves each channel where it is: 255 - (255 - 0) x 1 = 0, so black stays
    // black.
    EXPECT_EQ (velk::lightenChannels (juce::Colour (0xff000000), 1.0f), juce::Colour (0xff000000));
}

TEST (ViewPainters, PaintNothingIntoAnEmptyArea)
{
    // Every lighting term is non-zero, so each part of paintRoom has a chance to draw.
    velk::RoomLighting everything{0.2f, 0.2f, 0.2f, 0.1f, 0.2f, 0.2f, 0.01f, 0.5f, 0.5f, 0.2f};
    const std::function<void (juce::Graphics&, juce::Rectangle<float>)> painters[] = {
        [&] (juce::Graphics& g, juce::Rectangle<float> a)
        { velk::paintRoom (g, a, palette::busAccent, everything, 1.0f); },
        [] (juce::Graphics& g, juce::Rectangle<float> a) { velk::paintCornerShade (g, a, 0.2f); },
        [] (juce::Graphics& g, juce::Rectangle<float> a) { velk::paintGrain (g, a, 0.012f); },
        [] (juce::Graphics& g, juce::Rectangle<float> a)
        { velk::paintAccentRim (g, a, 4.0f, palette::busAccent, 1.0f); },
        [] (juce::Graphics& g, juce::Rectangle<float> a) { velk::paintTopHighlight (g, a, 4.0f, 1.0f); },
        [] (juce::Graphics& g, juce::Rectangle<float> a) { velk::paintKnobWell (g, a); },
    };
    // Zero width, zero height and negative width all count as empty.
    const juce::Rectangle<float> emptyAreas[] = {
        {10.0f, 10.0f, 0.0f, 40.0f}, {10.0f, 10.0f, 40.0f, 0.0f}, {10.0f, 10.0f, -5.0f, 40.0f}};

    int index = 0;
    for (const auto& painter : painters)
    {
        SCOPED_TRACE (index++);
        for (const auto& area : emptyAreas)
            EXPECT_TRUE (isBlank (render ([&] (juce::Graphics& g) { painter (g, area); })));

        // The same painter does paint into a real area, so the check above is not vacuous.
        EXPECT_FALSE (isBlank (render ([&] (juce::Graphics& g) { painter (g, {4.0f, 4.0f, 56.0f, 56.0f}); })));
    }
}

TEST (ViewPainters, PaintNothingAtZeroStrength)
{
    const velk::RoomLighting lit{0.2f, 0.2f, 0.2f, 0.1f, 0.2f, 0.0f, 0.0f, 0.5f, 0.5f, 0.2f};
    const juce::Rectangle<float> area (0.0f, 0.0f, 64.0f, 64.0f);

    // With strength 0 the room must stay blank even though lighting terms are set.
    EXPECT_TRUE (
        isBlank (render ([&] (juce::Graphics& g) { velk::paintRoom (g, area, palette::busAccent, lit, 0.0f); })));
    EXPECT_TRUE (isBlank (render ([&] (juce::Graphics& g) { velk::paintCornerShade (g, area, 0.0f); })));
    EXPECT_TRUE (isBlank (render ([&] (juce::Graphics& g) { velk::paintGrain (g, area, 0.0f); })));
    EXPECT_TRUE (
        isBlank (render ([&] (juce::Graphics& g) { velk::paintAccentRim (g, area, 4.0f, palette::busAccent, 0.0f); })));
    EXPECT_TRUE (isBlank (render ([&] (juce::Graphics& g) { velk::paintTopHighlight (g, area, 4.0f, 0.0f); })));
}

TEST (PaintRoom, AWashAloneFillsTheAreaInTheBaseColour)
{
    velk::RoomLighting washOnly;
    washOnly.wash = 0.5f;
    const auto image = render (
        [&] (juce::Graphics& g) {
            velk::paintRoom (g, {8.0f, 8.0f, 48.0f, 48.0f}, palette::busAccent, washOnly, 1.0f);
        });

    // (4, 4) lies outside the area, which starts at 8, so nothing is painted there.
    EXPECT_EQ (image.getPixelAt (4, 4).getAlpha(), 0);
    const auto inside = image.getPixelAt (30, 30);
    // A wash of 0.5 fills at alpha 0.5 x 255, about 128, in the base colour's RGB.
    EXPECT_NEAR (inside.getAlpha(), 128, 1);
    EXPECT_NEAR (inside.getRed(), palette::busAccent.getRed(), 2);
    EXPECT_NEAR (inside.getGreen(), palette::busAccent.getGreen(), 2);
    EXPECT_NEAR (inside.getBlue(), palette::busAccent.getBlue(), 2);
}

TEST (PaintRoom, TheKeyLightIsBrightestAtTheLight)
{
    velk::RoomLighting key;
    key.keyLight = 0.5f;
    key.lightX = 0.25f;
    key.lightY = 0.5f;
    const auto image = render (
        [&] (juce::Graphics& g) {
            velk::paintRoom (g, {0.0f, 0.0f, 128.0f, 64.0f}, palette::busAccent, key, 1.0f);
        },
        128, 64);

    // lightX 0.25 and lightY 0.5 of a 128 x 64 area put the light at (32, 32), where alpha is
    // about keyLight 0.5 x 255 and higher than at x = 90.
    EXPECT_GT (image.getPixelAt (32, 32).getAlpha(), image.getPixelAt (90, 32).getAlpha());
    EXPECT_NEAR (image.getPixelAt (32, 32).getAlpha(), 128, 3);
}

TEST (PaintCornerShade, DarkensTheCornersOnlyAndCapsTheStrength)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 64.0f, 64.0f);
    // Strength 0.2 gives a corner alpha near 0.2 x 255 = 51, and the centre stays clear.
    const auto shaded = render ([&] (juce::Graphics& g) { velk::paintCornerShade (g, area, 0.2f); });

    for (const auto& corner : {juce::Point<int> (0, 0), {63, 0}, {0, 63}, {63, 63}})
        EXPECT_NEAR (shaded.getPixelAt (corner.x, corner.y).getAlpha(), 51, 4) << corner.toString();
    EXPECT_EQ (shaded.getPixelAt (32, 32).getAlpha(), 0);

    // Strength 1 paints exactly as 0.2 does, so the strength is capped at no more than 0.2.
    EXPECT_TRUE (samePixels (shaded, render ([&] (juce::Graphics& g) { velk::paintCornerShade (g, area, 1.0f); })));
}

TEST (PaintGrain, TheTileIsFixedAndItsSpecksAreHalfTransparent)
{
    const auto tile = velk::makeGrainTile();
    ASSERT_EQ (tile.getWidth(), 128);
    ASSERT_EQ (tile.getHeight(), 128);
    // Two builds of the tile must match pixel for pixel, so the grain does not change from call to
    // call.
    EXPECT_TRUE (samePixels (tile, velk::makeGrainTile()));

    int white = 0, black = 0;
    for (int y = 0; y < 128; ++y)
    {
        for (int x = 0; x < 128; ++x)
        {
            const auto pixel = tile.getPixelAt (x, y);
            // Every speck's alpha lies between 63 and 192, and white and black specks must each
            // fill more than a third of the 16384 pixels.
            EXPECT_GE (pixel.getAlpha(), 63);
            EXPECT_LE (pixel.getAlpha(), 192);
            (pixel.getBrightness() > 0.5f ? white : black)++;
        }
    }
    EXPECT_GT (white, 128 * 128 / 3);
    EXPECT_GT (black, 128 * 128 / 3);
}

TEST (PaintGrain, TheTileComesFromDrand48SeededWithItsName)
{
    // Worked out apart from the product's code: drand48's generator from the bytes "L7M1GRN1", three steps per
    // pixel, row by row.
    struct Case
    {
        int x, y;
        bool white;
        int alpha;
    };
    const Case cases[] = {{0, 0, true, 170},  {1, 0, true, 88},     {2, 0, true, 150},
                          {0, 1, false, 113}, {64, 32, false, 126}, {127, 127, true, 100}};

    const auto tile = velk::makeGrainTile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::Point<int> (c.x, c.y).toString());
        const auto pixel = tile.getPixelAt (c.x, c.y);
        // These values pin the tile to one exact sequence, so any change of generator, seed or
        // draw order fails here.
        EXPECT_EQ (pixel.getAlpha(), c.alpha);
        if (c.white)
            EXPECT_GT (pixel.getBrightness(), 0.95f);
        else
            EXPECT_EQ (pixel.getBrightness(), 0.0f);
    }
}

TEST (PaintGrain, PaintsTheSamePatternOnEveryCallAndHoldsItsOpacity)
{
    // On an opaque black ground, where the white specks of so faint a grain still lift a few pixels.
    const auto paintOn = [] (float opacity)
    {
        return render (
            [opacity] (juce::Graphics& g)
            {
                g.fillAll (palette::black);
                velk::paintGrain (g, {0.0f, 0.0f, 256.0f, 64.0f}, opacity);
            },
            256, 64);
    };

    const auto first = paintOn (0.012f);
    // The faint grain must change the black ground, repeat exactly on a second call, and paint the
    // same at 0.5 as at 0.012 while differing at 0.004, so any opacity from 0.012 up is held to
    // one ceiling.
    EXPECT_FALSE (samePixels (first, render ([] (juce::Graphics& g) { g.fillAll (palette::black); }, 256, 64)));
    EXPECT_TRUE (samePixels (first, paintOn (0.012f)));
    EXPECT_TRUE (samePixels (first, paintOn (0.5f)));
    EXPECT_FALSE (samePixels (first, paintOn (0.004f)));
}

TEST (PaintTopHighlight, LightsOneRowJustInsideTheTop)
{
    const auto image = render (
        [] (juce::Graphics& g) {
            velk::paintTopHighlight (g, {0.0f, 0.0f, 64.0f, 32.0f}, 6.0f, 1.0f);
        });

    // Row 1 is lit while rows 0 and 3 are not, so the highlight is a single row one pixel inside
    // the top.
    EXPECT_GT (image.getPixelAt (32, 1).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (32, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (32, 3).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 30); // fades out at the ends
}

TEST (PaintAccentRim, IsBrightAtTheTopAndGoneAtTheBottom)
{
    const auto image = render (
        [] (juce::Graphics& g) {
            velk::paintAccentRim (g, {0.0f, 0.0f, 64.0f, 64.0f}, 8.0f, palette::busAccent, 1.0f);
        });

    // The rim is bright at the top edge, clear in the middle and nearly gone at the bottom, and on
    // the left edge y = 20 is brighter than y = 50, so it fades downward.
    EXPECT_GT (image.getPixelAt (32, 0).getAlpha(), 150);
    EXPECT_EQ (image.getPixelAt (32, 32).getAlpha(), 0); // only an outline
    EXPECT_LT (image.getPixelAt (32, 63).getAlpha(), 10);
    EXPECT_GT (image.getPixelAt (0, 20).getAlpha(), image.getPixelAt (0, 50).getAlpha());
}

TEST (PaintKnobWell, IsACentredRoundWellInTheSquareOfTheShorterSide)
{
    const auto image = render ([] (juce::Graphics& g) { velk::paintKnobWell (g, {0.0f, 0.0f, 64.0f, 32.0f}); }, 64, 32);

    // In a 64 x 32 area the well is the 32 px circle centred at (32, 16); x = 10 is 22 px from
    // that centre, beyond the 16 px radius.
    EXPECT_EQ (image.getPixelAt (10, 16).getAlpha(), 0);  // outside the 32 px circle centred at x = 32
    EXPECT_GT (image.getPixelAt (32, 16).getAlpha(), 20); // dark centre
    EXPECT_GT (image.getPixelAt (32, 0).getAlpha(), 100); // the rim's top
}
