/*
 * Gives JUCE buttons, combo boxes, slider labels and linear and rotary sliders a glass look, using
 * the shared painters from GlassDrawing. The constructor sets palette colour ids. setAccentColours
 * stores the accent pair that later drawing reads for fills, focus rings and popup highlights.
 * Knobs and linear thumbs are rendered into images at the display's pixel scale and kept in
 * knobCache, keyed by size, quantised accent colour and scale. getCachedKnobImage reuses or
 * overwrites entries, replacing the least recently used one first, and drawKnobImage maps an image
 * back to logical size.
 */
#include "uikit/glass/GlassLookAndFeel.h"

namespace loom7::glass
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// A slider's text box is a label whose parent is the slider, so any label with another parent gets
// nullptr here.
const juce::Slider* sliderParentOf (const juce::Label& label)
{
    return dynamic_cast<const juce::Slider*> (label.getParentComponent());
}

juce::Colour alpha (juce::Colour colour, int alphaByte)
{
    return colour.withAlpha ((juce::uint8)alphaByte);
}

juce::Point<float> polar (float cx, float cy, float radius, float angle)
{
    // JUCE's angle convention: radians clockwise from twelve o'clock.
    return {cx + radius * std::sin (angle), cy - radius * std::cos (angle)};
}

// Angles use the same clockwise-from-twelve convention as polar, and each arc starts a new
// sub-path.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

struct QuantisedAccent
{
    float hue, saturation, brightness;
};

// Rounds hue to 24 steps and saturation and brightness to 16 steps each, so accents that differ
// only slightly map to the same values.
QuantisedAccent quantise (juce::Colour accent)
{
    float h = 0.0f, s = 0.0f, b = 0.0f;
    accent.getHSB (h, s, b);
    return {std::round (h * 24.0f) / 24.0f, std::round (s * 16.0f) / 16.0f, std::round (b * 16.0f) / 16.0f};
}

