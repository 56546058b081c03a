#include "core/dsp/FloatMath.h"

#include "core/dsp/Lanes.h"

namespace velk::dsp
{
#if VELK_DSP_SSE2
namespace
{
// Two values per double vector: each lane runs the single-value form's double operations in its order, so it
// rounds exactly as that form does. The table rows are fetched one lane at a time (SSE2 has no gather).
using namespace floatmath;

inline __m128d splat (double v) noexcept
{
    return _mm_set1_pd (v);
}

// Where mask is set, a; elsewhere b.
inline __m128d select (__m128d mask, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
}

// expSplit on both lanes.
inline __m128d expSplitPair (__m128d y, __m128d& scale) noexcept
{
    const __m128d shifted = _mm_add_pd (_mm_mul_pd (y, splat (thirtyTwoOverLn2)), splat (shifter));
    const __m128i ki = _mm_castpd_si128 (shifted);
    const __m128d kd = _mm_sub_pd (shifted, splat (shifter));
    const __m128d r = _mm_sub_pd (_mm_sub_pd (y, _mm_mul_pd (kd, splat (ln2Over32Hi))), _mm_mul_pd (kd, splat (ln2Over32Lo)));

    const auto low = static_cast<unsigned> (_mm_cvtsi128_si32 (ki)) & 31u;
    const auto high = static_cast<unsigned> (_mm_cvtsi128_si32 (_mm_unpackhi_epi64 (ki, ki))) & 31u;
    const __m128i tableBits = _mm_castpd_si128 (_mm_set_pd (exp2Table[high], exp2Table[low]));
    scale = _mm_castsi128_pd (_mm_add_epi64 (tableBits, _mm_slli_epi64 (_mm_srli_epi64 (ki, 5), 52)));

    const __m128d r2 = _mm_mul_pd (r, r);
    const __m128d inner = _mm_mul_pd (r2, _mm_add_pd (splat (0.5), _mm_mul_pd (r, splat (1.0 / 6.0))));
    const __m128d outer =
        _mm_mul_pd (_mm_mul_pd (r2, r2), _mm_add_pd (splat (1.0 / 24.0), _mm_mul_pd (r, splat (1.0 / 120.0))));
    return _mm_add_pd (_mm_add_pd (r, inner), outer);
}

// log10Float of lanes 0 and 1 of x, all positive, finite and normal; the results in lanes 0 and 1.
inline __m128 log10Pair (__m128 x) noexcept
{
    const __m128i ix = _mm_castps_si128 (x);
    const __m128i tmp = _mm_sub_epi32 (ix, _mm_set1_epi32 (static_cast<int> (logOffset)));
    const __m128d k = _mm_cvtepi32_pd (_mm_srai_epi32 (tmp, 23));
    const auto first = static_cast<unsigned> (_mm_extract_epi16 (tmp, 1)) & 127u;
    const auto second = static_cast<unsigned> (_mm_extract_epi16 (tmp, 3)) & 127u;
    const __m128d row0 = _mm_set_pd (logTable[first].logc, logTable[first].invc);
    const __m128d row1 = _mm_set_pd (logTable[second].logc, logTable[second].invc);
    const __m128d invc = _mm_unpacklo_pd (row0, row1);
    const __m128d logc = _mm_unpackhi_pd (row0, row1);
    const __m128i mantissa = _mm_sub_epi32 (ix, _mm_and_si128 (tmp, _mm_set1_epi32 (static_cast<int> (0xff800000u))));
    const __m128d m = _mm_cvtps_pd (_mm_castsi128_ps (mantissa));
    const __m128d z = _mm_sub_pd (_mm_mul_pd (m, invc), splat (1.0));

    const __m128d z2 = _mm_mul_pd (z, z);
    const __m128d inner = _mm_mul_pd (z2, _mm_add_pd (splat (-0.5), _mm_mul_pd (z, splat (1.0 / 3.0))));
    const __m128d outer = _mm_mul_pd (_mm_mul_pd (z2, z2), _mm_add_pd (_mm_add_pd (splat (-0.25), _mm_mul_pd (z, splat (0.2))),
                                                                       _mm_mul_pd (z2, splat (-1.0 / 6.0))));
    const __m128d p = _mm_add_pd (_mm_add_pd (z, inner), outer);
    const __m128d logx = _mm_add_pd (_mm_add_pd (_mm_mul_pd (k, splat (ln2)), logc), p);
    return _mm_cvtpd_ps (_mm_mul_pd (logx, splat (log10OfE)));
}

inline __m128 tanhPair (__m128 x) noexcept
{
    __m128d a = _mm_andnot_pd (splat (-0.0), _mm_cvtps_pd (x));
    a = select (_mm_cmplt_pd (splat (20.0), a), splat (20.0), a);
    __m128d scale;
    const __m128d q = expSplitPair (_mm_add_pd (a, a), scale);
    const __m128d em1 = _mm_add_pd (_mm_mul_pd (scale, q), _mm_sub_pd (scale, splat (1.0)));
    const __m128 t = _mm_cvtpd_ps (_mm_div_pd (em1, _mm_add_pd (em1, splat (2.0))));
    const __m128 sign = _mm_set1_ps (-0.0f);
    return _mm_or_ps (_mm_andnot_ps (sign, t), _mm_and_ps (sign, x));
}

inline __m128 exp10Pair (__m128 x) noexcept
{
    __m128d y = _mm_cvtps_pd (x);
    y = select (_mm_cmplt_pd (y, splat (-46.0)), splat (-46.0), select (_mm_cmpgt_pd (y, splat (39.0)), splat (39.0), y));
    __m128d scale;
    const __m128d q = expSplitPair (_mm_mul_pd (y, splat (ln10)), scale);
    return _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (scale, q), scale));
}

// Four values at a time through pair, as two pairs; a group holding a value that lanes must not take (mask bit
// clear) goes through the single-value form instead. The rest one by one.
template <typename Pair, typename Lanes, typename Single>
void runInFours (float* values, int count, Pair pair, Lanes acceptable, Single single) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (values + i);
        if (_mm_movemask_ps (acceptable (x)) != 15)
        {
            for (int k = i; k < i + 4; ++k)
                values[k] = single (values[k]);
            continue;
        }
        _mm_storeu_ps (values + i, _mm_movelh_ps (pair (x), pair (_mm_movehl_ps (x, x))));
    }
    for (; i < count; ++i)
        values[i] = single (values[i]);
}

// Not NaN: NaN keeps its payload through the single-value forms only.
inline __m128 ordered (__m128 x) noexcept
{
    return _mm_cmpord_ps (x, x);
}

inline __m128 positiveNormal (__m128 x) noexcept
{
    return _mm_and_ps (_mm_cmpge_ps (x, _mm_set1_ps (1.17549435e-38f)), _mm_cmple_ps (x, _mm_set1_ps (3.40282347e+38f)));
}
} // namespace

void log10Floats (float* values, int count) noexcept
{
    runInFours (values, count, log10Pair, positiveNormal, log10Float);
}

void tanhFloats (float* values, int count) noexcept
{
    runInFours (values, count, tanhPair, ordered, tanhFloat);
}

void exp10Floats (float* values, int count) noexcept
{
    runInFours (values, count, exp10Pair, ordered, exp10Float);
}
#else
void log10Floats (float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = log10Float (values[i]);
}

void tanhFloats (float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = tanhFloat (values[i]);
}

void exp10Floats (float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = exp10Float (values[i]);
}
#endif
} // namespace velk::dsp
