/*
 * Builds and runs the Bus page of the editor. It holds a lane rack, ten parameter knobs, four
 * module lamps with a FLOOD switch, phase, level and meter displays, and a header with group, A/B,
 * copy, preset and mode controls. The constructor wires each control to a processor parameter or
 * action. resized spends the width and height through take in a fixed order (header, rack, then
 * three control rows) and stores the panel and well rectangles that paintBackdrop and paint draw
 * from. frameTick advances the reveal and the meters and polls the processor for meter levels,
 * PUSH state, program and preset changes and the Bus count. Calls that can end in the view's
 * deletion are followed by SafePointer checks.
 */
#include "editor/views/BusView.h"

#include "core/ParameterLayout.h"
#include "editor/theme/BrandMark.h"
#include "editor/theme/ViewDrawing.h"
#include "editor/views/GroupChange.h"
#include "services/presets/PresetOptions.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

#include <cmath>

namespace
{
using loom7::glass::palette::busAccent;
using loom7::glass::palette::channelAccent;

// The header takes min(height, 44).
constexpr int headerHeightMax = 44;
constexpr int margin = 16;
// Kept between the notice and its neighbours, on both sides.
constexpr int noticeGap = 8; // between the many-Buses notice and the components either side of it

/** What a knob's table row adds to its parameter: the unit suffix, its feel (percent or dB) and its tooltip. */
struct KnobTraits
{
    // Set as the slider's text suffix, for knobs after MIX only.
    const char* suffix;
    // Passed to KnobFeel to pick the knob's feel.
    bool decibels;
    const char* tooltip;
};

// In member order: ALL SATURATION, MIX, the four EQ bands, PUSH, WIDTH, SPACE, OUTPUT.
const KnobTraits knobTraits[] = {
    { "", false, "ALL SATURATION \xe2\x80\x94 scales every Channel's Tone and the bus amp; 0-200 %, 0 = bit-clean" },
    { "", false, "MIX \xe2\x80\x94 parallel blend of the whole Bus chain; 0-100 %. Double-click = 100 %" },
    { " dB", true, "LOW 45 HZ \xe2\x80\x94 wide low shelf; \xc2\xb1" "6 dB. Double-click resets" },
    { " dB", true, "LOW MIDS 550 \xe2\x80\x94 wide bell at 550 Hz; \xc2\xb1" "6 dB. Double-click resets" },
    { " dB", true, "HIGH MIDS 3K \xe2\x80\x94 wide bell at 3 kHz; \xc2\xb1" "6 dB. Double-click resets" },
    { " dB", true, "AIR 22K \xe2\x80\x94 air shelf voiced at 22 kHz; \xc2\xb1" "6 dB. Double-click resets" },
    { " %", false, "PUSH \xe2\x80\x94 opto bus glue; slow attack, fast release, capped at 3 dB. 0 = exact bypass" },
    { " %", false, "WIDTH \xe2\x80\x94 side-only expansion above the 130 Hz mono floor; caps at 130 %. 0 = exact bypass" },
    { " %", false,
      "SPACE \xe2\x80\x94 split-band harmonics; even warmth low, odd presence high. Seeded per instance, recall-safe" },
    { " dB", true, "OUTPUT \xe2\x80\x94 bus output trim; \xc2\xb1" "12 dB. Double-click resets" },
};

// Mirrors knobTraits and knobsInEditOrder; buildKnobs pairs the table with the knobs by position,
// so all three must keep one order.
enum KnobIndex
{
    allsatIndex,
    mixIndex,
    eqLowIndex,
    eqLowMidIndex,
    eqHighMidIndex,
    eqAirIndex,
    pushIndex,
    widthIndex,
    spaceIndex,
    outputIndex
};

// Paired by position with the lamps in buildModuleSwitches and with moduleSwitchTable.
const char* const moduleLampTooltips[] = {
    "EQ \xe2\x80\x94 module in or out of the chain; bypass glides to an exact null, click-free",
    "PUSH \xe2\x80\x94 module in or out of the chain; bypass glides to an exact null, click-free",
    "SPACE \xe2\x80\x94 module in or out of the chain; bypass glides to an exact null, click-free",
    "WIDTH \xe2\x80\x94 module in or out; off is an exact bypass, the phase-safety switch",
};

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String floodTooltip()
{
    // juce::String(value, places) formats the numbers: 4.2 with one place gives "4.2", and 3.0
    // with none gives "3".
    return utf8 ("FLOOD \xe2\x80\x94 flips Push into an upward expander; lifts up to ") + juce::String (4.2, 1) + " dB ("
         + juce::String (3.0, 0) + " dB of expansion plus up to " + juce::String (1.2, 1)
         + " dB on transient edges) instead of gluing down. Click-free";
}

float levelDb (float peak) noexcept
{
    // A peak of 0 reads −120 dB, the floor; a peak of 0.5 reads about −6.02 dB.
    return juce::Decibels::gainToDecibels (peak, -120.0f);
}

/** The square behind a knob's dial, under its caption and above its value field. */
juce::Rectangle<float> knobWellFor (juce::Rectangle<int> knob)
{
    const int h = knob.getHeight();
    const int caption = std::min (h, 15);
    // The top 15 px hold the caption and the bottom 20 px the value field. For an 80 × 100 knob
    // the dial is 100 − 15 − 20 = 65, the side is min(65, 80) + 6 = 71, and the centre sits 40 px
    // in and 15 + 32.5 px down.
    const int dial = (h - caption) - std::min (h - caption, 20);
    const float side = (float) std::min (dial, knob.getWidth()) + 6.0f;
    const float cx = (float) knob.getX() + (float) knob.getWidth() / 2.0f;
    const float cy = (float) (knob.getY() + caption) + (float) dial / 2.0f;
    return { cx - side / 2.0f, cy - side / 2.0f, side, side };
}

/** Takes up to `want` from what is left and answers it. */
int take (int& left, int want) noexcept
{
    // With 50 left and 80 wanted, 50 is given and 0 is left. A negative want gives 0, so the
    // budget never grows.
    const int taken = std::max (0, std::min (left, want));
    left -= taken;
    return taken;
}
} // namespace

