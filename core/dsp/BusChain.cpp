/*
 * Processes one bus in place, as mono or stereo: prepare sets every time constant for the sample
 * rate, clears the filter and detector states and sizes the dry-copy buffers, and it must run
 * before process, which returns at once while those buffers are empty. process cuts the host block
 * into chunks no longer than the work buffers. For each chunk, processChunk turns the parameters
 * into targets, smooths the EQ gains and redesigns the sections when they move, and keeps a dry
 * copy of the input. The samples then pass through amplifier and EQ, PUSH, width, space and the
 * output blend, in that order. Smoothed values, detector states and meters live in members between
 * chunks, and -1 in the smoothed values means none has been set yet.
 */
#include "core/dsp/BusChain.h"

#include "core/dsp/FilterDesign.h"
#include "core/dsp/FloatMath.h"
#include "core/dsp/FrameKernels.h"
#include "core/dsp/Lanes.h"
#include "core/dsp/PadeTanh.h"
#include "core/dsp/Slew.h"

#include <algorithm>
#include <cmath>

namespace velk::dsp
{
namespace
{
// Samples per batch of the detector passes: their work arrays live on the stack.
constexpr int batchLength = 32;

// One-pole smoothing coefficient for a time constant in seconds, per sample, all in float.
float perSampleCoef (float seconds, double sampleRate) noexcept
{
    // 1 - exp(-1 / (tau * fs)): for 0.03 s at 48 kHz the exponent is -1/1440, so the coefficient
    // is about 0.000694 per sample.
    return 1.0f - std::exp (-1.0f / (seconds * static_cast<float> (sampleRate)));
}

// The same time constant for a step every 512 samples.
float per512Coef (float seconds, double sampleRate) noexcept
{
    // The rate is divided by 512: for 0.03 s at 48 kHz, 1440 / 512 = 2.8125 steps per time
    // constant, so the coefficient is 1 - exp(-0.3556), about 0.299.
    return 1.0f - std::exp (-1.0f / (seconds * static_cast<float> (sampleRate) / 512.0f));
}

// A per-512 coefficient applied once over a chunk of n samples: the same decay as n per-sample steps.
float chunkCoef (float coef512, int n) noexcept
{
    // 0.001953125 is 1/512, so the exponent is n/512. With n = 512 the per-512 coefficient comes
    // back unchanged; with n = 256 and 0.299 it gives 1 - sqrt(0.701), about 0.163.
    return 1.0f - std::pow (1.0f - coef512, static_cast<float> (n) * 0.001953125f);
}

// A NaN lands on the lower limit: one broken parameter value must not leave NaN in a smoother for good.
float clampTo (float x, float lo, float hi) noexcept
{
    // A NaN fails x > lo and returns lo, so clampTo (NaN, 0, 1) gives 0. Values at or below lo
    // also give lo, and values at or above hi give hi.
    return x > lo ? (x < hi ? x : hi) : lo;
}

// Shelving sections of the cookbook with slope 1 (the (A + 1/A)(1/S - 1) term is kept, as 0, so the slope stays
// visible where it would change).
struct ShelfTerms
{
    // a is the amplitude 10^(gain/40), cs is cos(w), and q2 is 2 * sqrt(a) * alpha, the term the
    // shelf formulas add and subtract.
    float a, cs, q2;
};

ShelfTerms shelfTerms (float frequencyHz, float gainDb, double sampleRate) noexcept
{
    // A gain of +6 dB gives a = 10^0.15, about 1.413; 0 dB gives 1, and the shelf then comes out
    // flat.
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float w = biquadOmega (frequencyHz, sampleRate);
    const float cs = std::cos (w);
    // Multiplied by 0, the bracket leaves sqrt(2), so alpha is sin(w) * sqrt(2) / 2.
    const float alpha = std::sin (w) * 0.5f * std::sqrt ((a + 1.0f / a) * 0.0f + 2.0f);
    return {a, cs, 2.0f * std::sqrt (a) * alpha};
}

void designLowShelf (Biquad& out, float frequencyHz, float gainDb, double sampleRate) noexcept
{
    const auto [a, cs, q2] = shelfTerms (frequencyHz, gainDb, sampleRate);
    // Every coefficient is divided by a0 because Biquad assumes a0 = 1. At a = 1 the numerator and
    // denominator terms match pairwise (b0 = 1, b1 = a1, b2 = a2), so a 0 dB shelf passes its
    // input through unchanged.
    const float a0 = (a + 1.0f) + (a - 1.0f) * cs + q2;
    out.b0 = a * ((a + 1.0f) - (a - 1.0f) * cs + q2) / a0;
    out.b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cs) / a0;
    out.b2 = a * ((a + 1.0f) - (a - 1.0f) * cs - q2) / a0;
    out.a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cs) / a0;
    out.a2 = ((a + 1.0f) + (a - 1.0f) * cs - q2) / a0;
}

// The mirror of the low shelf: the signs of the (a - 1) * cs terms swap, and so do those of b1 and
// a1.
void designHighShelf (Biquad& out, float frequencyHz, float gainDb, double sampleRate) noexcept
{
    const auto [a, cs, q2] = shelfTerms (frequencyHz, gainDb, sampleRate);
    const float a0 = (a + 1.0f) - (a - 1.0f) * cs + q2;
    out.b0 = a * ((a + 1.0f) + (a - 1.0f) * cs + q2) / a0;
    out.b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * cs) / a0;
    out.b2 = a * ((a + 1.0f) + (a - 1.0f) * cs - q2) / a0;
    out.a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * cs) / a0;
    out.a2 = ((a + 1.0f) - (a - 1.0f) * cs - q2) / a0;
}

