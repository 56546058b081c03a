#pragma once

namespace velk::dsp
{
struct Biquad;

// Every filter design, one-pole and biquad alike, takes its frequency through this limit: a corner at or above
// the Nyquist frequency turns the designs unstable (a 12 kHz one-pole at 24 kHz and below). The limit is
// 0.45 × fs, with 0.45 as the float 0.45 and the product taken in double, so at 44.1 kHz and above every fixed
// corner of the product passes unchanged. Any thread; no state.
float limitDesignFrequency (float frequencyHz, double sampleRate) noexcept;

// Biquad designs after the RBJ Audio EQ Cookbook. Each writes b0, b1, b2, a1, a2 and leaves the states alone, so
// a section can be redesigned while it runs. Any thread; real-time safe.

// Peaking bell: gainDb at frequencyHz, bandwidth from q.
void designPeakingBiquad (Biquad& out, float frequencyHz, float q, float gainDb, double sampleRate) noexcept;

// Second-order low-pass and high-pass; divisor takes the place of 2Q (1.4142135 gives a Butterworth section).
void designLowPassBiquad (Biquad& out, float frequencyHz, float divisor, double sampleRate) noexcept;
void designHighPassBiquad (Biquad& out, float frequencyHz, float divisor, double sampleRate) noexcept;

// The normalised angular frequency shared by the biquad designs: float (f / fs) × 2π, the division in double.
float biquadOmega (float frequencyHz, double sampleRate) noexcept;
} // namespace velk::dsp
