#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velk
{
/** One EQ band of the Bus: the parameter ID suffix, the name the host shows and the band's nominal frequency. */
struct EqBand
{
    const char* suffix;
    const char* name;
    float nominalHz;
};

/** One switchable Bus module: the prefix of its "_on" switch and the switch's name. */
struct ModuleSwitch
{
    const char* prefix;
    const char* name;
};

inline constexpr EqBand eqBandTable[] = {
    { "low", "EQ Low 45 Hz", 45.0f },
    { "lowmid", "EQ Low Mids 550 Hz", 550.0f },
    { "highmid", "EQ High Mids 3 kHz", 3000.0f },
    { "air", "EQ Air 22 kHz", 22000.0f },
};

inline constexpr ModuleSwitch moduleSwitchTable[] = {
    { "eq", "EQ On" },
    { "push", "Push On" },
    { "space", "Space On" },
    { "width", "Width On" },
};

/** "eq_" + the band's suffix; the band is clamped to 0..3. */
juce::String eqParameterId (int band);

/** The switch ID of a module row: prefix + "_on". */
juce::String moduleSwitchId (const ModuleSwitch& row);
} // namespace velk
