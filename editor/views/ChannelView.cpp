/*
 * The face of a Channel instance: a header with the group chip and mode switch, the lane rack, the
 * TONE, COMP and OUTPUT knobs, and a level panel holding a CHANNEL badge, a dB readout, the track
 * label and MUTE and SOLO. Each frameTick reads the processor's own registry slot for group, solo,
 * peaks and label, smooths the level and repaints only the ink that changed. The OUTPUT knob is
 * shared with a Bus through the registry: local edits are gated on the slot being idle, and a
 * local touch cancels the registry's gesture for this slot. Reveal runs in three steps, header,
 * rack, then knobs and level panel, applied by applyReveal and mirrored by paint.
 */
#include "editor/views/ChannelView.h"

#include "editor/theme/BrandMark.h"
#include "editor/theme/ViewDrawing.h"
#include "editor/views/GroupChange.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"
#include "uikit/ui/ParameterValueEntry.h"

#include <cmath>
#include <cstring>

namespace
{
using loom7::glass::palette::channelAccent;
const juce::Colour labelColour{0xfff2f5f8};

/** An alpha made from reveal values, which may overshoot 0..1. */
float clampedAlpha (float a) noexcept { return juce::jlimit (0.0f, 1.0f, a); }
} // namespace

ChannelView::ChannelView (VelkSummingAudioProcessor& p)
    : processor (p),
      rack (p, 0),
      toneKnob (p.getParameters(), "tone", "TONE", 25.0, KnobFeel (false), false),
      compKnob (p.getParameters(), "comp", "COMP", 0.0, KnobFeel (false), false),
      outputKnob (p.getParameters(), "trim", "OUTPUT", 0.0, KnobFeel (true), false)
{
    // Every paint covers the whole view, so the editor behind it need not paint first.
    setOpaque (true);
    addAndMakeVisible (rack);

    // One gate serves both the slider and the typed entry, so neither a drag nor a typed value can
    // change the trim while outputEditAllowed answers false.
    const auto gate = [this] { return outputEditAllowed(); };
    outputKnob.slider.canInteract = gate;
    outputKnob.entry.canInteract = gate;
    // Runs only once the gate has let the interaction through; with no slot there is no registry
    // gesture to cancel.
    outputKnob.onInteractionStart = [this]
    {
        // The first local touch takes the trim back from a Bus that is riding it.
        if (processor.getSlotIndex() >= 0)
        {
            auto& registry = processor.getRegistry();
            registry.cancelGesture (registry.getHandle (processor.getSlotIndex()));
        }
    };

    // Knob, value suffix and tooltip in one table so the loop below treats the three knobs alike;
    // the tooltips are UTF-8 byte strings and go through fromUTF8.
    const struct
    {
        velk::widgets::ExactKnob& knob;
        const char* suffix;
        const char* tooltip;
    } knobs[] = {
        {toneKnob, " %", "TONE \xe2\x80\x94 transformer saturation; 0-100 %, scaled by the Bus ALL SATURATION. Double-click resets"},
        {compKnob, " %", "COMP \xe2\x80\x94 gentle 1.5:1 into the velk; slow attack, fast release, max 6 dB. 0 = exact bypass"},
        {outputKnob, " dB", "OUTPUT \xe2\x80\x94 channel trim; \xc2\xb1" "12 dB, the Bus TRACKS view can ride it remotely. Double-click resets"},
    };
    for (const auto& k : knobs)
    {
        k.knob.slider.setTextValueSuffix (k.suffix);
        k.knob.slider.setTooltip (juce::String::fromUTF8 (k.tooltip));
        k.knob.slider.setRepaintsOnMouseActivity (true);
        addAndMakeVisible (k.knob);
    }

    muteButton.setClickingTogglesState (true);
    muteButton.setTooltip (juce::String::fromUTF8 ("MUTE \xe2\x80\x94 cuts this Channel's own audio; 10 ms fade, click-free"));
    // The attachment binds the button to the "mute" parameter, so host automation and clicks move
    // the same value.
    muteAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.getParameters(), "mute",
                                                                                            muteButton);
    addAndMakeVisible (muteButton);

    // The lit state comes from the registry every frame; solo is session state, never a parameter.
    soloButton.setClickingTogglesState (false);
    soloButton.setTooltip (juce::String::fromUTF8 (
        "SOLO \xe2\x80\x94 solo within the group; every other Velk Channel ducks. Session state, never automated"));
    // Each click asks for the opposite of the slot's current solo; the button never toggles
    // itself, and frameTick sets its lit state from the slot afterwards.
    soloButton.onClick = [this] { processor.setSolo (velk::group::loadRelaxed (processor.getOwnSlot().solo) == 0); };
    addAndMakeVisible (soloButton);

    groupChip.setTooltip (juce::String::fromUTF8 (
        "GROUP \xe2\x80\x94 this instance's console (1-8); one group = one desk. The menu also holds OPTIONS"));
    groupChip.makeGroupAction = [this] { return makeGroupAction(); };
    // OPTIONS items are added only when optionsProvider has been set; otherwise the menu holds
    // just the group items.
    groupChip.addExtraItems = [this] (juce::PopupMenu& menu)
    {
        if (optionsProvider != nullptr)
            optionsProvider (menu);
    };
    addAndMakeVisible (groupChip);

    modeSwitch.setTooltip (juce::String::fromUTF8 ("MODE \xe2\x80\x94 CHANNEL on every track, BUS on the master; one Bus per group"));
    // Mode 1 is BUS and 0 is CHANNEL; the switch starts on CHANNEL, as this view is the Channel
    // face.
    modeSwitch.onModeChosen = [this] (bool isBus) { processor.setMode (isBus ? 1 : 0); };
    modeSwitch.setBus (false);
    addAndMakeVisible (modeSwitch);

    // The veil spans the whole view but is clipped to the rack in resized; frameTick feeds it the
    // rack's solo amount through setDim.
    addAndMakeVisible (dimVeil);

    // Three reveal groups match the revealStepOf (0), (1) and (2) used by applyReveal and paint;
    // applying once here puts the children in their start state before the first frame.
    revealGroups = 3;
    revealState = 1;
    applyReveal();
}

