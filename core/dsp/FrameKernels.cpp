/*
 * Both kernels run an SSE2 loop over groups of four samples that keeps a running peak per lane,
 * fold those peaks to one float, and let a scalar loop finish the remaining samples from that
 * peak; without SSE2 the scalar loop handles all n. Both zeroBeyond forms return either x or 0, so
 * a lane gives the same result as the scalar form.
 */
#include "core/dsp/FrameKernels.h"

#include "core/dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::dsp
{
namespace
{
#if VELK_DSP_SSE2
// x where |x| is below limit, else 0 (NaN fails the comparison); magnitude receives |result|.
inline __m128 zeroBeyond (__m128 x, __m128 limit, __m128& magnitude) noexcept
{
    // Clearing the sign bit gives |x|.
    magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    const __m128 below = _mm_cmplt_ps (magnitude, limit);
    magnitude = _mm_and_ps (below, magnitude);
    return _mm_and_ps (below, x);
}

// The largest of the four lanes.
inline float largest (__m128 v) noexcept
{
    // Lanes 2 and 3 fold onto lanes 0 and 1; the shuffle then brings lane 1 onto lane 0 for the
    // last max.
    v = _mm_max_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_max_ss (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))));
}
#endif

float zeroBeyond (float x, float limit) noexcept
{
    return std::abs (x) < limit ? x : 0.0f;
}
} // namespace

// Every |result| is below limit, so not NaN: the lanes' maxima are the running maximum's in any order.
float zeroBeyondAndCopy (float* samples, float* copy, int n, float limit, float peak) noexcept
{
    int s = 0;
#if VELK_DSP_SSE2
    const __m128 limits = _mm_set1_ps (limit);
    __m128 peaks = _mm_set1_ps (peak);
    // For n = 10 this loop covers samples 0 to 7 and the scalar loop takes 8 and 9; for n < 4 it
    // never runs and largest returns the given peak.
    for (; s + 4 <= n; s += 4)
    {
        __m128 magnitude;
        const __m128 x = zeroBeyond (_mm_loadu_ps (samples + s), limits, magnitude);
        _mm_storeu_ps (samples + s, x);
        _mm_storeu_ps (copy + s, x);
        peaks = _mm_max_ps (peaks, magnitude);
    }
    peak = largest (peaks);
#endif
    for (; s < n; ++s)
    {
        samples[s] = zeroBeyond (samples[s], limit);
        copy[s] = samples[s];
        peak = std::max (peak, std::abs (samples[s]));
    }
    return peak;
}

float crossfadeSteady (const float* dry, float* wet, int n, float wetShare, float peak) noexcept
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    int s = 0;
#if VELK_DSP_SSE2
    const __m128 share = _mm_set1_ps (wetShare);
    // An infinite limit zeroes only infinite and NaN results.
    const __m128 limits = _mm_set1_ps (infinity);
    __m128 peaks = _mm_set1_ps (peak);
    for (; s + 4 <= n; s += 4)
    {
        const __m128 d = _mm_loadu_ps (dry + s);
        __m128 magnitude;
        // The blend uses the same operations in the same order as the scalar loop.
        const __m128 out = zeroBeyond (_mm_add_ps (d, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (wet + s), d), share)), limits, magnitude);
        _mm_storeu_ps (wet + s, out);
        peaks = _mm_max_ps (peaks, magnitude);
    }
    peak = largest (peaks);
#endif
    for (; s < n; ++s)
    {
        wet[s] = zeroBeyond (dry[s] + (wet[s] - dry[s]) * wetShare, infinity);
        peak = std::max (peak, std::abs (wet[s]));
    }
    return peak;
}
} // namespace velk::dsp
