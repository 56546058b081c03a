#pragma once

#include "core/dsp/Biquad.h"
#include "core/dsp/OnePole.h"
#include "core/dsp/SpaceStage.h"
#include "core/dsp/TransformerStage.h"

#include <cstdint>
#include <vector>

namespace velk::dsp
{
// What the Bus chain reads once per block: the Bus parameters in their own units (factors 0..1 or 0..2, dB).
struct BusBlockParams
{
    float saturationFactor = 1.0f;            // ALL SATURATION × 0.01, 0..2
    float eqDb[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // low shelf, 550 Hz bell, 3 kHz bell, air shelf; ±6 dB
    bool eqOn = true;
    float pushFactor = 0.0f; // PUSH × 0.01
    bool pushOn = true;
    bool flood = false;
    float widthFactor = 0.0f; // WIDTH × 0.01
    bool widthOn = true;
    float spaceFactor = 0.0f; // SPACE × 0.01
    bool spaceOn = true;
    float mixFactor = 1.0f; // MIX × 0.01
    float busoutDb = 0.0f;  // ±12 dB
};

// The PUSH glue compressor and its FLOOD upward expansion: one gain computer whose direction swings between
// -1 (compress) and +1 (expand).
struct PushRecord
{
    double pushSampleRate = 48000.0;
    float pushAmount = 0.0f;
    float pushOffsetDb = -18.0f;
    float pushDetectorCoef = 0.0f;
    float attackSlowCoef = 0.0f;
    float attackFastCoef = 0.0f;
    float releaseFastCoef = 0.0f;
    float releaseSlowCoef = 0.0f;
    float averageCoef = 0.0f;
    float transientFastCoef = 0.0f;
    float transientSlowCoef = 0.0f;
    float liftRiseCoef = 0.0f;
    float liftFallCoef = 0.0f;
    float pushPower = 1e-12f;
    float pushReduction = 0.0f;
    float reductionAverage = 0.0f;
    float chunkMeterDb = 0.0f;
    float transientFast = -80.0f;
    float transientSlow = -80.0f;
    float lift = 0.0f;
    float direction = -1.0f;
    float directionTarget = -1.0f;
    float directionStep = 0.0f;
    std::uint8_t snapDirection = 1;
};

// WIDTH: the side above a 130 Hz Linkwitz-Riley split, cut into four bands that widen more where they are more
// transient than their own long-term level.
struct WidthRecord
{
    double widthSampleRate = 48000.0;
    Biquad sideLow[2];
    Biquad sideHigh[2];
    OnePole bandSplit[3];
    float bandFast[4] = {1e-12f, 1e-12f, 1e-12f, 1e-12f};
    float bandSlow[4] = {1e-12f, 1e-12f, 1e-12f, 1e-12f};
    float bandState[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float bandAttack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float bandRelease[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float bandFastCoef = 0.0f;
    float bandSlowCoef = 0.0f;
};

// The Bus signal chain: amplifier stage (ALL SATURATION), four-band EQ, PUSH/FLOOD, WIDTH, SPACE, MIX and the
// output trim, with the meters the Bus view shows. Each switchable module at zero is an exact pass-through.
// prepare while processing is stopped; process, the meters and space.setVoicing on the audio thread (the
// processor voices SPACE with SpaceStage::voicingFromSeed of its instance seed before processing).
struct BusChain
{
    int numChannels = 2;
    TransformerStage stage;
    double eqSampleRate = 48000.0;
    float eqGainDb[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float eqSmoothCoef = 0.0f;
    std::uint8_t eqDirty = 1;
    std::uint8_t eqActive = 0;
    Biquad eqSections[8]; // band 0 left, band 0 right, band 1 left, ..., band 3 right
    PushRecord push;
    WidthRecord width;
    SpaceStage space;
    std::vector<float> preLeft;
    std::vector<float> preRight;
    float ampStep = 0.0f;
    float widthStep = 0.0f;
    float spaceStep = 0.0f;
    float mixStep = 0.0f;
    float busoutStep = 0.0f;
    float ampDrive = -1.0f;
    float widthCurrent = -1.0f;
    float spaceCurrent = -1.0f;
    float mixCurrent = -1.0f;
    float busoutGain = -1.0f;
    float pushCurrent = -1.0f;
    float preMasterPeak = 0.0f; // largest input magnitude of the last sub-block
    float pushMeterDb = 0.0f;   // PUSH meter of the last chunk, dB: positive while compressing, negative under FLOOD
    float correlation = 1.0f;   // smoothed phase correlation of the output, -1..+1
    float correlationCoef = 0.0f;

    // Allocates the work arrays (workLength = the longest sub-block, at least 16) and resets every state but
    // FLOOD's direction (the next chunk sets it) and SPACE's voicing. channels 1 or 2.
    void prepare (double sampleRate, int channels, int workLength);

    // Processes samples offset .. offset + length - 1 of the first min(numHostChannels, numChannels) channels in
    // place; other channels are not touched. Does nothing before prepare. Then read pushMeterDb, preMasterPeak
    // and correlation.
    void process (float* const* channelData, int offset, int length, int numHostChannels,
                  const BusBlockParams& params) noexcept;

private:
    // Returns the chunk's largest input magnitude.
    float processChunk (float* left, float* right, int n, const BusBlockParams& params) noexcept;
    void redesignEq() noexcept;
    void amplifierAndEqMono (float* left, int n, float ampTarget) noexcept;
    void amplifierAndEqStereo (float* left, float* right, int n, float ampTarget) noexcept;
    void pushPass (float* left, float* right, int n) noexcept;
    void widthPass (float* left, float* right, int n, float widthTarget) noexcept;
    void spacePass (float* left, float* right, int n, float spaceTarget) noexcept;
    void outputPass (float* left, float* right, int n, float mixTarget, float busoutTarget) noexcept;
};
} // namespace velk::dsp