ChannelView::~ChannelView() = default;

//============================================================================== hooks
bool ChannelView::outputEditAllowed() const
{
    const auto slot = processor.getSlotIndex();
    // An instance without a slot has no Bus that could ride its trim, so editing is always
    // allowed.
    if (slot < 0)
        return true;

    auto& registry = processor.getRegistry();
    // With a slot, the handle must be valid and no gesture may be running on it.
    return registry.isValidAndIdle (registry.getHandle (slot));
}

std::function<void (int)> ChannelView::makeGroupAction()
{
    return velk::makeGroupChangeAction (*this, processor);
}

void ChannelView::remoteTrimGestureStarted()
{
    // A Bus starting to ride the trim ends any local drag, wheel or entry, so the two never write
    // the trim at once.
    outputKnob.cancelInteraction();
}

bool ChannelView::finishPendingEdits()
{
    const juce::Component::SafePointer<ChannelView> safe (this);

    // Each knob's pending wheel gesture, open entry and drag end where they were made; a hook on the way may
    // tear the view down.
    for (auto* knob : {&toneKnob, &compKnob, &outputKnob})
    {
        knob->cancelInteraction();
        // False tells the caller the view is gone and must not be touched again.
        if (safe == nullptr)
            return false;
    }

    return true;
}

juce::Slider* ChannelView::getPrimarySlider()
{
    return &toneKnob.slider;
}

