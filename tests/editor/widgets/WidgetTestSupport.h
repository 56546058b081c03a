#pragma once

// Helpers shared by the widget tests: where snapshots go, painting a component into an image, comparing
// float rectangles.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace velk::test
{
/** build/.../snapshots/widgets: artefacts to look at, never compared. */
inline juce::File widgetSnapshotFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile ("snapshots")
                      .getChildFile ("widgets");
    folder.createDirectory();
    return folder;
}

/** Paints the component and its children into an ARGB image of its size. */
inline juce::Image paintToImage (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

inline void writeSnapshot (const juce::Image& image, const juce::String& name)
{
    auto file = widgetSnapshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
/** Float geometry equal to a tenth of a thousandth of a pixel. */
inline void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1e-4);
    EXPECT_NEAR (actual.getY(), expected.getY(), 1e-4);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1e-4);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1e-4);
}
} // namespace velk::test
