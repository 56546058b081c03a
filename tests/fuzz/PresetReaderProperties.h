#pragma once

// What must hold for the preset readers on any input whatsoever. Shared by the fuzz target and by the plain test
// that replays the checked-in corpus, so every corpus file is held to the same promises in the normal test run.

#include "services/presets/Preset.h"

#include <bit>
#include <string>
#include <string_view>

namespace palven::presets::fuzz
{
inline constexpr const char* expectedProduct = "Vlk1";

inline bool isKnownReaderOutcome (const Result& result)
{
    switch (result.code)
    {
        case ResultCode::ok: return result.message.empty();
        case ResultCode::tooLarge: return result.message == "That file is too large to be a preset.";
        case ResultCode::invalidData:
            return result.message == "This is not a Palven preset." || result.message == "The preset file is damaged.";
        case ResultCode::wrongProduct: return result.message == "This preset belongs to a different plugin.";
        case ResultCode::newerVersion:
            return result.message == "This preset was saved by a newer version of the plugin.";
        default: return false;
    }
}

inline bool sameRecord (const Preset& a, const Preset& b)
{
    if (a.product != b.product || a.name != b.name || a.params.size() != b.params.size()
        || a.extras.size() != b.extras.size())
        return false;
    for (std::size_t i = 0; i < a.params.size(); ++i)
        if (a.params[i].id != b.params[i].id
            || std::bit_cast<std::uint32_t> (a.params[i].value) != std::bit_cast<std::uint32_t> (b.params[i].value))
            return false;
    for (std::size_t i = 0; i < a.extras.size(); ++i)
        if (a.extras[i].key != b.extras[i].key || a.extras[i].value != b.extras[i].value)
            return false;
    return true;
}

/** Reads bytes with both readers and answers the first broken promise, or an empty string. */
inline std::string checkPresetReaders (std::string_view bytes)
{
    Preset preset;
    const auto result = parsePreset (bytes, expectedProduct, preset);
    if (! isKnownReaderOutcome (result))
        return "unexpected outcome " + std::to_string (result.code) + ": " + result.message;

    std::size_t position = 0;
    std::string product, name;
    const auto header = parsePresetHeader (bytes.substr (0, 4096), position, product, name);
    if (! isKnownReaderOutcome (header) || header.code == ResultCode::tooLarge || header.code == ResultCode::wrongProduct)
        return "unexpected header outcome " + std::to_string (header.code) + ": " + header.message;

    if (! result.wasOk())
        return sameRecord (preset, Preset()) ? std::string() : "a refused file left a record behind";

    if (! header.wasOk() || product != preset.product || name != preset.name)
        return "the header reader disagrees with the whole-file reader";

    // Whatever the reader accepts, the writer writes again, and that text reads back to the same record.
    std::string text;
    const auto written = serialisePreset (preset, text);
    if (! written.wasOk())
        return "an accepted record cannot be written: " + written.message;
    Preset again;
    if (! parsePreset (text, expectedProduct, again).wasOk() || ! sameRecord (again, preset))
        return "a written record does not read back the same";
    return {};
}
} // namespace palven::presets::fuzz