//============================================================================== layout
void ChannelView::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // The header is at most 38 px high and the content keeps a 14 px margin on each side; e.g. 600
    // x 400 gives hh 38, cw 572, rh 362.
    const auto hh = juce::jmin (h, 38);
    const auto cw = juce::jmax (0, w - 28);
    const auto rh = h - hh;

    const auto headerHeight = juce::jmax (0, hh - 14);
    const auto switchWidth = juce::jmin (cw, 132);
    // The mode switch sits flush right and the chip to its left; gap and chip width shrink to the
    // space left, so on a narrow view they shrink to zero rather than overlap. At cw 572 the
    // switch starts at x 454 and the chip at 360.
    const auto switchX = 14 + cw - switchWidth;
    modeSwitch.setBounds (switchX, 7, switchWidth, headerHeight);
    auto spaceLeft = cw - switchWidth;
    const auto chipGap = juce::jmin (8, spaceLeft);
    spaceLeft -= chipGap;
    const auto chipWidth = juce::jmin (86, spaceLeft);
    groupChip.setBounds (switchX - chipGap - chipWidth, 7, chipWidth, headerHeight);

    // The bottom band is up to 128 px for the knobs; the rack takes the rest less 8 px, 226 px in
    // the 400 px example.
    const auto bh = juce::jmin (rh, 128);
    rack.setBounds (14, hh + 4, cw, juce::jmax (0, rh - bh - 8));

    const auto knobY = hh + 10 + (rh - bh);
    const auto kh = juce::jmax (0, bh - 20);
    // Each knob is a quarter of the width less 8, capped at 110; at cw 572 that is min (135, 110)
    // = 110.
    const auto kw = juce::jmin (cw / 4 - 8, 110);

    // Each width is limited by what the earlier ones left, so the three together never exceed cw.
    const auto toneWidth = juce::jlimit (0, cw, kw);
    const auto compWidth = juce::jlimit (0, cw - toneWidth, kw);
    const auto outputWidth = juce::jlimit (0, cw - toneWidth - compWidth, kw);
    toneKnob.setBounds (14, knobY, toneWidth, kh);
    compKnob.setBounds (14 + toneWidth, knobY, compWidth, kh);
    outputKnob.setBounds (14 + cw - outputWidth, knobY, outputWidth, kh);

    // The level panel fills the gap between COMP's right edge and OUTPUT's left: 234 to 476 in the
    // example.
    const auto gapX = compKnob.getRight();
    layoutLevelPanel ({gapX, knobY, outputKnob.getX() - gapX, kh});

    const velk::widgets::ExactKnob* knobList[] = {&toneKnob, &compKnob, &outputKnob};
    // knobList has three entries, so knobWells must hold no more than three.
    for (size_t i = 0; i < knobWells.size(); ++i)
    {
        const auto b = knobList[i]->getBounds();
        const auto t = juce::jmin (b.getHeight(), 15);
        // d is the dial's height after 15 px of title on top and up to 20 px of text below; at kh
        // 108, d = 73, the well is min (73, 110) + 6 = 79 px square, centred 51.5 px below the
        // knob's top.
        const auto d = (b.getHeight() - t) - juce::jmin (b.getHeight() - t, 20);
        const auto side = static_cast<float> (juce::jmin (d, b.getWidth()) + 6);
        const auto centre = juce::Point<float> (static_cast<float> (b.getX() + b.getWidth() / 2),
                                                static_cast<float> (b.getY() + t + d / 2));
        knobWells[i] = juce::Rectangle<float> (side, side).withCentre (centre);
    }

    dimVeil.setBounds (getLocalBounds());
    // The veil dims only over the rack.
    dimVeil.clipArea = rack.getBounds();

    finishLayout (channelAccent, {0.5f, 0.7f});
}

void ChannelView::layoutLevelPanel (juce::Rectangle<int> gap)
{
    const auto g = gap.getWidth();
    const auto knobY = gap.getY();
    const auto kh = gap.getHeight();
    // The panel is centred in the gap, at most 200 x 92; a 242 px gap gives 200 x 92.
    const auto pw = juce::jmin (g - 12, 200);
    const auto ph = juce::jmin (kh, 92);
    levelPanel = {gap.getX() + (g - pw) / 2, knobY + (kh - ph) / 2, pw, ph};

    const auto x = levelPanel.getX();
    const auto y = levelPanel.getY();
    int ix, iy, iw, ih, rowsBottom;

    // From 150 px wide the badge and readout share the top row with the label below; narrower
    // panels stack badge, label and readout.
    if (pw >= 150)
    {
        ix = x + 10;
        iy = y + 7;
        iw = juce::jmax (0, pw - 20);
        ih = juce::jmax (0, ph - 14);
        const auto badgeHeight = juce::jmin (ih, 16);
        badgeArea = {ix, iy, juce::jmin (iw, 64), badgeHeight};
        readoutArea = {badgeArea.getRight() + 6, iy, juce::jmax (0, iw - badgeArea.getWidth() - 6), badgeHeight};
        labelArea = {ix, iy + badgeHeight, iw, juce::jmin (ih - badgeHeight, 18)};
        rowsBottom = labelArea.getBottom();
    }
    else
    {
        ix = x + 7;
        iy = y + 5;
        iw = juce::jmax (0, pw - 14);
        ih = juce::jmax (0, ph - 10);
        const auto h1 = juce::jmin (ih, 16);
        badgeArea = {ix + (iw - 64) / 2, iy + (h1 - 16) / 2, 64, 16};
        labelArea = {ix, iy + h1, iw, juce::jmin (ih - h1, 16)};
        const auto left = ih - h1 - labelArea.getHeight();
        readoutArea = {ix, labelArea.getBottom(), iw, juce::jmin (left, 18)};
        rowsBottom = readoutArea.getBottom();
    }

    // What is left below the rows holds the buttons, at most 26 px high and centred; in the 200 x
    // 92 case 44 px remain and the buttons sit 9 px below the label.
    const auto left = iy + ih - rowsBottom;
    const auto buttonHeight = juce::jmin (left - 2, 26);
    const auto buttonY = rowsBottom + (left - buttonHeight) / 2;
    // Two 30 px buttons with a 10 px gap make 70 px, centred in the inner width.
    const auto muteX = ix + (iw - 70) / 2;
    muteButton.setBounds (muteX, buttonY, 30, juce::jmax (0, buttonHeight));
    soloButton.setBounds (muteX + 40, buttonY, 30, juce::jmax (0, buttonHeight));
}

