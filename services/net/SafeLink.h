#pragma once

// Addresses that arrive over the network (an update answer's page and download) are opened in the user's
// browser only when they pass this check.

#include <juce_core/juce_core.h>

namespace palven::web
{
/** True for an absolute https:// address with a plain host name or IP address (optionally a port, then a
    path, query or fragment), made of printable ASCII without spaces, backslashes or user names. Plain
    http:// passes only for a loopback address (127.0.0.0/8, [::1]), which only a test server uses. Every
    other scheme (file:, javascript:, data:, a program's own scheme, ...) is refused. */
bool isSafeLink (const juce::String& address);
} // namespace palven::web
