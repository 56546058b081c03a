#pragma once

namespace velk::dsp
{
// The block frame's per-sample work on one channel, four samples at a time where SSE2 is there, with the bits of
// the one-sample form. Audio thread.

// Every infinite or NaN sample becomes 0 in place, and the result is copied to copy.
void zeroNonFiniteAndCopy (float* samples, float* copy, int n) noexcept;

// The bypass crossfade while its position stands still: out = dry + (wet − dry) × wetShare, an infinite or NaN out
// becomes 0, out replaces wet. Returns the larger of peak and the largest |out|.
float crossfadeSteady (const float* dry, float* wet, int n, float wetShare, float peak) noexcept;
} // namespace velk::dsp