// The bells narrow as their gain grows.
float bellQ (float gainDb, float scale) noexcept
{
    // Q runs from 0.55 * scale at 0 dB to 1.0 * scale at 6 dB of either sign. With scale 0.55 and
    // 3 dB: (0.225 + 0.55) * 0.55, about 0.426.
    return (std::fabs (gainDb) / 6.0f * 0.45f + 0.55f) * scale;
}
} // namespace

void BusChain::prepare (double sampleRate, int channels, int workLength)
{
    const float fs = static_cast<float> (sampleRate);

    // A channel count outside 1..2 is clamped, so a chain never handles more than two channels.
    numChannels = std::clamp (channels, 1, 2);
    stage.prepare (sampleRate);
    stage.setCharacter (busCharacter);

    eqSampleRate = sampleRate;
    // The gains start at 0 dB and eqDirty is set, so the first chunk rewrites all eight sections'
    // coefficients for this rate. Coefficients left from an earlier rate would otherwise stay in
    // use until a gain moved.
    for (auto& g : eqGainDb)
        g = 0.0f;
    for (auto& section : eqSections)
        section.reset();
    eqSmoothCoef = per512Coef (0.03f, sampleRate);
    eqDirty = 1;
    eqActive = 0;

    push.pushSampleRate = sampleRate;
    push.pushDetectorCoef = perSampleCoef (0.03f, sampleRate);
    push.attackSlowCoef = perSampleCoef (0.06f, sampleRate);
    push.attackFastCoef = perSampleCoef (0.03f, sampleRate);
    push.releaseFastCoef = perSampleCoef (0.08f, sampleRate);
    push.releaseSlowCoef = perSampleCoef (0.35f, sampleRate);
    push.averageCoef = perSampleCoef (1.5f, sampleRate);
    push.transientFastCoef = perSampleCoef (0.005f, sampleRate);
    push.transientSlowCoef = perSampleCoef (0.05f, sampleRate);
    push.liftRiseCoef = perSampleCoef (0.002f, sampleRate);
    push.liftFallCoef = perSampleCoef (0.06f, sampleRate);
    // The detector starts at a tiny power rather than zero, and the transient levels start at -80
    // dB, so the first samples neither read as a jump nor produce a lift.
    push.pushPower = 1e-12f;
    push.pushReduction = 0.0f;
    push.reductionAverage = 0.0f;
    push.chunkMeterDb = 0.0f;
    push.lift = 0.0f;
    push.transientFast = -80.0f;
    push.transientSlow = -80.0f;
    // Each sample moves the direction by at most this step, so the full swing from -1 to +1 takes
    // 0.12 s.
    push.directionStep = 2.0f / (0.12f * fs);
    // The first active PUSH pass takes the direction at its target at once instead of slewing
    // there from wherever it stood.
    push.snapDirection = 1;

    width.widthSampleRate = sampleRate;
    for (int i = 0; i < 2; ++i)
    {
        // Indices 0 and 1 are two cascaded stages, for the low side and for the high side of the
        // 130 Hz split of the side signal. widthPass runs stage 0 and feeds its output to stage 1.
        designLowPassBiquad (width.sideLow[i], 130.0f, 1.4142f, sampleRate);
        width.sideLow[i].reset();
        designHighPassBiquad (width.sideHigh[i], 130.0f, 1.4142f, sampleRate);
        width.sideHigh[i].reset();
    }
    // The splits at 550, 2000 and 8000 Hz yield four bands. splitAndDetect passes each remainder
    // on to the next split, so the four bands always add back up to their input.
    const float splitHz[3] = {550.0f, 2000.0f, 8000.0f};
    for (int i = 0; i < 3; ++i)
    {
        width.bandSplit[i].setCutoff (splitHz[i], sampleRate);
        width.bandSplit[i].reset();
    }
    // Attack and release times per band, from band 0 (below the first split) to band 3 (above the
    // last).
    const float attackSeconds[4] = {0.06f, 0.03f, 0.012f, 0.012f};
    const float releaseSeconds[4] = {0.15f, 0.15f, 0.3f, 0.15f};
    for (int i = 0; i < 4; ++i)
    {
        width.bandFast[i] = 1e-12f;
        width.bandSlow[i] = 1e-12f;
        width.bandState[i] = 0.0f;
        width.bandAttack[i] = perSampleCoef (attackSeconds[i], sampleRate);
        width.bandRelease[i] = perSampleCoef (releaseSeconds[i], sampleRate);
    }
    width.bandFastCoef = perSampleCoef (0.03f, sampleRate);
    width.bandSlowCoef = perSampleCoef (2.5f, sampleRate);

    space.prepare (sampleRate);

    // Chunks are at most workLength samples long, with a floor of 16. These buffers hold each
    // chunk's dry input for the output blend.
    const auto length = static_cast<std::size_t> (std::max (workLength, 16));
    preLeft.assign (length, 0.0f);
    preRight.assign (length, 0.0f);

    // The per-sample steps of the slews: one whole unit takes 20 ms (mix takes 15 ms). At 48 kHz
    // ampStep is 1/960, about 0.00104.
    ampStep = 1.0f / (0.02f * fs);
    widthStep = ampStep;
    spaceStep = ampStep;
    busoutStep = ampStep;
    mixStep = 1.0f / (0.015f * fs);
    // -1 marks these as not yet set. processChunk checks only ampDrive, whose target is never
    // negative, and then sets all six to their targets together.
    ampDrive = widthCurrent = spaceCurrent = mixCurrent = busoutGain = pushCurrent = -1.0f;
    preMasterPeak = 0.0f;
    pushMeterDb = 0.0f;
    correlation = 1.0f;
    correlationCoef = per512Coef (0.3f, sampleRate);
}

