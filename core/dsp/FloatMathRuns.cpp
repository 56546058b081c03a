#include "core/dsp/FloatMath.h"

#include "core/dsp/Lanes.h"

// The four-value path needs GCC's or clang's per-function target attribute and run-time processor check (MinGW
// included); elsewhere the build keeps to two values at a time.
#if VELK_DSP_SSE2 && (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define VELK_DSP_AVX2 1
#include <immintrin.h>
#define VELK_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
#define VELK_DSP_AVX2 0
#endif

namespace velk::dsp
{
namespace
{
using namespace floatmath;

// The three functions, as tags that pick each path's form by overload.
struct Log10
{
};
struct Tanh
{
};
struct Exp10
{
};

float single (Log10, float x) noexcept
{
    return log10Float (x);
}

float single (Tanh, float x) noexcept
{
    return tanhFloat (x);
}

float single (Exp10, float x) noexcept
{
    return exp10Float (x);
}

template <typename Function> void runSingly (float* values, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = single (Function{}, values[i]);
}

#if VELK_DSP_SSE2
// Not NaN: NaN keeps its payload through the single-value forms only.
inline __m128 ordered (__m128 x) noexcept
{
    return _mm_cmpord_ps (x, x);
}

inline __m128 positiveNormal (__m128 x) noexcept
{
    return _mm_and_ps (_mm_cmpge_ps (x, _mm_set1_ps (smallestNormal)), _mm_cmple_ps (x, _mm_set1_ps (largestFinite)));
}

// The lanes each function's vector forms take: the logarithm's fast path, everything but NaN for the others.
inline __m128 acceptable (Log10, __m128 x) noexcept
{
    return positiveNormal (x);
}

template <typename Function> __m128 acceptable (Function, __m128 x) noexcept
{
    return ordered (x);
}

// Two values per double vector: each lane runs the single-value form's double operations in its order, so it
// rounds exactly as that form does. Table rows are fetched one lane at a time.
namespace pairs
{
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
inline __m128d expSplit (__m128d y, __m128d& scale) noexcept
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

// log10Float of lanes 0 and 1 of x, both positive, finite and normal; the results in lanes 0 and 1.
inline __m128 apply (Log10, __m128 x) noexcept
{
    const __m128i ix = _mm_castps_si128 (x);
    const __m128i tmp = _mm_sub_epi32 (ix, _mm_set1_epi32 (static_cast<int> (logOffset)));
    const __m128d k = _mm_cvtepi32_pd (_mm_srai_epi32 (tmp, 23));
    const LogRow& first = logTable[static_cast<unsigned> (_mm_extract_epi16 (tmp, 1)) & 127u];
    const LogRow& second = logTable[static_cast<unsigned> (_mm_extract_epi16 (tmp, 3)) & 127u];
    const __m128d invc = _mm_set_pd (second.invc, first.invc);
    const __m128d logc = _mm_set_pd (second.logc, first.logc);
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

inline __m128 apply (Tanh, __m128 x) noexcept
{
    __m128d a = _mm_andnot_pd (splat (-0.0), _mm_cvtps_pd (x));
    a = select (_mm_cmplt_pd (splat (20.0), a), splat (20.0), a);
    __m128d scale;
    const __m128d q = expSplit (_mm_add_pd (a, a), scale);
    const __m128d em1 = _mm_add_pd (_mm_mul_pd (scale, q), _mm_sub_pd (scale, splat (1.0)));
    const __m128 t = _mm_cvtpd_ps (_mm_div_pd (em1, _mm_add_pd (em1, splat (2.0))));
    const __m128 sign = _mm_set1_ps (-0.0f);
    return _mm_or_ps (_mm_andnot_ps (sign, t), _mm_and_ps (sign, x));
}

inline __m128 apply (Exp10, __m128 x) noexcept
{
    __m128d y = _mm_cvtps_pd (x);
    y = select (_mm_cmplt_pd (y, splat (-46.0)), splat (-46.0), select (_mm_cmpgt_pd (y, splat (39.0)), splat (39.0), y));
    __m128d scale;
    const __m128d q = expSplit (_mm_mul_pd (y, splat (ln10)), scale);
    return _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (scale, q), scale));
}

// Four values at a time as two pairs; a group holding a value the lanes must not take (a clear bit in
// acceptable) goes through the single-value form. The rest one by one.
template <typename Function> void run (float* values, int count) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128 x = _mm_loadu_ps (values + i);
        if (_mm_movemask_ps (acceptable (Function{}, x)) != 15)
            runSingly<Function> (values + i, 4);
        else
            _mm_storeu_ps (values + i, _mm_movelh_ps (apply (Function{}, x), apply (Function{}, _mm_movehl_ps (x, x))));
    }
    runSingly<Function> (values + i, count - i);
}
} // namespace pairs
#endif