//============================================================================== frame
float ChannelView::smoothLevel (float current, float peak)
{
    // The target is floored at silenceDb; the level climbs 60 % of the gap per frame and falls 9
    // %. From -20 dB, a -10 target gives -14, a -30 target gives -20.9.
    const auto target = juce::Decibels::gainToDecibels (peak, silenceDb);
    const auto rate = target > current ? 0.6f : 0.09f;
    return current + (target - current) * rate;
}

juce::String ChannelView::levelText (float db)
{
    // Anything that one decimal would show as -100.0 or lower reads "-inf".
    return db <= -99.95f ? juce::String ("-inf") : juce::String (db, 1);
}

void ChannelView::frameTick (float elapsedMs)
{
    advanceReveal (elapsedMs);
    rack.frameTick();
    modeSwitch.stepSlide();

    const auto& slot = processor.getOwnSlot();
    // The slot stores the group zero-based; the chip shows 1 to 8.
    groupChip.setGroup (velk::group::loadRelaxed (slot.group) + 1);
    // No notification, so setting the lit state never runs onClick.
    soloButton.setToggleState (velk::group::loadRelaxed (slot.solo) != 0, juce::dontSendNotification);
    setDim (rack.getSoloAmount());

    // The louder of the two channel peaks drives the single readout.
    const auto peak = juce::jmax (velk::group::loadRelaxed (slot.peakL), velk::group::loadRelaxed (slot.peakR));
    levelDb = smoothLevel (levelDb, peak);

    readLabelAndRepaint();
}

void ChannelView::readLabelAndRepaint()
{
    // The label is read every frame but rarely changes: only new bytes are turned into text.
    auto labelChanged = false;
    const auto raw = velk::group::Registry::readLabel (processor.getOwnSlot());
    // Comparing the raw bytes first keeps the string conversion off frames where nothing changed.
    if (std::strncmp (raw.text, labelSeen.text, sizeof (raw.text)) != 0)
    {
        labelSeen = raw;
        auto newLabel = LaneRack::labelToString (raw);
        if (newLabel.isEmpty())
            newLabel = "THIS TRACK";

        labelChanged = newLabel != label;
        if (labelChanged)
        {
            label = newLabel;
            labelUpper = label.toUpperCase();
        }
    }

    if (labelChanged)
    {
        // The whole panel repaints here, so the readout is recorded too and the partial repaint
        // below is skipped for this frame.
        shownReadout = levelText (levelDb);
        const auto area = levelPanel.getIntersection (getLocalBounds());
        if (!area.isEmpty())
            repaint (area);
        return;
    }

    // A moving level changes only the readout's glyphs: repaint where the old and the new text draw ink.
    if (const auto text = levelText (levelDb); text != shownReadout)
    {
        // Old and new ink are joined so the old glyphs are erased where the new text does not
        // cover them.
        const auto ink = readoutInk (shownReadout).getUnion (readoutInk (text));
        shownReadout = text;
        repaint (ink.getIntersection (getLocalBounds()));
    }
}