// Draws a knob into a square ARGB image whose side is the diameter plus a margin m = ceil(0.3 d)
// on each side, where the shadow is drawn. For sizePx 20 at scale 2: d is 20, l is 10, m is 6, the
// side is 32 and the image is 64 x 64 pixels. Sizes below 8 are drawn at 8.
juce::Image renderKnob (int sizePx, QuantisedAccent key, float scale)
{
    const auto diameter = (float)juce::jmax (sizePx, 8);
    const auto l = diameter / 2.0f;
    const auto m = std::ceil (0.3f * diameter);
    const auto side = diameter + 2.0f * m;
    const auto c = side / 2.0f;
    const auto pixels = juce::jmax (1, (int)std::ceil (side * scale));

    juce::Image image (juce::Image::ARGB, pixels, pixels, true, juce::NativeImageType());
    juce::Graphics g (image);
    // The drawing below uses logical units, and this transform maps them onto the image's physical
    // pixels.
    g.addTransform (juce::AffineTransform::scale (scale));

    {
        // A radial shadow, shifted 0.11 l downward, reaches 0.9 m past the body and fades to clear
        // through the added stops.
        const auto radius = 0.9f * m + l;
        juce::ColourGradient shadow (alpha (palette::black, 0x7a), c, c + 0.11f * l, alpha (palette::black, 0),
                                     c + radius, c + 0.11f * l, true);
        shadow.addColour (0.6, alpha (palette::black, 0x52));
        shadow.addColour (0.78, alpha (palette::black, 0x21));
        shadow.addColour (0.91, alpha (palette::black, 0x0a));
        g.setGradientFill (shadow);
        g.fillEllipse (c - radius, c + 0.11f * l - radius, 2.0f * radius, 2.0f * radius);
    }

    // The body fills the square inset by the margin, so its centre is the canvas centre c.
    const juce::Rectangle<float> body (m, m, diameter, diameter);
    {
        juce::ColourGradient fill (palette::glassTop.brighter (0.1f), 0.0f, body.getY(), palette::field.darker (0.16f),
                                   0.0f, body.getBottom(), false);
        fill.addColour (0.52, palette::glassTop.darker (0.03f));
        g.setGradientFill (fill);
        g.fillEllipse (body);
    }

    {
        juce::Graphics::ScopedSaveState clipped (g);
        juce::Path bodyPath;
        bodyPath.addEllipse (body);
        g.reduceClipRegion (bodyPath);
        const auto sheenHeight = juce::jmax (0.0f, 0.42f * diameter);
        g.setGradientFill (juce::ColourGradient::vertical (alpha (palette::white, 0x11), m, alpha (palette::white, 0),
                                                           m + sheenHeight));
        g.fillRect (m, m, diameter, sheenHeight);
    }

    // A dark inner ring comes first, then the light rim inset 0.5 px.
    g.setColour (alpha (palette::black, 0x1a));
    g.drawEllipse (body.reduced (0.055f * l), juce::jmax (1.0f, 0.11f * l));

    g.setColour (alpha (palette::rim, 0xf2));
    g.drawEllipse (m + 0.5f, m + 0.5f, juce::jmax (0.0f, diameter - 1.0f), juce::jmax (0.0f, diameter - 1.0f), 1.1f);

    // A dark arc centred on pi, which is six o'clock, spans 1.15 radians each way.
    g.setColour (alpha (palette::black, 0x57));
    strokeArc (g, c, c, l - 0.8f, pi - 1.15f, pi + 1.15f, 1.2f);

    // This is the only part that depends on the accent: a tint of its hue with low saturation and
    // brightness lifted into 0.55 to 0.95.
    const auto tint = juce::Colour::fromHSV (key.hue, 0.16f * key.saturation,
                                             juce::jlimit (0.0f, 1.0f, 0.55f + 0.4f * key.brightness), 1.0f);
    struct Glint
    {
        float halfAngle, thickness;
        int alphaByte;
    };
    // Three arcs around twelve o'clock, narrower ones more opaque, stack into a glint that
    // brightens toward the top.
    for (const auto glint : {Glint{1.45f, 1.6f, 0x1f}, Glint{1.15f, 1.3f, 0x4d}, Glint{0.8f, 1.0f, 0x99}})
    {
        g.setColour (alpha (tint, glint.alphaByte));
        strokeArc (g, c, c, l - 1.0f, -glint.halfAngle, glint.halfAngle, glint.thickness);
    }

    return image;
}
} // namespace

GlassLookAndFeel::GlassLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, palette::background);
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::Label::textWhenEditingColourId, palette::textBright);
    setColour (juce::Slider::textBoxBackgroundColourId, palette::transparent);
    setColour (juce::Slider::textBoxOutlineColourId, palette::transparent);
    setColour (juce::Slider::textBoxTextColourId, palette::textBright);
    setColour (juce::TextEditor::backgroundColourId, palette::field);
    setColour (juce::TextEditor::outlineColourId, palette::transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::transparent);
    setColour (juce::TextEditor::textColourId, palette::textBright);
    setColour (juce::ComboBox::backgroundColourId, palette::field);
    setColour (juce::ComboBox::outlineColourId, palette::transparent);
    setColour (juce::ComboBox::textColourId, palette::text);
    setColour (juce::ComboBox::arrowColourId, palette::textMuted);
    setColour (juce::PopupMenu::backgroundColourId, palette::field);
    setColour (juce::PopupMenu::textColourId, palette::text);

    setAccentColours (defaultAccent, defaultAccentSoft);
}

GlassLookAndFeel::~GlassLookAndFeel()
{
    for (auto& entry : knobCache)
        entry.image = {};
}

