#pragma once

#include "core/dsp/Biquad.h"
#include "core/dsp/OnePole.h"
#include "core/dsp/TransformerStage.h"

// Defining VELK_DSP_SSE2 as 0 builds the plain per-channel forms everywhere, to compare them with these.
#ifndef VELK_DSP_SSE2
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define VELK_DSP_SSE2 1
#else
#define VELK_DSP_SSE2 0
#endif
#endif
#if VELK_DSP_SSE2
#include <emmintrin.h>
#endif

#if VELK_DSP_SSE2
namespace velk::dsp::lanes
{
// Four-lane forms of the shared kernels for chains that run the same recurrence on several signals at once (left
// and right, or four bands). Each lane performs exactly the scalar kernel's float operations in the same order,
// so a lane's output has the scalar kernel's bits; lanes may hold different coefficients. Audio thread.

inline __m128 set (float a, float b, float c, float d) noexcept
{
    return _mm_setr_ps (a, b, c, d);
}

inline float lane (__m128 v, int index) noexcept
{
    alignas (16) float values[4];
    _mm_store_ps (values, v);
    return values[index];
}

// Lanes 0 and 1 of v.
inline void storeLeftRight (__m128 v, float& left, float& right) noexcept
{
    left = _mm_cvtss_f32 (v);
    right = _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
}

// Where mask is set, a; elsewhere b.
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

// padeTanh per lane, with the scalar form's clamps (a NaN passes through them as it does there).
inline __m128 padeTanh (__m128 x) noexcept
{
    x = _mm_min_ps (_mm_set1_ps (4.97f), _mm_max_ps (_mm_set1_ps (-4.97f), x));
    const __m128 x2 = _mm_mul_ps (x, x);
    const __m128 y = _mm_div_ps (_mm_mul_ps (x, _mm_add_ps (x2, _mm_set1_ps (27.0f))),
                                 _mm_add_ps (_mm_mul_ps (_mm_set1_ps (9.0f), x2), _mm_set1_ps (27.0f)));
    return _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (_mm_set1_ps (-1.0f), y));
}

// Biquad sections side by side; load gathers them from their scalar records, store writes the states back.
struct Biquads
{
    __m128 b0, b1, b2, a1, a2, z1, z2;

    template <typename Section> void load (Section section) noexcept
    {
        const Biquad& s0 = section (0);
        const Biquad& s1 = section (1);
        const Biquad& s2 = section (2);
        const Biquad& s3 = section (3);
        b0 = set (s0.b0, s1.b0, s2.b0, s3.b0);
        b1 = set (s0.b1, s1.b1, s2.b1, s3.b1);
        b2 = set (s0.b2, s1.b2, s2.b2, s3.b2);
        a1 = set (s0.a1, s1.a1, s2.a1, s3.a1);
        a2 = set (s0.a2, s1.a2, s2.a2, s3.a2);
        z1 = set (s0.z1, s1.z1, s2.z1, s3.z1);
        z2 = set (s0.z2, s1.z2, s2.z2, s3.z2);
    }

    template <typename Section> void store (Section section, int count) const noexcept
    {
        alignas (16) float first[4], second[4];
        _mm_store_ps (first, z1);
        _mm_store_ps (second, z2);
        for (int i = 0; i < count; ++i)
        {
            section (i).z1 = first[i];
            section (i).z2 = second[i];
        }
    }

    __m128 step (__m128 x) noexcept
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), z1);
        z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), z2);
        z2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    }

    // A step that moves the states of the lanes set in keep only; the other lanes' outputs mean nothing.
    __m128 stepKeeping (__m128 x, __m128 keep) noexcept
    {
        const __m128 oldZ1 = z1;
        const __m128 oldZ2 = z2;
        const __m128 y = step (x);
        z1 = select (keep, z1, oldZ1);
        z2 = select (keep, z2, oldZ2);
        return y;
    }
};

// One-pole low-passes side by side.
struct OnePoles
{
    __m128 g, s;

    template <typename Filter> void load (Filter filter) noexcept
    {
        g = set (filter (0).g, filter (1).g, filter (2).g, filter (3).g);
        s = set (filter (0).s, filter (1).s, filter (2).s, filter (3).s);
    }

    template <typename Filter> void store (Filter filter, int count) const noexcept
    {
        alignas (16) float states[4];
        _mm_store_ps (states, s);
        for (int i = 0; i < count; ++i)
            filter (i).s = states[i];
    }

    __m128 step (__m128 x) noexcept
    {
        const __m128 v = _mm_mul_ps (_mm_sub_ps (x, s), g);
        const __m128 y = _mm_add_ps (v, s);
        s = _mm_add_ps (y, v);
        return y;
    }
};

// The transformer stage's two channels side by side in lanes 0 and 1 (lanes 2 and 3 run idle filters); step returns
// what the stage adds, per lane, with the scalar step's operations.
struct StageLanes
{
    OnePoles corner, tilt, high, dcBlock;
    __m128 lowGain, gainDiff, driveScale, oddAmount, evenAmount;

    void load (TransformerStage& st) noexcept
    {
        OnePole idle[4];
        corner.load ([&] (int i) -> OnePole& { return i < 2 ? st.cornerFilter[i] : idle[i]; });
        tilt.load ([&] (int i) -> OnePole& { return i < 2 ? st.tiltFilter[i].filter : idle[i]; });
        high.load ([&] (int i) -> OnePole& { return i < 2 ? st.hfFilter[i] : idle[i]; });
        dcBlock.load ([&] (int i) -> OnePole& { return i < 2 ? st.dcFilter[i] : idle[i]; });
        lowGain = set (st.tiltFilter[0].lowGain, st.tiltFilter[1].lowGain, 0.0f, 0.0f);
        gainDiff = set (st.tiltFilter[0].gainDiff, st.tiltFilter[1].gainDiff, 0.0f, 0.0f);
        driveScale = _mm_set1_ps (st.driveScale);
        oddAmount = _mm_set1_ps (st.oddAmount);
        evenAmount = _mm_set1_ps (st.evenAmount);
    }

    // Writes the states of the first channels (1 or 2) back.
    void store (TransformerStage& st, int channels) const noexcept
    {
        corner.store ([&] (int i) -> OnePole& { return st.cornerFilter[i]; }, channels);
        tilt.store ([&] (int i) -> OnePole& { return st.tiltFilter[i].filter; }, channels);
        high.store ([&] (int i) -> OnePole& { return st.hfFilter[i]; }, channels);
        dcBlock.store ([&] (int i) -> OnePole& { return st.dcFilter[i]; }, channels);
    }

    __m128 step (__m128 x, float drive) noexcept
    {
        const __m128 lp = corner.step (x);
        __m128 nl = _mm_setzero_ps();
        if (drive > 1e-6f)
        {
            const __m128 d = _mm_set1_ps (drive);
            const __m128 a = _mm_mul_ps (_mm_mul_ps (d, driveScale), lp);
            const __m128 t = padeTanh (a);
            nl = _mm_div_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (t, a), oddAmount), _mm_mul_ps (_mm_mul_ps (t, a), evenAmount)),
                             d);
        }
        const __m128 l7 = tilt.step (nl);
        const __m128 y = _mm_add_ps (_mm_mul_ps (nl, lowGain), _mm_mul_ps (l7, gainDiff));
        const __m128 h = high.step (y);
        return _mm_sub_ps (h, dcBlock.step (h));
    }
};
} // namespace velk::dsp::lanes
#endif
