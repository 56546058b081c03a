#pragma once

// Helpers shared by the widget tests: where snapshots go, painting a component into an image, and synthetic keys.

#include <juce_gui_basics/juce_gui_basics.h>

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
} // namespace velk::test