void BusChain::process (float* const* channelData, int offset, int length, int numHostChannels,
                        const BusBlockParams& params) noexcept
{
    const int workLength = static_cast<int> (preLeft.size());
    // preLeft is empty only before prepare has run, so an unprepared chain, missing data or an
    // empty block leaves the samples untouched.
    if (workLength == 0 || channelData == nullptr || numHostChannels < 1 || length < 1)
        return;

    // A mono chain ignores a host's second channel, and a mono host on a stereo chain makes right
    // null, which every pass treats as mono.
    const int busChannels = std::min (numHostChannels, numChannels);
    float* left = channelData[0] + offset;
    float* right = busChannels > 1 ? channelData[1] + offset : nullptr;

    float peak = 0.0f;
    // With 1000 samples and a work length of 512, the chunks are 512 and 488. The meter keeps the
    // largest input peak over all chunks of this block.
    for (int done = 0; done < length;)
    {
        const int n = std::min (length - done, workLength);
        peak = std::max (peak, processChunk (left + done, right != nullptr ? right + done : nullptr, n, params));
        done += n;
    }
    preMasterPeak = peak;
}

void BusChain::redesignEq() noexcept
{
    const double fs = eqSampleRate;
    // The air shelf sits at 0.45 of the rate, but not above 22 kHz: 19845 Hz at 44.1 kHz, 21600 Hz
    // at 48 kHz, and 22000 Hz from 96 kHz up.
    const auto airHz = static_cast<float> (std::min (22000.0, fs * static_cast<double> (0.45f)));

    // A band at exactly 0 dB keeps the default pass-through coefficients of a fresh Biquad, so it
    // is not designed at all.
    Biquad designed[4];
    if (eqGainDb[0] != 0.0f)
        designLowShelf (designed[0], 45.0f, eqGainDb[0], fs);
    if (eqGainDb[1] != 0.0f)
        designPeakingBiquad (designed[1], 550.0f, bellQ (eqGainDb[1], 0.55f), eqGainDb[1], fs);
    if (eqGainDb[2] != 0.0f)
        designPeakingBiquad (designed[2], 3000.0f, bellQ (eqGainDb[2], 0.6f), eqGainDb[2], fs);
    if (eqGainDb[3] != 0.0f)
        designHighShelf (designed[3], airHz, eqGainDb[3], fs);

    for (int band = 0; band < 4; ++band)
    {
        for (int side = 0; side < 2; ++side)
        {
            // Section band * 2 + side holds the band for left (side 0) and right (side 1). Only
            // the coefficients are copied; z1 and z2 stay, so a gain change does not restart the
            // filters.
            Biquad& section = eqSections[band * 2 + side];
            section.b0 = designed[band].b0;
            section.b1 = designed[band].b1;
            section.b2 = designed[band].b2;
            section.a1 = designed[band].a1;
            section.a2 = designed[band].a2;
        }
    }
    eqDirty = 0;
}

float BusChain::processChunk (float* left, float* right, int n, const BusBlockParams& params) noexcept
{
    const bool stereo = right != nullptr;

    // The amplifier's drive target runs from 0 to 1.2. PUSH, width and space aim at 0 when
    // switched off, so they fade out through their slews instead of cutting off.
    const float ampTarget = clampTo (params.saturationFactor, 0.0f, 2.0f) * 0.6f;
    const float pushTarget = params.pushOn ? clampTo (params.pushFactor, 0.0f, 1.0f) : 0.0f;
    const float widthTarget = params.widthOn ? clampTo (params.widthFactor, 0.0f, 1.0f) : 0.0f;
    const float spaceTarget = params.spaceOn ? clampTo (params.spaceFactor, 0.0f, 1.0f) : 0.0f;
    const float mixTarget = clampTo (params.mixFactor, 0.0f, 1.0f);
    // Decibels to a linear gain: +12 dB gives about 3.98, and -6 dB gives about 0.501.
    const float busoutTarget = std::pow (10.0f, clampTo (params.busoutDb, -12.0f, 12.0f) / 20.0f);

    if (ampDrive < 0.0f)
    {
        ampDrive = ampTarget;
        pushCurrent = pushTarget;
        widthCurrent = widthTarget;
        spaceCurrent = spaceTarget;
        mixCurrent = mixTarget;
        busoutGain = busoutTarget;
    }

    {
        // The EQ gains move toward their targets once per chunk, with the per-512 coefficient
        // scaled to the chunk's length.
        const float k = chunkCoef (eqSmoothCoef, n);
        bool active = false;
        for (int band = 0; band < 4; ++band)
        {
            float t = params.eqOn ? clampTo (params.eqDb[band], -6.0f, 6.0f) : 0.0f;
            // A target within 0.01 dB of zero becomes exactly zero, so a band can reach 0 and the
            // whole EQ can go inactive.
            if (t > -0.01f && t < 0.01f)
                t = 0.0f;
            const float before = eqGainDb[band];
            float g = before + (t - before) * k;
            // Within 0.005 dB the gain lands on its target; from then on it no longer changes, and
            // the sections are no longer redesigned each chunk.
            if (std::fabs (g - t) < 0.005f)
                g = t;
            if (g != before)
                eqDirty = 1;
            eqGainDb[band] = g;
            active = active || g != 0.0f;
        }
        // When all four gains are zero, the amplifier passes skip the EQ sections entirely.
        eqActive = active ? 1 : 0;
    }
    if (eqDirty != 0)
        redesignEq();

    {
        // PUSH is smoothed per chunk, with a step size set by the chunk's length: 512 samples give
        // 0.01536, and 32 samples give 0.00096, raised to the floor of 0.01.
        const float k = clampTo (static_cast<float> (n) * 3e-5f, 0.01f, 0.2f);
        pushCurrent += (pushTarget - pushCurrent) * k;
        if (std::fabs (pushCurrent - pushTarget) < 0.001f)
            pushCurrent = pushTarget;
        push.pushAmount = clampTo (pushCurrent, 0.0f, 1.0f);
        // The detector's offset runs from -18 dB at no PUSH to +12 dB at full PUSH.
        push.pushOffsetDb = push.pushAmount * 30.0f - 18.0f;
        push.directionTarget = params.flood ? 1.0f : -1.0f;
    }

    // The input is copied into the dry buffers before any processing. The running peak returned
    // here is measured on that input and becomes the pre-master meter.
    float peak = zeroBeyondAndCopy (left, preLeft.data(), n, 1e6f, 0.0f);
    if (stereo)
        peak = zeroBeyondAndCopy (right, preRight.data(), n, 1e6f, peak);

    if (stereo)
        amplifierAndEqStereo (left, right, n, ampTarget);
    else
        amplifierAndEqMono (left, n, ampTarget);

    // PUSH must follow the amplifier and EQ: its detector reads their output.
    pushPass (left, right, n);
    pushMeterDb = push.chunkMeterDb;

    // The output pass runs per sample in this order; each module's slew is its own, so one module at a time over
    // the chunk gives the same samples.
    widthPass (left, right, n, widthTarget);
    spacePass (left, right, n, spaceTarget);
    outputPass (left, right, n, mixTarget, busoutTarget);
    return peak;
}