//==============================================================================
BusView::BusView (VelkSummingAudioProcessor& p)
    : processor (p),
      rack (p, LaneRack::modeTracks),
      allsatKnob (p.getParameters(), "allsat", "ALL SATURATION", 100.0, KnobFeel (knobTraits[allsatIndex].decibels), true),
      mixKnob (p.getParameters(), "mix", "MIX", 100.0, KnobFeel (knobTraits[mixIndex].decibels), true),
      eqLowKnob (p.getParameters(), velk::eqParameterId (0), "LOW 45 HZ", 0.0, KnobFeel (knobTraits[eqLowIndex].decibels), false),
      eqLowMidKnob (p.getParameters(), velk::eqParameterId (1), "LOW MIDS 550", 0.0, KnobFeel (knobTraits[eqLowMidIndex].decibels), false),
      eqHighMidKnob (p.getParameters(), velk::eqParameterId (2), "HIGH MIDS 3K", 0.0, KnobFeel (knobTraits[eqHighMidIndex].decibels),
                     false),
      eqAirKnob (p.getParameters(), velk::eqParameterId (3), "AIR 22K", 0.0, KnobFeel (knobTraits[eqAirIndex].decibels), false),
      pushKnob (p.getParameters(), "push", "PUSH", 0.0, KnobFeel (knobTraits[pushIndex].decibels), false),
      widthKnob (p.getParameters(), "width", "WIDTH", 0.0, KnobFeel (knobTraits[widthIndex].decibels), false),
      spaceKnob (p.getParameters(), "space", "SPACE", 0.0, KnobFeel (knobTraits[spaceIndex].decibels), false),
      outputKnob (p.getParameters(), "busout", "OUTPUT", 0.0, KnobFeel (knobTraits[outputIndex].decibels), false),
      presetManager (palven::presets::makePresetOptions (p), this),
      presetBox (juce::String())
{
    // Every paint covers the whole of its area (the ground, or the settled room image), so the editor behind the
    // view need not paint first.
    setOpaque (true);
    // The glow extends past the knob, and ignoring clicks lets them reach whatever lies under its
    // margin.
    pushGlow.setInterceptsMouseClicks (false, false);
    floodSwitch.setClickingTogglesState (true);
    abButton.setName ("A/B");
    copyButton.setName ("COPY");
    // Syncs the preset manager's idea of the current preset before the box is built from it.
    presetManager.syncCurrentPreset();

    addAndMakeVisible (rack);
    buildKnobs();
    buildModuleSwitches();
    buildHeader();
    buildPresetBox();

    // The veil is added last, so it lies above every component added before it.
    addAndMakeVisible (dimVeil);
    // Group 0 is the header, 1 the rack and 2 the controls, as applyReveal and paint use them.
    revealGroups = 3;
    revealState = revealPending;
    // Applies the pending state at once, so nothing shows fully before the first frame.
    applyReveal();
}

BusView::~BusView()
{
    // A knob drag, a wheel burst or a typed value still open would leave its host gesture hanging once the
    // knob's attachment goes.
    finishPendingEdits();
}

