#pragma once

// Whether a view paints text where one of its children sits over it: such text is covered, and a user cannot
// read it.

#include "editor/views/VelkView.h"
#include "tests/support/GlyphRecorder.h"

#include <string>
#include <typeinfo>
#include <vector>

namespace velk::test
{
/** The glyphs of the view's own painting whose ink lies under a visible child, as "child: ink". The dim veil is
    left aside: it lies over the whole view by design. */
inline std::vector<std::string> textUnderChildren (VelkView& view)
{
    const auto glyphs =
        glyphsDrawnBy (view.getWidth(), view.getHeight(), 1.0f, [&] (juce::Graphics& g) { view.paint (g); });

    std::vector<std::string> covered;
    for (auto* child : view.getChildren())
    {
        if (child == &view.dimVeil || !child->isVisible())
            continue;

        const auto area = child->getBoundsInParent().toFloat();
        for (const auto& glyph : glyphs)
            if (!glyph.colour.isTransparent() && glyph.shown.intersects (area))
                covered.push_back (
                    (child->getName().isNotEmpty() ? child->getName() : juce::String (typeid (*child).name()))
                        .toStdString() +
                    ": " + glyph.shown.toString().toStdString());
    }
    return covered;
}
} // namespace velk::test
