/*
 * Sets resizability with a corner resizer, then the limits, then the size, in this order at every
 * change of the editor's main view.
 */
#include "uikit/ui/EditorSize.h"

namespace loom7::ui
{
void applyEditorSize (juce::AudioProcessorEditor& editor, int width, int height, int minWidth, int minHeight,
                      int maxWidth, int maxHeight)
{
    editor.setResizable (true, true);
    editor.setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    editor.setSize (width, height);
}
} // namespace loom7::ui
