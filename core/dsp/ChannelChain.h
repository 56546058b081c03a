#pragma once

#include "core/dsp/TransformerStage.h"

namespace velk::dsp
{
// What a Channel does to its track, read once per block by the processor.
struct ChannelBlockParams
{
    float toneFactor = 0.0f;      // TONE × 0.01
    float groupSaturation = 1.0f; // the group Bus's ALL SATURATION factor (1 without a Bus)
    bool muted = false;
    bool ducked = false;     // another Channel of the group is soloed and this one is not
    float trimDb = 0.0f;     // -12..+12 dB; beyond acts as the limit
    float compFactor = 0.0f; // COMP × 0.01
};

// The Channel's signal chain: a 1.5:1 compressor that never takes more than 6 dB, the transformer stage driven by
// TONE × the group saturation, then trim and a mute/duck gate. Every value that moves slews toward its block target.
// prepare off the audio thread; process on the audio thread. The processor applies a lane character through
// stage.setCharacter between blocks and reads reductionMeter after each sub-block.
struct ChannelChain
{
    TransformerStage stage;
    double sampleRate = 48000.0;
    float compAmount = 0.0f;       // smoothed COMP amount of this sub-block, 0..1
    float compThresholdDb = -8.0f; // power level, dB re full scale
    float detectorCoef = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float detectorPower = 1e-12f;
    float reductionState = 0.0f; // static reduction smoothed by attack and release, dB
    float reductionDb = 0.0f;    // applied reduction, dB, below 6
    int numChannels = 2;
    float driveStep = 0.0f;
    float gateStep = 0.0f;
    float trimStep = 0.0f;
    float drive = -1.0f;
    float gate = -1.0f;
    float trimGain = -1.0f;
    float compSmoothed = -1.0f;
    float reductionMeter = 0.0f; // dB of reduction in the last sub-block, 0 while COMP is idle

    // Coefficient of a one-pole smoother with a time constant of seconds at sampleRate.
    static float smootherCoefficient (float seconds, double sampleRate) noexcept;

    // channels: 1 or 2 (clamped). Resets every state; the stage keeps its character.
    void prepare (double newSampleRate, int channels) noexcept;

    // Processes samples offset .. offset + length - 1 of the first min(numHostChannels, numChannels) channels in
    // place; other channels are not touched.
    void process (float* const* channelData, int offset, int length, int numHostChannels,
                  const ChannelBlockParams& params) noexcept;
};
} // namespace velk::dsp
