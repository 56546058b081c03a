#pragma once

// Reading the saved-state block that a host hands back. Hosts may hand any bytes at all: these helpers turn
// them into XML only when JUCE's parser can take them safely, and read the state's numbers without overflow.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace velk::state
{
/** Elements nest at most this deep in an accepted state; the saved state itself nests four deep. */
constexpr int maxXmlDepth = 32;

/** A saved state's text is about 2 KB; text beyond this size is refused, so that no block can make the parser
    build millions of elements. */
constexpr size_t maxStateTextBytes = size_t (1) << 20;

/** The XML of a saved-state block (magic "VC2!", a 32-bit little-endian text length, the text, a zero byte):
    null for fewer than 9 bytes, another magic, a length of 0 or less, text longer than maxStateTextBytes, text
    that is not well-formed XML or that the safety checks below refuse. A length larger than the data reads only the bytes present. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

/** True when `size` bytes are valid UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF. */
bool isStrictUtf8 (const char* text, size_t size) noexcept;

/** True when JUCE's recursive XML parser reads the text without danger: no document type declaration (its
    entities expand recursively), elements nested at most `maxDepth` deep, and only the markup that JUCE's
    writer produces (elements, quoted attributes, the five named and numeric character references, comments,
    processing instructions, CDATA). The text must be strict UTF-8. Whatever follows the root element is ignored,
    as the parser ignores it. */
bool hasSafeXmlShape (const char* text, size_t size, int maxDepth = maxXmlDepth) noexcept;

/** An integer read as JUCE reads one (leading blanks, an optional minus, the digits up to the first other
    character, 0 without digits), saturated to the int range instead of wrapping. */
int readInt (const juce::String& text) noexcept;

/** The hexadecimal digits of the text, any other character skipped, as juce::String::getHexValue64 reads them
    (only the last 16 digits count), without its signed shifts. */
std::uint64_t readHex64 (const juce::String& text) noexcept;

/** A decimal 64-bit integer read as the C library's atoll reads one, saturated at the type's limits. */
std::int64_t readInt64 (const juce::String& text) noexcept;
} // namespace velk::state
