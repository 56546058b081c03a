#pragma once

// One user preset in memory and its text format: a UTF-8 text of LF-ended lines with a product code, a display
// name, normalised parameter values, free-form extras and a closing checksum line. Everything here works on
// bytes in memory: no files, no JUCE, no state between calls; any thread.

#include "services/presets/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace palven::presets
{
struct ParameterValue
{
    std::string id;       // 1..128 bytes of 0x21..0x7E, unique within a preset
    float value = 0.0f;   // normalised as the host sees it, normally 0..1; never infinite or NaN
};

struct Extra
{
    std::string key;      // 1..64 bytes of letters, digits, '-', '.', '_', unique within a preset
    std::string value;    // up to 524,288 arbitrary bytes
};

struct Preset
{
    std::string product;                   // the product code: 1..16 letters, digits, '-' or '_'
    std::string name;                      // the normalised display name
    std::vector<ParameterValue> params;    // at most 4096, written and read in this order
    std::vector<Extra> extras;             // at most 16
};

constexpr std::size_t maxPresetBytes = 0x100000;
constexpr std::size_t maxParams = 4096;
constexpr std::size_t maxExtras = 16;
constexpr std::size_t maxExtraValueBytes = 0x80000;

/** Checks a display name as typed and yields its normalised form (blanks trimmed from both ends).
    Code 0, or 1 with the reason; normalised is empty on failure. */
Result validatePresetName (const std::string& name, std::string& normalised);

/** Writes the whole file for preset. On failure text is empty. */
Result serialisePreset (const Preset& preset, std::string& text);

/** Reads the first three lines (version, product, name) from position. Code 0, 8 or 10; on success position is
    just past the LF of the name line. Checks neither CR nor NUL bytes, nor which product it names. */
Result parsePresetHeader (std::string_view text, std::size_t& position, std::string& product, std::string& name);

/** Reads a whole file. Code 0, 7, 8, 9 or 10; preset is emptied first and filled only on success. */
Result parsePreset (std::string_view text, std::string_view expectedProduct, Preset& preset);

/** 64-bit FNV-1a with this format's own offset basis. */
std::uint64_t computeChecksum (std::string_view bytes);

/** Exactly digits lower-case hex digits of the low 4 * digits bits of value, most significant first. */
std::string toHex (std::uint64_t value, int digits);

/** True when text is 1..16 characters of 0-9 and a-f (upper case refused); value is then read from it. */
bool parseHex (std::string_view text, std::uint64_t& value);

bool isValidProductCode (std::string_view product);
bool isValidParameterId (std::string_view id);
bool isValidExtraKey (std::string_view key);

/** The escaped form of an extra's value as written in a file. */
std::string escapeValue (std::string_view value);

/** Reverses escapeValue; false on a malformed escape or a result above 524,288 bytes. */
bool unescapeValue (std::string_view escaped, std::string& value);
} // namespace palven::presets