#if VELK_DSP_AVX2
// Four values per double vector, with the same per-lane operations as the pairs.
namespace quads
{
VELK_AVX2_FUNCTION inline __m256d splat (double v) noexcept
{
    return _mm256_set1_pd (v);
}

VELK_AVX2_FUNCTION inline __m256d expSplit (__m256d y, __m256d& scale) noexcept
{
    const __m256d shifted = _mm256_add_pd (_mm256_mul_pd (y, splat (thirtyTwoOverLn2)), splat (shifter));
    const __m256i ki = _mm256_castpd_si256 (shifted);
    const __m256d kd = _mm256_sub_pd (shifted, splat (shifter));
    const __m256d r =
        _mm256_sub_pd (_mm256_sub_pd (y, _mm256_mul_pd (kd, splat (ln2Over32Hi))), _mm256_mul_pd (kd, splat (ln2Over32Lo)));

    // The table entries' byte offsets, formed in the vector so that each addresses its entry without scalar steps.
    alignas (32) std::uint64_t offset[4];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (offset),
                        _mm256_slli_epi64 (_mm256_and_si256 (ki, _mm256_set1_epi64x (31)), 3));
    const auto entry = [] (std::uint64_t at)
    { return *reinterpret_cast<const double*> (reinterpret_cast<const char*> (exp2Table) + at); };
    const __m256i tableBits = _mm256_castpd_si256 (
        _mm256_set_pd (entry (offset[3]), entry (offset[2]), entry (offset[1]), entry (offset[0])));
    scale = _mm256_castsi256_pd (_mm256_add_epi64 (tableBits, _mm256_slli_epi64 (_mm256_srli_epi64 (ki, 5), 52)));

    const __m256d r2 = _mm256_mul_pd (r, r);
    const __m256d inner = _mm256_mul_pd (r2, _mm256_add_pd (splat (0.5), _mm256_mul_pd (r, splat (1.0 / 6.0))));
    const __m256d outer = _mm256_mul_pd (_mm256_mul_pd (r2, r2),
                                         _mm256_add_pd (splat (1.0 / 24.0), _mm256_mul_pd (r, splat (1.0 / 120.0))));
    return _mm256_add_pd (_mm256_add_pd (r, inner), outer);
}

// The byte offsets of the table rows that logOf picks for the lanes of tmp (x − logOffset), as unsigned 32-bit
// lanes, so that each addresses its row without further scalar steps.
VELK_AVX2_FUNCTION inline __m256i logRowOffsets (__m256i tmp) noexcept
{
    static_assert (sizeof (LogRow) == 16);
    return _mm256_and_si256 (_mm256_srli_epi32 (tmp, 12), _mm256_set1_epi32 (127 << 4));
}

