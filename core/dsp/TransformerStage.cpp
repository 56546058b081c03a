/*
 * Holds the table of per-lane characters and turns a LaneCharacter into the stage's coefficients.
 * prepare stores the rate, re-applies the current character through setCharacter so that every
 * coefficient matches that rate, and then zeroes the filter states; setCharacter on its own leaves
 * the states alone. One set of coefficients is computed and written into both channels' filters,
 * so the channels differ only in their states.
 */
#include "core/dsp/TransformerStage.h"

#include <cmath>

namespace velk::dsp
{
// Shortest decimals of the stored floats; rows are picked by voicing row 0..31.
const LaneCharacter laneCharacterTable[laneCharacterCount] = {
    {46.48686f, 1.0413123f, 0.6952212f, -0.72607833f},   {56.455757f, 1.0928483f, 0.72668236f, 0.21683553f},
    {49.71232f, 0.98267f, 0.6785549f, -0.43298265f},     {68.50349f, 1.0689229f, 0.6654717f, 0.28782704f},
    {48.657665f, 1.050733f, 0.64809453f, 0.8888946f},    {46.112816f, 0.9169663f, 0.6634512f, 0.83588266f},
    {61.754997f, 0.9750191f, 0.6130856f, -0.18614917f},  {52.300385f, 1.0287832f, 0.6932495f, 0.16769359f},
    {61.766476f, 1.0275483f, 0.7588717f, 0.74558747f},   {65.57625f, 1.049706f, 0.7552839f, 0.05318524f},
    {48.39183f, 1.055344f, 0.57005596f, 0.105278686f},   {46.295074f, 1.0830089f, 0.7522867f, 0.5996575f},
    {49.950817f, 0.99790263f, 0.70972264f, 0.7916616f},  {57.197407f, 1.005914f, 0.7886312f, 0.46316868f},
    {52.7827f, 0.9741944f, 0.65949905f, 0.39258656f},    {57.45709f, 0.93507457f, 0.5889446f, -0.37894112f},
    {58.309864f, 0.9537795f, 0.73903924f, -0.24507384f}, {49.53266f, 0.97364503f, 0.6832146f, -0.040361214f},
    {49.59131f, 0.9299485f, 0.75609505f, -0.7294926f},   {67.94763f, 0.91313744f, 0.7823512f, -0.11436872f},
    {51.011047f, 1.0726756f, 0.6292296f, -0.35488173f},  {66.62719f, 0.9783159f, 0.758933f, -0.9976618f},
    {49.37529f, 1.0797321f, 0.56458235f, 0.096128434f},  {47.907135f, 1.0937847f, 0.65197515f, -0.11417456f},
    {53.493763f, 1.042865f, 0.5579967f, -0.63420045f},   {49.28915f, 1.0215863f, 0.5932158f, 0.08799677f},
    {62.39449f, 1.0963773f, 0.7858566f, 0.28318512f},    {53.08609f, 0.9423323f, 0.7942498f, 0.3242857f},
    {46.00482f, 1.0442307f, 0.7163555f, 0.83975244f},    {52.430748f, 1.0368147f, 0.79237264f, 0.6499853f},
    {51.89472f, 1.0262005f, 0.7233363f, -0.68955725f},   {58.650112f, 1.0404587f, 0.6162337f, 0.24212414f},
};

void TransformerStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // Must follow the store of sampleRate, since setCharacter computes every coefficient from it;
    // setCharacter keeps filter states, so the loop below is what clears them.
    setCharacter (character);
    for (int c = 0; c < 2; ++c)
    {
        cornerFilter[c].reset();
        tiltFilter[c].filter.reset();
        hfFilter[c].reset();
        dcFilter[c].reset();
    }
}

void TransformerStage::setCharacter (const LaneCharacter& newCharacter) noexcept
{
    character = newCharacter;

    // The tilt is split evenly: half of it lifts the highs, half of it lowers the lows.
    const float t = character.tiltDb * 0.25f;
    // Example: tiltDb 0, as in busCharacter, gives lowGain 1 and gainDiff 0, so step passes its
    // signal untilted. tiltDb 4 gives t = 1 dB. lowGain ≈ 1.059 (+0.5 dB) then weights what the
    // 700 Hz one-pole does not pass, and lowGain + gainDiff ≈ 0.944 (−0.5 dB) weights what it does
    // pass.
    const float lowGain = std::pow (10.0f, t * 0.5f / 20.0f);
    const float gainDiff = std::pow (10.0f, -t * 0.5f / 20.0f) - lowGain;

    const float cornerG = OnePole::coefficient (character.lowCornerHz, sampleRate);
    const float tiltG = OnePole::coefficient (700.0f, sampleRate);
    const float hfG = OnePole::coefficient (12000.0f, sampleRate);
    // In step, the output of this 10 Hz one-pole is subtracted from its input, which removes the
    // DC.
    const float dcG = OnePole::coefficient (10.0f, sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        cornerFilter[c].g = cornerG;
        tiltFilter[c].filter.g = tiltG;
        tiltFilter[c].lowGain = lowGain;
        tiltFilter[c].gainDiff = gainDiff;
        hfFilter[c].g = hfG;
        dcFilter[c].g = dcG;
    }

    // Example with busCharacter (balance 0.62): driveScale 3, evenAmount 0.005332 and oddAmount
    // 0.0646.
    driveScale = character.driveGain * 3.0f;
    evenAmount = character.balance * 0.0086f;
    oddAmount = (1.0f - character.balance) * 0.17f;
}
} // namespace velk::dsp
