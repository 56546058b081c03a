#pragma once

// The nine factory programs of the Bus: the host's program list and the first items of the Bus view's
// preset menu. A program writes only Bus parameters; a Channel's tone, mute, trim, comp and bypass stay.

namespace velk
{
constexpr int numFactoryPrograms = 9;
constexpr int numFactoryColumns = 10;

/** The Bus parameter each value column of a program row sets, in the order of the row's values. */
inline constexpr const char* factoryProgramColumns[numFactoryColumns] = {
    "allsat", "mix", "eq_low", "eq_lowmid", "eq_highmid", "eq_air", "push", "width", "space", "busout",
};

/** One factory program: its name (fixed, shown by hosts), a description kept for reference, and its values
    in the parameters' own units (percent, or dB for the EQ bands and busout), in column order. */
struct FactoryProgram
{
    const char* name;
    const char* description;
    float values[numFactoryColumns];
};

// Values are exact, also where a description names fewer changes than the row makes.
inline constexpr FactoryProgram factoryProgramTable[numFactoryPrograms] = {
    { "Default", "All Saturation 100, everything else neutral. The console at nominal.",
      { 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    { "Mix Bus Glue", "Push 45 for about 1-2 dB of program-dependent glue, a touch of Space.",
      { 100.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 45.0f, 0.0f, 15.0f, 0.0f } },
    { "Drum Bus Weight", "All Saturation 140, low shelf +2, Push 70 leaning on the 3 dB cap.",
      { 140.0f, 100.0f, 2.0f, 0.0f, 0.0f, 0.0f, 70.0f, 0.0f, 25.0f, 0.0f } },
    { "Analog Touch Master", "Gentle: All Saturation 80, Push 20, Space 20, Width 15, +1 dB air.",
      { 80.0f, 100.0f, 0.0f, 0.0f, 0.0f, 1.0f, 20.0f, 15.0f, 20.0f, 0.0f } },
    { "Push Forward Rock", "Push 100 (pinned near the cap), All Saturation 130, +1.5 dB at 3 kHz.",
      { 130.0f, 100.0f, 1.0f, 0.0f, 1.5f, 0.0f, 100.0f, 0.0f, 10.0f, 0.0f } },
    { "Warm Low End", "Space 40 (even-order lows), low shelf +2.5, All Saturation 120.",
      { 120.0f, 100.0f, 2.5f, 0.0f, 0.0f, 0.0f, 30.0f, 0.0f, 40.0f, 0.0f } },
    { "Open Air", "Air shelf +3, Space 35 (odd-order presence), Width 25, light Push.",
      { 90.0f, 100.0f, 0.0f, 0.0f, 0.0f, 3.0f, 15.0f, 25.0f, 35.0f, 0.0f } },
    { "Subtle Sum", "Barely there: All Saturation 60, Push 10, Space 10.",
      { 60.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 10.0f, 0.0f } },
    { "Clean Console Off", "Everything at zero: bit-transparent reference for null tests.",
      { 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
};
} // namespace velk
