/*
 * Tests TransformerStage and laneCharacterTable: every row stays in range, setCharacter turns a
 * row into exact drive and harmonic scales and filter coefficients at two rates, some rows keep
 * their stored values, and the bus character has no tilt. step returns only the added signal,
 * which is exactly zero without drive, and its second and third harmonics are measured with a DFT.
 * prepare at a new rate rebuilds coefficients from the stored character and clears filter state.
 */
#include "core/dsp/TransformerStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

namespace
{
using velk::dsp::LaneCharacter;
using velk::dsp::laneCharacterTable;
using velk::dsp::OnePole;
using velk::dsp::TransformerStage;

// Parameterised over row indices 0 to laneCharacterCount - 1, named row0, row1 and so on.
class TransformerStageRows : public ::testing::TestWithParam<int>
{
};

TEST_P (TransformerStageRows, CharacterSetsEveryCoefficient)
{
    const LaneCharacter& row = laneCharacterTable[GetParam()];
    EXPECT_GT (row.lowCornerHz, 45.0f);
    EXPECT_LT (row.lowCornerHz, 70.0f);
    EXPECT_GT (row.driveGain, 0.9f);
    EXPECT_LT (row.driveGain, 1.1f);
    EXPECT_GT (row.balance, 0.55f);
    EXPECT_LT (row.balance, 0.8f);
    EXPECT_GE (row.tiltDb, -1.0f);
    EXPECT_LE (row.tiltDb, 1.0f);

    for (const double sampleRate : {44100.0, 96000.0})
    {
        SCOPED_TRACE (sampleRate);
        TransformerStage stage;
        stage.prepare (sampleRate);
        stage.setCharacter (row);
        // Exact equality requires setCharacter to use these same float expressions; for row 0
        // (balance 0.6952212), evenAmount is about 0.00598 and oddAmount about 0.0518.
        EXPECT_EQ (stage.driveScale, row.driveGain * 3.0f);
        EXPECT_EQ (stage.evenAmount, row.balance * 0.0086f);
        EXPECT_EQ (stage.oddAmount, (1.0f - row.balance) * 0.17f);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (stage.cornerFilter[c].g, OnePole::coefficient (row.lowCornerHz, sampleRate));
            EXPECT_EQ (stage.tiltFilter[c].filter.g, OnePole::coefficient (700.0f, sampleRate));
            EXPECT_EQ (stage.hfFilter[c].g, OnePole::coefficient (12000.0f, sampleRate));
            EXPECT_EQ (stage.dcFilter[c].g, OnePole::coefficient (10.0f, sampleRate));
        }
        // Harmonics well above 700 Hz gain tiltDb / 8, those well below lose as much.
        const auto& tilt = stage.tiltFilter[0];
        // For row 0 (tiltDb -0.726), lowGain sits at -0.091 dB and lowGain + gainDiff at +0.091
        // dB.
        EXPECT_NEAR (20.0 * std::log10 (tilt.lowGain), row.tiltDb / 8.0, 1e-5);
        EXPECT_NEAR (20.0 * std::log10 (tilt.lowGain + tilt.gainDiff), -row.tiltDb / 8.0, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P (LaneCharacterTable, TransformerStageRows, ::testing::Range (0, velk::dsp::laneCharacterCount),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return "row" + std::to_string (info.param); });

// Pins the exact stored floats of four rows, so editing the table fails here.
TEST (TransformerStage, TableKeepsItsStoredValues)
{
    struct Case
    {
        int row;
        LaneCharacter expected;
    };
    const Case cases[] = {
        {0, {46.48686f, 1.0413123f, 0.6952212f, -0.72607833f}},
        {10, {48.39183f, 1.055344f, 0.57005596f, 0.105278686f}},
        {21, {66.62719f, 0.9783159f, 0.758933f, -0.9976618f}},
        {31, {58.650112f, 1.0404587f, 0.6162337f, 0.24212414f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        const LaneCharacter& row = laneCharacterTable[c.row];
        EXPECT_EQ (row.lowCornerHz, c.expected.lowCornerHz);
        EXPECT_EQ (row.driveGain, c.expected.driveGain);
        EXPECT_EQ (row.balance, c.expected.balance);
        EXPECT_EQ (row.tiltDb, c.expected.tiltDb);
    }
}

TEST (TransformerStage, NoTiltWithoutTiltDb)
{
    TransformerStage stage;
    stage.prepare (48000.0);
    stage.setCharacter (velk::dsp::busCharacter);
    // Both shelf gains sit at 0 dB, so the tilt filter does nothing.
    EXPECT_EQ (stage.tiltFilter[1].lowGain, 1.0f);
    EXPECT_EQ (stage.tiltFilter[1].gainDiff, 0.0f);
}

TEST (TransformerStage, AddsExactlyNothingWithoutDrive)
{
    TransformerStage stage;
    // setCharacter comes before prepare here, the reverse of the other tests, so the result must
    // not depend on that order.
    stage.setCharacter (laneCharacterTable[7]);
    stage.prepare (48000.0);
    for (int i = 0; i < 4800; ++i)
    {
        const float x = std::sin (static_cast<float> (i) * 0.05f);
        // With drive 0 or 1e-6, step returns exactly 0 on both channels.
        ASSERT_EQ (stage.step (0, x, 0.0f), 0.0f);
        ASSERT_EQ (stage.step (1, -x, 1e-6f), 0.0f);
    }
}

TEST (TransformerStage, AddsEvenAndOddHarmonicsOfTheLowBand)
{
    const double sampleRate = 48000.0;
    const double f0 = 93.75; // 160 periods in 81920 samples: exact DFT bins
    const int settle = 48000;
    const int count = 81920;
    TransformerStage stage;
    stage.setCharacter (laneCharacterTable[0]);
    stage.prepare (sampleRate);
    // Index 0 is unused; bins 1 to 3 correlate the output with the fundamental and its harmonics,
    // and |bin| * 2 / count gives each amplitude.
    std::complex<double> bins[4]{};
    double peak = 0.0;
    for (int i = 0; i < settle + count; ++i)
    {
        const double phase = 2.0 * 3.14159265358979 * f0 * i / sampleRate;
        const float t = stage.step (0, static_cast<float> (std::sin (phase)), 1.0f);
        if (i < settle)
            continue;
        peak = std::max (peak, static_cast<double> (std::abs (t)));
        for (int h = 1; h <= 3; ++h)
            bins[h] += static_cast<double> (t) * std::polar (1.0, -h * phase);
    }
    const double second = std::abs (bins[2]) * 2.0 / count;
    const double third = std::abs (bins[3]) * 2.0 / count;
    EXPECT_GT (second, 1e-4);
    EXPECT_GT (third, 1e-3);
    // With a unit sine input, the added signal must stay below 0.2 at its peak.
    EXPECT_LT (peak, 0.2);
}

TEST (TransformerStage, PreparingAtANewRateKeepsTheCharacter)
{
    TransformerStage stage;
    stage.prepare (44100.0);
    stage.setCharacter (laneCharacterTable[21]);
    stage.step (0, 0.5f, 1.0f);
    stage.prepare (96000.0);
    EXPECT_EQ (stage.character.lowCornerHz, laneCharacterTable[21].lowCornerHz);
    EXPECT_EQ (stage.cornerFilter[0].g, OnePole::coefficient (laneCharacterTable[21].lowCornerHz, 96000.0));
    EXPECT_EQ (stage.cornerFilter[0].s, 0.0f);
    EXPECT_EQ (stage.sampleRate, 96000.0);
}
} // namespace
