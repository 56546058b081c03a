#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VELK_DSP_SSE2 1
#else
#define VELK_DSP_SSE2 0
#endif

namespace velk::dsp
{
// log10f, powf (10, x) and tanhf for the Bus chain's per-sample detectors, evaluated in double and rounded once to
// float, so they are correctly rounded except in rare ties of about one in a million. They replace the C library
// versions on the hot path for two reasons: the C library's tanhf alone cost a tenth of a fully engaged Bus, and a
// result of our own is the same on every platform, so Windows renders bit for bit what the Linux tests check.
// Each function has a scalar and a four-lane SSE2 form built from the same double operations in the same order,
// so the two give identical bits (mono and stereo chunks stay consistent). Any thread; no state.
namespace precise
{
inline constexpr double ln2Hi = 0x1.62e42fee00000p-1; // n × ln2Hi is exact for |n| < 2^11
inline constexpr double ln2Lo = 0x1.a39ef35793c76p-33;
inline constexpr double log2e = 1.4426950408889634;
inline constexpr double ln10 = 2.302585092994046;
inline constexpr double log10e = 0.4342944819032518;
inline constexpr double log10of2 = 0.3010299956639812;
inline constexpr double roundShift = 0x1.8p52; // adding it rounds a double to an integer held in the low mantissa bits
inline constexpr double expLimit = 700.0;

// Taylor coefficients 1/k!, k = 12 down to 2, for |r| <= ln2 / 2: truncation below 1e-14 relative.
inline constexpr double expCoefficients[] = { 1.0 / 479001600.0, 1.0 / 39916800.0, 1.0 / 3628800.0,
                                              1.0 / 362880.0,    1.0 / 40320.0,    1.0 / 5040.0,
                                              1.0 / 720.0,       1.0 / 120.0,      1.0 / 24.0,
                                              1.0 / 6.0,         0.5 };

// 1/(2k+1), k = 9 down to 1: ln m = 2s (1 + s²/3 + s⁴/5 + ...) with s = (m - 1)/(m + 1), |s| <= 0.1716.
inline constexpr double logCoefficients[] = { 1.0 / 19.0, 1.0 / 17.0, 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0,
                                              1.0 / 9.0,  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0 };

inline constexpr std::uint32_t sqrt2MantissaBits = 0x3fb504f3u; // 1.4142135 as a float
inline constexpr float tanhLinearBelow = 1e-4f;                  // tanh (x) rounds to x below this
inline constexpr double tanhLimit = 20.0;                        // tanh is 1 in float long before this

inline double expDouble (double t) noexcept
{
    t = t < -expLimit ? -expLimit : (t > expLimit ? expLimit : t);
    const double k = t * log2e + roundShift;
    const double n = k - roundShift;
    const double r = (t - n * ln2Hi) - n * ln2Lo;
    double p = expCoefficients[0];
    for (int i = 1; i < 11; ++i)
        p = p * r + expCoefficients[i];
    p = p * r + 1.0;
    p = p * r + 1.0;

    // The low mantissa bits of k hold n; the low 12 bits of k + 1023 are those of n + 1023, the exponent of 2^n.
    std::uint64_t kBits;
    std::memcpy (&kBits, &k, sizeof (kBits));
    const std::uint64_t scaleBits = (kBits + 1023u) << 52;
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return p * scale;
}
} // namespace precise

// powf (10, x).
inline float pow10Precise (float x) noexcept
{
    return static_cast<float> (precise::expDouble (static_cast<double> (x) * precise::ln10));
}

// tanhf (x).
inline float tanhPrecise (float x) noexcept
{
    if (!(std::fabs (x) >= precise::tanhLinearBelow))
        return x; // also passes a NaN through
    double t = static_cast<double> (x);
    t = t < -precise::tanhLimit ? -precise::tanhLimit : (t > precise::tanhLimit ? precise::tanhLimit : t);
    const double e = precise::expDouble (t + t);
    return static_cast<float> ((e - 1.0) / (e + 1.0));
}

// log10f (x); zero, negative, subnormal, infinite and NaN arguments go to the C library.
inline float log10Precise (float x) noexcept
{
    if (!(x >= 0x1p-126f && x < INFINITY))
        return std::log10 (x);

    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    std::int32_t exponent = static_cast<std::int32_t> (bits >> 23) - 127;
    std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    if (mantissaBits > precise::sqrt2MantissaBits)
    {
        mantissaBits -= 0x00800000u;
        exponent += 1;
    }
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    const double md = static_cast<double> (m);
    const double s = (md - 1.0) / (md + 1.0);
    const double s2 = s * s;
    double p = precise::logCoefficients[0];
    for (int i = 1; i < 9; ++i)
        p = p * s2 + precise::logCoefficients[i];
    p = p * s2 + 1.0;
    const double lnM = (s + s) * p;
    return static_cast<float> (static_cast<double> (exponent) * precise::log10of2 + lnM * precise::log10e);
}

#if VELK_DSP_SSE2
namespace precise
{
inline __m128d expDouble2 (__m128d t) noexcept
{
    t = _mm_min_pd (_mm_max_pd (t, _mm_set1_pd (-expLimit)), _mm_set1_pd (expLimit));
    const __m128d k = _mm_add_pd (_mm_mul_pd (t, _mm_set1_pd (log2e)), _mm_set1_pd (roundShift));
    const __m128d n = _mm_sub_pd (k, _mm_set1_pd (roundShift));
    const __m128d r =
        _mm_sub_pd (_mm_sub_pd (t, _mm_mul_pd (n, _mm_set1_pd (ln2Hi))), _mm_mul_pd (n, _mm_set1_pd (ln2Lo)));
    __m128d p = _mm_set1_pd (expCoefficients[0]);
    for (int i = 1; i < 11; ++i)
        p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (expCoefficients[i]));
    p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0));
    p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (1.0));

    const __m128i scaleBits = _mm_slli_epi64 (_mm_add_epi64 (_mm_castpd_si128 (k), _mm_set1_epi64x (1023)), 52);
    return _mm_mul_pd (p, _mm_castsi128_pd (scaleBits));
}

