#include "core/dsp/SpaceStage.h"

#include "core/dsp/FilterDesign.h"
#include "core/dsp/Lanes.h"
#include "core/dsp/Slew.h"

namespace velk::dsp
{
namespace
{
// Butterworth pole pairs as the stored 2Q of each section: a 6th-order and a 4th-order design.
constexpr float sixthOrderDivisors[3] = {1.0352f, 1.4142f, 3.8638f};
constexpr float fourthOrderDivisors[2] = {1.0824f, 2.6132f};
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

void SpaceStage::processStereo (float* left, float* right, int n, float& amount, float target, float step) noexcept
{
#if VELK_DSP_SSE2
    float current = amount; // a local: the writes to the samples would make the compiler reload it
    // Lanes: low left, low right, band left, band right through the first three sections of each path. The band
    // path's last two sections share a vector of their own, the second a sample behind the first (left, right
    // each), so one step runs both; each batch starts with the second held and ends with a step of it alone.
    using namespace lanes;
    OnePole idleFilters[2];
    const auto firstStage = [&] (int k)
    {
        return [&, k] (int i) -> Biquad& { return i < 2 ? lowSections[i][k] : bandHighSections[i - 2][k]; };
    };
    const auto bandLowStages = [&] (int i) -> Biquad& { return bandLowSections[i % 2][i / 2]; };
    Biquads first[3], bandLows;
    for (int k = 0; k < 3; ++k)
        first[k].load (firstStage (k));
    bandLows.load (bandLowStages);
    const __m128 firstBandLow = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    const __m128 secondBandLow = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));
    OnePoles dc;
    const auto dcFilter = [&] (int i) -> OnePole& { return i < 2 ? evenDcFilter[i] : idleFilters[i - 2]; };
    dc.load (dcFilter);

    const __m128 scale = set (2.2f, 2.2f, 2.6f, 2.6f);
    const float ks = evenShape * 0.35f;
    const float hs = oddShape * 0.5f;
    const __m128 evenSquare = _mm_set1_ps (ks);
    const __m128 evenLinear = _mm_set1_ps (1.0f - ks);
    const __m128 hardOdd = _mm_set1_ps (hs);
    const __m128 softOdd = _mm_set1_ps (1.0f - hs);
    const __m128 oddGain = _mm_set1_ps (oddLevel * 0.03f);
    const __m128 evenGain = _mm_set1_ps (evenLevel * 0.02f);

    // The sections first over a batch, then the shapers: each loop's chain from one sample to the next stays short,
    // so neighbouring samples overlap in the pipeline.
    constexpr int batchLength = 64;
    for (int start = 0; start < n; start += batchLength)
    {
        const int m = n - start < batchLength ? n - start : batchLength;
        float* l = left + start;
        float* r = right + start;
        alignas (16) float filtered[batchLength][4]; // low left, low right, band left, band right

        // SPACE off and not gliding: only the sections and the decaying DC state move.
        const bool idle = current == target && current <= 1e-6f;
        __m128 bandOut = _mm_setzero_ps();
        for (int j = 0; j < m; ++j)
        {
            const __m128 x = set (l[j], r[j], l[j], r[j]);
            const __m128 v = first[2].step (first[1].step (first[0].step (x)));
            _mm_store_ps (filtered[j], v);
            const __m128 in = _mm_shuffle_ps (v, bandOut, _MM_SHUFFLE (1, 0, 3, 2));
            bandOut = j == 0 ? bandLows.stepKeeping (in, firstBandLow) : bandLows.step (in);
            if (j > 0)
                _mm_storeh_pi (reinterpret_cast<__m64*> (filtered[j - 1] + 2), bandOut);
            if (idle)
                dc.step (_mm_setzero_ps());
        }
        bandOut = bandLows.stepKeeping (_mm_shuffle_ps (bandOut, bandOut, _MM_SHUFFLE (1, 0, 1, 0)), secondBandLow);
        _mm_storeh_pi (reinterpret_cast<__m64*> (filtered[m - 1] + 2), bandOut);
        if (idle)
            continue;

        for (int j = 0; j < m; ++j)
        {
            current = slewToward (current, target, step);
            if (current <= 1e-6f)
            {
                dc.step (_mm_setzero_ps());
                continue;
            }

            const __m128 scaled = _mm_mul_ps (_mm_load_ps (filtered[j]), scale);
            const __m128 t = padeTanh (scaled);

            const __m128 u = _mm_mul_ps (t, scaled);
            const __m128 e = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (u, u), evenSquare), _mm_mul_ps (evenLinear, u));
            const __m128 even = _mm_sub_ps (e, dc.step (e));

            const __m128 o2 = _mm_mul_ps (scaled, _mm_set1_ps (1.7f));
            const __m128 odd =
                _mm_add_ps (_mm_mul_ps (_mm_mul_ps (_mm_sub_ps (padeTanh (o2), o2), _mm_set1_ps (0.35f)), hardOdd),
                            _mm_mul_ps (_mm_sub_ps (t, scaled), softOdd));
            const __m128 added = _mm_add_ps (_mm_mul_ps (_mm_movehl_ps (odd, odd), oddGain), _mm_mul_ps (even, evenGain));
            const __m128 out = _mm_add_ps (set (l[j], r[j], 0.0f, 0.0f), _mm_mul_ps (_mm_set1_ps (current), added));

            storeLeftRight (out, l[j], r[j]);
        }
    }

    for (int k = 0; k < 3; ++k)
        first[k].store (firstStage (k), 4);
    bandLows.store (bandLowStages, 4);
    amount = current;
    dc.store (dcFilter, 2);
#else
    for (int j = 0; j < n; ++j)
    {
        amount = slewToward (amount, target, step);
        left[j] = processSample (0, left[j], amount);
        right[j] = processSample (1, right[j], amount);
    }
#endif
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
    return {static_cast<float> (0.75 + 0.5 * u1), static_cast<float> (0.75 + 0.5 * u2), static_cast<float> (u3),
            static_cast<float> (u4)};
}
} // namespace velk::dsp