void BusView::buildKnobs()
{
    const auto knobs = knobsInEditOrder();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        const auto& traits = knobTraits[i];
        knob.slider.setTooltip (utf8 (traits.tooltip));
        // ALL SATURATION and MIX get no suffix and no repaint on mouse activity.
        if (i > mixIndex)
        {
            knob.slider.setTextValueSuffix (traits.suffix);
            knob.slider.setRepaintsOnMouseActivity (true);
        }
    }

    phaseCell.setTooltip (utf8 ("PHASE \xe2\x80\x94 stereo correlation of the bus output; +1 mono-safe, 0 wide, below 0 "
                                "phase trouble"));
    levelCell.setTooltip (utf8 ("LEVEL \xe2\x80\x94 the summed level arriving at the Bus, pre-master; ticks at -24 / -12 "
                                "/ 0 dBFS"));
    busMeter.setTooltip (utf8 ("PRE MASTER \xe2\x80\x94 the summed level into the Bus, over the 0 to -120 dBFS bars with "
                               "peak hold"));

    // Order of addition is order of stacking, later components above earlier ones.
    for (auto* c : std::initializer_list<juce::Component*> { &allsatKnob, &mixKnob, &phaseCell, &levelCell, &eqLowKnob,
                                                             &eqLowMidKnob, &eqHighMidKnob, &eqAirKnob })
        addAndMakeVisible (*c);

    // The glow goes in before the PUSH knob so that it lies beneath it.
    addAndMakeVisible (pushGlow);
    addAndMakeVisible (pushKnob);
}

void BusView::buildModuleSwitches()
{
    auto& parameters = processor.getParameters();

    floodSwitch.setTooltip (floodTooltip());
    floodAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, "flood",
                                                                                            floodSwitch);
    addAndMakeVisible (floodSwitch);
    // A raw atomic read each frame by readMeterTargets, so the glow needs no listener.
    floodValue = parameters.getRawParameterValue ("flood");

    for (auto* c : std::initializer_list<juce::Component*> { &widthKnob, &spaceKnob, &outputKnob, &busMeter })
        addAndMakeVisible (*c);

    velk::widgets::ModulePower* lamps[] = { &eqPower, &pushPower, &spacePower, &widthPower };
    // The loop runs to the attachments' count and indexes lamps, tooltips and moduleSwitchTable by
    // it, so all four must be the same length.
    for (size_t i = 0; i < powerAttachments.size(); ++i)
    {
        lamps[i]->setTooltip (utf8 (moduleLampTooltips[i]));
        powerAttachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            parameters, velk::moduleSwitchId (velk::moduleSwitchTable[i]), *lamps[i]);
        addAndMakeVisible (*lamps[i]);
    }
}

void BusView::buildHeader()
{
    groupChip.makeGroupAction = [this] { return velk::makeGroupChangeAction (*this, processor); };
    groupChip.addExtraItems = [this] (juce::PopupMenu& menu)
    {
        if (optionsProvider)
            optionsProvider (menu);
    };
    groupChip.setTooltip (utf8 ("GROUP \xe2\x80\x94 this Bus's console (1-8); Channels in the group appear below. The menu "
                                "also holds OPTIONS"));
    addAndMakeVisible (groupChip);

    modeSwitch.setBus (true);
    modeSwitch.setTooltip (utf8 ("MODE \xe2\x80\x94 CHANNEL on every track, BUS on the master; one Bus per group"));
    // The processor takes 1 for Bus and 0 for Channel.
    modeSwitch.onModeChosen = [this] (bool isBus) { processor.setMode (isBus ? 1 : 0); };
    addAndMakeVisible (modeSwitch);

    abButton.setButtonText ("A");
    // The label follows the processor's live slot, set each frame, not a toggle state of its own.
    abButton.setClickingTogglesState (false);
    abButton.setTooltip (utf8 ("A/B \xe2\x80\x94 switches between two setting slots; the label shows the live slot"));
    abButton.onClick = [this] { toggleAB(); };
    addAndMakeVisible (abButton);

    copyButton.setButtonText ("COPY");
    copyButton.setTooltip (utf8 ("COPY \xe2\x80\x94 copies the live settings onto the other A/B slot"));
    copyButton.onClick = [this] { processor.copyToOtherSlot(); };
    addAndMakeVisible (copyButton);
}

void BusView::buildPresetBox()
{
    presetBox.setTextWhenNothingSelected ("PRESETS");
    presetBox.setTooltip (utf8 ("PRESETS \xe2\x80\x94 factory Bus jobs (module lamps forced on, FLOOD off) and your own "
                                "saved Bus settings; save, rename and delete your own from this menu"));
    presetBox.manager = &presetManager;
    // Factory items use ids program + 1, starting at 1.
    presetBox.itemIdBase = 10000;
    // The box's change is stopped when this answers false, that is when the view went away while
    // edits were closed.
    presetBox.prepareForChange = [this] { return finishPendingEdits(); };
    fillFactoryItems();
    showCurrentPreset();
    presetBox.onChange = [this] { pickFactoryItem (presetBox.getSelectedId()); };
    addAndMakeVisible (presetBox);
}

std::array<velk::widgets::ExactKnob*, 10> BusView::knobsInEditOrder() noexcept
{
    return { &allsatKnob, &mixKnob,   &eqLowKnob, &eqLowMidKnob, &eqHighMidKnob,
             &eqAirKnob,  &pushKnob, &widthKnob, &spaceKnob,    &outputKnob };
}

