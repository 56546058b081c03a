#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace velk::dsp
{
// Float log10, tanh and 10^x for the per-sample paths. Each works in double with a small table and rounds once to
// float, so its result is the correctly rounded one in all but a vanishing share of inputs, where it is one step
// off: within the last-bit spread of the platforms' own log10f, tanhf and powf (which are themselves one or two
// steps off in a few percent of inputs), at a fraction of their cost. Any thread; no state.

namespace floatmath
{
struct LogRow
{
    double invc;
    double logc;
};

extern const double exp2Table[32];
extern const LogRow logTable[128];

// The constants of logOf and expSplit, shared with the forms that take several values at once.
inline constexpr double shifter = 6755399441055744.0; // 1.5 × 2^52: adding it rounds to an integer
inline constexpr double thirtyTwoOverLn2 = 46.1662413084468283841;
inline constexpr double ln2Over32Hi = 0.693147180369123816490 / 32.0; // trailing zeros keep k × hi exact
inline constexpr double ln2Over32Lo = 1.90821492927058770002e-10 / 32.0;
inline constexpr double ln2 = 0.693147180559945309417;
inline constexpr double ln10 = 2.30258509299404568402;
inline constexpr double log10OfE = 0.434294481903251827651;
inline constexpr std::uint32_t logOffset = 0x3f7f0000u; // 1 − 1/256
// The range of logOf's inputs (positive, finite, normal): the fast path of log10Float and its several-value forms.
inline constexpr float smallestNormal = 1.17549435e-38f;
inline constexpr float largestFinite = 3.40282347e+38f;

// Natural log of a positive, finite, normal float.
inline double logOf (float x) noexcept
{
    // Split x = 2^k × m with m in [1 − 1/256, 2 − 1/128), so that inputs near 1 keep k = 0; the top seven bits of m
    // pick a row whose invc brings m within 1/128 of 1.
    const auto ix = std::bit_cast<std::uint32_t> (x);
    const std::uint32_t tmp = ix - logOffset;
    const auto k = static_cast<double> (static_cast<std::int32_t> (tmp) >> 23);
    const LogRow& row = logTable[(tmp >> 16) & 127u];
    const auto m = static_cast<double> (std::bit_cast<float> (ix - (tmp & 0xff800000u)));
    const double z = m * row.invc - 1.0;

    // ln (1 + z) to z^6; |z| < 1/128 leaves a relative error near 3e-14.
    const double z2 = z * z;
    const double p = z + z2 * (-0.5 + z * (1.0 / 3.0)) + (z2 * z2) * ((-0.25 + z * 0.2) + z2 * (-1.0 / 6.0));
    return k * ln2 + row.logc + p;
}

// e^y as scale × (1 + result) with scale a power-of-two multiple of a table entry; for |y| < 700.
inline double expSplit (double y, double& scale) noexcept
{
    const double shifted = y * thirtyTwoOverLn2 + shifter;
    const auto ki = std::bit_cast<std::uint64_t> (shifted);
    const double kd = shifted - shifter;
    const double r = (y - kd * ln2Over32Hi) - kd * ln2Over32Lo; // |r| <= ln2 / 64

    // k = 32 n + j; the two's-complement n lands in the exponent field by an unsigned add.
    const auto tableBits = std::bit_cast<std::uint64_t> (exp2Table[ki & 31u]);
    scale = std::bit_cast<double> (tableBits + ((ki >> 5) << 52));

    // e^r − 1 to r^5; |r| < 0.0109 leaves a relative error near 2e-15.
    const double r2 = r * r;
    return r + r2 * (0.5 + r * (1.0 / 6.0)) + (r2 * r2) * (1.0 / 24.0 + r * (1.0 / 120.0));
}
} // namespace floatmath

// log10 of a float; positive, finite, normal inputs take the fast path.
inline float log10Float (float x) noexcept
{
    if (!(x >= floatmath::smallestNormal && x <= floatmath::largestFinite))
        return std::log10 (x);
    return static_cast<float> (floatmath::logOf (x) * floatmath::log10OfE);
}

// tanh of any float.
inline float tanhFloat (float x) noexcept
{
    // tanh rounds to ±1 in float from about 9.1 on; NaN passes through the comparison and stays NaN.
    double a = std::abs (static_cast<double> (x));
    a = 20.0 < a ? 20.0 : a;
    // tanh a = (e^2a − 1) / (e^2a + 1), with e^2a − 1 formed as scale × q + (scale − 1): exactly q when the
    // reduction leaves scale = 1, so small inputs keep full relative precision.
    double scale = 1.0;
    const double q = floatmath::expSplit (a + a, scale);
    const double em1 = scale * q + (scale - 1.0);
    return std::copysign (static_cast<float> (em1 / (em1 + 2.0)), x);
}

// 10^x of any float.
inline float exp10Float (float x) noexcept
{
    // Beyond these limits the float result is 0 or infinity anyway; NaN passes through and stays NaN.
    double y = static_cast<double> (x);
    y = y < -46.0 ? -46.0 : (y > 39.0 ? 39.0 : y);
    double scale = 1.0;
    const double q = floatmath::expSplit (y * floatmath::ln10, scale);
    return static_cast<float> (scale * q + scale);
}

// The three functions over a run of values, in place, several values at a time: four with AVX2 where the processor
// has it (checked once at load time), else two with SSE2; every result has the bits of the single-value form. The
// detectors' conversions go through these. Any thread; no state.
void log10Floats (float* values, int count) noexcept;
void tanhFloats (float* values, int count) noexcept;
void exp10Floats (float* values, int count) noexcept;

// The same through one chosen path, so that each can be held against the single-value forms; a path the build or
// the processor lacks falls back to the next narrower one.
enum class RunPath
{
    single,
    sse2,
    avx2
};
RunPath widestRunPath() noexcept;
void log10Floats (float* values, int count, RunPath path) noexcept;
void tanhFloats (float* values, int count, RunPath path) noexcept;
void exp10Floats (float* values, int count, RunPath path) noexcept;
} // namespace velk::dsp
