#include "core/dsp/BusChain.h"

#include "core/dsp/FilterDesign.h"
#include "core/dsp/PadeTanh.h"

#include <algorithm>
#include <cmath>

namespace velk::dsp
{
namespace
{
// One-pole smoothing coefficient for a time constant in seconds, per sample, all in float.
float perSampleCoef (float seconds, double sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (seconds * static_cast<float> (sampleRate)));
}

// The same time constant for a step every 512 samples.
float per512Coef (float seconds, double sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (seconds * static_cast<float> (sampleRate) / 512.0f));
}

// A per-512 coefficient applied once over a chunk of n samples: the same decay as n per-sample steps.
float chunkCoef (float coef512, int n) noexcept
{
    return 1.0f - std::pow (1.0f - coef512, static_cast<float> (n) * 0.001953125f);
}

float slewToward (float current, float target, float step) noexcept
{
    if (current < target)
        return std::min (current + step, target);
    if (current > target)
        return std::max (current - step, target);
    return current;
}

float clampTo (float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Shelving sections of the cookbook with slope 1 (the (A + 1/A)(1/S - 1) term is kept, as 0, so the slope stays
// visible where it would change).
struct ShelfTerms
{
    float a, cs, q2;
};

ShelfTerms shelfTerms (float frequencyHz, float gainDb, double sampleRate) noexcept
{
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float w = biquadOmega (frequencyHz, sampleRate);
    const float cs = std::cos (w);
    const float alpha = std::sin (w) * 0.5f * std::sqrt ((a + 1.0f / a) * 0.0f + 2.0f);
    return { a, cs, 2.0f * std::sqrt (a) * alpha };
}

void designLowShelf (Biquad& out, float frequencyHz, float gainDb, double sampleRate) noexcept
{
    const auto [a, cs, q2] = shelfTerms (frequencyHz, gainDb, sampleRate);
    const float a0 = (a + 1.0f) + (a - 1.0f) * cs + q2;
    out.b0 = a * ((a + 1.0f) - (a - 1.0f) * cs + q2) / a0;
    out.b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cs) / a0;
    out.b2 = a * ((a + 1.0f) - (a - 1.0f) * cs - q2) / a0;
    out.a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cs) / a0;
    out.a2 = ((a + 1.0f) + (a - 1.0f) * cs - q2) / a0;
}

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
    return (std::fabs (gainDb) / 6.0f * 0.45f + 0.55f) * scale;
}
} // namespace