// The stage's output is added to the input, so the stage contributes a difference on top of the
// dry signal. Mono uses only the left sections.
void BusChain::amplifierAndEqMono (float* left, int n, float ampTarget) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        ampDrive = slewToward (ampDrive, ampTarget, ampStep);
        float y = left[j] + stage.step (0, left[j], ampDrive);
        if (eqActive != 0)
            for (int band = 0; band < 4; ++band)
                y = eqSections[band * 2].step (y);
        left[j] = y;
    }
}

void BusChain::amplifierAndEqStereo (float* left, float* right, int n, float ampTarget) noexcept
{
#if VELK_DSP_SSE2
    // Lanes: left, right and two idle ones.
    using namespace lanes;
    // The stage's two channels run as lanes 0 and 1 of one vector; store writes back two lanes.
    StageLanes st;
    st.load (stage);

    // The EQ's eight sections in two vectors, bands 0 and 1 (left, right each) and bands 2 and 3, each band one
    // sample behind the band before it: the two vectors' steps never wait on each other, and the output leaves
    // three samples late. The first and last three steps run some lanes on no sample and keep those lanes' states.
    Biquads lowBands, highBands;
    const auto lowSection = [&] (int i) -> Biquad& { return eqSections[i]; };
    const auto highSection = [&] (int i) -> Biquad& { return eqSections[4 + i]; };
    // Sections 0 to 3 are band 0 left and right and band 1 left and right; sections 4 to 7 are
    // bands 2 and 3.
    lowBands.load (lowSection);
    highBands.load (highSection);
    __m128 lowOut = _mm_setzero_ps();  // band 0 of sample t, band 1 of sample t - 1
    __m128 highOut = _mm_setzero_ps(); // band 2 of sample t - 2, band 3 of sample t - 3
    const auto eqStep = [&] (int t, __m128 in)
    {
        // Lanes 0 and 1 take sample t's left and right for band 0. Lanes 2 and 3 take band 0's
        // previous output, which is sample t - 1, for band 1.
        const __m128 lowIn = _mm_movelh_ps (in, lowOut);
        // This shuffle feeds band 1's last output (lanes 2 and 3 of lowOut) to band 2, and band
        // 2's last output (lanes 0 and 1 of highOut) to band 3.
        const __m128 highIn = _mm_shuffle_ps (lowOut, highOut, _MM_SHUFFLE (1, 0, 3, 2));
        if (t >= 3 && t < n)
        {
            lowOut = lowBands.step (lowIn);
            highOut = highBands.step (highIn);
        }
        else
        {
            // Band b works on sample t - b. A lane whose sample falls outside 0..n-1 keeps its
            // state: at t = 0 only band 0 steps, and at t = n + 2 only band 3 steps, on sample n -
            // 1.
            const auto onSample = [&] (int band) { return t - band >= 0 && t - band < n ? -1 : 0; };
            const auto mask = [] (int a, int b) { return _mm_castsi128_ps (_mm_setr_epi32 (a, a, b, b)); };
            lowOut = lowBands.stepKeeping (lowIn, mask (onSample (0), onSample (1)));
            highOut = highBands.stepKeeping (highIn, mask (onSample (2), onSample (3)));
        }
        if (t >= 3)
        {
            // Band 3's lanes moved down to lanes 0 and 1 make sample t - 3, the first sample that
            // has passed all four bands.
            const __m128 out = _mm_movehl_ps (highOut, highOut);
            storeLeftRight (out, left[t - 3], right[t - 3]);
        }
    };
    const bool eqRuns = eqActive != 0;
    float drive = ampDrive; // a local: the writes to the samples would make the compiler reload the member

    // The stage first over a batch, then the EQ: shorter chains from one sample to the next overlap better.
    for (int start = 0; start < n; start += batchLength)
    {
        const int m = std::min (batchLength, n - start);
        float* l = left + start;
        float* r = right + start;
        // The stage's output is held here while the EQ runs. eqStep writes only samples at least
        // three behind the last one read, so the stage never reads an EQ result.
        alignas (16) float amplified[batchLength][4];

        for (int j = 0; j < m; ++j)
        {
            drive = slewToward (drive, ampTarget, ampStep);
            const __m128 x = set (l[j], r[j], 0.0f, 0.0f);
            const __m128 out = _mm_add_ps (x, st.step (x, drive));
            if (eqRuns)
                _mm_store_ps (amplified[j], out);
            else
                storeLeftRight (out, l[j], r[j]);
        }
        if (eqRuns)
            for (int j = 0; j < m; ++j)
                eqStep (start + j, _mm_load_ps (amplified[j]));
    }
    // Three steps on zero input drain the last three samples through the bands behind; their masks
    // keep every lane that has no sample.
    if (eqRuns)
        for (int t = n; t < n + 3; ++t)
            eqStep (t, _mm_setzero_ps());

    // The slewed drive and every lane state go back into the members, so the next chunk carries on
    // where this one stopped.
    ampDrive = drive;
    st.store (stage, 2);
    lowBands.store (lowSection, 4);
    highBands.store (highSection, 4);
#else
    for (int j = 0; j < n; ++j)
    {
        ampDrive = slewToward (ampDrive, ampTarget, ampStep);
        // The scalar path: the same stage and EQ per sample, left and right on their own sections,
        // with no delay.
        float y = left[j] + stage.step (0, left[j], ampDrive);
        float z = right[j] + stage.step (1, right[j], ampDrive);
        if (eqActive != 0)
        {
            for (int band = 0; band < 4; ++band)
            {
                y = eqSections[band * 2].step (y);
                z = eqSections[band * 2 + 1].step (z);
            }
        }
        left[j] = y;
        right[j] = z;
    }
#endif
}

