// A desk of live Channels and a Bus, run for a second of frames: the editors are written as PNG snapshots into
// the build folder (artefacts to look at) and checked by the positions and sizes of their named controls.
#include "tests/desk/Desk.h"
#include "editor/views/ChannelView.h"

#include <gtest/gtest.h>

namespace
{
// The folder is given by the VELK_SNAPSHOT_DIR macro.
juce::File snapshotFolder()
{
    return juce::File (VELK_SNAPSHOT_DIR);
}

TEST (EditorSnapshot, AChannelEditorOnALiveDeskAtThreeSizes)
{
    // A desk of 16 Channels, matching the rack's lane count checked below; Channel 0's trim is set
    // before any editor opens.
    velk::desk::Desk desk (16);
    desk.channel (0).getParameters().getParameter ("trim")->setValueNotifyingHost (0.25f);

    // Each size carries the tone knob width and level panel width its layout must give: 440x350
    // narrows both, while 570x430 widens only the panel.
    const struct
    {
        int w, h;
        int knobWidth, panelWidth;
    } sizes[] = {{540, 430, 110, 170}, {440, 350, 95, 115}, {570, 430, 110, 200}};

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.w) + "x" + juce::String (size.h));
        auto editor = desk.openEditor (desk.channel (0), size.w, size.h);
        // Sixty frames, the second of frames this file runs, so the Kick's level is live and the
        // reveal has finished.
        desk.run ({editor.get()}, 60);

        auto* view = dynamic_cast<ChannelView*> (editor->getMainView());
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->getBounds(), editor->getLocalBounds());
        EXPECT_EQ (view->getRack().getNumLanes(), 16);
        EXPECT_EQ (view->getShownLabel(), "KICK");
        EXPECT_GT (view->getLevelDb(), -60.0f) << "the Kick's level is live";
        EXPECT_EQ (view->getToneKnob().getWidth(), size.knobWidth);
        // At every size the output knob ends 14 px from the editor's right edge.
        EXPECT_EQ (view->getOutputKnob().getRight(), size.w - 14);
        EXPECT_EQ (view->getLevelPanel().getWidth(), size.panelWidth);
        EXPECT_TRUE (view->getLevelPanel().contains (view->getMuteButton().getBounds()));
        EXPECT_LT (view->getRack().getBottom(), view->getToneKnob().getY());
        EXPECT_EQ (view->revealState, velk::VelkView::revealDone) << "a snapshot shows the whole view";

        const auto file = snapshotFolder().getChildFile ("channel-editor-" + juce::String (size.w) + "x" + juce::String (size.h) + ".png");
        ASSERT_TRUE (velk::desk::Desk::writeSnapshot (*editor, file));
        // Reloading the PNG shows that it was written at the editor's own size.
        const auto image = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (image.getWidth(), size.w);
        EXPECT_EQ (image.getHeight(), size.h);
    }
}

TEST (EditorSnapshot, TheBusEditorOnTheSameDesk)
{
    velk::desk::Desk desk (8);
    // openEditor is given no size here, and the Bus editor comes out at 940x700.
    auto editor = desk.openEditor (desk.bus());
    desk.run ({editor.get()}, 30);
    EXPECT_EQ (editor->getShownMode(), 1);
    EXPECT_EQ (editor->getWidth(), 940);
    EXPECT_EQ (editor->getHeight(), 700);
    ASSERT_NE (editor->getMainView(), nullptr);
    EXPECT_EQ (editor->getMainView()->getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (velk::desk::Desk::writeSnapshot (*editor, snapshotFolder().getChildFile ("bus-editor-940x700.png")));
}
} // namespace