void BusChain::prepare (double sampleRate, int channels, int workLength)
{
    const float fs = static_cast<float> (sampleRate);

    numChannels = std::clamp (channels, 1, 2);
    stage.prepare (sampleRate);
    stage.setCharacter (busCharacter);

    eqSampleRate = sampleRate;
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
    push.pushPower = 1e-12f;
    push.pushReduction = 0.0f;
    push.reductionAverage = 0.0f;
    push.chunkMeterDb = 0.0f;
    push.lift = 0.0f;
    push.transientFast = -80.0f;
    push.transientSlow = -80.0f;
    push.directionStep = 2.0f / (0.12f * fs);
    push.snapDirection = 1;

    width.widthSampleRate = sampleRate;
    for (int i = 0; i < 2; ++i)
    {
        designLowPassBiquad (width.sideLow[i], 130.0f, 1.4142f, sampleRate);
        width.sideLow[i].reset();
        designHighPassBiquad (width.sideHigh[i], 130.0f, 1.4142f, sampleRate);
        width.sideHigh[i].reset();
    }
    const float splitHz[3] = { 550.0f, 2000.0f, 8000.0f };
    for (int i = 0; i < 3; ++i)
    {
        width.bandSplit[i].setCutoff (splitHz[i], sampleRate);
        width.bandSplit[i].reset();
    }
    const float attackSeconds[4] = { 0.06f, 0.03f, 0.012f, 0.012f };
    const float releaseSeconds[4] = { 0.15f, 0.15f, 0.3f, 0.15f };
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

    const auto length = static_cast<std::size_t> (std::max (workLength, 16));
    preLeft.assign (length, 0.0f);
    preRight.assign (length, 0.0f);

    ampStep = 1.0f / (0.02f * fs);
    widthStep = ampStep;
    spaceStep = ampStep;
    busoutStep = ampStep;
    mixStep = 1.0f / (0.015f * fs);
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
    if (workLength == 0 || channelData == nullptr || numHostChannels < 1 || length < 1)
        return;

    const int busChannels = std::min (numHostChannels, numChannels);
    float* left = channelData[0] + offset;
    float* right = busChannels > 1 ? channelData[1] + offset : nullptr;

    float peak = 0.0f;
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
    const auto airHz = static_cast<float> (std::min (22000.0, fs * static_cast<double> (0.45f)));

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

    const float ampTarget = clampTo (params.saturationFactor, 0.0f, 2.0f) * 0.6f;
    const float pushTarget = params.pushOn ? clampTo (params.pushFactor, 0.0f, 1.0f) : 0.0f;
    const float widthTarget = params.widthOn ? clampTo (params.widthFactor, 0.0f, 1.0f) : 0.0f;
    const float spaceTarget = params.spaceOn ? clampTo (params.spaceFactor, 0.0f, 1.0f) : 0.0f;
    const float mixTarget = clampTo (params.mixFactor, 0.0f, 1.0f);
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
        const float k = chunkCoef (eqSmoothCoef, n);
        bool active = false;
        for (int band = 0; band < 4; ++band)
        {
            float t = params.eqOn ? clampTo (params.eqDb[band], -6.0f, 6.0f) : 0.0f;
            if (t > -0.01f && t < 0.01f)
                t = 0.0f;
            const float before = eqGainDb[band];
            float g = before + (t - before) * k;
            if (std::fabs (g - t) < 0.005f)
                g = t;
            if (g != before)
                eqDirty = 1;
            eqGainDb[band] = g;
            active = active || g != 0.0f;
        }
        eqActive = active ? 1 : 0;
    }
    if (eqDirty != 0)
        redesignEq();

    {
        const float k = clampTo (static_cast<float> (n) * 3e-5f, 0.01f, 0.2f);
        pushCurrent += (pushTarget - pushCurrent) * k;
        if (std::fabs (pushCurrent - pushTarget) < 0.001f)
            pushCurrent = pushTarget;
        push.pushAmount = clampTo (pushCurrent, 0.0f, 1.0f);
        push.pushOffsetDb = push.pushAmount * 30.0f - 18.0f;
        push.directionTarget = params.flood ? 1.0f : -1.0f;
    }

    float peak = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        float x = left[j];
        if (!(x > -1e6f && x < 1e6f))
            x = 0.0f;
        left[j] = x;
        preLeft[static_cast<std::size_t> (j)] = x;
        peak = std::max (peak, std::fabs (x));
    }
    if (stereo)
    {
        for (int j = 0; j < n; ++j)
        {
            float x = right[j];
            if (!(x > -1e6f && x < 1e6f))
                x = 0.0f;
            right[j] = x;
            preRight[static_cast<std::size_t> (j)] = x;
            peak = std::max (peak, std::fabs (x));
        }
    }

    for (int j = 0; j < n; ++j)
    {
        ampDrive = slewToward (ampDrive, ampTarget, ampStep);

        float y = left[j] + stage.step (0, left[j], ampDrive);
        if (eqActive != 0)
            for (int band = 0; band < 4; ++band)
                y = eqSections[band * 2].step (y);
        left[j] = y;

        if (stereo)
        {
            float z = right[j] + stage.step (1, right[j], ampDrive);
            if (eqActive != 0)
                for (int band = 0; band < 4; ++band)
                    z = eqSections[band * 2 + 1].step (z);
            right[j] = z;
        }
    }

    pushPass (left, right, n);
    pushMeterDb = push.chunkMeterDb;

    outputPass (left, right, n, widthTarget, spaceTarget, mixTarget, busoutTarget);
    return peak;
}

void BusChain::pushPass (float* left, float* right, int n) noexcept
{
    PushRecord& p = push;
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

    float capped = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        const float l = left[j];
        const float r = right != nullptr ? right[j] : l;

        const float power = (r * r + l * l) * 0.5f;
        p.pushPower += (power - p.pushPower) * p.pushDetectorCoef;

        const float driven = 10.0f * std::log10 (p.pushPower + 1e-20f) + p.pushOffsetDb;
        const float over = driven + 18.0f;

        float reduction;
        if (over <= -3.0f)
            reduction = 0.0f;
        else if (over >= 3.0f)
            reduction = over * 0.5f;
        else
            reduction = (over + 3.0f) * 0.5f * (over + 3.0f) / 12.0f;

        const float f = reduction <= 6.0f ? reduction * 0.16666667f : 1.0f;
        const float attack = p.attackSlowCoef + (p.attackFastCoef - p.attackSlowCoef) * f;

        p.reductionAverage += (p.pushReduction - p.reductionAverage) * p.averageCoef;
        const float h = p.reductionAverage <= 2.0f ? p.reductionAverage * 0.5f : 1.0f;
        const float release = p.releaseFastCoef + (p.releaseSlowCoef - p.releaseFastCoef) * h;

        p.pushReduction += (reduction - p.pushReduction) * (reduction > p.pushReduction ? attack : release);
        capped = std::tanh (p.pushReduction / 3.0f) * 3.0f;

        p.transientFast += (driven - p.transientFast) * p.transientFastCoef;
        p.transientSlow += (driven - p.transientSlow) * p.transientSlowCoef;

        const float liftTarget =
            p.pushAmount * 1.2f * (clampTo (p.transientFast - p.transientSlow, 0.0f, 12.0f) * 0.083333336f);
        p.lift += (liftTarget - p.lift) * (liftTarget > p.lift ? p.liftRiseCoef : p.liftFallCoef);

        p.direction = slewToward (p.direction, p.directionTarget, p.directionStep);

        const float gain = std::pow (10.0f, (capped * p.direction + p.lift) / 20.0f);
        left[j] = l * gain;
        if (right != nullptr)
            right[j] = r * gain;
    }
    p.chunkMeterDb = -p.direction * capped;
}