// The double steps of log10Float on four lanes, given their exponents, the byte offsets of their table rows and their
// reduced mantissas (as floats).
VELK_AVX2_FUNCTION inline __m128 logFromParts (__m128i exponent, const unsigned* rowOffset, __m128i mantissa) noexcept
{
    const __m256d k = _mm256_cvtepi32_pd (exponent);
    // Each row (invc, logc) is one 16-byte load; rows 0 and 2 share one vector, rows 1 and 3 another, and two
    // unpacks sort them into invc and logc.
    const auto row = [] (unsigned offset)
    { return _mm_loadu_pd (reinterpret_cast<const double*> (reinterpret_cast<const char*> (logTable) + offset)); };
    const __m256d rows02 = _mm256_insertf128_pd (_mm256_castpd128_pd256 (row (rowOffset[0])), row (rowOffset[2]), 1);
    const __m256d rows13 = _mm256_insertf128_pd (_mm256_castpd128_pd256 (row (rowOffset[1])), row (rowOffset[3]), 1);
    const __m256d invc = _mm256_unpacklo_pd (rows02, rows13);
    const __m256d logc = _mm256_unpackhi_pd (rows02, rows13);
    const __m256d m = _mm256_cvtps_pd (_mm_castsi128_ps (mantissa));
    const __m256d z = _mm256_sub_pd (_mm256_mul_pd (m, invc), splat (1.0));

    const __m256d z2 = _mm256_mul_pd (z, z);
    const __m256d inner = _mm256_mul_pd (z2, _mm256_add_pd (splat (-0.5), _mm256_mul_pd (z, splat (1.0 / 3.0))));
    const __m256d outer =
        _mm256_mul_pd (_mm256_mul_pd (z2, z2), _mm256_add_pd (_mm256_add_pd (splat (-0.25), _mm256_mul_pd (z, splat (0.2))),
                                                              _mm256_mul_pd (z2, splat (-1.0 / 6.0))));
    const __m256d p = _mm256_add_pd (_mm256_add_pd (z, inner), outer);
    const __m256d logx = _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (k, splat (ln2)), logc), p);
    return _mm256_cvtpd_ps (_mm256_mul_pd (logx, splat (log10OfE)));
}

VELK_AVX2_FUNCTION inline __m128 apply (Log10, __m128 x) noexcept
{
    const __m128i ix = _mm_castps_si128 (x);
    const __m128i tmp = _mm_sub_epi32 (ix, _mm_set1_epi32 (static_cast<int> (logOffset)));
    alignas (16) unsigned rows[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (rows),
                     _mm256_castsi256_si128 (logRowOffsets (_mm256_castsi128_si256 (tmp))));
    const __m128i mantissa = _mm_sub_epi32 (ix, _mm_and_si128 (tmp, _mm_set1_epi32 (static_cast<int> (0xff800000u))));
    return logFromParts (_mm_srai_epi32 (tmp, 23), rows, mantissa);
}

// Eight lanes: the integer steps once for all eight, the double steps in two halves.
VELK_AVX2_FUNCTION inline __m256 applyEight (Log10, __m256 x) noexcept
{
    const __m256i ix = _mm256_castps_si256 (x);
    const __m256i tmp = _mm256_sub_epi32 (ix, _mm256_set1_epi32 (static_cast<int> (logOffset)));
    alignas (32) unsigned rows[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (rows), logRowOffsets (tmp));
    const __m256i exponent = _mm256_srai_epi32 (tmp, 23);
    const __m256i mantissa =
        _mm256_sub_epi32 (ix, _mm256_and_si256 (tmp, _mm256_set1_epi32 (static_cast<int> (0xff800000u))));
    const __m128 low = logFromParts (_mm256_castsi256_si128 (exponent), rows, _mm256_castsi256_si128 (mantissa));
    const __m128 high =
        logFromParts (_mm256_extracti128_si256 (exponent, 1), rows + 4, _mm256_extracti128_si256 (mantissa, 1));
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
}

VELK_AVX2_FUNCTION inline __m128 apply (Tanh, __m128 x) noexcept
{
    __m256d a = _mm256_andnot_pd (splat (-0.0), _mm256_cvtps_pd (x));
    a = _mm256_blendv_pd (a, splat (20.0), _mm256_cmp_pd (splat (20.0), a, _CMP_LT_OQ));
    __m256d scale;
    const __m256d q = expSplit (_mm256_add_pd (a, a), scale);
    const __m256d em1 = _mm256_add_pd (_mm256_mul_pd (scale, q), _mm256_sub_pd (scale, splat (1.0)));
    const __m128 t = _mm256_cvtpd_ps (_mm256_div_pd (em1, _mm256_add_pd (em1, splat (2.0))));
    const __m128 sign = _mm_set1_ps (-0.0f);
    return _mm_or_ps (_mm_andnot_ps (sign, t), _mm_and_ps (sign, x));
}

