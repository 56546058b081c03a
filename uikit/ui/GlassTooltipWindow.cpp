#include "uikit/ui/GlassTooltipWindow.h"

#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

#include <cmath>

namespace loom7::ui
{
namespace palette = loom7::glass::palette;

int findTooltipTitleSeparator (const juce::String& text)
{
    static const juce::String separator = juce::String (" ") + juce::String::charToString (0x2014) + " ";
    return text.indexOf (separator);
}

juce::TextLayout layoutTooltip (const juce::String& text, float maxWidth)
{
    const auto n = findTooltipTitleSeparator (text);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);

    if (n >= 1 && n <= 47)
    {
        attributed.append (text.substring (0, n), glass::makeFont (13.0f, true), palette::textBright);
        attributed.append (text.substring (n), glass::makeFont (13.0f, false), palette::text);
    }
    else
    {
        attributed.append (text, glass::makeFont (13.0f, false), palette::text);
    }

    juce::TextLayout layout;
    layout.createLayout (attributed, maxWidth, 10000000.0f);
    return layout;
}

namespace
{
/** The layout a card draws in a text area textWidth wide. A card is sized from its tip wrapped at maxTextWidth, so
    its text is drawn from that same wrap: wrapped anew at the card's own, narrower width, a line's last word could
    fall onto a line the card has no room for. Only a card cut down to a smaller area wraps its text within itself. */
juce::TextLayout layoutForCard (const juce::String& text, float textWidth)
{
    auto layout = layoutTooltip (text, GlassTooltipLookAndFeel::maxTextWidth);
    if (layout.getWidth() > textWidth)
        layout = layoutTooltip (text, textWidth);
    return layout;
}
} // namespace

juce::Rectangle<int> GlassTooltipLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                                juce::Rectangle<int> area)
{
    const auto layout = layoutTooltip (tipText, maxTextWidth);
    const auto w = (int)std::ceil (layout.getWidth()) + 24;
    const auto h = (int)std::ceil (layout.getHeight()) + 18;

    auto x = screenPos.x > area.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 18;
    auto y = screenPos.y > area.getCentreY() ? screenPos.y - h - 8 : screenPos.y + 22;

    // Kept inside the area; a tip larger than the area starts at its edge and is cut to its size.
    x = juce::jmax (area.getX(), juce::jmin (x, area.getRight() - w));
    y = juce::jmax (area.getY(), juce::jmin (y, area.getBottom() - h));
    return {x, y, juce::jmin (w, area.getWidth()), juce::jmin (h, area.getHeight())};
}

void GlassTooltipLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float)juce::jmax (0, width - 1);
    const auto h = (float)juce::jmax (0, height - 1);
    const juce::Rectangle<float> card (0.5f, 0.5f, w, h);

    g.setGradientFill (juce::ColourGradient::vertical (palette::panel.brighter (0.05f).withAlpha ((juce::uint8)0xfb),
                                                       card.getY(), palette::ink.withAlpha ((juce::uint8)0xfb),
                                                       card.getBottom()));
    g.fillRoundedRectangle (card, 7.0f);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        juce::Path cardPath;
        cardPath.addRoundedRectangle (card, 7.0f);
        g.reduceClipRegion (cardPath);
        g.setColour (palette::textBright.withAlpha ((juce::uint8)0x0e));
        g.fillRect (4.7f, 1.3f, w - 8.4f, 1.0f);
    }

    g.setColour (palette::rim);
    g.drawRoundedRectangle (card, 7.0f, 1.0f);

    const auto textWidth = juce::jmax (0.0f, (float)width - 24.0f);
    layoutForCard (text, textWidth).draw (g, {12.0f, 9.0f, textWidth, juce::jmax (0.0f, h - 18.0f)});
}

GlassTooltipWindow::GlassTooltipWindow (juce::Component* parent, int delayMs) : juce::TooltipWindow (parent, delayMs)
{
    // The card's rounded corners show what lies beneath.
    setOpaque (false);
    setLookAndFeel (&lookAndFeel);
}

GlassTooltipWindow::~GlassTooltipWindow()
{
    setLookAndFeel (nullptr);
}
} // namespace loom7::ui