juce::Rectangle<int> ChannelView::readoutInk (const juce::String& text) const
{
    // A pixel of margin for the glyphs' anti-aliased edges; nothing else draws that close to them.
    return loom7::glass::valueReadoutInk (readoutArea.toFloat(), text, "dB", readoutScale)
        .translated (0.0f, revealStepOf (2).offsetPx)
        .getSmallestIntegerContainer()
        .expanded (1);
}

//============================================================================== reveal
void ChannelView::applyReveal()
{
    // Step 0 moves the header widgets, step 1 the rack, step 2 the knobs and level-panel buttons.
    const auto [a0, y0] = revealStepOf (0);
    setRevealState (groupChip, a0, y0);
    setRevealState (modeSwitch, a0, y0);

    const auto [a1, y1] = revealStepOf (1);
    // An identity transform when the rack has settled, instead of a zero translation.
    rack.setTransform (y1 == 0.0f ? juce::AffineTransform() : juce::AffineTransform::translation (0.0f, y1));
    rack.setRevealFade (velk::revealProgress (*this));
    rack.setRevealAlpha (a1);

    const auto [a2, y2] = revealStepOf (2);
    for (auto* child : std::initializer_list<juce::Component*>{&toneKnob, &compKnob, &outputKnob, &muteButton, &soloButton})
        setRevealState (*child, a2, y2);
}

//============================================================================== painting
juce::Colour ChannelView::accentAt (float alpha) const
{
    return channelAccent.withAlpha (clampedAlpha (alpha));
}

void ChannelView::paint (juce::Graphics& g)
{
    // When this answers false, nothing else is painted this time.
    if (! leaveOutSettledRack (g, rack, 1))
        return;

    paintGroundAndBackdrop (g);

    const auto [a0, y0] = revealStepOf (0);
    const auto [a2, y2] = revealStepOf (2);

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, y0));
        // The same 14 px margins and 38 px header height as resized, offset by the header's reveal
        // step.
        velk::paintBrandMark (g, juce::Rectangle<int> (14, 0, juce::jmax (0, getWidth() - 28), juce::jmax (0, juce::jmin (getHeight(), 38))).toFloat(),
                              a0, {});
    }

    // An empty badge means the level panel has no room or has not been laid out, so its badge,
    // readout and label are skipped.
    if (badgeArea.isEmpty())
        return;

    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::translation (0.0f, y2));

    const auto badge = badgeArea.toFloat();
    const auto corner = badge.getHeight() * 0.5f;
    g.setColour (accentAt (a2 * 0.1f));
    g.fillRoundedRectangle (badge, corner);
    g.setColour (accentAt (a2 * 0.55f));
    g.drawRoundedRectangle (badge.getX() + 0.5f, badge.getY() + 0.5f, juce::jmax (0.0f, badge.getWidth() - 1.0f),
                            juce::jmax (0.0f, badge.getHeight() - 1.0f), corner, 1.0f);

    auto badgeFont = loom7::glass::makeFont (9.5f, true);
    badgeFont.setExtraKerningFactor (0.08f);
    g.setFont (badgeFont);
    g.setColour (accentAt (a2 * 0.95f));
    g.drawText ("CHANNEL", badgeArea, juce::Justification::centred, true);

    const auto readoutColour = velk::lightenChannels (channelAccent, 0.7407407f).withAlpha (clampedAlpha (a2));
    loom7::glass::drawValueReadout (g, readoutArea.toFloat(), levelText (levelDb), "dB", readoutColour, readoutScale);

    auto labelFont = loom7::glass::makeFont (10.5f, true);
    labelFont.setExtraKerningFactor (0.14f);
    g.setFont (labelFont);
    g.setColour (labelColour.withAlpha (clampedAlpha (a2)));
    g.drawText (labelUpper, labelArea, juce::Justification::centred, true);
}

void ChannelView::paintBackdrop (juce::Graphics& g)
{
    // Nothing is painted before resized has given the panel a size; empty wells are skipped one by
    // one.
    if (levelPanel.isEmpty())
        return;

    paintAccentPanel (g, levelPanel.toFloat(), 10.0f, channelAccent, 7.0f);

    for (const auto& well : knobWells)
        if (!well.isEmpty())
            velk::paintKnobWell (g, well);
}
