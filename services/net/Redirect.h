#pragma once

// Following an HTTP redirect by hand, one checked hop at a time, instead of letting the network backend
// follow it wherever it points.

#include <juce_core/juce_core.h>

namespace palven::web
{
/** True for the statuses that send a GET on to the address in their Location header: 301, 302, 303, 307 and
    308. */
bool isRedirectStatus (int status) noexcept;

/** The absolute address a Location header sends a request to, resolved against the address that was asked
    the way a browser does it: absolute, scheme-relative ("//host/path"), path-absolute, relative path and
    query-only locations, with "." and ".." segments removed. The fragment is dropped (it is never sent).
    Empty for an empty location. The result is not checked: it must still pass isSafeLink before it is
    asked. */
juce::String resolveRedirect (const juce::String& current, const juce::String& location);
} // namespace palven::web
