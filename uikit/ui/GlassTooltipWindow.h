#pragma once

// The editor's tooltips, drawn as dark rounded glass cards. A tip may carry a title: the text before the
// first " — " (blank, em dash, blank) is set in bold. JUCE's tooltip machinery decides when a tip shows.
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace loom7::ui
{
/** Character index of the first " — " in a tip, or -1 when there is none. */
int findTooltipTitleSeparator (const juce::String& text);

/** The tip's text laid out within maxWidth: a bold title (when the separator starts at 1..47) and the rest. */
juce::TextLayout layoutTooltip (const juce::String& text, float maxWidth);

class GlassTooltipLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float maxTextWidth = 316.0f;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
};

class GlassTooltipWindow : public juce::TooltipWindow
{
public:
    GlassTooltipWindow (juce::Component* parent, int delayMs);
    ~GlassTooltipWindow() override;

private:
    GlassTooltipLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassTooltipWindow)
};
} // namespace loom7::ui