VELK_AVX2_FUNCTION inline __m128 apply (Exp10, __m128 x) noexcept
{
    __m256d y = _mm256_cvtps_pd (x);
    y = _mm256_blendv_pd (y, splat (39.0), _mm256_cmp_pd (y, splat (39.0), _CMP_GT_OQ));
    y = _mm256_blendv_pd (y, splat (-46.0), _mm256_cmp_pd (y, splat (-46.0), _CMP_LT_OQ));
    __m256d scale;
    const __m256d q = expSplit (_mm256_mul_pd (y, splat (ln10)), scale);
    return _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (scale, q), scale));
}

// The other functions' eight lanes are two groups of four.
template <typename Function> VELK_AVX2_FUNCTION inline __m256 applyEight (Function, __m256 x) noexcept
{
    const __m128 low = apply (Function{}, _mm256_castps256_ps128 (x));
    const __m128 high = apply (Function{}, _mm256_extractf128_ps (x, 1));
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1);
}

VELK_AVX2_FUNCTION inline __m256 acceptableEight (Log10, __m256 x) noexcept
{
    return _mm256_and_ps (_mm256_cmp_ps (x, _mm256_set1_ps (smallestNormal), _CMP_GE_OQ),
                          _mm256_cmp_ps (x, _mm256_set1_ps (largestFinite), _CMP_LE_OQ));
}

template <typename Function> VELK_AVX2_FUNCTION inline __m256 acceptableEight (Function, __m256 x) noexcept
{
    return _mm256_cmp_ps (x, x, _CMP_ORD_Q);
}

// As pairs::run, eight values at once, then four, then one by one; a group of eight holding a value the lanes must
// not take goes through as two groups of four. The loop is written out again: compiled for AVX2 it inlines the wide
// forms, which a loop shared with the SSE2 path could not be relied on to do.
template <typename Function> VELK_AVX2_FUNCTION inline void runFour (float* values) noexcept
{
    const __m128 x = _mm_loadu_ps (values);
    if (_mm_movemask_ps (acceptable (Function{}, x)) != 15)
        runSingly<Function> (values, 4);
    else
        _mm_storeu_ps (values, apply (Function{}, x));
}

template <typename Function> VELK_AVX2_FUNCTION void run (float* values, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 x = _mm256_loadu_ps (values + i);
        if (_mm256_movemask_ps (acceptableEight (Function{}, x)) != 255)
        {
            runFour<Function> (values + i);
            runFour<Function> (values + i + 4);
        }
        else
            _mm256_storeu_ps (values + i, applyEight (Function{}, x));
    }
    if (i + 4 <= count)
    {
        runFour<Function> (values + i);
        i += 4;
    }
    runSingly<Function> (values + i, count - i);
}
} // namespace quads

bool processorHasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}

// Decided once while the module loads, never on the audio thread.
const bool hasAvx2 = processorHasAvx2();
#endif

RunPath usable (RunPath path) noexcept
{
#if VELK_DSP_AVX2
    if (path == RunPath::avx2 && ! hasAvx2)
        path = RunPath::sse2;
#else
    if (path == RunPath::avx2)
        path = RunPath::sse2;
#endif
#if ! VELK_DSP_SSE2
    path = RunPath::single;
#endif
    return path;
}

template <typename Function> void runThrough (RunPath path, float* values, int count) noexcept
{
    switch (usable (path))
    {
#if VELK_DSP_AVX2
        case RunPath::avx2:
            quads::run<Function> (values, count);
            return;
#endif
#if VELK_DSP_SSE2
        case RunPath::sse2:
            pairs::run<Function> (values, count);
            return;
#endif
        default:
            runSingly<Function> (values, count);
    }
}
} // namespace

RunPath widestRunPath() noexcept
{
    return usable (RunPath::avx2);
}

void log10Floats (float* values, int count, RunPath path) noexcept
{
    runThrough<Log10> (path, values, count);
}

void tanhFloats (float* values, int count, RunPath path) noexcept
{
    runThrough<Tanh> (path, values, count);
}

void exp10Floats (float* values, int count, RunPath path) noexcept
{
    runThrough<Exp10> (path, values, count);
}

void log10Floats (float* values, int count) noexcept
{
    runThrough<Log10> (RunPath::avx2, values, count);
}

void tanhFloats (float* values, int count) noexcept
{
    runThrough<Tanh> (RunPath::avx2, values, count);
}

void exp10Floats (float* values, int count) noexcept
{
    runThrough<Exp10> (RunPath::avx2, values, count);
}
} // namespace velk::dsp
