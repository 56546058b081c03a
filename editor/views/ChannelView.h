#pragma once

// The face of a Channel instance: TONE, COMP and OUTPUT, mute and solo, the "THIS TRACK" level panel with
// the Channel's level and label, the group chip and the mode switch in the header, and above the controls
// the group's lanes, read-only. Every value it shows is polled once per frame. Message thread only.

#include "core/PluginProcessor.h"
#include "editor/rack/LaneRack.h"
#include "editor/views/VelkView.h"
#include "editor/widgets/ExactKnob.h"
#include "editor/widgets/GroupChip.h"
#include "editor/widgets/ModeSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <memory>
#include <utility>

class ChannelView : public velk::VelkView
{
public:
    static constexpr float silenceDb = -120.0f;

    explicit ChannelView (VelkSummingAudioProcessor& processor);
    ~ChannelView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void frameTick (float elapsedMs) override;
    void remoteTrimGestureStarted() override;
    bool finishPendingEdits() override;
    juce::Slider* getPrimarySlider() override;
    void applyReveal() override;
    void paintBackdrop (juce::Graphics& g) override;

    /** The OUTPUT knob's edit gate: false while its own slot handle is stale or a remote call is being
        delivered to this instance. */
    bool outputEditAllowed() const;

    /** The text the level readout shows for a level in dB: "-inf" at or below -99.95, else one decimal. */
    static juce::String levelText (float levelDb);

    /** One frame of level smoothing toward a peak (linear, 0 = silence). */
    static float smoothLevel (float levelDb, float peak);

    //============================================================================== read by tests and the desk
    juce::Rectangle<int> getLevelPanel() const noexcept { return levelPanel; }
    juce::Rectangle<int> getBadgeArea() const noexcept { return badgeArea; }
    juce::Rectangle<int> getReadoutArea() const noexcept { return readoutArea; }
    juce::Rectangle<int> getLabelArea() const noexcept { return labelArea; }
    const std::array<juce::Rectangle<float>, 3>& getKnobWells() const noexcept { return knobWells; }
    const juce::String& getShownLabel() const noexcept { return labelUpper; }
    float getLevelDb() const noexcept { return levelDb; }
    /** The shown level in tenths of a dB, rounded to the nearest (silence as -120 dB). */
    int getShownLevelTenths() const noexcept
    {
        return static_cast<int> (std::lround (juce::jmax (levelDb, silenceDb) * 10.0f));
    }
    /** Where the level readout draws ink for `text`, with a pixel of margin, in view coordinates: what a level
        change repaints, for the old text and the new. */
    juce::Rectangle<int> readoutInk (const juce::String& text) const;

    LaneRack& getRack() noexcept { return rack; }
    velk::widgets::ExactKnob& getToneKnob() noexcept { return toneKnob; }
    velk::widgets::ExactKnob& getCompKnob() noexcept { return compKnob; }
    velk::widgets::ExactKnob& getOutputKnob() noexcept { return outputKnob; }
    juce::TextButton& getMuteButton() noexcept { return muteButton; }
    juce::TextButton& getSoloButton() noexcept { return soloButton; }
    velk::widgets::GroupChip& getGroupChip() noexcept { return groupChip; }
    velk::widgets::ModeSwitch& getModeSwitch() noexcept { return modeSwitch; }

private:
    /** The level panel, its badge, readout and label, and M and S, in the gap between COMP and OUTPUT. */
    void layoutLevelPanel (juce::Rectangle<int> gap);
    void readLabelAndRepaint();
    std::function<void (int)> makeGroupAction();
    juce::Colour accentAt (float alpha) const;

    juce::Rectangle<int> levelPanel;
    juce::Rectangle<int> badgeArea;
    juce::Rectangle<int> readoutArea;
    juce::Rectangle<int> labelArea;
    std::array<juce::Rectangle<float>, 3> knobWells;
    velk::group::LabelText labelSeen; // the label's bytes at the last read
    juce::String label{"THIS TRACK"};
    juce::String labelUpper{"THIS TRACK"};
    float levelDb = silenceDb;
    juce::String shownReadout{"-inf"}; // the readout text the last repaint asked for
    static constexpr float readoutScale = 0.3f;
    VelkSummingAudioProcessor& processor;
    LaneRack rack;
    velk::widgets::ExactKnob toneKnob;
    velk::widgets::ExactKnob compKnob;
    velk::widgets::ExactKnob outputKnob;
    juce::TextButton muteButton{"M"};
    juce::TextButton soloButton{"S"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;
    velk::widgets::GroupChip groupChip;
    velk::widgets::ModeSwitch modeSwitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelView)
};