void BusChain::pushPass (float* left, float* right, int n) noexcept
{
    PushRecord& p = push;
    // Below a millionth of PUSH, no gain is applied and the meter reads 0. The direction is set to
    // its target, so switching PUSH on starts from the current FLOOD side.
    if (p.pushAmount <= 1e-6f)
    {
        p.chunkMeterDb = 0.0f;
        p.direction = p.directionTarget;
        return;
    }
    if (p.snapDirection != 0)
    {
        p.direction = p.directionTarget;
        p.snapDirection = 0;
    }

    // The detector's logarithm, the cap's tanh and the gain's power sit outside the recurrences, so each batch
    // runs the recurrences first and then each function over the whole batch, where the calls overlap.
    float capped = 0.0f;
    float pushPower = p.pushPower;
    // The detector averages left and right power; mono reads left twice. The 1e-20 keeps the later
    // logarithm finite on silence.
    const auto detect = [&] (const float* l, const float* r, int j)
    {
        const float lj = l[j];
        const float rj = r != nullptr ? r[j] : lj;
        const float power = (rj * rj + lj * lj) * 0.5f;
        pushPower += (power - pushPower) * p.pushDetectorCoef;
        return pushPower + 1e-20f;
    };

    // The detector's levels of the first batch here; those of every later batch in the loop of the batch before,
    // beside its recurrences, whose chains from sample to sample they then overlap.
    float levels[2][batchLength];
    float* level = levels[0];
    float* nextLevel = levels[1];
    // Only the first batch's levels are read here; each later batch's levels are read inside the
    // loop of the batch before.
    for (int j = 0; j < std::min (batchLength, n); ++j)
        level[j] = detect (left, right, j);

    for (int start = 0; start < n; start += batchLength)
    {
        const int m = std::min (batchLength, n - start);
        float* l = left + start;
        float* r = right != nullptr ? right + start : nullptr;
        const int nextStart = start + m;
        const int nextM = std::min (batchLength, n - nextStart);
        const float* nextL = left + nextStart;
        const float* nextR = right != nullptr ? right + nextStart : nullptr;
        float drivenAt[batchLength];
        float liftAt[batchLength];
        float directionAt[batchLength];

        // Levels become log10 of power in place, so 10 * level is in decibels.
        log10Floats (level, m);

        // What each sample asks for on its own (its static reduction and the attack that goes with it) first, four
        // at a time where SSE2 is there and without the knee's branches; then the reduction's recurrences.
        float reductionAt[batchLength];
        float attackAt[batchLength];
        int j = 0;
#if VELK_DSP_SSE2
        const __m128 three = _mm_set1_ps (3.0f);
        const __m128 half = _mm_set1_ps (0.5f);
        const __m128 attackSlow = _mm_set1_ps (p.attackSlowCoef);
        const __m128 attackRange = _mm_set1_ps (p.attackFastCoef - p.attackSlowCoef);
        for (; j + 4 <= m; j += 4)
        {
            // driven is the level in dB plus the PUSH offset, and over is driven + 18. As in the
            // scalar loop below, the SSE code gives zero at or below -3, half the excess from 3
            // up, and (over + 3)^2 / 24 in between.
            const __m128 driven = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (10.0f), _mm_loadu_ps (level + j)), _mm_set1_ps (p.pushOffsetDb));
            _mm_storeu_ps (drivenAt + j, driven);
            const __m128 over = _mm_add_ps (driven, _mm_set1_ps (18.0f));
            const __m128 aboveKnee = _mm_add_ps (over, three);
            const __m128 knee = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (aboveKnee, half), aboveKnee), _mm_set1_ps (12.0f));
            const __m128 reduction = _mm_andnot_ps (_mm_cmple_ps (over, _mm_set1_ps (-3.0f)),
                                                    lanes::select (_mm_cmpge_ps (over, three), _mm_mul_ps (over, half), knee));
            _mm_storeu_ps (reductionAt + j, reduction);
            const __m128 f = lanes::select (_mm_cmple_ps (reduction, _mm_set1_ps (6.0f)),
                                            _mm_mul_ps (reduction, _mm_set1_ps (0.16666667f)), _mm_set1_ps (1.0f));
            _mm_storeu_ps (attackAt + j, _mm_add_ps (attackSlow, _mm_mul_ps (attackRange, f)));
        }
