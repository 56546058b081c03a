/*
 * Writes and reads the preset text format and checks the names, codes, ids and keys it holds.
 * serialisePreset validates a Preset and writes a version line, the product, the name, counts with
 * one line per parameter and extra, and then an end line holding computeChecksum of every byte
 * before it. parsePreset reads the same lines in the same order with takeLine and refuses anything
 * that differs, so a file it accepts gives back the exact bits that were written. Both sides share
 * the validators, and toHex/parseHex and escapeValue/unescapeValue must each stay the other's
 * inverse. No state is kept between calls.
 */
#include "services/presets/Preset.h"

#include "services/files/Utf8.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

namespace palven::presets
{
namespace
{
    // The first line is this prefix followed directly by the version number, e.g. "PALVEN-PRESET
    // 1".
    constexpr std::string_view magic = "PALVEN-PRESET ";
    constexpr std::uint64_t fnvPrime = 0x100000001b3ull;
    // Our own basis, not the published FNV one: files written with another basis read as damaged.
    constexpr std::uint64_t checksumBasis = 0x50414c56454e5052ull;
    // Six digits reach 999999, which covers every count limit here (4096 params, 16 extras);
    // longer digit strings are refused before any arithmetic can overflow.
    constexpr std::size_t maxDigitsInCount = 6;
    // The end line is "end " plus 16 hex digits, 4 + 16 = 20 bytes. The reserve of 32 covers those
    // bytes and the LF, so a text that passes the size check in serialisePreset stays within
    // maxPresetBytes once the end line is added.
    constexpr std::size_t endLineBytes = 20;
    constexpr std::size_t endLineReserve = 32;

    const char* const notAPreset = "This is not a Palven preset.";
    const char* const damaged = "The preset file is damaged.";

    Result damagedFile()
    {
        return { ResultCode::invalidData, damaged };
    }

