/*
 * Turns a reply of the update service into an UpdateInfo and reads stored times back. fromReply
 * takes the version from "latest", then from the platform's own member, then from "version", and
 * keeps page and download only when they pass palven::web::isSafeLink. parseTime reads a stored
 * millisecond count without wrapping. The platform name chosen at compile time is both what
 * platformCode reports for the request and the key read from the reply's download object, so the
 * request and the reply always name the same platform.
 */
#include "services/updates/UpdateInfo.h"

#include "services/net/SafeLink.h"

#include <limits>

namespace palven::updates
{
namespace
{
#if JUCE_WINDOWS
constexpr const char* platformName = "win";
constexpr const char* platformVersionMember = "winVersion";
#else
constexpr const char* platformName = "linux";
constexpr const char* platformVersionMember = nullptr; // the service names no Linux version of its own
#endif
} // namespace

const char* platformCode() noexcept
{
    return platformName;
}

UpdateInfo UpdateInfo::fromReply (const juce::String& jsonText, const juce::String& product,
                                  const juce::String& currentVersion)
{
    UpdateInfo answer;
    answer.product = product;
    answer.currentVersion = currentVersion;

    const auto reply = juce::JSON::parse (jsonText);
    if (!reply.isObject())
        return answer;

    // The fallbacks apply only to a member that is empty as sent: blanks alone are an answer, and an
    // empty one.
    auto latest = reply.getProperty ("latest", {}).toString();
    if (latest.isEmpty() && platformVersionMember != nullptr)
        latest = reply.getProperty (platformVersionMember, {}).toString();
    if (latest.isEmpty())
        latest = reply.getProperty ("version", {}).toString();

    answer.latest = latest.trim();
    answer.page = safeLinkOrEmpty (reply.getProperty ("page", {}).toString().trim());

    const auto download = reply.getProperty ("download", {});
    if (download.isObject())
        answer.download = safeLinkOrEmpty (download.getProperty (platformName, {}).toString().trim());

    return answer;
}

juce::int64 UpdateInfo::parseTime (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    constexpr auto largest = std::numeric_limits<juce::int64>::max();
    juce::int64 magnitude = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = static_cast<juce::int64> (*p - '0');
        // The test runs before the multiply, so magnitude * 10 + digit can never overflow. Once it
        // would exceed the largest int64, the value sticks there: a 25-digit string gives the
        // largest int64, and the same string with a '-' gives its negation rather than a wrapped
        // number.
        magnitude = magnitude > (largest - digit) / 10 ? largest : magnitude * 10 + digit;
    }

    return negative ? -magnitude : magnitude;
}

juce::String UpdateInfo::safeLinkOrEmpty (const juce::String& address)
{
    return web::isSafeLink (address) ? address : juce::String();
}
} // namespace palven::updates