//============================================================================== user actions
void BusView::pickFactoryItem (int itemId)
{
    // Id 0, nothing selected, gives −1 and is ignored, as is any pick made while closing edits
    // deleted the view.
    const int program = itemId - 1;
    if (program < 0 || ! finishPendingEdits())
        return;

    processor.setCurrentProgram (program);

    // The host keeps its own idea of the current program (a VST3 host shows it as a parameter); a change made here
    // reaches it only when it is told. This runs on the message thread, never on the audio thread.
    if (program < processor.getNumPrograms())
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

void BusView::toggleAB()
{
    // Closing edits can delete the view, so the slot only flips when they close cleanly, and the
    // label is set only if the view still exists.
    juce::Component::SafePointer<BusView> safeThis (this);
    if (finishPendingEdits())
        processor.setUsingB (! processor.isUsingB());
    if (safeThis != nullptr)
        abButton.setButtonText (processor.isUsingB() ? "B" : "A");
}

bool BusView::finishPendingEdits()
{
    juce::Component::SafePointer<BusView> safeThis (this);
    for (auto* knob : knobsInEditOrder())
    {
        // Each cancel can run callbacks, so the view is checked after every knob and the loop
        // stops with false once it is gone.
        knob->cancelInteraction();
        if (safeThis == nullptr)
            return false;
    }
    return true;
}

juce::Slider* BusView::getPrimarySlider() { return &pushKnob.slider; }

//============================================================================== preset box
void BusView::fillFactoryItems()
{
    presetBox.clear (juce::dontSendNotification);
    // Programs with empty names get no item, so ids can skip numbers. shownProgram records what
    // was listed.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (const auto name = processor.getProgramName (i); name.isNotEmpty())
            presetBox.addItem (name, i + 1);
    shownProgram = processor.getCurrentProgram();
}

void BusView::showCurrentPreset()
{
    // Recording both counters here keeps followProgramAndPreset from reacting to the state just
    // shown.
    seenPresetRevision = processor.getShownPresetRevision();
    seenProgramChangeCount = processor.getProgramChangeCount();
    const auto shown = processor.getShownPreset().get();
    presetManager.syncCurrentPreset();
    const int current = processor.getCurrentProgram();

    if (shown.userPresetName.isNotEmpty())
        presetBox.showPreset (shown.userPresetName, 0, false);
    else if (shown.factoryProgram >= 0 && shown.factoryProgram < processor.getNumPrograms())
    {
        const int f = shown.factoryProgram;
        // Re-picking the shown item must still apply it when the processor has not applied that program itself
        // (it is not the current one) or when it is the default that a fresh instance shows.
        const bool remember = ! (f == current && current != 0);
        presetBox.showPreset (processor.getProgramName (f), f + 1, remember);
    }
    else
        presetBox.setSelectedId (current + 1, juce::dontSendNotification);
}

//============================================================================== layout
void BusView::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    // At 1060 × 800 the scale is 1.0, while a height of 400 gives 0.5 and is held at 0.72.
    const float scale = juce::jlimit (0.72f, 1.15f, std::min ((float) height / 800.0f, (float) width / 1060.0f));
    // The meter repaints only when the scale moves by more than 0.001.
    if (std::abs (scale - busMeter.uiScale) > 0.001f)
    {
        busMeter.uiScale = scale;
        busMeter.repaint();
    }

    const int headerHeight = std::min (height, headerHeightMax);
    const int contentWidth = std::max (0, width - 2 * margin);
    layOutHeader (width, headerHeight, contentWidth);

    // Setting the rack's bounds can call out of the view, so the view is checked before laying out
    // the controls.
    juce::Component::SafePointer<BusView> safeThis (this);
    const int pad = layOutRack (width, height, headerHeight, contentWidth);
    if (safeThis == nullptr)
        return;

    // The controls start at the rack's bottom edge, so the rack's height decides their room.
    layOutControls (rack.getBottom(), height, contentWidth, pad);

    dimVeil.setBounds (getLocalBounds());
    // The veil covers the whole view, and its clip area follows the rack.
    dimVeil.clipArea = rack.getBounds();
    finishLayout (busAccent, { 0.5f, 0.55f });
}

void BusView::layOutHeader (int /*width*/, int headerHeight, int contentWidth)
{
    // Items sit 7 px from the header's top and bottom.
    const int itemHeight = std::max (0, headerHeight - 14);
    const int itemY = 7;

    const int modeWidth = std::min (contentWidth, 132);
    modeSwitch.setBounds (margin + contentWidth - modeWidth, itemY, modeWidth, itemHeight);

    // From the left, out of what the mode switch leaves: a free strip beside it, then the painted brand area.
    int left = contentWidth - modeWidth;
    // The 10 px strip is reserved next to the mode switch, while x skips only the 170 px brand
    // area that paint fills at the same width. With a content width of 1028, left starts at 896
    // and is 716 once both are taken.
    take (left, 10);
    int x = margin + take (left, 170);

    auto place = [&] (juce::Component& c, int want)
    {
        const int w = take (left, want);
        c.setBounds (x, itemY, w, itemHeight);
        x += w;
    };
    place (groupChip, 86);
    x += take (left, 8);
    place (abButton, 34);
    x += take (left, 4);
    place (copyButton, 52);
    x += take (left, 8);
    presetBox.setBounds (x, 8, std::max (0, std::min ({ left, left - 8, 190 })), std::max (0, itemHeight - 2));

    // The many-Buses notice takes the free strip between the preset box and the mode switch, never a component's.
    const int noticeLeft = presetBox.getRight() + noticeGap;
    // Clamped so that a cramped header gives an empty area, not a negative width.
    manyBusesArea = { noticeLeft, 0, std::max (0, modeSwitch.getX() - noticeGap - noticeLeft), headerHeight };
}

