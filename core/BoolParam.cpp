/*
 * Implements a two-state parameter that keeps exactly 0.0 or 1.0 in an atomic float, snapping any
 * normalised value at 0.5. Text conversion goes through the functions given in the attributes, or
 * else "On"/"Off" and a short word list. setValue stores the snapped value before calling the
 * virtual valueChanged hook, so an override already reads the new state through get().
 */
#include "core/BoolParam.h"

namespace palven
{
namespace
{
    juce::String defaultStringFromBool (bool on, int)
    {
        return on ? "On" : "Off";
    }

    const juce::StringArray& onWords()
    {
        // Entries are lower case because defaultBoolFromString trims and lower-cases its input
        // first; " YES " reads as on, and any other text, empty included, reads as off.
        static const juce::StringArray words { "true", "yes", "on", "1", "t", "y" };
        return words;
    }
} // namespace

BoolParam::BoolParam (const juce::ParameterID& parameterID,
                      const juce::String& parameterName,
                      bool defaultValueIn,
                      const juce::AudioParameterBoolAttributes& attributes)
    : juce::RangedAudioParameter (parameterID, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      value (defaultValueIn ? 1.0f : 0.0f),
      defaultValue (defaultValueIn),
      stringFromBool (attributes.getStringFromValueFunction() != nullptr ? attributes.getStringFromValueFunction()
                                                                          : std::function<juce::String (bool, int)> (defaultStringFromBool)),
      boolFromString (attributes.getValueFromStringFunction() != nullptr ? attributes.getValueFromStringFunction()
                                                                          : std::function<bool (const juce::String&)> (defaultBoolFromString))
{
}

BoolParam::~BoolParam() = default;

float BoolParam::getValue() const { return value.load(); }

void BoolParam::setValue (float newValue)
{
    // Example: 0.49 stores 0.0 and 0.5 stores 1.0; values outside 0..1 fall on the same two sides.
    const float stored = newValue >= 0.5f ? 1.0f : 0.0f;
    value.store (stored);
    valueChanged (stored >= 0.5f);
}

float BoolParam::getDefaultValue() const { return defaultValue ? 1.0f : 0.0f; }
int BoolParam::getNumSteps() const { return 2; }
bool BoolParam::isDiscrete() const { return true; }
bool BoolParam::isBoolean() const { return true; }

juce::String BoolParam::getText (float v, int maximumStringLength) const
{
    // A maximumStringLength of zero or less returns the whole text uncut.
    const auto text = stringFromBool (v >= 0.5f, maximumStringLength);
    // juce::String counts code points, so the cut never lands inside a UTF-8 sequence.
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

float BoolParam::getValueForText (const juce::String& text) const
{
    return boolFromString (text) ? 1.0f : 0.0f;
}

const juce::NormalisableRange<float>& BoolParam::getNormalisableRange() const { return range; }

bool BoolParam::defaultBoolFromString (const juce::String& text)
{
    return onWords().contains (text.trim().toLowerCase(), false);
}

void BoolParam::valueChanged (bool) {}
} // namespace palven
