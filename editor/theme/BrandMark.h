#pragma once

// The maker's wordmark, drawn in the views' headers. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk
{
/** The wordmark image (394 x 96, transparent background), decoded once per process on first use; a null
    image when it cannot be decoded. */
const juce::Image& getBrandMarkImage();

/** Draws the wordmark 11 to 16 px high, left-aligned and vertically centred in the area, with an optional
    caption beside it in small spaced capitals. */
void paintBrandMark (juce::Graphics& g, juce::Rectangle<float> area, float opacity, const juce::String& caption);
} // namespace velk
