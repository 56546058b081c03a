#pragma once

namespace velk::dsp
{
// The per-sample work around the chains on one channel, four samples at a time where SSE2 is there, with the bits
// of the one-sample form. Audio thread.

// Every sample whose magnitude is not below limit (NaN included; infinity as limit catches the non-finite ones)
// becomes 0 in place, and the result is copied to copy. Returns the larger of peak and the largest |result|.
float zeroBeyondAndCopy (float* samples, float* copy, int n, float limit, float peak) noexcept;

// The bypass crossfade while its position stands still: out = dry + (wet − dry) × wetShare, an infinite or NaN out
// becomes 0, out replaces wet. Returns the larger of peak and the largest |out|.
float crossfadeSteady (const float* dry, float* wet, int n, float wetShare, float peak) noexcept;
} // namespace velk::dsp