// Changes no cached image here. A later lookup computes the key from accent again, so a new colour
// produces a miss and a fresh render.
void GlassLookAndFeel::setAccentColours (juce::Colour newAccent, juce::Colour newAccentSoft)
{
    accent = newAccent;
    accentSoft = newAccentSoft;

    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha ((juce::uint8)0xe6));
    setColour (juce::PopupMenu::highlightedTextColourId, palette::textOnAccent);
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8)0x59));
    setColour (juce::CaretComponent::caretColourId, accent);
}

// The key is the ARGB value of the quantised colour, so any two accents that round to the same HSB
// share a key.
juce::uint32 GlassLookAndFeel::knobColourKey (juce::Colour accentColour)
{
    const auto q = quantise (accentColour);
    return juce::Colour::fromHSV (q.hue, q.saturation, q.brightness, 1.0f).getARGB();
}

// Matches renderKnob's canvas side in logical units, so sizePx 20 gives 20 + 2 * 6 = 32.
int GlassLookAndFeel::knobCanvasSide (int sizePx)
{
    const auto diameter = juce::jmax (sizePx, 8);
    return diameter + 2 * (int)std::ceil (0.3f * (float)diameter);
}

juce::Image GlassLookAndFeel::getCachedKnobImage (int sizePx, float scale)
{
    const auto key = knobColourKey (accent);

    // One entry per size: a size already cached is re-rendered in place, else the least recently used
    // entry (the first of equals) makes room.
    auto* candidate = &knobCache.front();
    bool sizeFound = false;

    for (auto& entry : knobCache)
    {
        if (entry.sizePx == sizePx)
        {
            candidate = &entry;
            sizeFound = true;
            break;
        }
    }

    if (!sizeFound)
        for (auto& entry : knobCache)
            if (entry.lastUse < candidate->lastUse)
                candidate = &entry;

    // An entry taken for its age holds another size: it is never a hit, whatever its colour and scale.
    if (sizeFound && candidate->colourKey == key && juce::approximatelyEqual (candidate->scale, scale) &&
        candidate->image.isValid())
    {
        // A hit only bumps the use counter and returns the stored image.
        candidate->lastUse = ++knobUseCounter;
        return candidate->image;
    }

    // A miss, or a same-size entry whose colour or scale has changed, is overwritten in place with
    // a fresh render.
    candidate->sizePx = sizePx;
    candidate->colourKey = key;
    candidate->scale = scale;
    candidate->image = renderKnob (sizePx, quantise (accent), scale);
    candidate->lastUse = ++knobUseCounter;
    return candidate->image;
}

float GlassLookAndFeel::displayScaleOf (juce::Graphics& g)
{
    // Floored at 1, so knob images are never rendered below logical resolution.
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

void GlassLookAndFeel::drawKnobImage (juce::Graphics& g, const juce::Image& image, float scale,
                                      juce::Point<float> centre)
{
    // Dividing by scale turns physical pixels back into logical size: a 64-pixel image at scale 2
    // is drawn 32 units wide, centred on the given point.
    const auto w = (float)image.getWidth() / scale;
    const auto h = (float)image.getHeight() / scale;
    g.drawImage (image, juce::Rectangle<float> (w, h).withCentre (centre), juce::RectanglePlacement::stretchToFit);
}

void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool mouseOver, bool down)
{
    // A disabled button is drawn through a transparency layer at disabledOpacity, which ends when
    // this function returns.
    ScopedOpacityLayer layer (g, !button.isEnabled(), disabledOpacity);

    // The pill is inset 2 px on each side, leaving room for the focus ring outside it.
    const auto w = juce::jmax (0.0f, (float)button.getWidth() - 4.0f);
    const auto h = juce::jmax (0.0f, (float)button.getHeight() - 4.0f);

    // A toggled-on button gets the lit pill, inset a further 0.6 px per side, so its 1.8 px halo
    // reaches to 0.8 px from the edge.
    if (button.getToggleState())
        drawLitPill (g, {2.6f, 2.6f, juce::jmax (0.0f, w - 1.2f), juce::jmax (0.0f, h - 1.2f)}, accent, accentSoft,
                     h / 2.0f, down);
    else
        drawGlassPill (g, {2.0f, 2.0f, w, h}, h / 2.0f, mouseOver, down);

    if (button.hasKeyboardFocus (false))
    {
        g.setColour (alpha (accent, 0xa6));
        // The ring starts 0.6 px in and covers the pill plus 1.4 px on each side.
        g.drawRoundedRectangle (0.6f, 0.6f, juce::jmax (0.0f, w + 2.8f), juce::jmax (0.0f, h + 2.8f), h / 2.0f + 1.4f,
                                1.2f);
    }
}

