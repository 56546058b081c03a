#pragma once

// Reading painted images in the editor's tests: whether anything was painted, whether two paints agree, and
// the strongest alpha painted.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace velk::test
{
inline int mostOpaqueAlpha (const juce::Image& image)
{
    int best = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            best = std::max (best, (int)image.getPixelAt (x, y).getAlpha());
    return best;
}

inline bool isBlank (const juce::Image& image)
{
    return mostOpaqueAlpha (image) == 0;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;
    return true;
}
} // namespace velk::test
