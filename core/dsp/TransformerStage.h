#pragma once

#include "core/dsp/OnePole.h"
#include "core/dsp/PadeTanh.h"

namespace velk::dsp
{
// One voicing of the transformer stage. Channels take a row of laneCharacterTable by their lane's voicing row, so
// the tracks of one desk do not colour identically; the Bus always uses busCharacter.
struct LaneCharacter
{
    float lowCornerHz; // corner of the stage's input low-pass
    float driveGain;   // scales the drive
    float balance;     // share of even-order against odd-order harmonics, 0..1
    float tiltDb;      // tilt of the harmonics' spectrum around 700 Hz
};

inline constexpr int laneCharacterCount = 32;
extern const LaneCharacter laneCharacterTable[laneCharacterCount];
inline constexpr LaneCharacter busCharacter{55.0f, 1.0f, 0.62f, 0.0f};

// Saturation core of both chains: adds a band-limited, tilted mix of even and odd harmonics of the low-passed
// input. At zero drive it adds nothing. Two channels with shared coefficients and their own filter states.
// prepare and setCharacter run off the audio thread (or between blocks on it); step is the audio-thread work.
struct TransformerStage
{
    // The tilt around 700 Hz: a one-pole split whose low part is weighted against the whole.
    struct TiltFilter
    {
        OnePole filter;
        float lowGain = 1.0f;
        float gainDiff = 0.0f;
    };

    double sampleRate = 48000.0;
    float driveScale = 3.0f;
    float evenAmount = 0.0086f;
    float oddAmount = 0.17f;
    LaneCharacter character{55.0f, 1.0f, 0.65f, 0.0f};
    OnePole cornerFilter[2];
    TiltFilter tiltFilter[2];
    OnePole hfFilter[2];
    OnePole dcFilter[2];

    // Sets the rate, re-applies the current character for it and clears every filter state.
    void prepare (double newSampleRate) noexcept;

    // Loads a character and recomputes the coefficients for the current rate; filter states are kept, so a
    // voicing change mid-stream does not click.
    void setCharacter (const LaneCharacter& newCharacter) noexcept;

    // Returns the signal to add to input x of channel 0 or 1 at drive (>= 0). The filters run at every drive so
    // their tails decay to exactly zero after the drive has gone.
    float step (int channel, float x, float drive) noexcept
    {
        const float lp = cornerFilter[channel].step (x);
        float nl = 0.0f;
        if (drive > 1e-6f)
        {
            const float a = (drive * driveScale) * lp;
            const float t = padeTanh (a);
            nl = ((t - a) * oddAmount + (t * a) * evenAmount) / drive;
        }
        TiltFilter& tilt = tiltFilter[channel];
        const float l7 = tilt.filter.step (nl);
        const float y = nl * tilt.lowGain + l7 * tilt.gainDiff;
        const float h = hfFilter[channel].step (y);
        const float l10 = dcFilter[channel].step (h);
        return h - l10;
    }
};
} // namespace velk::dsp
