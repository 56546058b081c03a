#pragma once

// Whether a tooltip card shows its whole text: sized by getTooltipBounds and drawn by drawTooltip as JUCE's
// tooltip window does, at the screen scales a host may give.

#include "tests/support/GlyphRecorder.h"
#include "uikit/ui/GlassTooltipWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace loom7::test
{
/** The card breaks the text's lines where the measure that sized it did, and puts every glyph inside itself,
    clear of its 9 px bottom padding. */
inline void expectCardShowsTheWholeTip (const juce::String& tip)
{
    SCOPED_TRACE (tip);
    ui::GlassTooltipLookAndFeel lookAndFeel;
    const auto card = lookAndFeel.getTooltipBounds (tip, {100, 100}, {0, 0, 1600, 1200});
    const int width = card.getWidth(), height = card.getHeight();

    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        SCOPED_TRACE ("screen scale " + juce::String (scale));
        const auto drawn = velk::test::glyphsDrawnBy (
            width, height, scale, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, tip, width, height); });
        const auto measured =
            velk::test::glyphsDrawnBy (width, height, scale,
                                       [&] (juce::Graphics& g) {
                                           ui::layoutTooltip (tip, ui::GlassTooltipLookAndFeel::maxTextWidth)
                                               .draw (g, {12.0f, 9.0f, 1.0e6f, 1.0e6f});
                                       });

        // Same glyphs at the same places: the lines break at the same characters.
        ASSERT_EQ (drawn.size(), measured.size());
        const auto differs = [] (const velk::test::GlyphRecorder::Glyph& a, const velk::test::GlyphRecorder::Glyph& b)
        { return a.code != b.code || a.ink.getPosition().getDistanceFrom (b.ink.getPosition()) > 1.0e-3f; };
        size_t firstDifference = 0;
        while (firstDifference < drawn.size() && !differs (drawn[firstDifference], measured[firstDifference]))
            ++firstDifference;
        EXPECT_EQ (firstDifference, drawn.size())
            << "glyph " << firstDifference << " drawn at " << drawn[firstDifference].ink.toString() << ", measured at "
            << measured[firstDifference].ink.toString();

        // The card is the rounded rectangle (0.5, 0.5, width - 1, height - 1); its last 9 px stay empty.
        const juce::Rectangle<float> inside (0.5f, 0.5f, (float)width - 1.0f, (float)height - 9.5f);
        const auto outside = std::find_if (drawn.begin(), drawn.end(),
                                           [&] (const auto& glyph) { return !inside.contains (glyph.ink / scale); });
        EXPECT_TRUE (outside == drawn.end())
            << "glyph " << std::distance (drawn.begin(), outside) << " at " << (outside->ink / scale).toString()
            << " lies outside " << inside.toString();
    }
}
} // namespace loom7::test
