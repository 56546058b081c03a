/*
 * Draws the CHANNEL and BUS track and turns clicks and keys into a choice through choose. choose
 * calls onModeChosen only for the side not already shown. setBus records the mode the view shows.
 * stepSlide, called once per frame, glides the thumb position toward that side, and paint draws it
 * from that position.
 */
#include "editor/widgets/ModeSwitch.h"

#include "editor/theme/ViewDrawing.h"
#include "editor/widgets/HeaderWidgetParts.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

#include <cmath>

namespace velk::widgets
{
namespace palette = loom7::glass::palette;

namespace
{
    // Each step covers 30 % of the remaining distance. Motion stops once it is within 0.003 of the
    // end.
    constexpr float slideStep = 0.3f;
    constexpr float slideRest = 0.003f;
} // namespace

ModeSwitch::ModeSwitch() : PressableHeaderWidget ("Channel or Bus mode")
{
}

ModeSwitch::~ModeSwitch()
{
    onModeChosen = nullptr;
}

void ModeSwitch::setBus (bool shouldShowBus)
{
    if (isBus == shouldShowBus)
        return;

    isBus = shouldShowBus;
    repaint();
}

void ModeSwitch::stepSlide()
{
    const float target = isBus ? 1.0f : 0.0f;

    // The slide is never snapped to the end, so it can rest up to 0.003 short of it. Repaints
    // happen only while it moves.
    if (std::abs (slide - target) <= slideRest)
        return;

    // Going from 0 toward 1 gives 0.3, 0.51, 0.657 and so on.
    slide += (target - slide) * slideStep;
    repaint();
}

bool ModeSwitch::isOnBusSide (juce::Point<float> position) const
{
    // The exact middle counts as the CHANNEL side.
    return position.x > (float) getWidth() / 2.0f;
}

void ModeSwitch::choose (bool busSide)
{
    if (busSide == isBus || onModeChosen == nullptr)
        return;

    // The hook is copied first, because calling it may delete the switch and its member.
    auto hook = onModeChosen; // the view may rebuild itself and delete this switch
    hook (busSide);
}

void ModeSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (beginPress (e))
        pressedOnBusSide = isOnBusSide (e.position);
}

void ModeSwitch::mouseUp (const juce::MouseEvent& e)
{
    // A release on the other half from the press does nothing.
    if (endPress (e) && isOnBusSide (e.position) == pressedOnBusSide)
        choose (pressedOnBusSide);
}

bool ModeSwitch::keyPressed (const juce::KeyPress& key)
{
    if (ignoresKey (key))
        return false;

    const int code = key.getKeyCode();
    bool choice = false;

    // Return and Space toggle, Left picks CHANNEL and Right picks BUS. An arrow toward the side
    // already shown is still consumed.
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        choice = ! isBus;
    else if (code == juce::KeyPress::leftKey)
        choice = false;
    else if (code == juce::KeyPress::rightKey)
        choice = true;
    else
        return false;

    choose (choice);
    return true;
}

void ModeSwitch::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float r = h / 2.0f;
    const juce::Rectangle<float> track (0.0f, 0.0f, w, h);

    g.setColour (palette::field);
    g.fillRoundedRectangle (track, r);

    {
        // A dark gradient over the top 40 % and a faint line near the bottom are clipped to the
        // rounded track so they don't spill past its ends.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path shape;
        shape.addRoundedRectangle (track, r);
        g.reduceClipRegion (shape);
        g.setGradientFill (juce::ColourGradient (palette::black.withAlpha ((juce::uint8) 0x47), w / 2.0f, 0.0f,
                                                 palette::black.withAlpha ((juce::uint8) 0), w / 2.0f, 0.4f * h, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 0.4f * h));
        g.setColour (palette::white.withAlpha ((juce::uint8) 0x0b));
        g.fillRect (juce::Rectangle<float> (2.0f, h - 1.2f, juce::jmax (0.0f, w - 4.0f), 1.0f));
    }

    g.setColour (palette::rim.withAlpha ((juce::uint8) 0xe6));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), r, 1.0f);

    // The thumb colour blends the two accents in HSB by slide. Halfway through the glide it sits
    // between them.
    const auto thumbColour = scaleBrightness (lerpColourHsb (palette::channelAccent, palette::busAccent, slide), 0.85f);
    // The thumb covers half the track, inset by 2.5. For w = 120, h = 22 it is 55 x 17 and moves
    // from x = 2.5 to 62.5.
    const juce::Rectangle<float> thumb (w / 2.0f * slide + 2.5f, 2.5f, juce::jmax (w / 2.0f - 5.0f, 0.0f),
                                        juce::jmax (h - 5.0f, 0.0f));
    loom7::glass::drawLitPill (g, thumb, thumbColour, thumbColour.brighter (0.35f), thumb.getHeight() / 2.0f,
                               false);

    // The label under the thumb gets ink and the other gets muted text. They swap when the glide
    // passes halfway.
    const bool busLit = slide >= 0.5f;
    g.setFont (detail::captionFont());
    g.setColour (busLit ? palette::textMuted : palette::ink);
    g.drawText ("CHANNEL", juce::Rectangle<float> (0.0f, 0.0f, w / 2.0f, h), juce::Justification::centred, true);
    g.setColour (busLit ? palette::ink : palette::textMuted);
    // The BUS half gets w - w/2, so an odd width loses no pixel between the halves.
    g.drawText ("BUS", juce::Rectangle<float> (w / 2.0f, 0.0f, w - w / 2.0f, h), juce::Justification::centred, true);

    detail::paintFocusRing (g, *this, r);
}
} // namespace velk::widgets
