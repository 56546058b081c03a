/*
 * Decodes and encodes UTF-8 one code point at a time. decodeUtf8 reads the lead byte to learn how
 * many continuation bytes follow and which value bits it carries, checks each continuation, then
 * refuses overlong forms, surrogates and values above U+10FFFF. isWellFormedUtf8 just runs the
 * decoder to the end of the text. appendUtf8 is the reverse and does not check its input.
 */
#include "services/files/Utf8.h"

namespace palven::files
{
bool decodeUtf8 (std::string_view text, std::size_t& position, char32_t& codePoint)
{
    if (position >= text.size())
        return false;

    // Cast to unsigned so that bytes from 0x80 up compare as large values even where char is
    // signed.
    const auto lead = static_cast<unsigned char> (text[position]);
    if (lead < 0x80)
    {
        codePoint = lead;
        ++position;
        return true;
    }

    std::size_t continuations = 0;
    char32_t value = 0;
    char32_t smallest = 0;

    // 0xC0 and 0xC1 pass here but always fail the overlong check below, since the largest value
    // they can carry is 0x7F.
    if (lead >= 0xC0 && lead <= 0xDF)
    {
        continuations = 1;
        value = lead & 0x1Fu;
        smallest = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        continuations = 2;
        value = lead & 0x0Fu;
        smallest = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF7)
    {
        continuations = 3;
        value = lead & 0x07u;
        smallest = 0x10000;
    }
    else
    {
        // Reached for a bare continuation byte (0x80 to 0xBF) and for 0xF8 to 0xFF.
        return false;
    }

    // Counts the bytes left after the lead. position < size was checked above, so this cannot
    // wrap.
    if (text.size() - position - 1 < continuations)
        return false;

    for (std::size_t i = 1; i <= continuations; ++i)
    {
        const auto byte = static_cast<unsigned char> (text[position + i]);
        if (byte < 0x80 || byte > 0xBF)
            return false;
        // For E2 82 AC: the lead gives 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C
        // = 0x20AC.
        value = (value << 6) | (byte & 0x3Fu);
    }

    // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong. F4 90 80 80 gives
    // 0x110000, which is too large, and ED A0 80 gives the surrogate 0xD800.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;

    codePoint = value;
    // position moves only on success, so on failure the caller's position still points at the bad
    // sequence.
    position += continuations + 1;
    return true;
}

bool isWellFormedUtf8 (std::string_view text)
{
    std::size_t position = 0;
    char32_t codePoint = 0;
    // Each successful decode advances at least one byte, so the loop always ends.
    while (position < text.size())
        if (! decodeUtf8 (text, position, codePoint))
            return false;
    return true;
}

void appendUtf8 (std::string& text, char32_t codePoint)
{
    // The number of output bytes is chosen by range: 0x20AC is below 0x10000, so it takes three
    // bytes, E2 82 AC.
    if (codePoint < 0x80)
    {
        text += static_cast<char> (codePoint);
    }
    else if (codePoint < 0x800)
    {
        text += static_cast<char> (0xC0 | (codePoint >> 6));
        text += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
    else if (codePoint < 0x10000)
    {
        text += static_cast<char> (0xE0 | (codePoint >> 12));
        text += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
    else
    {
        text += static_cast<char> (0xF0 | (codePoint >> 18));
        text += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char> (0x80 | (codePoint & 0x3F));
    }
}
} // namespace palven::files
