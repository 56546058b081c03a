#pragma once

#include "editor/widgets/PrecisionSlider.h"
#include "uikit/ui/ParameterValueEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace velk::widgets
{
/** Every parameter knob of the editor: a rotary precision dial bound to one parameter through JUCE's slider
    attachment, a caption above it and an exact-value field under it (beside it when captionless). Starting an
    edit on one control closes what the other has open, so the host sees at most one open gesture, and both run
    the owning view's `onInteractionStart` first. Message thread only. */
class ExactKnob : public juce::Component
{
public:
    ExactKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& caption,
               double resetValue, loom7::ui::FeelSlider::Feel& feel, bool captionless);
    ~ExactKnob() override;

    /** The owning view's hook, run when the user starts an edit on either control; it may delete the knob. */
    std::function<void()> onInteractionStart;

    /** Ends the field's coalesced gesture, closes the field without committing and ends the dial's interaction:
        before program changes, A/B switches, preset loads and remote trim rides. */
    void cancelInteraction();

    /** "dB" for parameters whose range starts below zero, else "%". */
    const juce::String& getUnit() const noexcept { return unit; }
    juce::Rectangle<int> getCaptionArea() const noexcept { return captionArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    void followAccent();
    void installHooks();

    // Declared first so that it exists before the field is built on it: stands in for a parameter ID that the
    // state does not have, so the field has something to show. Never attached to the host.
    std::unique_ptr<juce::AudioParameterFloat> standIn;

public:
    // The views reach these directly: the dial's tooltip, suffix, look-and-feel properties and gate; the field's
    // gate.
    juce::RangedAudioParameter* const parameter; // null when the state has no such ID
    PrecisionSlider slider;
    loom7::ui::ParameterValueEntry entry;

private:
    const juce::String caption;
    juce::Rectangle<int> captionArea;
    const bool captionless;
    juce::String unit;
    juce::Colour appliedAccent; // the accent the field was last given
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment; // made last, goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExactKnob)
};

/** The field's readout: zero below 0.005 in magnitude, two decimals for "dB", one otherwise, then the unit. */
juce::String formatKnobValue (float value, const juce::String& unit);
} // namespace velk::widgets
