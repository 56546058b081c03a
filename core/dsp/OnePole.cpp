/*
 * Derives the one-pole gain from a corner frequency, which is limited first and then prewarped
 * through tan.
 */
#include "core/dsp/OnePole.h"

#include "core/dsp/FilterDesign.h"

#include <cmath>

namespace velk::dsp
{
float OnePole::coefficient (float frequencyHz, double sampleRate) noexcept
{
    const double limitedHz = static_cast<double> (limitDesignFrequency (frequencyHz, sampleRate));
    // The ratio is narrowed to float before the multiply by π.
    const float k = std::tan (static_cast<float> (limitedHz / sampleRate) * 3.1415927f);
    return k / (1.0f + k);
}
} // namespace velk::dsp
