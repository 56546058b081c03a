#pragma once

// One answer of the update service, as the checker keeps it and the editor reads it.

#include <juce_core/juce_core.h>

namespace palven::updates
{
/** The platform named in the request ("win" or "linux"); the reply is read for the same platform. */
const char* platformCode() noexcept;

struct UpdateInfo
{
    juce::String product;        // product code the answer is for
    juce::String currentVersion; // version the request was made for
    juce::String latest;         // newest version as the service names it; empty: no answer
    juce::String page;           // the product's page: empty unless it passed palven::web::isSafeLink
    juce::String download;       // this platform's download: empty unless it passed palven::web::isSafeLink
    juce::int64 checkedAt = 0;   // wall-clock ms since 1970 of the successful check; 0 = never

    /** Reads a reply of the service (a JSON object); checkedAt stays 0. Anything but an object gives an
        answer with an empty latest. */
    static UpdateInfo fromReply (const juce::String& jsonText, const juce::String& product,
                                 const juce::String& currentVersion);

    /** A stored time: optional blanks and sign, then the leading decimal digits; no digits reads as 0, and a
        value beyond the 64-bit range saturates instead of wrapping. */
    static juce::int64 parseTime (const juce::String& text) noexcept;

    /** The address itself when it may be opened, otherwise empty. */
    static juce::String safeLinkOrEmpty (const juce::String& address);
};
} // namespace palven::updates
