#pragma once

// Strict UTF-8 decoding shared by preset names, file stems and path conversion. Plain C++, any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace palven::files
{
/** Decodes the character starting at position. On success codePoint holds it, position moves past it and the
    answer is true. A byte that does not begin a well-formed sequence (stray continuation byte, lead byte 0xF8 and
    above, truncated or overlong sequence, surrogate, value above U+10FFFF) answers false and leaves position. */
bool decodeUtf8 (std::string_view text, std::size_t& position, char32_t& codePoint);

/** True when the whole text is well-formed UTF-8. */
bool isWellFormedUtf8 (std::string_view text);

/** Appends a code point (at most U+10FFFF, not a surrogate) as UTF-8. */
void appendUtf8 (std::string& text, char32_t codePoint);
} // namespace palven::files