void BusChain::outputPass (float* left, float* right, int n, float widthTarget, float spaceTarget, float mixTarget,
                           float busoutTarget) noexcept
{
    const bool stereo = right != nullptr;
    double sumLL = 0.0;
    double sumRR = 0.0;
    double sumLR = 0.0;

    for (int j = 0; j < n; ++j)
    {
        widthCurrent = slewToward (widthCurrent, widthTarget, widthStep);
        spaceCurrent = slewToward (spaceCurrent, spaceTarget, spaceStep);
        mixCurrent = slewToward (mixCurrent, mixTarget, mixStep);
        busoutGain = slewToward (busoutGain, busoutTarget, busoutStep);

        float l = left[j];
        float r = stereo ? right[j] : l;

        if (stereo)
        {
            WidthRecord& w = width;
            const float mid = (r + l) * 0.5f;
            const float side = (l - r) * 0.5f;
            const float sideLow = w.sideLow[1].step (w.sideLow[0].step (side));
            const float sideHigh = w.sideHigh[1].step (w.sideHigh[0].step (side));

            float bands[4];
            bands[0] = w.bandSplit[0].step (sideHigh);
            const float r1 = sideHigh - bands[0];
            bands[1] = w.bandSplit[1].step (r1);
            const float r2 = r1 - bands[1];
            bands[2] = w.bandSplit[2].step (r2);
            bands[3] = r2 - bands[2];

            const bool widen = widthCurrent > 1e-6f;
            float processed = 0.0f;
            for (int i = 0; i < 4; ++i)
            {
                const float e = bands[i] * bands[i];
                w.bandFast[i] += (e - w.bandFast[i]) * w.bandFastCoef;
                w.bandSlow[i] += (e - w.bandSlow[i]) * w.bandSlowCoef;
                const float fastDb = 10.0f * std::log10 (w.bandFast[i] + 1e-20f);
                float target = 0.0f;
                if (fastDb > -60.0f)
                {
                    const float x = fastDb - (10.0f * std::log10 (w.bandSlow[i] + 1e-20f) + 3.0f);
                    const float k = x <= -3.0f ? 0.0f : (x >= 3.0f ? x : (x + 3.0f) * (x + 3.0f) / 12.0f);
                    target = 2.0f * padeTanh (k * 0.5f);
                }
                w.bandState[i] += (target - w.bandState[i]) * (target > w.bandState[i] ? w.bandAttack[i]
                                                                                       : w.bandRelease[i]);
                if (widen)
                {
                    const float term = bands[i] * std::pow (10.0f, widthCurrent * w.bandState[i] * 0.05f);
                    processed = i == 0 ? term : processed + term;
                }
            }

            if (widen)
            {
                const float sideOut = (widthCurrent * 0.3f + 1.0f) * processed + sideLow;
                l = mid + sideOut;
                r = mid - sideOut;
            }
        }

        l = space.processSample (0, l, spaceCurrent);
        if (stereo)
            r = space.processSample (1, r, spaceCurrent);

        const float preL = preLeft[static_cast<std::size_t> (j)];
        const float outL = ((l - preL) * mixCurrent + preL) * busoutGain;
        left[j] = outL;
        float outR = outL;
        if (stereo)
        {
            const float preR = preRight[static_cast<std::size_t> (j)];
            outR = ((r - preR) * mixCurrent + preR) * busoutGain;
            right[j] = outR;
        }

        sumLL += static_cast<double> (outL) * static_cast<double> (outL);
        sumRR += static_cast<double> (outR) * static_cast<double> (outR);
        sumLR += static_cast<double> (outL) * static_cast<double> (outR);
    }

    const double d = std::sqrt (sumLL * sumRR);
    const double raw = d > 1e-12 ? sumLR / d : 1.0;
    correlation += (static_cast<float> (raw) - correlation) * chunkCoef (correlationCoef, n);
}
} // namespace velk::dsp
