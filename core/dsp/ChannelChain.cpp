#include "core/dsp/ChannelChain.h"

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

    for (int s = 0; s < length; ++s)
    {
        slewToward (drive, driveTarget, driveStep);
        slewToward (gate, gateTarget, gateStep);
        slewToward (trimGain, trimTarget, trimStep);
        const float g = trimGain * gate;

        float x[2] = {0.0f, 0.0f};
        for (int c = 0; c < nch; ++c)
        {
            const float v = data[c][s];
            x[c] = v > -1e6f && v < 1e6f ? v : 0.0f;
        }

        if (compActive)
        {
            const float r = nch > 1 ? x[1] : x[0];
            const float p = (x[0] * x[0] + r * r) * 0.5f;
            detectorPower += (p - detectorPower) * detectorCoef;
            const float over = 10.0f * std::log10 (detectorPower + 1e-20f) - compThresholdDb;

            // A 6 dB soft knee into a 1.5:1 slope; 0.3333333 is one float step below the nearest to 1/3.
            float staticReduction = 0.0f;
            if (over >= 3.0f)
                staticReduction = over * 0.3333333f;
            else if (over > -3.0f)
                staticReduction = (over + 3.0f) * 0.3333333f * (over + 3.0f) / 12.0f;

            reductionState +=
                (staticReduction - reductionState) * (staticReduction > reductionState ? attackCoef : releaseCoef);
            reductionDb = std::tanh (reductionState / 6.0f) * 6.0f;

            const float gain = std::pow (10.0f, -reductionDb * 0.05f);
            for (int c = 0; c < nch; ++c)
                x[c] *= gain;
        }

        for (int c = 0; c < nch; ++c)
            data[c][s] = (x[c] + stage.step (c, x[c], drive)) * g;
    }

    reductionMeter = compActive ? reductionDb : 0.0f;
}
} // namespace velk::dsp
