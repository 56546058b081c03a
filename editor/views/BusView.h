#pragma once

// The face of a Bus instance: header (brand, group, A/B, COPY, presets, mode), the rack of the group's Channels,
// ALL SATURATION, PHASE, LEVEL and MIX, the EQ row, PUSH with FLOOD and its glow, WIDTH, SPACE, OUTPUT and the
// PRE MASTER / OUT meter. It owns the Bus's user-preset store and keeps its preset box in step with the
// processor's program and shown preset. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/PluginProcessor.h"
#include "editor/rack/LaneRack.h"
#include "editor/views/VelkView.h"
#include "editor/widgets/BusMeters.h"
#include "editor/widgets/ExactKnob.h"
#include "editor/widgets/FloodSwitch.h"
#include "editor/widgets/GroupChip.h"
#include "editor/widgets/ModulePower.h"
#include "editor/widgets/ModeSwitch.h"
#include "services/presets/PresetComboBox.h"
#include "services/presets/PresetManager.h"

#include <array>
#include <memory>

class BusView : public velk::VelkView
{
public:
    explicit BusView (VelkSummingAudioProcessor& processor);
    ~BusView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void frameTick (float elapsedMs) override;
    bool finishPendingEdits() override;
    juce::Slider* getPrimarySlider() override;
    void applyReveal() override;
    void paintBackdrop (juce::Graphics& g) override;

    /** Refills the box with the processor's factory programs and remembers the program it was filled for. */
    void fillFactoryItems();
    /** Shows in the box what the processor's shown-preset record names. */
    void showCurrentPreset();

    /** The ten knobs in the order pending edits are finished: ALL SATURATION, MIX, the EQ bands, PUSH, WIDTH,
        SPACE, OUTPUT. */
    std::array<velk::widgets::ExactKnob*, 10> knobsInEditOrder() noexcept;

    // The parts of the face, public so that the editor's tests and benchmarks can reach them.
    VelkSummingAudioProcessor& processor;
    LaneRack rack;
    velk::widgets::ExactKnob allsatKnob, mixKnob;
    velk::widgets::PhaseCell phaseCell;
    velk::widgets::LevelCell levelCell;
    velk::widgets::ExactKnob eqLowKnob, eqLowMidKnob, eqHighMidKnob, eqAirKnob;
    velk::widgets::ExactKnob pushKnob, widthKnob, spaceKnob, outputKnob;
    velk::widgets::PushGlow pushGlow;
    velk::widgets::BusMeter busMeter;
    velk::widgets::ModulePower eqPower, pushPower, spacePower, widthPower;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>, 4> powerAttachments;
    velk::widgets::FloodSwitch floodSwitch;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> floodAttachment;
    std::atomic<float>* floodValue = nullptr;
    velk::widgets::GroupChip groupChip;
    velk::widgets::ModeSwitch modeSwitch;
    juce::TextButton abButton, copyButton;
    palven::presets::PresetManager presetManager;
    palven::presets::PresetComboBox presetBox;

    std::array<juce::Rectangle<float>, 4> topPanels;
    std::array<juce::Rectangle<float>, 8> knobWells;
    juce::Rectangle<float> eqHeader, eqPanel, bottomPanel, meterPanel;
    juce::Rectangle<int> manyBusesArea; // where the header tells of more than one Bus in the group

    int shownProgram = -1;
    int seenPresetRevision = 0;
    int seenProgramChangeCount = 0;
    int laneCount = -1;
    float sentWarmth = -1.0f;
    float sentFlood = -1.0f;
    bool manyBuses = false;

private:
    void buildKnobs();
    void buildModuleSwitches();
    void buildHeader();
    void buildPresetBox();

    void layOutHeader (int width, int headerHeight, int contentWidth);
    /** Places the rack; answers the pad that the rack gave back to the EQ row. */
    int layOutRack (int width, int height, int headerHeight, int contentWidth);
    void layOutControls (int top, int height, int contentWidth, int pad);

    void advanceMeters();
    void readMeterTargets();
    void sendPushProperties();
    void followProgramAndPreset();
    void followBusCount();

    void pickFactoryItem (int itemId);
    void toggleAB();
    juce::String getManyBusesText() const;
};