int BusView::layOutRack (int /*width*/, int height, int headerHeight, int contentWidth)
{
    // 16 px go to the gaps, and 380 px are reserved for the control rows, so the rack gets at
    // least 120.
    const int available = std::max (0, height - headerHeight - 16);
    int base = std::max (120, available - 380);
    int pad = 0;

    // Few lanes need little room: the rack gives some back, and part of that (the pad) goes to the EQ row.
    const int lanes = rack.getNumLanes();
    if (lanes >= 1)
    {
        // With 2 lanes and a base of 400, need is 128 and spare is 248. The pad is min(124, 26) =
        // 26, and the base shrinks by min(222, 40) + 26 = 66 to 334.
        const int need = (int) std::ceil (lanes * 32 * 2.0);
        const int spare = std::max (0, base - need - 24);
        pad = std::min (spare / 2, 26);
        base -= std::min (spare - pad, 40) + pad;
    }

    rack.setBounds (margin, headerHeight + 8, contentWidth, std::min (available, base));
    return pad;
}

void BusView::layOutControls (int top, int height, int contentWidth, int pad)
{
    // The remaining height is spent in order: a 10 px gap, the 84 px top row, the EQ row plus the
    // pad, an 8 px gap, then whatever is left for the bottom row.
    int remaining = std::max (0, height - top);
    int y = top + take (remaining, 10);

    // The top row: ALL SATURATION, PHASE, LEVEL and MIX panels.
    const int rowHeight = take (remaining, 84);
    const int panelHeight = std::max (0, rowHeight - 6);
    // Four panels share the width less three 10 px gaps.
    const int panelWidth = (contentWidth - 30) / 4;
    {
        int left = contentWidth;
        int x = margin;
        for (size_t i = 0; i < topPanels.size(); ++i)
        {
            if (i > 0)
                x += take (left, 10);
            const int w = take (left, panelWidth);
            topPanels[i] = juce::Rectangle<int> (x, y + 6, w, panelHeight).toFloat();
            x += w;
        }
        auto knobIn = [panelHeight] (juce::Rectangle<float> panel)
        {
            const auto p = panel.toNearestInt();
            // The knob sits 10 px in from the sides and 20 px down, under the caption, and its
            // height is the panel less 26 px.
            return juce::Rectangle<int> (p.getX() + 10, p.getY() + 20, std::max (0, p.getWidth() - 20),
                                         std::max (0, std::max (0, panelHeight - 12) - 14));
        };
        allsatKnob.setBounds (knobIn (topPanels[0]));
        phaseCell.setBounds (topPanels[1].toNearestInt());
        levelCell.setBounds (topPanels[2].toNearestInt());
        mixKnob.setBounds (knobIn (topPanels[3]));
    }
    y += rowHeight;

    // The meter column at the right of the two lower rows.
    const int meterWidth = std::min (contentWidth, 156);
    // The meter column takes all the remaining height, so it spans both lower rows.
    const int meterX = margin + contentWidth - meterWidth;
    meterPanel = juce::Rectangle<int> (meterX, y, meterWidth, remaining).toFloat();
    busMeter.setBounds (meterX, y + 10, meterWidth, std::max (0, remaining - 10));
    // The left column ends 12 px before the meter. innerWidth leaves 12 px inside each side for
    // the knobs, which start at x = 28 (the 16 px margin plus 12).
    const int leftWidth = contentWidth - meterWidth - std::min (contentWidth - meterWidth, 12);
    const int innerWidth = std::max (0, leftWidth - 24);

    // The EQ row: a header line with the EQ lamp, then the four bands.
    const int eqHeight = take (remaining, pad + 136);
    const int eqHeaderHeight = std::min (eqHeight, 18);
    // The lamp is 18 × 18, centred in the last 20 px of the left column and in the header line.
    eqPower.setBounds (margin + (leftWidth - 20) + (std::min (leftWidth, 20) - 18) / 2, y + (eqHeaderHeight - 18) / 2,
                       18, 18);
    // The header rule stops 26 px short of the right edge, which leaves room for the lamp.
    eqHeader = juce::Rectangle<int> (margin, y, std::max (0, leftWidth - 20 - 6), std::max (0, eqHeaderHeight)).toFloat();
    eqPanel = juce::Rectangle<int> (margin, y + eqHeaderHeight, std::max (0, leftWidth), std::max (0, eqHeight - eqHeaderHeight))
                  .toFloat();
    {
        const int knobY = y + eqHeaderHeight + 7;
        const int knobHeight = std::max (0, eqHeight - eqHeaderHeight - 14);
        // Four bands share innerWidth less three 12 px gaps, and the last band takes what is left,
        // so rounding remainders land there.
        const int knobWidth = (innerWidth - 36) / 4;
        int left = innerWidth;
        int x = 28;
        velk::widgets::ExactKnob* bands[] = { &eqLowKnob, &eqLowMidKnob, &eqHighMidKnob, &eqAirKnob };
        for (int i = 0; i < 4; ++i)
        {
            if (i > 0)
                x += take (left, 12);
            const int w = i < 3 ? take (left, knobWidth) : take (left, left);
            bands[i]->setBounds (x, knobY, w, knobHeight);
            // Wells 0 to 3 belong to the EQ bands and 4 to 7 to the bottom row.
            knobWells[(size_t) i] = knobWellFor (bands[i]->getBounds());
            x += w;
        }
    }
    y += eqHeight;

    // The bottom row: PUSH (with FLOOD and its glow), WIDTH, SPACE and OUTPUT side by side.
    y += take (remaining, 8);
    bottomPanel = juce::Rectangle<int> (margin, y, std::max (0, leftWidth), remaining).toFloat();
    {
        const int knobY = y + 6;
        const int knobHeight = std::max (0, remaining - 12);
        int left = innerWidth;
        int x = 28;
        velk::widgets::ExactKnob* knobs[] = { &pushKnob, &widthKnob, &spaceKnob, &outputKnob };
        for (size_t i = 0; i < 4; ++i)
        {
            // The bottom row has no gaps: each knob is a quarter of innerWidth.
            const int w = take (left, innerWidth / 4);
            knobs[i]->setBounds (x, knobY, w, knobHeight);
            knobWells[4 + i] = knobWellFor (knobs[i]->getBounds());
            x += w;
        }
        // The glow extends 16 px beyond the PUSH knob on every side (x 12 = 28 − 16).
        pushGlow.setBounds (12, knobY - 16, std::max (0, pushKnob.getWidth() + 32), std::max (0, knobHeight + 32));
        // FLOOD sits at the PUSH knob's top-left and each lamp at its knob's top-right; OUTPUT has
        // no lamp.
        floodSwitch.setBounds (28, knobY, 56, 17);
        velk::widgets::ModulePower* lamps[] = { &pushPower, &widthPower, &spacePower };
        velk::widgets::ExactKnob* owners[] = { &pushKnob, &widthKnob, &spaceKnob };
        for (size_t i = 0; i < 3; ++i)
            lamps[i]->setBounds (owners[i]->getRight() - 18, knobY, 18, 18);
    }
}