#endif
        for (; j < m; ++j)
        {
            const float driven = 10.0f * level[j] + p.pushOffsetDb;
            drivenAt[j] = driven;
            const float over = driven + 18.0f;

            float reduction;
            // The knee is continuous: at over = 3, 36/24 = 1.5 = 3 * 0.5. For example, with PUSH
            // at 0.5 (offset -3) and a level of -10 dB, driven is -13, over is 5, and the
            // reduction is 2.5 dB.
            if (over <= -3.0f)
                reduction = 0.0f;
            else if (over >= 3.0f)
                reduction = over * 0.5f;
            else
                reduction = (over + 3.0f) * 0.5f * (over + 3.0f) / 12.0f;
            reductionAt[j] = reduction;

            // The attack moves from the 60 ms coefficient to the 30 ms one as the wanted reduction
            // grows to 6 dB: at 2.5 dB, f is about 0.417.
            const float f = reduction <= 6.0f ? reduction * 0.16666667f : 1.0f;
            attackAt[j] = p.attackSlowCoef + (p.attackFastCoef - p.attackSlowCoef) * f;
        }

        // The reduction's recurrences, the transient lift's and FLOOD's direction do not wait on each other: one
        // loop runs them side by side, in locals, so that each one's chain from sample to sample overlaps the others.
        float reductionAverage = p.reductionAverage;
        float pushReduction = p.pushReduction;
        float transientFast = p.transientFast;
        float transientSlow = p.transientSlow;
        float lift = p.lift;
        float direction = p.direction;
        for (j = 0; j < m; ++j)
        {
            // The release slows from 80 ms to 350 ms as the long-term average of the reduction
            // rises from 0 to 2 dB. The average takes the reduction from before this sample's
            // update.
            reductionAverage += (pushReduction - reductionAverage) * p.averageCoef;
            const float h = reductionAverage <= 2.0f ? reductionAverage * 0.5f : 1.0f;
            const float release = p.releaseFastCoef + (p.releaseSlowCoef - p.releaseFastCoef) * h;

            const float reduction = reductionAt[j];
            // The attack applies while the wanted reduction is above the current one, and the
            // release otherwise.
            pushReduction += (reduction - pushReduction) * (reduction > pushReduction ? attackAt[j] : release);
            // level now holds the reduction over 3. The tanh below, times 3, caps it softly under
            // 3 dB: 2.5 dB becomes 3 * tanh(0.833), about 2.05 dB.
            level[j] = pushReduction / 3.0f;

            transientFast += (drivenAt[j] - transientFast) * p.transientFastCoef;
            transientSlow += (drivenAt[j] - transientSlow) * p.transientSlowCoef;
            // The transient lift maps a fast-over-slow excess of 0 to 12 dB onto 0 to 1, then
            // scales it by PUSH times 1.2, so it reaches at most 1.2 dB at full PUSH.
            const float liftTarget =
                p.pushAmount * 1.2f * (clampTo (transientFast - transientSlow, 0.0f, 12.0f) * 0.083333336f);
            lift += (liftTarget - lift) * (liftTarget > lift ? p.liftRiseCoef : p.liftFallCoef);
            liftAt[j] = lift;

            direction = slewToward (direction, p.directionTarget, p.directionStep);
            directionAt[j] = direction;

            // Past the last batch nextM is 0 or less, and no further levels are read.
            if (j < nextM)
                nextLevel[j] = detect (nextL, nextR, j);
        }
        p.reductionAverage = reductionAverage;
        p.pushReduction = pushReduction;
        p.transientFast = transientFast;
        p.transientSlow = transientSlow;
        p.lift = lift;
        p.direction = direction;
        tanhFloats (level, m);

        for (int j = 0; j < m; ++j)
        {
            capped = level[j] * 3.0f;
            // The gain in dB is the capped reduction times the direction, plus the lift. Without
            // FLOOD the direction is -1, so 2.05 dB with a lift of 0.3 gives -1.75 dB, about
            // x0.818.
            level[j] = (capped * directionAt[j] + liftAt[j]) / 20.0f;
        }
        exp10Floats (level, m);

        for (int j = 0; j < m; ++j)
        {
            l[j] = l[j] * level[j];
            if (r != nullptr)
                r[j] = r[j] * level[j];
        }
        // nextLevel holds the next batch's detector levels, read in the loop above; the swap makes
        // them current.
        std::swap (level, nextLevel);
    }
    p.pushPower = pushPower;
    // The meter uses the last sample's capped reduction, signed so that a cut (direction -1) reads
    // positive.
    p.chunkMeterDb = -p.direction * capped;
}

void BusChain::widthPass (float* left, float* right, int n, float widthTarget) noexcept
{
    // Mono has no side signal to widen; only the slew advances, so a later stereo chunk starts
    // from the right amount.
    if (right == nullptr)
    {
        for (int j = 0; j < n; ++j)
            widthCurrent = slewToward (widthCurrent, widthTarget, widthStep);
        return;
    }

    // As in PUSH: the band recurrences per batch first, then the logarithms and the gains over the whole batch.
    WidthRecord& w = width;
#if VELK_DSP_SSE2
    // The four bands side by side. The crossover's four sections in one vector: the first low and high sections,
    // then the second ones a sample behind them, so a step runs both stages at once; each batch starts with the
    // second stage held and ends with a step of the second stage alone.
    using namespace lanes;
    // Lanes 0 and 1 are the first low and high stages, and lanes 2 and 3 the second ones. Each
    // step feeds the second stages the first stages' outputs from the previous sample.
    Biquad* const crossSections[4] = {&w.sideLow[0], &w.sideHigh[0], &w.sideLow[1], &w.sideHigh[1]};
    const auto crossover = [&] (int i) -> Biquad& { return *crossSections[i]; };
    Biquads cross;
    cross.load (crossover);
    const __m128 firstStage = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    const __m128 secondStage = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));
    __m128 fast = _mm_loadu_ps (w.bandFast);
    __m128 slow = _mm_loadu_ps (w.bandSlow);
    __m128 state = _mm_loadu_ps (w.bandState);
    const __m128 attack = _mm_loadu_ps (w.bandAttack);
    const __m128 release = _mm_loadu_ps (w.bandRelease);
    const __m128 fastCoef = _mm_set1_ps (w.bandFastCoef);
    const __m128 slowCoef = _mm_set1_ps (w.bandSlowCoef);
    const __m128 floorPower = _mm_set1_ps (1e-20f);
    const __m128 ten = _mm_set1_ps (10.0f);
    const __m128 three = _mm_set1_ps (3.0f);
