#pragma once

// Painters and small helpers shared by the editor, the view base, the look and feel and the widgets: the
// easing curve of every animation, an animated colour, the reveal progress, the room lighting behind the
// views (cached by the view base, so it may be slow), panel details and two colour blends for glowing
// widgets. Every painter leaves the Graphics state as it found it and paints nothing into an empty area.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk
{
/** The animation curve of the whole editor: a cubic Bezier with control points (0.16, 1) and (0.3, 1), for x
    limited to 0..1. Four fixed Newton steps, so its cost never depends on x. */
float ease (float x) noexcept;

/** The alpha byte of a strength: 0 at or below 0, 255 at or above 1, else strength x 255 rounded. */
juce::uint8 alphaByte (float strength) noexcept;

/** One frame of a glide toward `target` by `rate` of the way, landing on it once the rest is below `landing`: a
    step the drawing cannot show, so a settled display holds exactly still and asks for no repaint. */
float glideToward (float value, float target, float rate, float landing) noexcept;

/** A colour that fades toward its target along the shorter way round the hue circle. The owner advances
    elapsedMs; getCurrent reads the colour at that time. */
struct AnimatedColour
{
    juce::Colour target;
    float fromHue = 0.0f, fromSaturation = 0.0f, fromBrightness = 0.0f, fromAlpha = 0.0f;
    float toHue = 0.0f, toSaturation = 0.0f, toBrightness = 0.0f, toAlpha = 0.0f;
    float hueDelta = 0.0f;   // signed, -0.5..0.5
    float durationMs = 0.0f; // 0 = no transition
    float elapsedMs = 0.0f;

    /** Shows c at once and ends any transition. */
    void jumpTo (juce::Colour c);

    /** Starts a transition from the current colour to c; asking for the current target again changes
        nothing, so a running transition is not restarted. */
    void animateTo (juce::Colour c, float ms);

    juce::Colour getCurrent() const;
};

/** The overall progress 0..1 of a view's entrance reveal: 1 when done (state 0), 0 while pending (state 1),
    and while running an eased ramp over the last 70 % of the whole reveal. */
float revealProgress (int revealState, int revealGroups, float revealStaggerMs, float revealDurationMs,
                      float revealElapsedMs) noexcept;

/** Strengths of the room painter's layers. lightX and lightY place the light as fractions of the area. */
struct RoomLighting
{
    float wash = 0.0f;
    float keyLight = 0.0f;
    float floorGlow = 0.0f;
    float floorHueShift = 0.0f;
    float floorBand = 0.0f;
    float cornerShade = 0.0f;
    float grain = 0.0f;
    float lightX = 0.5f;
    float lightY = 0.5f;
    float coreLight = 0.0f;
};

/** Layered lighting of a room in colour c: wash, key light, core light, floor glow and floor band (each only
    with intensity above 0), then the corner shade and the grain of the lighting. */
void paintRoom (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, const RoomLighting& lighting,
                float intensity);

/** Darkens the four corners; the strength is capped at 0.2. */
void paintCornerShade (juce::Graphics& g, juce::Rectangle<float> area, float strength);

/** A fixed film grain of black and white specks, at most at opacity 0.012; the same pattern on every call. */
void paintGrain (juce::Graphics& g, juce::Rectangle<float> area, float opacity);

/** The 128 x 128 grain tile that paintGrain repeats. */
juce::Image makeGrainTile();

/** c pulled toward the hue of a warm (red to yellow) base, with a richer saturation; c itself for cool or
    grey bases. */
juce::Colour warmTint (juce::Colour base, juce::Colour c);

/** The accent-lit 1 px outline of a panel, bright at the top and gone at the bottom. */
void paintAccentRim (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour accent, float strength);

/** A faint white line just inside the top edge of a rounded panel. */
void paintTopHighlight (juce::Graphics& g, juce::Rectangle<float> area, float corner, float strength);

/** The shaded round well that a knob sits in, centred in the area. */
void paintKnobWell (juce::Graphics& g, juce::Rectangle<float> area);

/** The signed hue change from one hue to another (0..1 each) along the shorter way round, -0.5..0.5. */
float shortHueDelta (float fromHue, float toHue) noexcept;

/** Hue, saturation, brightness and alpha blended by t (0..1), the hue the shorter way round. */
juce::Colour lerpColourHsb (juce::Colour from, juce::Colour to, float t);

/** lerpColourHsb, paler half way (the saturation dips by up to 85 %). */
juce::Colour lerpColourPale (juce::Colour from, juce::Colour to, float t);

/** c with its HSB brightness multiplied by factor, at most 1. */
juce::Colour scaleBrightness (juce::Colour c, float factor);

/** Every channel of c moved toward white: 255 - (255 - channel) x keep, truncated; alpha kept. */
juce::Colour lightenChannels (juce::Colour c, float keep);
} // namespace velk
