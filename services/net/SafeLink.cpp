#include "services/net/SafeLink.h"

namespace palven::web
{
namespace
{
constexpr int longestLink = 2048;

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

bool isHostNameCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c) || c == '-' || c == '.';
}

/** 127.0.0.0/8 written as four decimal parts. */
bool isLoopbackIPv4 (const juce::String& host)
{
    juce::StringArray parts;
    parts.addTokens (host, ".", {});

    if (parts.size() != 4 || parts[0] != "127")
        return false;

    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;

    return true;
}

/** The host part of an authority ("host", "host:port", "[v6]", "[v6]:port"), or empty when malformed. */
juce::String hostOf (const juce::String& authority)
{
    juce::String host, rest;

    if (authority.startsWithChar ('['))
    {
        const auto close = authority.indexOfChar (']');
        if (close < 2)
            return {};
        host = authority.substring (0, close + 1);
        rest = authority.substring (close + 1);

        if (!host.substring (1, host.length() - 1).containsOnly ("0123456789abcdefABCDEF:."))
            return {};
    }
    else
    {
        const auto colon = authority.indexOfChar (':');
        host = colon < 0 ? authority : authority.substring (0, colon);
        rest = colon < 0 ? juce::String() : authority.substring (colon);

        if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-'))
            return {};

        for (auto c : host)
            if (!isHostNameCharacter (c))
                return {};
    }

    if (rest.isNotEmpty())
    {
        const auto port = rest.substring (1);
        if (!rest.startsWithChar (':') || port.isEmpty() || port.length() > 5 || !port.containsOnly ("0123456789")
            || port.getIntValue() < 1 || port.getIntValue() > 65535)
            return {};
    }

    return host;
}
} // namespace

bool isSafeLink (const juce::String& address)
{
    if (address.isEmpty() || address.length() > longestLink)
        return false;

    // Printable ASCII only: no blanks, no controls that a shell or browser might read differently, no
    // look-alike letters, no backslash (which browsers read as a slash).
    for (auto c : address)
        if (c <= 0x20 || c >= 0x7f || c == '\\')
            return false;

    const auto schemeEnd = address.indexOf ("://");
    if (schemeEnd < 0)
        return false;

    const auto scheme = address.substring (0, schemeEnd).toLowerCase();
    const auto afterScheme = address.substring (schemeEnd + 3);
    const auto authorityEnd = afterScheme.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? afterScheme : afterScheme.substring (0, authorityEnd);

    // A user name before the host ("https://maker.example@elsewhere.example/") only serves to mislead.
    if (authority.containsChar ('@'))
        return false;

    const auto host = hostOf (authority);
    if (host.isEmpty())
        return false;

    if (scheme == "https")
        return true;

    if (scheme == "http")
        return isLoopbackIPv4 (host) || host == "[::1]";

    return false;
}
} // namespace palven::web
