#pragma once

// The editor's size and resize limits, set together whenever it changes its main view. Message thread only.

#include <juce_audio_processors/juce_audio_processors.h>

namespace loom7::ui
{
/** Makes the editor resizable by the host with a bottom-right corner resizer, sets its limits (the host
    resizes freely only when they differ), then its size. */
void applyEditorSize (juce::AudioProcessorEditor& editor, int width, int height, int minWidth, int minHeight,
                      int maxWidth, int maxHeight);
} // namespace loom7::ui
