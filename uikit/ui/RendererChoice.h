#pragma once

// Picks the rendering engine of the editor's window once, when the window first has a native peer: the
// software renderer unless the environment asks for the native one. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <string>

namespace loom7::ui
{
struct RendererChoice
{
    bool done = false;

    /** Chooses the engine of the component's peer. False until it has a peer, and after it acted once. */
    bool apply (juce::Component& component);

    /** The native engine is wanted: LOOM7_ENABLE_NATIVE_RENDERER non-zero and LOOM7_FORCE_SOFTWARE_RENDERER
        zero, each read as C atol of its text (missing or empty = 0). */
    static bool wantsNativeRenderer (const std::optional<std::string>& enableNative,
                                     const std::optional<std::string>& forceSoftware);

    /** Reads the two variables from the environment. */
    static bool wantsNativeRenderer();

    /** Index of the engine to make current among those offered, or -1 to leave the peer as it is. */
    static int chooseEngine (const juce::StringArray& offered, bool native);
};
} // namespace loom7::ui