//============================================================================== frame
void BusView::frameTick (float elapsedMs)
{
    juce::Component::SafePointer<BusView> safeThis (this);
    // The reveal step and the rack's frame can each lead to the view's deletion, so it is checked
    // after each.
    advanceReveal (elapsedMs);
    if (safeThis == nullptr)
        return;
    rack.frameTick();
    if (safeThis == nullptr)
        return;

    modeSwitch.stepSlide();
    advanceMeters();

    // The rack's height depends on the lane count, so a change relays out the view.
    if (const int lanes = rack.getNumLanes(); lanes != laneCount)
    {
        laneCount = lanes;
        resized();
        if (safeThis == nullptr)
            return;
    }

    setDim (rack.getSoloAmount());
    // The group is stored from 0 and shown from 1.
    groupChip.setGroup (processor.getOwnSlot().group.load (std::memory_order_relaxed) + 1);
    abButton.setButtonText (processor.isUsingB() ? "B" : "A");

    readMeterTargets();
    sendPushProperties();
    followProgramAndPreset();
    followBusCount();
}

void BusView::advanceMeters()
{
    // Each display repaints itself only when its marks would move.
    phaseCell.advanceFrame();
    levelCell.advanceFrame();
    busMeter.advanceFrame();
    pushGlow.advanceFrame();
}

void BusView::readMeterTargets()
{
    const auto& own = processor.getOwnSlot();
    phaseCell.target = juce::jlimit (-1.0f, 1.0f, processor.getPhaseCorrelation());
    const float pre = levelDb (processor.getPreMasterPeak());
    levelCell.target = pre;
    busMeter.targetPre = pre;
    busMeter.targetL = levelDb (own.peakL.load (std::memory_order_relaxed));
    busMeter.targetR = levelDb (own.peakR.load (std::memory_order_relaxed));
    // The gain reduction's size, capped at 3 dB, scales to 0..1: 1.5 dB gives 0.5.
    pushGlow.targetWarmth = juce::jlimit (0.0f, 3.0f, std::abs (own.gainReduction.load (std::memory_order_relaxed))) / 3.0f;
    // FLOOD reads 1 at or above 0.5, and 0 when its value is missing.
    pushGlow.targetFlood = floodValue != nullptr && floodValue->load() >= 0.5f ? 1.0f : 0.0f;
}

