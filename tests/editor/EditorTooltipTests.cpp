/*
 * Gathers every tooltip held by the editor's components across both views and checks that each
 * shows whole in its card. The sheet is opened first, and a refused value is committed in the
 * output knob's entry, so that their tips exist. The processor is then switched to Bus mode, and a
 * blank makes the editor show a BusView before a third collection. Tips are kept once across all
 * collections, and a few known ones are looked for in the joined text.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/views/BusView.h"
#include "editor/views/ChannelView.h"
#include "tests/uikit/TooltipCardCheck.h"

namespace
{
using velk::test::EditorTest;

/** Every tip a component tree holds, hidden components' included. */
void collectTips (juce::Component& component, juce::StringArray& tips)
{
    // Only components that are TooltipClients hold tips, and empty tips are skipped.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (const auto tip = client->getTooltip(); tip.isNotEmpty())
            tips.addIfNotAlreadyThere (tip);

    // Recurses into every child, so tips on hidden components are collected too.
    for (auto* child : component.getChildren())
        collectTips (*child, tips);
}

TEST_F (EditorTest, EveryTipOfBothViewsShowsWholeInItsCard)
{
    auto editor = openEditor (processor);
    // A blank with no delay, at the fixture's starting time of 100 s, gives the editor its first
    // frame.
    blank (*editor, 0.0);
    ASSERT_TRUE (editor->keyPressed (juce::KeyPress ('/', juce::ModifierKeys::shiftModifier, '?'))); // the sheet

    juce::StringArray tips;
    collectTips (*editor, tips);

    // A refused value leaves its range as the entry's tip.
    auto* channelView = dynamic_cast<ChannelView*> (editor->getMainView());
    ASSERT_NE (channelView, nullptr);
    auto& entry = channelView->getOutputKnob().entry;
    entry.show();
    entry.getEditor().setText ("-30", false);
    // -30 lies outside the range of -12 to 12 dB, so the commit is refused.
    EXPECT_FALSE (entry.commit());
    ASSERT_EQ (entry.getEditor().getTooltip(), "Invalid value. Enter -12.00 dB to 12.00 dB");
    collectTips (*editor, tips);

    processor.setMode (1);
    // After this blank 20 ms later, the main view must be a BusView.
    blank (*editor, 20.0);
    ASSERT_NE (dynamic_cast<BusView*> (editor->getMainView()), nullptr);
    collectTips (*editor, tips);

    for (const char* tip : {"COPY", "GROUP", "Invalid value.", "KEYBOARD SHORTCUTS", "TRACKS", "MUTE", "FLOOD"})
        EXPECT_TRUE (tips.joinIntoString ("\n").contains (tip)) << tip;

    for (const auto& tip : tips)
        loom7::test::expectCardShowsTheWholeTip (tip);
}
} // namespace
