#include "core/dsp/ChannelChain.h"

#include "core/dsp/FloatMath.h"
#include "core/dsp/Lanes.h"

#include <cmath>

namespace velk::dsp
{
namespace
{
// A NaN lands on the lower limit, so a broken value from another instance cannot reach the audio.
float clampTo (float value, float low, float high) noexcept
{
    return value > low ? (value < high ? value : high) : low;
}

// A 6 dB soft knee into a 1.5:1 slope; 0.3333333 is one float step below the nearest to 1/3.
float staticReduction (float over) noexcept
{
    if (over >= 3.0f)
        return over * 0.3333333f;
    if (over > -3.0f)
        return (over + 3.0f) * 0.3333333f * (over + 3.0f) / 12.0f;
    return 0.0f;
}

// Each level (log10 of the detector power) becomes the static reduction it asks for, four at a time where SSE2 is
// there: every sample's own operations, without the branches that busy material would keep mispredicting.
void staticReductions (float* levels, int n, float thresholdDb) noexcept
{
    int j = 0;
#if VELK_DSP_SSE2
    const __m128 three = _mm_set1_ps (3.0f);
    const __m128 third = _mm_set1_ps (0.3333333f);
    for (; j + 4 <= n; j += 4)
    {
        const __m128 over = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (10.0f), _mm_loadu_ps (levels + j)), _mm_set1_ps (thresholdDb));
        const __m128 aboveKnee = _mm_add_ps (over, three);
        const __m128 knee = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (aboveKnee, third), aboveKnee), _mm_set1_ps (12.0f));
        const __m128 inKnee = _mm_and_ps (_mm_cmpgt_ps (over, _mm_set1_ps (-3.0f)), knee);
        _mm_storeu_ps (levels + j, lanes::select (_mm_cmpge_ps (over, three), _mm_mul_ps (over, third), inKnee));
    }
#endif
    for (; j < n; ++j)
        levels[j] = staticReduction (10.0f * levels[j] - thresholdDb);
}

void slewToward (float& value, float target, float step) noexcept
{
    if (value < target)
        value = value + step < target ? value + step : target;
    else if (value > target)
        value = value - step > target ? value - step : target;
}
} // namespace

float ChannelChain::smootherCoefficient (float seconds, double rate) noexcept
{
    return 1.0f - std::exp (-1.0f / (seconds * static_cast<float> (rate)));
}

void ChannelChain::prepare (double newSampleRate, int channels) noexcept
{
    numChannels = channels < 1 ? 1 : (channels > 2 ? 2 : channels);
    stage.prepare (newSampleRate);

    sampleRate = newSampleRate;
    detectorCoef = smootherCoefficient (0.03f, sampleRate);
    attackCoef = smootherCoefficient (0.03f, sampleRate);
    releaseCoef = smootherCoefficient (0.12f, sampleRate);
    detectorPower = 1e-12f;
    reductionState = 0.0f;
    reductionDb = 0.0f;

    const float rate = static_cast<float> (sampleRate);
    driveStep = 1.0f / (0.02f * rate);
    gateStep = 1.0f / (0.01f * rate);
    trimStep = 1.0f / (0.02f * rate);

    drive = gate = trimGain = compSmoothed = -1.0f;
}

