#pragma once

// The editor's companion for the user's options: it owns the editor's tooltip window, switches it on and
// off, and fills the OPTIONS section of the editor's menu. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace loom7::ui
{
namespace detail
{
class SharedSettingsFile;
}

class GlassTooltipWindow;

/** A menu action that runs only while the component it belongs to still exists. */
struct SafeMenuAction
{
    juce::WeakReference<juce::Component> target;
    std::function<void()> action;

    void operator()() const
    {
        if (target != nullptr && action)
            action();
    }
};

class EditorOptions
{
public:
    /** The editor's tooltip delay. */
    static constexpr int defaultTooltipDelayMs = 700;

    /** Holds the module's shared settings file (a fresh one from the settings store when none is given). */
    EditorOptions (juce::Component* parent, int tooltipDelayMs = defaultTooltipDelayMs,
                   std::shared_ptr<detail::SharedSettingsFile> settings = {});
    ~EditorOptions();

    /** True creates the tooltip window (unless one exists), false deletes it. */
    void setTooltipsEnabled (bool shouldBeEnabled);
    bool areTooltipsEnabled() const noexcept { return tooltipWindow != nullptr; }

    /** Appends "OPTIONS" with "Show tooltips" and "Check for updates", ticked as they are now. */
    void addOptionsSection (juce::PopupMenu& menu);

    /** Appends "Keyboard shortcuts…", running openSheet while the editor exists. */
    void addShortcutsItem (juce::PopupMenu& menu, std::function<void()> openSheet);

    const std::shared_ptr<detail::SharedSettingsFile>& getSettings() const noexcept { return settings; }
    GlassTooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

private:
    juce::Component* parent;
    int tooltipDelayMs;
    std::shared_ptr<detail::SharedSettingsFile> settings;
    std::unique_ptr<GlassTooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE (EditorOptions)
};
} // namespace loom7::ui