void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool mouseOver, bool)
{
    ScopedOpacityLayer layer (g, !button.isEnabled(), disabledOpacity);

    g.setFont (getTextButtonFont (button, button.getHeight()));
    const auto textWidth = juce::jmax (0, button.getWidth() - 8);
    const auto height = button.getHeight();

    // Toggled text gets a dark accent copy one pixel lower, then the final text is drawn in
    // textOnAccent on top of it.
    if (button.getToggleState())
    {
        g.setColour (accent.darker (0.55f).withAlpha ((juce::uint8)0x8c));
        g.drawFittedText (button.getButtonText(), 4, 1, textWidth, height, juce::Justification::centred, 1);
        g.setColour (palette::textOnAccent);
    }
    else
    {
        g.setColour (mouseOver ? palette::textBright : palette::text);
    }

    g.drawFittedText (button.getButtonText(), 4, 0, textWidth, height, juce::Justification::centred, 1);
}

void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                     juce::ComboBox& box)
{
    // The pill is inset 0.8 px on each side with a fixed 8 px radius, and its hover state comes
    // from the box's own mouse-over.
    const auto w = juce::jmax (0.0f, (float)width - 1.6f);
    const auto h = juce::jmax (0.0f, (float)height - 1.6f);
    const juce::Rectangle<float> pill (0.8f, 0.8f, w, h);

    drawGlassPill (g, pill, 8.0f, box.isMouseOver (false), isButtonDown);

    if (box.hasKeyboardFocus (true))
    {
        g.setColour (alpha (accent, 0xa6));
        g.drawRoundedRectangle (pill, 8.0f, 1.0f);
    }

    // The chevron is centred 14 px in from the pill's right edge, half a pixel below the middle,
    // and points down.
    const auto cx = 0.8f + w - 14.0f;
    const auto cy = 0.8f + h / 2.0f + 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.5f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (palette::textMuted);
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto* slider = sliderParentOf (label);

    if (slider == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    // While the label is being edited nothing is drawn here, so the editor shows the text.
    if (label.isBeingEdited())
        return;

    // A disabled label or a disabled slider dims the text to alpha 0x66.
    const auto disabled = !label.isEnabled() || !slider->isEnabled();
    g.setColour (disabled ? alpha (palette::textBright, 0x66) : palette::textBright);
    g.setFont (makeFont (sliderValueFontHeight (*slider), true));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1);
}

juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Starts from V4's text box and overrides its colours: transparent at rest, and the field
    // background with an accent outline while editing.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, palette::textBright);
    label->setColour (juce::Label::backgroundColourId, palette::transparent);
    label->setColour (juce::Label::outlineColourId, palette::transparent);
    label->setColour (juce::Label::backgroundWhenEditingColourId, palette::field);
    label->setColour (juce::Label::outlineWhenEditingColourId, alpha (accent, 0x99));
    return label;
}

