/*
 * Checks that a default section returns each input unchanged with both state values at zero, that
 * set coefficients follow the transposed direct form two recurrence step by step, and that a
 * section passes input through again after setPassThrough and reset.
 */
#include "core/dsp/Biquad.h"

#include <gtest/gtest.h>

namespace
{
using velk::dsp::Biquad;

TEST (Biquad, DefaultPassesInputThrough)
{
    Biquad section;
    for (const float x : {1.0f, -0.5f, 0.25f, 3.0e-5f, 0.0f})
        EXPECT_EQ (section.step (x), x);
    EXPECT_EQ (section.z1, 0.0f);
    EXPECT_EQ (section.z2, 0.0f);
}

TEST (Biquad, StepsFollowTransposedDirectFormTwo)
{
    Biquad section;
    section.b0 = 0.5f;
    section.b1 = 0.25f;
    section.b2 = 0.125f;
    section.a1 = -0.5f;
    section.a2 = 0.25f;
    // y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y, all exact in float.
    struct Expected
    {
        float x, y, z1, z2;
    };
    // First row traced: y = 0.5·1 + 0 = 0.5, z1 = 0.25·1 − (−0.5)·0.5 + 0 = 0.5, z2 = 0.125·1 −
    // 0.25·0.5 = 0.
    const Expected steps[] = {
        {1.0f, 0.5f, 0.5f, 0.0f},
        {0.0f, 0.5f, 0.25f, -0.125f},
        {-1.0f, -0.25f, -0.5f, -0.0625f},
        {0.0f, -0.5f, -0.3125f, 0.125f},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.x);
        EXPECT_EQ (section.step (s.x), s.y);
        EXPECT_EQ (section.z1, s.z1);
        EXPECT_EQ (section.z2, s.z2);
    }
    section.setPassThrough();
    section.reset();
    EXPECT_EQ (section.step (0.75f), 0.75f);
}
} // namespace
