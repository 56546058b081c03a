#pragma once

// The maker's wordmark, drawn in the views' headers. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk
{
/** The wordmark image (394 x 96, transparent background), decoded once per process on first use; a null
    image when it cannot be decoded. */
const juce::Image& getBrandMarkImage();

/** Where paintBrandMark puts the mark and its caption in an area. */
struct BrandMarkLayout
{
    juce::Rectangle<float> mark;
    juce::Rectangle<float> caption; // empty without a caption
};

BrandMarkLayout layoutBrandMark (juce::Rectangle<float> area, const juce::String& caption);

/** Draws the wordmark 11 to 16 px high, left-aligned and vertically centred in the area, with an optional
    caption beside it in small spaced capitals. */
void paintBrandMark (juce::Graphics& g, juce::Rectangle<float> area, float opacity, const juce::String& caption);
} // namespace velk