void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    const auto horizontal = style == juce::Slider::LinearHorizontal;

    // Only the two plain linear styles are drawn here, and every other style falls through to V4.
    if (!horizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    ScopedOpacityLayer layer (g, !slider.isEnabled(), disabledOpacity);

    constexpr float thickness = 5.0f;
    const auto fx = (float)x, fy = (float)y, fw = (float)width, fh = (float)height;
    // The track is the slider's extent minus 4 px at each end, and at least 8 px long. For
    // example, a width of 108 gives a 100 px track starting at x + 4.
    const auto length = juce::jmax (8.0f, (horizontal ? fw : fh) - 8.0f);

    // Track rectangle, and the fill running from the track's start (left, or bottom when vertical) to p.
    juce::Rectangle<float> track, fill;
    float p;

    if (horizontal)
    {
        track = {fx + (fw - length) / 2.0f, fy + (fh - thickness) / 2.0f, length, thickness};
        // sliderPos is clamped to the track, so the fill and the thumb centre stay on it.
        p = juce::jlimit (track.getX(), track.getRight(), sliderPos);
        fill = track.withRight (p);
    }
    else
    {
        track = {fx + (fw - thickness) / 2.0f, fy + (fh - length) / 2.0f, thickness, length};
        p = juce::jlimit (track.getY(), track.getBottom(), sliderPos);
        // The vertical fill runs from p down to the track bottom, because JUCE vertical sliders
        // have their minimum at the bottom.
        fill = track.withTop (p);
    }

    const auto tx = track.getX(), ty = track.getY();
    g.setColour (juce::Colour (0xff10141a));
    g.fillRoundedRectangle (track, 2.5f);

    g.setColour (alpha (palette::black, 0x73));
    if (horizontal)
        g.fillRect (tx + 1.5f, ty, juce::jmax (0.0f, length - 3.0f), 1.2f);
    else
        g.fillRect (tx, ty + 1.5f, 1.2f, juce::jmax (0.0f, length - 3.0f));

    g.setColour (alpha (palette::white, 0x0f));
    if (horizontal)
        g.fillRect (tx + 1.5f, ty + 5.4f, length - 3.0f, 1.0f);
    else
        g.fillRect (tx + 5.4f, ty + 1.5f, 1.0f, length - 3.0f);

    // The fill and its glow are skipped until the fill is longer than 1 px.
    if ((horizontal ? fill.getWidth() : fill.getHeight()) > 1.0f)
    {
        g.setColour (alpha (accent, 0x33));
        g.fillRoundedRectangle (fill.expanded (2.0f), 4.5f);
        g.setGradientFill (juce::ColourGradient (accent, fill.getBottomLeft(), accentSoft, fill.getTopRight(), false));
        g.fillRoundedRectangle (fill, 2.5f);
    }

    // The thumb diameter is the cross extent minus 4, kept within 12 to 20.
    const auto thumbSize = juce::jlimit (12, 20, (horizontal ? height : width) - 4);
    const auto centre =
        horizontal ? juce::Point<float> (p, track.getCentreY()) : juce::Point<float> (track.getCentreX(), p);
    const auto scale = displayScaleOf (g);
    drawKnobImage (g, getCachedKnobImage (thumbSize, scale), scale, centre);

    if (slider.hasKeyboardFocus (true))
    {
        g.setColour (alpha (palette::textBright, 0xa6));
        g.drawRoundedRectangle (slider.getLocalBounds().toFloat().reduced (1.0f), 4.0f, 1.2f);
    }

    // A grip line crosses the thumb perpendicular to the track, reaching 0.21 of the thumb size
    // each way.
    const auto half = 0.21f * (float)thumbSize;
    g.setColour (alpha (palette::textBright, 0xeb));
    if (horizontal)
        g.drawLine (centre.x, centre.y - half, centre.x, centre.y + half, 1.6f);
    else
        g.drawLine (centre.x - half, centre.y, centre.x + half, centre.y, 1.6f);
}