void BusView::sendPushProperties()
{
    // The knob's drawing reads these; repainting it costs more than the glow, so only steps past 0.02 count.
    if (std::abs (pushGlow.warmth - sentWarmth) <= 0.02f && std::abs (pushGlow.flood - sentFlood) <= 0.02f)
        return;
    sentWarmth = pushGlow.warmth;
    sentFlood = pushGlow.flood;
    auto& properties = pushKnob.slider.getProperties();
    properties.set ("velkPushWarm", (double) sentWarmth);
    properties.set ("velkPushFlood", (double) sentFlood);
    pushKnob.slider.repaint();
}

void BusView::followProgramAndPreset()
{
    // A new preset revision redraws the box from the processor's shown preset.
    if (processor.getShownPresetRevision() != seenPresetRevision)
    {
        shownProgram = processor.getCurrentProgram();
        showCurrentPreset();
    }

    const int count = processor.getProgramChangeCount();
    // A program changed from outside, or a new program change count, clears the preset manager's
    // current preset, relists the factory items and selects the program without notifying.
    if (processor.getCurrentProgram() != shownProgram || count != seenProgramChangeCount)
    {
        presetManager.clearCurrentPreset();
        fillFactoryItems();
        seenProgramChangeCount = count;
        presetBox.setSelectedId (shownProgram + 1, juce::dontSendNotification);
    }
}

void BusView::followBusCount()
{
    const int group = velk::group::Registry::clampGroup (processor.getOwnSlot().group.load (std::memory_order_relaxed));
    const bool many = processor.getRegistry().groupState (group).busCount.load (std::memory_order_relaxed) > 1;
    // Repaints only when the answer flips, since paint draws the notice from manyBuses.
    if (many != manyBuses)
    {
        manyBuses = many;
        repaint();
    }
}

//============================================================================== painting
juce::String BusView::getManyBusesText() const
{
    const int group = velk::group::Registry::clampGroup (processor.getOwnSlot().group.load (std::memory_order_relaxed));
    // The count is read again at paint time, so the text shows the live number.
    return juce::String (processor.getRegistry().groupState (group).busCount.load (std::memory_order_relaxed))
         + " BUS INSTANCES IN THIS GROUP";
}

void BusView::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const auto header = revealStepOf (0);
    const auto controls = revealStepOf (2);

    // When this answers false the paint ends here.
    if (! leaveOutSettledRack (g, rack, 1))
        return;

    paintGroundAndBackdrop (g);

    // Most frames repaint only a meter or the rack: the header and the captions are drawn only where the
    // repainted area reaches them.
    const auto clip = g.getClipBounds();
    const juce::Rectangle<int> headerRow (margin, 0, std::max (0, width - 2 * margin),
                                          std::max (0, std::min (height, headerHeightMax)));
    // The header is shifted by the reveal offset, so the test band grows by that offset and a
    // moving header is still redrawn.
    if (clip.intersects (headerRow.expanded (0, revealOffsetPx > 0.0f ? (int) std::ceil (revealOffsetPx) : 0)))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, header.offsetPx));
        velk::paintBrandMark (g, headerRow.withWidth (170).toFloat(), header.alpha, "VELK SUMMING");
        if (manyBuses)
        {
            g.setColour (channelAccent.withAlpha (header.alpha * 0.85f));
            g.setFont (loom7::glass::makeFont (8.5f, true).withExtraKerningFactor (0.1f));
            g.drawText (getManyBusesText(), manyBusesArea, juce::Justification::centredRight, true);
        }
    }

    // An empty first panel means the layout left no room for the controls, so their captions are
    // skipped.
    if (topPanels[0].isEmpty())
        return;

    auto captionIn = [] (juce::Rectangle<float> panel)
    {
        return juce::Rectangle<float> (panel.getX() + 12.0f, panel.getY() + 8.0f,
                                       std::max (0.0f, panel.getWidth() - 24.0f),
                                       std::min (std::max (0.0f, panel.getHeight() - 16.0f), 15.0f));
    };
    const struct
    {
        const char* text;
        juce::Rectangle<float> area;
    } captions[] = { { "ALL SATURATION", captionIn (topPanels[0]) }, { "MIX", captionIn (topPanels[3]) } };

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::translation (0.0f, controls.offsetPx));
    // The caption alpha follows the controls' reveal, as a byte capped at 255.
    g.setColour (juce::Colour (0xff79818c).withAlpha ((juce::uint8) std::min (255, juce::roundToInt (255.0f * controls.alpha))));
    g.setFont (loom7::glass::makeFont (9.5f, true).withExtraKerningFactor (0.12f));
    for (const auto& caption : captions)
        if (g.clipRegionIntersects (caption.area.getSmallestIntegerContainer()))
            g.drawText (caption.text, caption.area, juce::Justification::centredLeft, true);
}