void ChannelChain::process (float* const* channelData, int offset, int length, int numHostChannels,
                            const ChannelBlockParams& params) noexcept
{
    const float driveTarget = clampTo (params.groupSaturation * params.toneFactor, 0.0f, 2.0f);
    const float gateTarget = params.muted || params.ducked ? 0.0f : 1.0f;
    const float trimTarget = std::pow (10.0f, clampTo (params.trimDb, -12.0f, 12.0f) / 20.0f);
    const float compTarget = clampTo (params.compFactor, 0.0f, 1.0f);

    const int nch = numHostChannels < numChannels ? numHostChannels : numChannels;

    if (drive < 0.0f)
        drive = driveTarget;
    if (gate < 0.0f)
        gate = gateTarget;
    if (trimGain < 0.0f)
        trimGain = trimTarget;
    if (compSmoothed < 0.0f)
        compSmoothed = compTarget;

    // The COMP amount glides per sub-block, scaled by its length, and lands exactly on the knob.
    const float k = clampTo (static_cast<float> (length) * 3e-5f, 0.01f, 0.2f);
    compSmoothed += (compTarget - compSmoothed) * k;
    if (std::abs (compSmoothed - compTarget) < 0.001f)
        compSmoothed = compTarget;
    compAmount = clampTo (compSmoothed, 0.0f, 1.0f);
    compThresholdDb = -8.0f - 24.0f * compAmount;
    const bool compActive = compAmount > 1e-6f;

    if (nch < 1 || length < 1)
    {
        reductionMeter = compActive ? reductionDb : 0.0f;
        return;
    }

    float* data[2] = {channelData[0] + offset, nch > 1 ? channelData[1] + offset : nullptr};
#if VELK_DSP_SSE2
    // Both channels' stages side by side (in mono the second lane runs on silence and is not written back).
    lanes::StageLanes stageLanes;
    stageLanes.load (stage);
#endif

    // Work in short runs, one step at a time: the detector and reduction recurrences stay short, and the log10,
    // tanh and 10^x of neighbouring samples no longer wait on each other. Every sample sees exactly the
    // operations, in the order, of a one-sample-at-a-time loop.
    constexpr int run = 64;
    float x[2][run];
    float gain[run];
    float compGain[run];
    float drives[run];
    float level[run];

    for (int start = 0; start < length; start += run)
    {
        const int n = length - start < run ? length - start : run;

        if (drive == driveTarget && gate == gateTarget && trimGain == trimTarget)
        {
            // Nothing glides (the usual case): the slews would leave every value where it is.
            const float g = trimGain * gate;
            for (int j = 0; j < n; ++j)
            {
                drives[j] = drive;
                gain[j] = g;
            }
        }
        else
        {
            for (int j = 0; j < n; ++j)
            {
                slewToward (drive, driveTarget, driveStep);
                slewToward (gate, gateTarget, gateStep);
                slewToward (trimGain, trimTarget, trimStep);
                drives[j] = drive;
                gain[j] = trimGain * gate;
            }
        }

        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
            {
                const float v = c < nch ? data[c][start + j] : 0.0f;
                x[c][j] = v > -1e6f && v < 1e6f ? v : 0.0f;
            }

        if (compActive)
        {
            // The recurrences run sample by sample; the conversions around them go over the whole run at once.
            const float* right = nch > 1 ? x[1] : x[0];
            for (int j = 0; j < n; ++j)
            {
                const float p = (x[0][j] * x[0][j] + right[j] * right[j]) * 0.5f;
                detectorPower += (p - detectorPower) * detectorCoef;
                level[j] = detectorPower + 1e-20f;
            }
            log10Floats (level, n);

            staticReductions (level, n, compThresholdDb);

            for (int j = 0; j < n; ++j)
            {
                const float staticReduction = level[j];
                reductionState +=
                    (staticReduction - reductionState) * (staticReduction > reductionState ? attackCoef : releaseCoef);
                level[j] = reductionState / 6.0f;
            }
            tanhFloats (level, n);

            for (int j = 0; j < n; ++j)
            {
                level[j] = level[j] * 6.0f;
                compGain[j] = -level[j] * 0.05f;
            }
            reductionDb = level[n - 1];
            exp10Floats (compGain, n);

            for (int j = 0; j < n; ++j)
            {
                x[0][j] *= compGain[j];
                x[1][j] *= compGain[j];
            }
        }

#if VELK_DSP_SSE2
        for (int j = 0; j < n; ++j)
        {
            const __m128 in = lanes::set (x[0][j], x[1][j], 0.0f, 0.0f);
            const __m128 out = _mm_mul_ps (_mm_add_ps (in, stageLanes.step (in, drives[j])), _mm_set1_ps (gain[j]));
            data[0][start + j] = _mm_cvtss_f32 (out);
            if (nch > 1)
                data[1][start + j] = lanes::lane (out, 1);
        }
#else
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < nch; ++c)
                data[c][start + j] = (x[c][j] + stage.step (c, x[c][j], drives[j])) * gain[j];
#endif
    }
#if VELK_DSP_SSE2
    stageLanes.store (stage, nch);
#endif

    reductionMeter = compActive ? reductionDb : 0.0f;
}
} // namespace velk::dsp
