#include "uikit/ui/EditorSize.h"

#include <gtest/gtest.h>

namespace
{
/** The smallest editor: a graph is a complete processor with nothing inside. */
struct TestEditor : juce::AudioProcessorEditor
{
    explicit TestEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
};

bool hasCornerResizer (const juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return true;
    return false;
}

TEST (EditorSize, SetsSizeLimitsAndACornerResizer)
{
    juce::AudioProcessorGraph processor;
    TestEditor editor (processor);

    loom7::ui::applyEditorSize (editor, 900, 560, 720, 448, 1440, 896);

    EXPECT_EQ (editor.getWidth(), 900);
    EXPECT_EQ (editor.getHeight(), 560);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_TRUE (hasCornerResizer (editor));

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 720);
    EXPECT_EQ (constrainer->getMinimumHeight(), 448);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1440);
    EXPECT_EQ (constrainer->getMaximumHeight(), 896);

    // A host resize goes through the limits.
    editor.setBoundsConstrained ({0, 0, 5000, 100});
    EXPECT_EQ (editor.getWidth(), 1440);
    EXPECT_EQ (editor.getHeight(), 448);

    // Called again when the main view changes: the new limits replace the old.
    loom7::ui::applyEditorSize (editor, 600, 400, 600, 400, 600, 400);
    EXPECT_EQ (editor.getBounds().getWidth(), 600);
    EXPECT_EQ (editor.getBounds().getHeight(), 400);
    EXPECT_FALSE (editor.isResizable()); // equal limits: fixed size for the host
    EXPECT_EQ (constrainer->getMaximumWidth(), 600);
}
} // namespace