#endif
    for (int start = 0; start < n; start += batchLength)
    {
        const int m = std::min (batchLength, n - start);
        float* l = left + start;
        float* r = right + start;
        float mid[batchLength];
        float sideLow[batchLength];
        float sideHigh[batchLength];
        float amount[batchLength];
        alignas (16) float bands[batchLength][4];
        alignas (16) float levels[batchLength][8]; // per sample: the bands' fast levels, then their slow ones
        alignas (16) float gains[batchLength][4];

        // The band split and the detectors on local copies of the split filters. Where SSE2 is there they run in
        // the crossover's loop, a sample behind it: their chains from sample to sample overlap the crossover's.
        OnePole split[3] = {w.bandSplit[0], w.bandSplit[1], w.bandSplit[2]};
        // Splits the high side into four bands that add up to it, then tracks each band's power
        // with a fast and a slow one-pole.
        const auto splitAndDetect = [&] (int j, float high)
        {
            float* b = bands[j];
            b[0] = split[0].step (high);
            const float r1 = high - b[0];
            b[1] = split[1].step (r1);
            const float r2 = r1 - b[1];
            b[2] = split[2].step (r2);
            b[3] = r2 - b[2];

#if VELK_DSP_SSE2
            const __m128 bv = _mm_load_ps (b);
            const __m128 e = _mm_mul_ps (bv, bv);
            fast = _mm_add_ps (fast, _mm_mul_ps (_mm_sub_ps (e, fast), fastCoef));
            slow = _mm_add_ps (slow, _mm_mul_ps (_mm_sub_ps (e, slow), slowCoef));
            _mm_store_ps (levels[j], _mm_add_ps (fast, floorPower));
            _mm_store_ps (levels[j] + 4, _mm_add_ps (slow, floorPower));
#else
            for (int i = 0; i < 4; ++i)
            {
                const float e = b[i] * b[i];
                w.bandFast[i] += (e - w.bandFast[i]) * w.bandFastCoef;
                w.bandSlow[i] += (e - w.bandSlow[i]) * w.bandSlowCoef;
                levels[j][i] = w.bandFast[i] + 1e-20f;
                levels[j][4 + i] = w.bandSlow[i] + 1e-20f;
            }
#endif
        };

#if VELK_DSP_SSE2
        __m128 crossOut = _mm_setzero_ps();
#endif
        for (int j = 0; j < m; ++j)
        {
            widthCurrent = slewToward (widthCurrent, widthTarget, widthStep);
            amount[j] = widthCurrent;

            // Mid and side, so that l = mid + side and r = mid - side rebuild the pair.
            mid[j] = (r[j] + l[j]) * 0.5f;
            const float side = (l[j] - r[j]) * 0.5f;
#if VELK_DSP_SSE2
            const __m128 in = _mm_movelh_ps (_mm_set1_ps (side), crossOut);
            // At j = 0 the second stage is held, because lanes 2 and 3 of crossOut hold nothing
            // from this batch yet. Its output, and the band split, follow one sample behind.
            crossOut = j == 0 ? cross.stepKeeping (in, firstStage) : cross.step (in);
            if (j > 0)
            {
                storeLeftRight (_mm_movehl_ps (crossOut, crossOut), sideLow[j - 1], sideHigh[j - 1]);
                splitAndDetect (j - 1, sideHigh[j - 1]);
            }
#else
            sideLow[j] = w.sideLow[1].step (w.sideLow[0].step (side));
            sideHigh[j] = w.sideHigh[1].step (w.sideHigh[0].step (side));
#endif
        }
#if VELK_DSP_SSE2
        // One last step of the second stage alone finishes sample m - 1 of the batch.
        crossOut = cross.stepKeeping (_mm_movelh_ps (_mm_setzero_ps(), crossOut), secondStage);
        storeLeftRight (_mm_movehl_ps (crossOut, crossOut), sideLow[m - 1], sideHigh[m - 1]);
        splitAndDetect (m - 1, sideHigh[m - 1]);
#else
        for (int j = 0; j < m; ++j)
            splitAndDetect (j, sideHigh[j]);
#endif
        for (int i = 0; i < 3; ++i)
            w.bandSplit[i] = split[i];
        // The logarithms and the gains' powers a few samples at a time around the band states' recurrence: small
        // enough runs that the recurrence's chain from sample to sample overlaps the independent conversions.
        constexpr int groupLength = 8;
        bool widen = false;
        for (int group = 0; group < m; group += groupLength)
        {
            const int groupEnd = std::min (group + groupLength, m);
            // Eight logarithms per sample: each band's fast power, then its slow power.
            log10Floats (levels[group], (groupEnd - group) * 8);
            bool groupWidens = false;
            for (int j = group; j < groupEnd; ++j)
            {
#if VELK_DSP_SSE2
                // x is how far a band's fast level exceeds its slow level by more than 3 dB,
                // passed through a knee of (x + 3)^2 / 12, which reaches 3 at x = 3. target = 2 *
                // padeTanh(k / 2) stays under 2. Bands with a fast level at or below -60 dB aim at
                // 0.
                const __m128 fastDb = _mm_mul_ps (ten, _mm_load_ps (levels[j]));
                const __m128 x = _mm_sub_ps (fastDb, _mm_add_ps (_mm_mul_ps (ten, _mm_load_ps (levels[j] + 4)), three));
                const __m128 x3 = _mm_add_ps (x, three);
                const __m128 knee = _mm_div_ps (_mm_mul_ps (x3, x3), _mm_set1_ps (12.0f));
                const __m128 k =
                    _mm_andnot_ps (_mm_cmple_ps (x, _mm_set1_ps (-3.0f)), select (_mm_cmpge_ps (x, three), x, knee));
                const __m128 target =
                    _mm_and_ps (_mm_cmpgt_ps (fastDb, _mm_set1_ps (-60.0f)),
                                _mm_mul_ps (_mm_set1_ps (2.0f), padeTanh (_mm_mul_ps (k, _mm_set1_ps (0.5f)))));
                state = _mm_add_ps (state, _mm_mul_ps (_mm_sub_ps (target, state),
                                                       select (_mm_cmpgt_ps (target, state), attack, release)));
                // The gain in dB is amount times state, and 0.05 is 1/20, ready for exp10. For x =
                // 5 and amount 1, the target is about 1.97, which gives about x1.25 once the state
                // has settled.
                _mm_store_ps (gains[j], _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (amount[j]), state), _mm_set1_ps (0.05f)));
#else
                for (int i = 0; i < 4; ++i)
                {
                    const float fastDb = 10.0f * levels[j][i];
                    float target = 0.0f;
                    if (fastDb > -60.0f)
                    {
                        const float x = fastDb - (10.0f * levels[j][4 + i] + 3.0f);
                        const float k = x <= -3.0f ? 0.0f : (x >= 3.0f ? x : (x + 3.0f) * (x + 3.0f) / 12.0f);
                        target = 2.0f * padeTanh (k * 0.5f);
                    }
                    w.bandState[i] +=
                        (target - w.bandState[i]) * (target > w.bandState[i] ? w.bandAttack[i] : w.bandRelease[i]);
                    gains[j][i] = amount[j] * w.bandState[i] * 0.05f;
                }
#endif
                // While the width is off, the exponentials are skipped; those gains are never
                // read, because the widening below skips the same samples.
                groupWidens = groupWidens || amount[j] > 1e-6f;
            }
            if (groupWidens)
                exp10Floats (gains[group], (groupEnd - group) * 4);
            widen = widen || groupWidens;
        }
        // If no sample in the batch widens, l and r keep their input, while the band detectors and
        // states have still advanced.
        if (!widen)
            continue;

        for (int j = 0; j < m; ++j)
        {
            if (amount[j] > 1e-6f)
            {
                const float* b = bands[j];
                const float* gain = gains[j];
                // The band gains apply to the high side only. The result is scaled by 1 + 0.3 *
                // amount, and the side below 130 Hz is added back unchanged.
                const float processed = ((b[0] * gain[0] + b[1] * gain[1]) + b[2] * gain[2]) + b[3] * gain[3];
                const float sideOut = (amount[j] * 0.3f + 1.0f) * processed + sideLow[j];
                l[j] = mid[j] + sideOut;
                r[j] = mid[j] - sideOut;
            }
        }
    }
