#pragma once

// The lane rack's measures and the boxes of a Tracks row, shared by its painting and its hit tests so that what
// is drawn is what answers the mouse. Rack coordinates throughout.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace velk::rackgeom
{
constexpr int inset = 10;             // the lanes live inside this margin
constexpr float rowPitch = 32.0f;     // Tracks, per unit of lane scale
constexpr float columnPitch = 34.0f;  // Group lanes
constexpr float laneBody = 26.0f;     // thickness of a lane's body

/** The columns and hit boxes of one Tracks row with body (x, y, w, h). */
struct RowBoxes
{
    float nameWidth = 0.0f;   // nw
    float trimWidth = 0.0f;   // tw
    float valueWidth = 0.0f;  // v
    juce::Rectangle<float> solo, name, slider, value, trimColumn;
    juce::Rectangle<float> meter;   // the level meter's well, between the name and the trim column
    juce::Rectangle<float> trim;    // everything the trim column draws, its thumb's glow included
};

inline RowBoxes rowBoxes (juce::Rectangle<float> body)
{
    const float x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    const float right = x + w;

    RowBoxes b;
    b.nameWidth = std::min (w, 108.0f);
    b.trimWidth = std::min (w, 148.0f);
    b.valueWidth = std::min (b.trimWidth, 58.0f);

    const float soloLane = std::min (b.nameWidth, 16.0f);
    b.solo = { x + b.nameWidth - soloLane + (soloLane - 14.0f) / 2.0f, y + (h - 14.0f) / 2.0f, 14.0f, 14.0f };
    b.name = { x, y, b.nameWidth, h };
    b.slider = { right - b.trimWidth + 6.0f, y, std::max (std::max (b.trimWidth - 58.0f, 0.0f) - 12.0f, 0.0f), h };
    b.value = { right - b.valueWidth + 1.0f, y + 2.0f, std::max (b.valueWidth - 2.0f, 0.0f), std::max (h - 4.0f, 0.0f) };
    b.trimColumn = { right - b.trimWidth, y, b.trimWidth, h };

    const float mx = x + b.nameWidth + 4.0f;
    b.meter = { mx, y + 5.0f, std::max (right - mx - (b.trimWidth + 4.0f), 0.0f), std::max (h - 10.0f, 0.0f) };

    // The thumb's glow is 18 px tall at any row height, so on rows lower than that it reaches past the row; it
    // travels 6 px beyond either end of the slider.
    const juce::Rectangle<float> glowBand (b.slider.getX() - 6.0f, y + h / 2.0f - 9.0f, b.slider.getWidth() + 12.0f, 18.0f);
    b.trim = b.trimColumn.getUnion (glowBand);
    return b;
}

/** A lane's arrival flash: how far it reaches beyond the body at this fade-in progress (nothing from 0.97 on). */
inline float flashReach (float appear)
{
    return appear < 0.97f ? 2.0f * (1.0f - appear) : 0.0f;
}

/** Whether the arrival flash is drawn at this fade-in progress. */
inline bool flashShows (float appear)
{
    return appear < 0.97f;
}

/** The level bar of a Group-lanes column with body (x, y, w, h): it grows up from 12 px over the foot and is never
    shorter than 2 px, so a silent Channel still shows its lane. */
inline juce::Rectangle<float> columnBarOfLength (juce::Rectangle<float> body, float length)
{
    const float bottom = body.getBottom() - 12.0f;
    return { body.getX() + 4.0f, bottom - length, std::max (body.getWidth() - 8.0f, 0.0f), length };
}

inline juce::Rectangle<float> columnBar (juce::Rectangle<float> body, float meter)
{
    return columnBarOfLength (body, std::max ((body.getHeight() - 24.0f) * meter, 2.0f));
}

/** The trim slider's length in a rack of inner width iw: the full length is 24 dB. */
inline float sliderLength (float innerWidth)
{
    return rowBoxes ({ 0.0f, 0.0f, innerWidth, 0.0f }).slider.getWidth();
}

inline int roundNearest (float v)
{
    return (int) std::lround (v);
}

/** The name editor over a row's name column, inset by 2 px. */
inline juce::Rectangle<int> nameEditorBounds (juce::Rectangle<float> body)
{
    return { roundNearest (body.getX()) + 2, roundNearest (body.getY()) + 2,
             std::max (roundNearest (rowBoxes (body).nameWidth) - 4, 0),
             std::max (roundNearest (body.getHeight()) - 4, 0) };
}

/** The trim entry over a row's trim value box. */
inline juce::Rectangle<int> trimEntryBounds (juce::Rectangle<float> body)
{
    const float v = rowBoxes (body).valueWidth;
    return { roundNearest (body.getX() + body.getWidth() - v) + 1, roundNearest (body.getY()) + 2,
             std::max (roundNearest (v) - 2, 0), std::max (roundNearest (body.getHeight()) - 4, 0) };
}
} // namespace velk::rackgeom