void BusView::paintBackdrop (juce::Graphics& g)
{
    for (const auto& panel : topPanels)
    {
        if (panel.isEmpty())
            continue;
        g.setColour (juce::Colour (0xff0b0d11));
        g.fillRoundedRectangle (panel, 9.0f);
        g.setColour (juce::Colour (0xff1a1e25));
        // The half-pixel inset puts the 1 px border on whole pixels.
        g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f, panel.getWidth() - 1.0f,
                                panel.getHeight() - 1.0f, 9.0f, 1.0f);
        velk::paintTopHighlight (g, panel, 9.0f, 0.05f);
    }

    for (const auto* panel : { &eqPanel, &bottomPanel, &meterPanel })
        if (! panel->isEmpty())
            paintAccentPanel (g, *panel, 12.0f, busAccent, 8.5f);

    if (! meterPanel.isEmpty())
    {
        const auto& r = meterPanel;
        // The glow is the accent at 1.55 times its brightness, capped at 1. It radiates from 64 px
        // below the meter column's top with a radius of 1.15 × its width.
        const auto glow = busAccent.withBrightness (std::min (1.0f, busAccent.getBrightness() * 1.55f));
        juce::ColourGradient gradient (glow.withAlpha ((juce::uint8) 0x21), r.getX() + r.getWidth() / 2.0f,
                                       r.getY() + 64.0f, glow.withAlpha ((juce::uint8) 0),
                                       r.getX() + r.getWidth() / 2.0f + 1.15f * r.getWidth(), r.getY() + 64.0f, true);
        gradient.addColour (0.3, glow.withAlpha ((juce::uint8) 0x10));
        gradient.addColour (0.6, glow.withAlpha ((juce::uint8) 0x05));
        g.setGradientFill (gradient);
        g.fillRect (r.reduced (1.0f));
    }

    if (! eqHeader.isEmpty())
    {
        const auto& r = eqHeader;
        const auto font = loom7::glass::makeFont (9.5f, true).withExtraKerningFactor (0.18f);
        // Only enough room for "EQ" plus 2 px, at most the header's width; the rule then starts 8
        // px later where room allows.
        const float textWidth = std::min (r.getWidth(), font.getStringWidthFloat ("EQ") + 2.0f);
        g.setColour (juce::Colour (0xffc4cad3));
        g.setFont (font);
        g.drawText ("EQ", juce::Rectangle<float> (r.getX(), r.getY(), textWidth, std::max (0.0f, r.getHeight() - 3.0f)),
                    juce::Justification::centredLeft, false);
        const float gap = std::min (r.getWidth() - textWidth, 8.0f);
        const float ruleX = r.getX() + textWidth + gap;
        const float ruleWidth = r.getRight() - ruleX;
        // A rule of 1 px or less is not drawn.
        if (ruleWidth > 1.0f)
        {
            const float ruleY = r.getY() + (r.getHeight() - 3.0f) / 2.0f - 0.5f;
            g.setGradientFill (juce::ColourGradient (busAccent.withAlpha ((juce::uint8) 0x4c), ruleX, ruleY,
                                                     juce::Colour (0xff272c35).withAlpha ((juce::uint8) 0x8c),
                                                     r.getRight(), ruleY, false));
            g.fillRect (juce::Rectangle<float> (ruleX, ruleY, ruleWidth, 1.0f));
        }
    }

    // The wells are drawn after the panels, so they lie on top of them.
    for (const auto& well : knobWells)
        if (! well.isEmpty())
            velk::paintKnobWell (g, well);
}

//============================================================================== entrance
void BusView::applyReveal()
{
    const auto header = revealStepOf (0);
    for (auto* c : std::initializer_list<juce::Component*> { &groupChip, &abButton, &copyButton, &presetBox, &modeSwitch })
        setRevealState (*c, header.alpha, header.offsetPx);

    const auto rackReveal = revealStepOf (1);
    // At offset 0 the transform is reset to identity rather than set to a zero translation.
    rack.setTransform (rackReveal.offsetPx == 0.0f ? juce::AffineTransform()
                                                 : juce::AffineTransform::translation (0.0f, rackReveal.offsetPx));
    // The rack's fade follows the view's overall reveal progress, and its alpha follows group 1.
    rack.setRevealFade (juce::jlimit (0.0f, 1.0f, velk::revealProgress (*this)));
    rack.setRevealAlpha (juce::jlimit (0.0f, 1.0f, rackReveal.alpha));

    const auto controls = revealStepOf (2);
    for (auto* c : std::initializer_list<juce::Component*> {
             &allsatKnob, &phaseCell, &levelCell, &mixKnob, &eqLowKnob, &eqLowMidKnob, &eqHighMidKnob, &eqAirKnob,
             &eqPower, &pushGlow, &pushKnob, &pushPower, &floodSwitch, &widthKnob, &widthPower, &spaceKnob,
             &spacePower, &outputKnob, &busMeter })
        setRevealState (*c, controls.alpha, controls.offsetPx);
}
