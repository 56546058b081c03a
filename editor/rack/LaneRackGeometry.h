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
    return b;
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
