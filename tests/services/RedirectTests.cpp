/*
 * Table tests for the redirect helpers. resolveRedirect must join a request address and a Location
 * value as in the standard relative-reference examples, plus cases an update check meets.
 * isRedirectStatus must accept 301, 302, 303, 307 and 308 and reject the other listed codes.
 */
#include "services/net/Redirect.h"

#include <gtest/gtest.h>

namespace
{
// Besides the reference rows, these cases fix several behaviours. A fragment is dropped, so "#s"
// yields the base itself. Surrounding spaces are trimmed. "//host" takes the base's scheme. A
// location with its own scheme is kept with its case, while its dot segments are still removed. A
// blank or all-space location gives an empty result.
TEST (Redirect, LocationsResolveAgainstTheAddressAsked)
{
    // Each row holds the address asked, the Location header text and the expected absolute
    // address.
    const struct
    {
        const char* base;
        const char* location;
        const char* resolved;
    } cases[] = {
        // The reference examples every browser agrees on.
        {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
        {"http://a/b/c/d;p?q", "/g", "http://a/g"},
        {"http://a/b/c/d;p?q", "//g", "http://g"},
        {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
        {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
        {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q"},
        {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g"},
        {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
        {"http://a/b/c/d;p?q", "..", "http://a/b/"},
        {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
        {"http://a/b/c/d;p?q", "../..", "http://a/"},
        {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
        {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
        {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
        {"http://a/b/c/d;p?q", "g:h", "g:h"},

        {"https://maker.example/api/updates?product=Vlk1", "https://cdn.example/u?x=1#top",
         "https://cdn.example/u?x=1"},
        {"https://maker.example/api/updates?product=Vlk1", "http://cdn.example/u", "http://cdn.example/u"},
        {"https://maker.example/api/updates?product=Vlk1", "//cdn.example:8443/u", "https://cdn.example:8443/u"},
        {"https://maker.example/api/updates?product=Vlk1", "  /v2/updates  ", "https://maker.example/v2/updates"},
        {"https://maker.example/api/updates?product=Vlk1", "HTTPS://cdn.example/a/../b", "HTTPS://cdn.example/b"},
        {"https://maker.example", "updates", "https://maker.example/updates"},
        {"https://maker.example/api/updates", "javascript:alert(1)", "javascript:alert(1)"},
        {"https://maker.example/api/updates", "", ""},
        {"https://maker.example/api/updates", "   ", ""},
    };

    for (const auto& c : cases)
    {
        // The location is quoted so that failing rows with blank or padded text can be told apart.
        SCOPED_TRACE (juce::String (c.base) + " + \"" + c.location + "\"");
        EXPECT_EQ (palven::web::resolveRedirect (c.base, c.location), c.resolved);
    }
}

TEST (Redirect, OnlyTheStatusesThatSendAGetOn)
{
    // Only these five codes count as redirects.
    for (const int status : {301, 302, 303, 307, 308})
        EXPECT_TRUE (palven::web::isRedirectStatus (status)) << status;
    // 300, 304 and 305 are rejected even though they are 3xx, and 0 and -1 are not HTTP statuses
    // at all.
    for (const int status : {200, 300, 304, 305, 306, 309, 401, 0, -1})
        EXPECT_FALSE (palven::web::isRedirectStatus (status)) << status;
}
} // namespace
