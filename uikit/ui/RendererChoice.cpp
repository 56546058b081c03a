/*
 * Picks a rendering engine for a component's native peer once. Two environment flags, read as
 * integers, decide between a native engine and the software one. Each engine is looked up by name
 * among those the peer offers, and a failed lookup leaves the peer as it is.
 */
#include "uikit/ui/RendererChoice.h"

#include "platform/Platform.h"

#include <cstdlib>

namespace loom7::ui
{
namespace
{
long readFlag (const std::optional<std::string>& text)
{
    // atol gives 0 for text without leading digits, so "yes" counts as off while "1" or "-3" count
    // as on.
    return text.has_value() ? std::atol (text->c_str()) : 0L;
}
} // namespace

bool RendererChoice::wantsNativeRenderer (const std::optional<std::string>& enableNative,
                                          const std::optional<std::string>& forceSoftware)
{
    return readFlag (enableNative) != 0 && readFlag (forceSoftware) == 0;
}

bool RendererChoice::wantsNativeRenderer()
{
    return wantsNativeRenderer (velk::platform::getEnvironmentVariable ("LOOM7_ENABLE_NATIVE_RENDERER"),
                                velk::platform::getEnvironmentVariable ("LOOM7_FORCE_SOFTWARE_RENDERER"));
}

int RendererChoice::chooseEngine (const juce::StringArray& offered, bool native)
{
    if (native)
    {
        // The list order is the preference: the first name the peer offers wins, whichever
        // platform it is on.
        for (const auto* name : {"Direct2D", "CoreGraphics Renderer"})
            if (const auto index = offered.indexOf (name); index >= 0)
                return index;

        // With no native engine offered, -1 keeps whatever engine the peer already uses.
        return -1;
    }

    // indexOf gives -1 when the software renderer is not offered, which apply treats as "leave
    // it".
    return offered.indexOf ("Software Renderer");
}

bool RendererChoice::apply (juce::Component& component)
{
    if (done)
        return false;

    auto* peer = component.getPeer();
    // No peer yet means the window is not on screen; done stays false so a later call tries again.
    if (peer == nullptr)
        return false;

    if (const auto index = chooseEngine (peer->getAvailableRenderingEngines(), wantsNativeRenderer()); index >= 0)
        peer->setCurrentRenderingEngine (index);

    // Marked done even when no engine matched, so once a peer existed the choice is never retried.
    done = true;
    return true;
}
} // namespace loom7::ui
