#include "core/dsp/SpaceStage.h"

#include "core/dsp/FilterDesign.h"

namespace velk::dsp
{
namespace
{
// Butterworth pole pairs as the stored 2Q of each section: a 6th-order and a 4th-order design.
constexpr float sixthOrderDivisors[3] = { 1.0352f, 1.4142f, 3.8638f };
constexpr float fourthOrderDivisors[2] = { 1.0824f, 2.6132f };
} // namespace

void SpaceStage::prepare (double fs) noexcept
{
    sampleRate = fs;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 3; ++i)
        {
            designLowPassBiquad (lowSections[c][i], 300.0f, sixthOrderDivisors[i], fs);
            lowSections[c][i].reset();
            designHighPassBiquad (bandHighSections[c][i], 1350.0f, sixthOrderDivisors[i], fs);
            bandHighSections[c][i].reset();
        }

        for (int i = 0; i < 2; ++i)
        {
            designLowPassBiquad (bandLowSections[c][i], 5500.0f, fourthOrderDivisors[i], fs);
            bandLowSections[c][i].reset();
        }

        evenDcFilter[c].setCutoff (10.0f, fs);
        evenDcFilter[c].reset();
    }
}

void SpaceStage::setVoicing (const SpaceVoicing& voicing) noexcept
{
    evenLevel = voicing.evenLevel;
    oddLevel = voicing.oddLevel;
    evenShape = voicing.evenShape;
    oddShape = voicing.oddShape;
}

SpaceVoicing SpaceStage::voicingFromSeed (std::uint64_t seed) noexcept
{
    if (seed == 0)
        return {};

    std::uint64_t x = seed;
    const auto draw = [&x]
    {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const std::uint64_t r = x * 0x2545F4914F6CDD1DULL;
        return static_cast<double> (r >> 11) * 0x1.0p-53;
    };

    const double u1 = draw();
    const double u2 = draw();
    const double u3 = draw();
    const double u4 = draw();
    return { static_cast<float> (0.75 + 0.5 * u1), static_cast<float> (0.75 + 0.5 * u2), static_cast<float> (u3),
             static_cast<float> (u4) };
}
} // namespace velk::dsp
