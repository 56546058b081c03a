#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace palven
{
/** The two-state parameter behind every on/off switch: exactly 0.0 or 1.0, text "On"/"Off", and a lenient
    reading of typed text ("true", "yes", "on", "1", "t", "y", any case, blanks around). Any thread. */
class BoolParam : public juce::RangedAudioParameter
{
public:
    BoolParam (const juce::ParameterID& parameterID,
               const juce::String& parameterName,
               bool defaultValue,
               const juce::AudioParameterBoolAttributes& attributes = {});

    ~BoolParam() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    /** True while the stored value is on. */
    bool get() const noexcept { return value.load (std::memory_order_relaxed) >= 0.5f; }

    /** The default text-to-value rule, shared by every instance. */
    static bool defaultBoolFromString (const juce::String& text);

protected:
    /** Called on the setting thread after every setValue. */
    virtual void valueChanged (bool newValue);

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f, 1.0f };
    std::atomic<float> value;
    const bool defaultValue;
    const std::function<juce::String (bool, int)> stringFromBool;
    const std::function<bool (const juce::String&)> boolFromString;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BoolParam)
};
} // namespace palven
