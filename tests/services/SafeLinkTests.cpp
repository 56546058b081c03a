/*
 * Table test for isSafeLink. It accepts https with a name, IPv4 or bracketed IPv6 host, and plain
 * http only to a 127.x.x.x address or [::1]. It rejects other schemes, missing or malformed hosts,
 * user info, whitespace and backslashes, empty, non-numeric or out-of-range ports, non-ASCII hosts
 * and over-long addresses.
 */
#include "services/net/SafeLink.h"

#include <gtest/gtest.h>

namespace
{
// Loopback must be written as an address. "localhost" is rejected, and a host that merely begins
// with "127.0.0.1." is rejected too.
TEST (SafeLink, OnlyHttpsOrLoopbackHttp)
{
    // Each row pairs an address with the expected verdict.
    const struct
    {
        const char* address;
        bool safe;
    } cases[] = {
        {"https://palvenaudio.example/velk", true},
        {"HTTPS://palvenaudio.example", true},
        {"https://palvenaudio.example:8443/dl/velk-1.4.0.exe?x=1&y=%20#top", true},
        {"https://192.0.2.7/x", true},
        {"https://[2001:db8::1]:443/x", true},
        {"http://127.0.0.1:8080/api/updates", true},
        {"http://127.255.0.1/", true},
        {"http://[::1]:80/x", true},

        {"", false},
        {"http://palvenaudio.example/velk", false},
        {"http://localhost/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.0.0.256/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://palvenaudio.example/x", false},
        {"velk://open", false},
        {"data:text/html,<b>x</b>", false},
        {"//palvenaudio.example/x", false},
        {"https:palvenaudio.example", false},
        {"https://", false},
        {"https:///path", false},
        {"https://palvenaudio.example@evil.example/", false},
        {"https://palven audio.example/", false},
        {" https://palvenaudio.example/", false},
        {"https://palvenaudio.example/\n", false},
        {"https://palvenaudio.example\\@evil.example/", false},
        {"https://palvenaudio.example:/", false},
        {"https://palvenaudio.example:99999/", false},
        {"https://palvenaudio.example:8x/", false},
        {"https://.example/", false},
        {"https://[::1/", false},
        {"https://p\xc3\xa4lven.example/", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // Rows are read as UTF-8, so multi-byte rows reach the check as characters rather than
        // single bytes.
        EXPECT_EQ (palven::web::isSafeLink (juce::String::fromUTF8 (c.address)), c.safe);
    }

    // The prefix is 28 characters, so a 2028-character address passes and a 3028-character one
    // fails; the length limit lies between the two.
    EXPECT_TRUE (palven::web::isSafeLink ("https://palvenaudio.example/" + juce::String::repeatedString ("a", 2000)));
    EXPECT_FALSE (palven::web::isSafeLink ("https://palvenaudio.example/" + juce::String::repeatedString ("a", 3000)));
}
} // namespace
