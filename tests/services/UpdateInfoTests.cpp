/*
 * Tests for UpdateInfo. platformCode must name the build's platform. fromReply must take the
 * latest version, the page link and this platform's download link out of a JSON reply, trimming
 * them and dropping unsafe links. parseTime must read a stored integer and clamp it on overflow.
 */
#include "services/updates/UpdateInfo.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using palven::updates::UpdateInfo;

#if JUCE_WINDOWS
// Expected values below depend on this, so the same table holds for both Windows and Linux builds.
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif

TEST (UpdateInfo, RequestNamesThisPlatform)
{
    EXPECT_STREQ (palven::updates::platformCode(), onWindows ? "win" : "linux");
}

// "latest" is used if present, and otherwise "winVersion" (only on Windows) and then "version". A
// latest of only spaces still wins and trims to empty. Each row with a download must give it as an
// object keyed by platform code. Non-object and unparseable replies give empty fields.
TEST (UpdateInfo, ReplyFields)
{
    // Each row gives a label, the reply text and the expected latest, page and download.
    const struct
    {
        const char* name;
        const char* json;
        const char* latest;
        const char* page;
        const char* download;
    } cases[] = {
        {"all fields, trimmed",
         R"({"latest":"  1.4.0\n","page":" https://p.example/v ","download":{"win":"https://p.example/w.exe","linux":"https://p.example/l.tgz"}})",
         "1.4.0", "https://p.example/v", onWindows ? "https://p.example/w.exe" : "https://p.example/l.tgz"},
        {"version when latest is empty", R"({"latest":"","version":"1.5"})", "1.5", "", ""},
        {"winVersion only on Windows", R"({"winVersion":"1.6","version":"1.5"})", onWindows ? "1.6" : "1.5", "", ""},
        {"latest wins", R"({"latest":"1.7","winVersion":"1.6","version":"1.5"})", "1.7", "", ""},
        {"blank latest is not empty", R"({"latest":"   ","winVersion":"1.6","version":"1.5"})", "", "", ""},
        {"number as text", R"({"latest":2})", "2", "", ""},
        {"download as text", R"({"latest":"1","download":"https://p.example/x"})", "1", "", ""},
        {"download without this platform", R"({"latest":"1","download":{"mac":"https://p.example/x"}})", "1", "", ""},
        {"unsafe links", R"({"latest":"1","page":"file:///etc/passwd","download":{"win":"javascript:x","linux":"javascript:x"}})", "1", "", ""},
        {"an array", R"(["latest","1"])", "", "", ""},
        {"not JSON", "latest=1", "", "", ""},
        {"empty", "", "", "", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The product and current version passed in come back unchanged in every case.
        const auto info = UpdateInfo::fromReply (c.json, "Vlk1", "1.3.15");
        EXPECT_EQ (info.product, "Vlk1");
        EXPECT_EQ (info.currentVersion, "1.3.15");
        EXPECT_EQ (info.latest, c.latest);
        EXPECT_EQ (info.page, c.page);
        EXPECT_EQ (info.download, c.download);
        // fromReply leaves the check time at 0.
        EXPECT_EQ (info.checkedAt, 0);
    }
}

TEST (UpdateInfo, StoredTimeSaturates)
{
    // Overflow clamps to this value, and negative overflow clamps to its negation rather than to
    // the type's minimum.
    constexpr auto largest = std::numeric_limits<juce::int64>::max();

    // Each row holds the stored text and the number it must give.
    const struct
    {
        const char* text;
        juce::int64 value;
    } cases[] = {
        {"0", 0},
        {"1700000000123", 1'700'000'000'123},
        {"  42", 42},
        {"+42", 42},
        {"-5", -5},
        {"123abc", 123},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"9223372036854775807", largest},
        {"9223372036854775808", largest},
        {"99999999999999999999999999", largest},
        {"-99999999999999999999999999", -largest},
    };

    // Leading spaces and a plus sign are accepted and trailing garbage is ignored; text with no
    // digits gives 0. For example, "9223372036854775808" is one past the maximum and clamps to it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (UpdateInfo::parseTime (c.text), c.value);
    }
}
} // namespace