#if VELK_DSP_SSE2
    cross.store (crossover, 4);
    _mm_storeu_ps (w.bandFast, fast);
    _mm_storeu_ps (w.bandSlow, slow);
    _mm_storeu_ps (w.bandState, state);
#endif
}

void BusChain::spacePass (float* left, float* right, int n, float spaceTarget) noexcept
{
    if (right != nullptr)
    {
        // The stereo space module takes over the slew of spaceCurrent for the whole chunk; mono
        // slews here, sample by sample.
        space.processStereo (left, right, n, spaceCurrent, spaceTarget, spaceStep);
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        spaceCurrent = slewToward (spaceCurrent, spaceTarget, spaceStep);
        left[j] = space.processSample (0, left[j], spaceCurrent);
    }
}

void BusChain::outputPass (float* left, float* right, int n, float mixTarget, float busoutTarget) noexcept
{
    double sumLL = 0.0;
    double sumRR = 0.0;
    double sumLR = 0.0;

    // Locals, so that the writes to the samples do not make the compiler reload them every sample.
    float mix = mixCurrent;
    float gain = busoutGain;
    const float* const preL = preLeft.data();
    const float* const preR = preRight.data();
    for (int j = 0; j < n; ++j)
    {
        mix = slewToward (mix, mixTarget, mixStep);
        gain = slewToward (gain, busoutTarget, busoutStep);

        // The blend: mix 0 gives the dry copy times the gain, and mix 1 gives the processed signal
        // times the gain. The gain slews in linear terms.
        const float outL = ((left[j] - preL[j]) * mix + preL[j]) * gain;
        left[j] = outL;
        // Mono reuses left as right, so its correlation stays at 1.
        float outR = outL;
        if (right != nullptr)
        {
            outR = ((right[j] - preR[j]) * mix + preR[j]) * gain;
            right[j] = outR;
        }

        // The sums run in double because they cover a whole chunk of squared samples.
        sumLL += static_cast<double> (outL) * static_cast<double> (outL);
        sumRR += static_cast<double> (outR) * static_cast<double> (outR);
        sumLR += static_cast<double> (outL) * static_cast<double> (outR);
    }

    mixCurrent = mix;
    busoutGain = gain;

    const double d = std::sqrt (sumLL * sumRR);
    // Correlation is the normalised cross-sum, from -1 to +1. A silent chunk, with d at most
    // 1e-12, reads as 1 instead of dividing by zero.
    const double raw = d > 1e-12 ? sumLR / d : 1.0;
    // Smoothed with a 0.3 s time constant scaled to the chunk's length, so chunks of any size
    // settle at the same rate.
    correlation += (static_cast<float> (raw) - correlation) * chunkCoef (correlationCoef, n);
}
} // namespace velk::dsp
