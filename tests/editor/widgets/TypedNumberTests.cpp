/*
 * Pins down parseTypedNumber, which turns typed text plus the unit suffix a field expects into a
 * float. It returns nothing when the text is anything but one finite float, optionally followed by
 * that suffix. Table cases run through checkCases. A final Linux-only test switches the process C
 * locale to one with a decimal comma and checks that parsing still uses '.'.
 */
#include "editor/widgets/TypedNumber.h"

#include "tests/uikit/UiKitTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

using velk::widgets::parseTypedNumber;

namespace
{
struct TypedCase
{
    const char* text;
    const char* suffix;
    // Empty means the text must be refused.
    std::optional<float> expected;
};

void checkCases (std::initializer_list<TypedCase> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.text + "\" with suffix \"" + c.suffix + "\"");
        const auto parsed = parseTypedNumber (juce::String::fromUTF8 (c.text), c.suffix);
        // ASSERT, so the parsed value is read only when both sides hold one.
        ASSERT_EQ (parsed.has_value(), c.expected.has_value());

        if (c.expected.has_value())
        {
            EXPECT_FLOAT_EQ (*parsed, *c.expected);
        }
    }
}
} // namespace

// Accepted forms include spaces around and between number and suffix, a leading '+', any letter
// case of the suffix, exponents, and a bare leading or trailing point. For example, "1e1 %" reads
// 10.
TEST (ParseTypedNumber, ReadsNumbersWithTheirOwnSuffixInAnyCase)
{
    checkCases ({
        { "3", "dB", 3.0f },
        { "  +3 dB  ", "dB", 3.0f },
        { "3db", "dB", 3.0f },
        { "-0.5dB", "dB", -0.5f },
        { "3 DB", "dB", 3.0f },
        { "1e1 %", "%", 10.0f },
        { "50%", "%", 50.0f },
#if JUCE_WINDOWS
        { "0x10", "", std::nullopt }, // the Windows C library reads no hexadecimal form
#else
        { "0x10", "", 16.0f },        // the C library's hexadecimal form
#endif
        { "-0", "dB", -0.0f },
        { ".5", "", 0.5f },
        { "2.", "", 2.0f },
    });
}

// Refused forms include leftover text, a missing number, the wrong unit, infinities, NaN and
// values outside float's range. For example, 1e39 fits a double but exceeds the float maximum of
// about 3.4e38.
TEST (ParseTypedNumber, RefusesAnythingButOneFiniteFloat)
{
    checkCases ({
        { "3 dBx", "dB", std::nullopt },
        { "abc", "dB", std::nullopt },
        { "dB", "dB", std::nullopt },        // a suffix alone
        { "  dB ", "dB", std::nullopt },
        { "", "dB", std::nullopt },
        { "   ", "", std::nullopt },
        { "3 dB", "", std::nullopt },        // no suffix expected: the unit is left over
        { "3 %", "dB", std::nullopt },       // another field's unit
        { "dB 3", "dB", std::nullopt },
        { "3,5", "", std::nullopt },         // the decimal point is '.'
        { "3.5.1", "", std::nullopt },
        { "1 2", "", std::nullopt },
        { "inf", "", std::nullopt },
        { "-infinity dB", "dB", std::nullopt },
        { "nan", "%", std::nullopt },
        { "1e39", "", std::nullopt },        // finite as a double, too large for a float
        { "1e400", "", std::nullopt },       // a range error
        { "1e-400", "", std::nullopt },      // underflow is a range error too
    });
}

// A host that sets a German locale for the whole process must not make "2.5" read as 2 or "2,5" as 2.5.
TEST (ParseTypedNumber, IgnoresADecimalCommaLocaleOfTheProcess)
{
#if JUCE_LINUX
    // localedef builds de_DE into a scratch folder, so the test needs no locale installed on the
    // system. LOCPATH then points setlocale at that folder.
    loom7::test::ScratchFolder folder;
    const auto localeDir = folder.get().getChildFile ("de_DE.UTF-8");
    juce::ChildProcess localedef;
    ASSERT_TRUE (localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                                      localeDir.getFullPathName() }));
    // Waits at most 60 s. If no locale directory appears, the test is skipped rather than failed.
    localedef.waitForProcessToFinish (60000);

    if (! localeDir.isDirectory())
        GTEST_SKIP() << "localedef could not build de_DE (the locales package is missing)";

    loom7::test::ScopedEnvironment localePath ("LOCPATH", folder.get().getFullPathName().toStdString());
    // The current locale name is copied before switching, since the pointer setlocale returns may
    // be overwritten by the next call.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    ASSERT_NE (std::setlocale (LC_ALL, "de_DE.UTF-8"), nullptr);
    // Read with strtod while the comma locale is active, to prove later that it really was active.
    const double commaRead = std::strtod ("2,5", nullptr);

    const auto dotted = parseTypedNumber ("2.5 dB", "dB");
    const auto commaed = parseTypedNumber ("2,5 dB", "dB");
    // Restored before any assertion, since a failing ASSERT returns early and would leave the
    // whole process in the comma locale.
    std::setlocale (LC_ALL, previous.c_str());

    EXPECT_DOUBLE_EQ (commaRead, 2.5) << "the process locale really reads a decimal comma";
    ASSERT_TRUE (dotted.has_value());
    EXPECT_FLOAT_EQ (*dotted, 2.5f);
    EXPECT_FALSE (commaed.has_value());
#else
    GTEST_SKIP() << "locales are built with localedef on Linux only";
#endif
}