    bool isAsciiLetterOrDigit (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    bool isForbiddenInName (char32_t c)
    {
        // c is a decoded code point, not a byte: C0 controls, DEL and the C1 range are refused
        // along with the listed single code points and ranges.
        return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
            || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
    }

    bool hasNonFiniteBits (std::uint32_t bits)
    {
        // An all-ones exponent in an IEEE 754 single means infinity or NaN, whatever the sign and
        // mantissa hold.
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    /** Takes the bytes up to the next LF and moves position past it; false when there is no LF. */
    bool takeLine (std::string_view text, std::size_t& position, std::string_view& line)
    {
        // A last line with no LF is never returned, so a file must end with LF or its last line
        // cannot be read.
        if (position >= text.size())
            return false;
        const auto lf = text.find ('\n', position);
        if (lf == std::string_view::npos)
            return false;
        line = text.substr (position, lf - position);
        position = lf + 1;
        return true;
    }

    /** 1 to 6 ASCII digits and nothing else, leading zeros allowed. */
    bool readDecimal (std::string_view digits, std::size_t& value)
    {
        if (digits.empty() || digits.size() > maxDigitsInCount)
            return false;
        value = 0;
        for (const char c : digits)
        {
            if (c < '0' || c > '9')
                return false;
            // At most six digits keep value at or below 999999; e.g. "0042" gives 42.
            value = value * 10 + static_cast<std::size_t> (c - '0');
        }
        return true;
    }

    /** A line of the given prefix followed by a count of at most limit. */
    bool readCountLine (std::string_view text, std::size_t& position, std::string_view prefix, std::size_t limit,
                        std::size_t& count)
    {
        std::string_view line;
        // The prefix and the limit must both hold: "params 4097" is refused because 4097 is above
        // maxParams.
        return takeLine (text, position, line) && line.starts_with (prefix)
            && readDecimal (line.substr (prefix.size()), count) && count <= limit;
    }

    /** Splits "<tag><first> <rest>" at the first blank after the tag. */
    bool splitTaggedLine (std::string_view line, std::string_view tag, std::string_view& first,
                          std::string_view& rest)
    {
        if (! line.starts_with (tag))
            return false;
        const auto body = line.substr (tag.size());
        // Only the first blank splits the line, so rest may contain blanks. Parameter ids and
        // extra keys cannot contain a blank, so the split is never ambiguous.
        const auto blank = body.find (' ');
        if (blank == std::string_view::npos)
            return false;
        first = body.substr (0, blank);
        rest = body.substr (blank + 1);
        return true;
    }
} // namespace

Result validatePresetName (const std::string& name, std::string& normalised)
{
    // Cleared first so that a failed check never leaves an old name behind.
    normalised.clear();

    if (! files::isWellFormedUtf8 (name))
        return { ResultCode::invalidName, "That name is not valid text." };

    // Only spaces are trimmed; a tab stays and is refused below as a control. E.g. "  Lead  "
    // gives first 2, last 5 and trimmed "Lead".
    const auto first = name.find_first_not_of (' ');
    if (first == std::string::npos)
        return { ResultCode::invalidName, "A preset needs a name." };
    const auto last = name.find_last_not_of (' ');
    const std::string_view trimmed (name.data() + first, last - first + 1);

    std::size_t characters = 0;
    bool onlyFullStops = true;
    std::size_t position = 0;
    char32_t c = 0;
    // Counts decoded code points, so the limit of 64 is in characters, not bytes: a name of 64
    // two-byte characters is 128 bytes and is still allowed.
    while (files::decodeUtf8 (trimmed, position, c))
    {
        if (isForbiddenInName (c))
            return { ResultCode::invalidName, "Preset names cannot contain control characters." };
        ++characters;
        onlyFullStops = onlyFullStops && c == U'.';
    }

    if (characters > 64)
        return { ResultCode::invalidName, "Preset names can be up to 64 characters." };
    // Names such as "." or "..." are refused, while any other character alongside the stops
    // passes, e.g. "1.".
    if (onlyFullStops)
        return { ResultCode::invalidName, "Please use letters or numbers in the name." };

    normalised = trimmed;
    return Result::success();
}

Result serialisePreset (const Preset& preset, std::string& text)
{
    text.clear();

    if (! isValidProductCode (preset.product))
        return { ResultCode::invalidData, "Bad product code." };

    std::string normalised;
    if (auto nameResult = validatePresetName (preset.name, normalised); ! nameResult.wasOk())
        return nameResult;
    // The reader refuses a name whose normalised form differs, so an untrimmed name is refused
    // here rather than written to a file that would never load.
    if (normalised != preset.name)
        return { ResultCode::invalidName, "The name must be trimmed before saving." };

    if (preset.params.size() > maxParams || preset.extras.size() > maxExtras)
        return { ResultCode::tooLarge, "Too many settings to save." };

    std::string out;
    out += magic;
    // Writes version 1, the only version parsePresetHeader accepts.
    out += "1\nproduct ";
    out += preset.product;
    out += "\nname ";
    out += preset.name;
    out += "\nparams ";
    out += std::to_string (preset.params.size());
    out += '\n';

    // A duplicate would be written happily and then refused by every reader as damaged, losing the preset.
    std::unordered_set<std::string_view> ids;
    ids.reserve (preset.params.size());
    for (const auto& param : preset.params)
    {
        // The float's exact bits are stored, so -0.0 and subnormals come back unchanged; e.g. 0.5f
        // is written as 3f000000.
        const auto bits = std::bit_cast<std::uint32_t> (param.value);
        if (! isValidParameterId (param.id) || hasNonFiniteBits (bits) || ! ids.insert (param.id).second)
            return { ResultCode::invalidData, "A parameter could not be saved: " + param.id };
        out += "p ";
        out += param.id;
        out += ' ';
        out += toHex (bits, 8);
        out += '\n';
    }

    out += "extras ";
    out += std::to_string (preset.extras.size());
    out += '\n';

    std::unordered_set<std::string_view> keys;
    for (const auto& extra : preset.extras)
    {
        // Keys cannot hold a blank or LF and values are escaped, so each extra stays on one line.
        // A bad key, an oversized value and a repeated key all give tooLarge.
        if (! isValidExtraKey (extra.key) || extra.value.size() > maxExtraValueBytes
            || ! keys.insert (extra.key).second)
            return { ResultCode::tooLarge, "An extra could not be saved: " + extra.key };
        out += "x ";
        out += extra.key;
        out += ' ';
        out += escapeValue (extra.value);
        out += '\n';
    }

    // Checked before the end line is added; the reserve makes sure the finished text, end line
    // included, is small enough for parsePreset to accept.
    if (out.size() + endLineReserve > maxPresetBytes)
        return { ResultCode::tooLarge, "The preset is too large to save." };

    // Hashes every byte from the version line through the last extra's LF, the same range
    // parsePreset hashes.
    const auto checksum = computeChecksum (out);
    out += "end ";
    out += toHex (checksum, 16);
    out += '\n';

    text = std::move (out);
    return Result::success();
}

Result parsePresetHeader (std::string_view text, std::size_t& position, std::string& product, std::string& name)
{
    product.clear();
    name.clear();

    // Works on a copy of position and commits it only on success, so a failed header leaves
    // position unchanged.
    std::size_t at = position;
    std::string_view line;
    std::size_t version = 0;
    // Leading zeros are accepted, so "PALVEN-PRESET 01" reads as version 1. Version 0 or a missing
    // number means the text is not a preset at all; a higher version is reported with its own
    // code.
    if (! takeLine (text, at, line) || line.size() < magic.size() || ! line.starts_with (magic)
        || ! readDecimal (line.substr (magic.size()), version) || version == 0)
        return { ResultCode::invalidData, notAPreset };
    if (version >= 2)
        return { ResultCode::newerVersion, "This preset was saved by a newer version of the plugin." };

    constexpr std::string_view productTag = "product ";
    if (! takeLine (text, at, line) || ! line.starts_with (productTag))
        return damagedFile();
    const auto productText = line.substr (productTag.size());
    if (! isValidProductCode (productText))
        return damagedFile();

    constexpr std::string_view nameTag = "name ";
    if (! takeLine (text, at, line) || ! line.starts_with (nameTag))
        return damagedFile();
    const std::string nameText (line.substr (nameTag.size()));
    std::string normalised;
    // The stored name must already be normalised, the same rule serialisePreset applies when
    // writing.
    if (! validatePresetName (nameText, normalised).wasOk() || normalised != nameText)
        return damagedFile();

    product = productText;
    name = nameText;
    position = at;
    return Result::success();
}

Result parsePreset (std::string_view text, std::string_view expectedProduct, Preset& preset)
{
    preset = Preset();

    if (text.size() > maxPresetBytes)
        return { ResultCode::tooLarge, "That file is too large to be a preset." };
    // NUL and CR are refused anywhere in the text. serialisePreset never writes either:
    // escapeValue escapes them, names refuse controls, and ids and codes exclude them.
    if (text.find ('\0') != std::string_view::npos || text.find ('\r') != std::string_view::npos)
        return damagedFile();

    Preset read;
    std::size_t position = 0;
    // A failed header passes on its own code: not a preset, newer version or damaged.
    if (auto header = parsePresetHeader (text, position, read.product, read.name); ! header.wasOk())
        return header;
    if (read.product != expectedProduct)
        return { ResultCode::wrongProduct, "This preset belongs to a different plugin." };

    std::size_t count = 0;
    if (! readCountLine (text, position, "params ", maxParams, count))
        return damagedFile();

    // count is at most maxParams, so the reserve stays bounded whatever the file claims.
    read.params.reserve (count);
    std::unordered_set<std::string_view> ids;
    ids.reserve (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        std::string_view line, id, digits;
        std::uint64_t bits = 0;
        // Each line needs exactly 8 lower-case hex digits, so bits fits in 32 bits. The ids are
        // views into text, and a repeated id makes the file damaged.
        if (! takeLine (text, position, line) || ! splitTaggedLine (line, "p ", id, digits)
            || ! isValidParameterId (id) || digits.size() != 8 || ! parseHex (digits, bits)
            || hasNonFiniteBits (static_cast<std::uint32_t> (bits)) || ! ids.insert (id).second)
            return damagedFile();
        read.params.push_back ({ std::string (id), std::bit_cast<float> (static_cast<std::uint32_t> (bits)) });
    }

    if (! readCountLine (text, position, "extras ", maxExtras, count))
        return damagedFile();

    std::unordered_set<std::string_view> keys;
    for (std::size_t i = 0; i < count; ++i)
    {
        std::string_view line, key, escaped;
        Extra extra;
        // unescapeValue refuses a result above maxExtraValueBytes, so a file cannot make an extra
        // larger than the limit.
        if (! takeLine (text, position, line) || ! splitTaggedLine (line, "x ", key, escaped)
            || ! isValidExtraKey (key) || ! unescapeValue (escaped, extra.value) || ! keys.insert (key).second)
            return damagedFile();
        extra.key = key;
        read.extras.push_back (std::move (extra));
    }

    // The checksum covers the bytes before the end line, so endLineStart is taken before that line
    // is read.
    const auto endLineStart = position;
    std::string_view line;
    std::uint64_t stored = 0;
    // The end line must be exactly 20 bytes and must be the last line: position equals text.size()
    // only when nothing follows its LF.
    if (! takeLine (text, position, line) || line.size() != endLineBytes || ! line.starts_with ("end ")
        || ! parseHex (line.substr (4), stored) || position != text.size()
        || stored != computeChecksum (text.substr (0, endLineStart)))
        return damagedFile();

    // read is moved in only here, so any failure above leaves preset as the default value set at
    // the start.
    preset = std::move (read);
    return Result::success();
}

std::uint64_t computeChecksum (std::string_view bytes)
{
    std::uint64_t h = checksumBasis;
    for (const char c : bytes)
    {
        // Each byte is widened as unsigned char, so bytes from 0x80 up are hashed as 128..255
        // rather than being sign-extended.
        h ^= static_cast<unsigned char> (c);
        h *= fnvPrime;
    }
    return h;
}

std::string toHex (std::uint64_t value, int digits)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    // Clamped to 0..16, the number of hex digits in 64 bits. Digits are filled from the right:
    // toHex(0x1f, 4) gives "001f".
    digits = std::clamp (digits, 0, 16);
    std::string text (static_cast<std::size_t> (digits), '0');
    for (int i = 0; i < digits; ++i)
        text[static_cast<std::size_t> (digits - 1 - i)] = hexDigits[(value >> (4 * i)) & 0xF];
    return text;
}

bool parseHex (std::string_view text, std::uint64_t& value)
{
    // Sixteen digits fill 64 bits, so the shifts below never drop a digit. Upper case is refused,
    // which matches toHex's lower-case output.
    if (text.empty() || text.size() > 16)
        return false;
    std::uint64_t result = 0;
    for (const char c : text)
    {
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t> (c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t> (c - 'a' + 10);
        else
            return false;
        result = (result << 4) | digit;
    }
    value = result;
    return true;
}

bool isValidProductCode (std::string_view product)
{
    if (product.empty() || product.size() > 16)
        return false;
    for (const char c : product)
        if (! isAsciiLetterOrDigit (c) && c != '-' && c != '_')
            return false;
    return true;
}

bool isValidParameterId (std::string_view id)
{
    if (id.empty() || id.size() > 128)
        return false;
    // Refuses blanks, controls and every byte from 0x80 up, whether char is signed (negative, so
    // below 0x21) or unsigned (above 0x7E).
    for (const char c : id)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}

bool isValidExtraKey (std::string_view key)
{
    if (key.empty() || key.size() > 64)
        return false;
    for (const char c : key)
        if (! isAsciiLetterOrDigit (c) && c != '-' && c != '.' && c != '_')
            return false;
    return true;
}

std::string escapeValue (std::string_view value)
{
    std::string escaped;
    escaped.reserve (value.size());
    for (const char c : value)
    {
        // Only backslash, LF, CR, the other C0 controls and DEL are escaped; bytes from 0x80 up
        // are copied as they are. E.g. a tab becomes "\x09".
        const auto byte = static_cast<unsigned char> (c);
        if (byte == '\\')
            escaped += "\\\\";
        else if (byte == '\n')
            escaped += "\\n";
        else if (byte == '\r')
            escaped += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
            escaped += "\\x" + toHex (byte, 2);
        else
            escaped += c;
    }
    return escaped;
}

bool unescapeValue (std::string_view escaped, std::string& value)
{
    value.clear();
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i)
    {
        char c = escaped[i];
        if (c == '\\')
        {
            // A lone backslash at the end of the text is malformed.
            if (++i >= escaped.size())
                return false;
            const char kind = escaped[i];
            if (kind == '\\')
                c = '\\';
            else if (kind == 'n')
                c = '\n';
            else if (kind == 'r')
                c = '\r';
            else if (kind == 'x')
            {
                std::uint64_t byte = 0;
                // i points at the x, so two hex digits must follow it: "\x4" at the end of the
                // text is refused. parseHex's lower-case rule matches what escapeValue writes.
                if (escaped.size() - i - 1 < 2 || ! parseHex (escaped.substr (i + 1, 2), byte))
                    return false;
                c = static_cast<char> (byte);
                i += 2;
            }
            else
                return false;
        }
        // Checked for each output byte, so decoding stops as soon as the value would pass
        // maxExtraValueBytes.
        if (out.size() >= maxExtraValueBytes)
            return false;
        out += c;
    }
    value = std::move (out);
    return true;
}
} // namespace palven::presets