// Four floats to two pairs of doubles and back.
inline void widen (__m128 x, __m128d& lo, __m128d& hi) noexcept
{
    lo = _mm_cvtps_pd (x);
    hi = _mm_cvtps_pd (_mm_movehl_ps (x, x));
}

inline __m128 narrow (__m128d lo, __m128d hi) noexcept
{
    return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi));
}
} // namespace precise

inline __m128 pow10Precise4 (__m128 x) noexcept
{
    __m128d lo, hi;
    precise::widen (x, lo, hi);
    const __m128d ln10 = _mm_set1_pd (precise::ln10);
    return precise::narrow (precise::expDouble2 (_mm_mul_pd (lo, ln10)), precise::expDouble2 (_mm_mul_pd (hi, ln10)));
}

inline __m128 log10Precise4 (__m128 x) noexcept
{
    const __m128 usable = _mm_and_ps (_mm_cmpge_ps (x, _mm_set1_ps (0x1p-126f)), _mm_cmplt_ps (x, _mm_set1_ps (INFINITY)));
    if (_mm_movemask_ps (usable) != 0xf)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, x);
        for (auto& lane : lanes)
            lane = log10Precise (lane);
        return _mm_load_ps (lanes);
    }

    const __m128i bits = _mm_castps_si128 (x);
    __m128i exponent = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
    __m128i mantissaBits = _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000));
    const __m128i above = _mm_cmpgt_epi32 (mantissaBits, _mm_set1_epi32 (static_cast<int> (precise::sqrt2MantissaBits)));
    mantissaBits = _mm_sub_epi32 (mantissaBits, _mm_and_si128 (above, _mm_set1_epi32 (0x00800000)));
    exponent = _mm_sub_epi32 (exponent, above); // above is -1 where set

    __m128d mLo, mHi;
    precise::widen (_mm_castsi128_ps (mantissaBits), mLo, mHi);
    const __m128d eLo = _mm_cvtepi32_pd (exponent);
    const __m128d eHi = _mm_cvtepi32_pd (_mm_shuffle_epi32 (exponent, _MM_SHUFFLE (3, 2, 3, 2)));

    const auto half = [] (__m128d md, __m128d e)
    {
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d s = _mm_div_pd (_mm_sub_pd (md, one), _mm_add_pd (md, one));
        const __m128d s2 = _mm_mul_pd (s, s);
        __m128d p = _mm_set1_pd (precise::logCoefficients[0]);
        for (int i = 1; i < 9; ++i)
            p = _mm_add_pd (_mm_mul_pd (p, s2), _mm_set1_pd (precise::logCoefficients[i]));
        p = _mm_add_pd (_mm_mul_pd (p, s2), one);
        const __m128d lnM = _mm_mul_pd (_mm_add_pd (s, s), p);
        return _mm_add_pd (_mm_mul_pd (e, _mm_set1_pd (precise::log10of2)),
                           _mm_mul_pd (lnM, _mm_set1_pd (precise::log10e)));
    };
    return precise::narrow (half (mLo, eLo), half (mHi, eHi));
}

inline __m128 tanhPrecise4 (__m128 x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    const __m128 linear = _mm_cmpnge_ps (magnitude, _mm_set1_ps (precise::tanhLinearBelow)); // NaN too
    const auto half = [] (__m128d t)
    {
        t = _mm_min_pd (_mm_max_pd (t, _mm_set1_pd (-precise::tanhLimit)), _mm_set1_pd (precise::tanhLimit));
        const __m128d e = precise::expDouble2 (_mm_add_pd (t, t));
        const __m128d one = _mm_set1_pd (1.0);
        return _mm_div_pd (_mm_sub_pd (e, one), _mm_add_pd (e, one));
    };
    __m128d lo, hi;
    precise::widen (x, lo, hi);
    const __m128 curved = precise::narrow (half (lo), half (hi));
    return _mm_or_ps (_mm_and_ps (linear, x), _mm_andnot_ps (linear, curved));
}
#endif

// Array forms: out[i] = f (in[i]) for i < count, four at a time where SSE2 is there; in and out may be the same.
inline void log10Precise (const float* in, float* out, int count) noexcept
{
    int i = 0;
#if VELK_DSP_SSE2
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, log10Precise4 (_mm_loadu_ps (in + i)));
#endif
    for (; i < count; ++i)
        out[i] = log10Precise (in[i]);
}

inline void pow10Precise (const float* in, float* out, int count) noexcept
{
    int i = 0;
#if VELK_DSP_SSE2
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, pow10Precise4 (_mm_loadu_ps (in + i)));
#endif
    for (; i < count; ++i)
        out[i] = pow10Precise (in[i]);
}

inline void tanhPrecise (const float* in, float* out, int count) noexcept
{
    int i = 0;
#if VELK_DSP_SSE2
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (out + i, tanhPrecise4 (_mm_loadu_ps (in + i)));
#endif
    for (; i < count; ++i)
        out[i] = tanhPrecise (in[i]);
}
} // namespace velk::dsp
