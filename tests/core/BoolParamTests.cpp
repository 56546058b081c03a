/*
 * Tests the two-state parameter. Values passed to setValue snap to 0 or 1 at a 0.5 threshold, and
 * the parameter reports itself as a discrete two-step boolean with its default and version hint.
 * Text output is cut to a positive maximum length, and typed text is read without regard to case
 * or surrounding spaces. Text functions given in the attributes take the place of the built-in
 * ones.
 */
#include "core/BoolParam.h"

#include <gtest/gtest.h>

namespace
{
// Every switch gets the same ID with version 1, which is what getVersionHint is expected to
// return.
palven::BoolParam makeSwitch (bool defaultValue = false)
{
    return palven::BoolParam (juce::ParameterID { "sw", 1 }, "Switch", defaultValue);
}
} // namespace

TEST (BoolParam, StoresOnlyZeroOrOne)
{
    auto p = makeSwitch();
    p.setValue (0.49f);
    EXPECT_EQ (p.getValue(), 0.0f);
    p.setValue (0.5f);
    EXPECT_EQ (p.getValue(), 1.0f);
    p.setValue (0.93f);
    EXPECT_EQ (p.getValue(), 1.0f);
    EXPECT_TRUE (p.get());
}

TEST (BoolParam, DescribesItselfAsATwoStepBoolean)
{
    auto on = makeSwitch (true);
    auto off = makeSwitch (false);
    EXPECT_EQ (on.getNumSteps(), 2);
    EXPECT_TRUE (on.isDiscrete());
    EXPECT_TRUE (on.isBoolean());
    EXPECT_EQ (on.getDefaultValue(), 1.0f);
    EXPECT_EQ (off.getDefaultValue(), 0.0f);
    EXPECT_EQ (on.getValue(), 1.0f);
    EXPECT_EQ (on.getVersionHint(), 1);
}

TEST (BoolParam, TextIsCutToTheMaximumLength)
{
    auto p = makeSwitch();
    EXPECT_EQ (p.getText (0.7f, 2), "On");
    EXPECT_EQ (p.getText (0.2f, 2), "Of");
    // A maximum length of zero or below leaves the text whole.
    EXPECT_EQ (p.getText (0.2f, 0), "Off");
    EXPECT_EQ (p.getText (0.2f, -1), "Off");
    EXPECT_EQ (p.getText (0.5f, 1), "O");
}

TEST (BoolParam, ReadsTypedText)
{
    struct Case
    {
        const char* text;
        float expected;
    };
    // Only the listed words and "1" read as on; other numbers such as 2, other words and the empty
    // string all read as off.
    const Case cases[] = {
        { "  YES ", 1.0f }, { "T", 1.0f }, { " on ", 1.0f }, { "true", 1.0f }, { "1", 1.0f }, { "y", 1.0f },
        { "off", 0.0f }, { "no", 0.0f }, { "0", 0.0f }, { "2", 0.0f }, { "enabled", 0.0f }, { "", 0.0f },
    };

    auto p = makeSwitch();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (p.getValueForText (c.text), c.expected);
    }
}

TEST (BoolParam, UsesTheAttributesTextFunctions)
{
    palven::BoolParam p (juce::ParameterID { "sw", 1 }, "Switch", false,
                         juce::AudioParameterBoolAttributes()
                             .withStringFromValueFunction ([] (bool v, int) { return v ? juce::String ("Engaged") : juce::String ("Idle"); })
                             .withValueFromStringFunction ([] (const juce::String& t) { return t == "Engaged"; }));
    // Truncation also applies to custom text: "Engaged" cut to three characters.
    EXPECT_EQ (p.getText (1.0f, 3), "Eng");
    EXPECT_EQ (p.getValueForText ("Engaged"), 1.0f);
    // With a custom parser only "Engaged" reads as on, so the built-in "yes" no longer does.
    EXPECT_EQ (p.getValueForText ("yes"), 0.0f);
}
