#include "core/dsp/FrameKernels.h"

#include "core/dsp/Lanes.h"

#include <cmath>
#include <limits>

namespace velk::dsp
{
namespace
{
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

#if VELK_DSP_SSE2
// x where |x| is below infinity, else 0 (NaN fails the comparison).
inline __m128 finiteOrZero (__m128 x, __m128& magnitude) noexcept
{
    magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    const __m128 finite = _mm_cmplt_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::infinity()));
    magnitude = _mm_and_ps (finite, magnitude);
    return _mm_and_ps (finite, x);
}
#endif
} // namespace

void zeroNonFiniteAndCopy (float* samples, float* copy, int n) noexcept
{
    int s = 0;
#if VELK_DSP_SSE2
    for (; s + 4 <= n; s += 4)
    {
        __m128 magnitude;
        const __m128 x = finiteOrZero (_mm_loadu_ps (samples + s), magnitude);
        _mm_storeu_ps (samples + s, x);
        _mm_storeu_ps (copy + s, x);
    }
#endif
    for (; s < n; ++s)
    {
        samples[s] = finiteOrZero (samples[s]);
        copy[s] = samples[s];
    }
}

float crossfadeSteady (const float* dry, float* wet, int n, float wetShare, float peak) noexcept
{
    int s = 0;
#if VELK_DSP_SSE2
    // Every |out| is finite and not NaN, so the lanes' maxima are the running maximum's in any order.
    const __m128 share = _mm_set1_ps (wetShare);
    __m128 peaks = _mm_set1_ps (peak);
    for (; s + 4 <= n; s += 4)
    {
        const __m128 d = _mm_loadu_ps (dry + s);
        __m128 magnitude;
        const __m128 out = finiteOrZero (_mm_add_ps (d, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (wet + s), d), share)), magnitude);
        _mm_storeu_ps (wet + s, out);
        peaks = _mm_max_ps (peaks, magnitude);
    }
    peaks = _mm_max_ps (peaks, _mm_movehl_ps (peaks, peaks));
    peaks = _mm_max_ss (peaks, _mm_shuffle_ps (peaks, peaks, _MM_SHUFFLE (1, 1, 1, 1)));
    peak = _mm_cvtss_f32 (peaks);
#endif
    for (; s < n; ++s)
    {
        const float out = finiteOrZero (dry[s] + (wet[s] - dry[s]) * wetShare);
        wet[s] = out;
        peak = peak < std::abs (out) ? std::abs (out) : peak;
    }
    return peak;
}
} // namespace velk::dsp