void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    ScopedOpacityLayer layer (g, !slider.isEnabled(), disabledOpacity);

    // d is the largest square inside the bounds less 6 px per side, R is the ring radius and k is
    // the knob radius. For a 100 x 100 slider: d is 88, R is 39.5, k is about 26.07 and the knob
    // image size is 52.
    const auto d = juce::jmin (juce::jmax (0.0f, (float)width - 12.0f), juce::jmax (0.0f, (float)height - 12.0f));
    const auto square = juce::Rectangle<float> ((float)x, (float)y, (float)width, (float)height)
                            .reduced (6.0f)
                            .withSizeKeepingCentre (d, d);
    const auto cx = square.getCentreX(), cy = square.getCentreY();
    const auto R = d / 2.0f - 4.5f;
    const auto k = 0.66f * R;
    const auto a = startAngle + position * (endAngle - startAngle);

    const auto scale = displayScaleOf (g);
    drawKnobImage (g, getCachedKnobImage (juce::jmax (10, juce::roundToInt (2.0f * k)), scale), scale, {cx, cy});

    // Focus draws a bright ring, and otherwise a pressed mouse draws a faint one; both sit just
    // outside the square.
    if (slider.hasKeyboardFocus (true))
    {
        g.setColour (alpha (palette::textBright, 0xa6));
        g.drawEllipse (square.expanded (1.0f), 1.3f);
    }
    else if (slider.isMouseButtonDown())
    {
        g.setColour (alpha (palette::textBright, 0x40));
        g.drawEllipse (square.expanded (1.0f), 0.8f);
    }

    // A slider too small for a ring has nothing more to draw than its knob.
    if (R <= 0.0f)
        return;

    // Ticks are drawn only when the gap between knob and ring is at least 10.5. In the 100 px case
    // R - k is 13.43, which gives inner 28.57 and outer min(34.5, 31.87) = 31.87.
    if (R - k >= 10.5f)
    {
        const auto inner = k + 2.5f;
        const auto outer = juce::jmin (R - 5.0f, k + 5.8f);

        // Draws 21 ticks from the start angle to the end angle, with indices 0, 5, 10, 15 and 20
        // brighter.
        for (int i = 0; i <= 20; ++i)
        {
            const auto angle = startAngle + (float)i * (endAngle - startAngle) / 20.0f;
            g.setColour (alpha (palette::textFaint, i % 5 == 0 ? 0x8c : 0x52));
            g.drawLine (juce::Line<float> (polar (cx, cy, inner, angle), polar (cx, cy, outer, angle)), 1.0f);
        }
    }

    g.setColour (alpha (palette::rim, 0xe6));
    strokeArc (g, cx, cy, R, startAngle, endAngle, 1.6f);

    // The value arc is skipped near zero. Otherwise a wide, faint accent stroke lies under a 3 px
    // gradient stroke.
    if (position > 0.004f)
    {
        g.setColour (alpha (accent, 0x29));
        strokeArc (g, cx, cy, R, startAngle, a, 9.0f);
        g.setGradientFill (juce::ColourGradient (accent, cx - R, cy + R, accentSoft, cx + R, cy - R, false));
        strokeArc (g, cx, cy, R, startAngle, a, 3.0f);
    }

    g.setColour (alpha (palette::textBright, 0xeb));
    // The pointer line runs from 45% to 88% of the knob radius along angle a.
    g.drawLine (juce::Line<float> (polar (cx, cy, 0.45f * k, a), polar (cx, cy, 0.88f * k, a)), 2.0f);

    // An accent dot sits on the ring at the pointer angle: a 4.2 px core inside a 9 px halo.
    const auto tip = polar (cx, cy, R, a);
    g.setColour (alpha (accentSoft, 0x59));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (tip));
    g.setColour (accentSoft);
    g.fillEllipse (juce::Rectangle<float> (4.2f, 4.2f).withCentre (tip));
}

juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (10.5f, true).withExtraKerningFactor (0.08f);
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return makeFont (13.0f, false);
}

juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (10.5f, true).withExtraKerningFactor (0.06f);
}

juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
{
    // A slider's text box uses the bold slider value font, while other labels keep their own font.
    if (auto* slider = sliderParentOf (label))
        return makeFont (sliderValueFontHeight (*slider), true);

    return label.getFont();
}
} // namespace loom7::glass
