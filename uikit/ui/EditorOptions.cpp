/*
 * Gives the editor its options: a settings file (the store's shared one when the caller passes
 * none), a tooltip window that exists only while tooltips are on, and the OPTIONS menu items.
 * Ticks are read when the menu is built. Actions run only while the parent component exists and
 * write the new value to the settings file.
 */
#include "uikit/ui/EditorOptions.h"

#include "uikit/ui/GlassTooltipWindow.h"
#include "uikit/ui/SharedSettingsFile.h"

namespace loom7::ui
{
EditorOptions::EditorOptions (juce::Component* parentComponent, int delayMs,
                              std::shared_ptr<detail::SharedSettingsFile> settingsFile)
    : parent (parentComponent), tooltipDelayMs (delayMs),
      settings (settingsFile != nullptr ? std::move (settingsFile) : detail::SharedSettingsFile::get())
{
}

EditorOptions::~EditorOptions()
{
    tooltipWindow.reset();
    settings.reset();
}

void EditorOptions::setTooltipsEnabled (bool shouldBeEnabled)
{
    if (!shouldBeEnabled)
        tooltipWindow.reset();
    else if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<GlassTooltipWindow> (parent, tooltipDelayMs);
}

void EditorOptions::addOptionsSection (juce::PopupMenu& menu)
{
    menu.addSectionHeader ("OPTIONS");

    // The editor owns these options, so while it exists so does `this`.
    juce::PopupMenu::Item tooltips ("Show tooltips");
    tooltips.setTicked (areTooltipsEnabled());
    tooltips.setAction (SafeMenuAction{parent, [this]
                                       {
                                           // The new state flips whether a tooltip window exists
                                           // now, not the stored value, so the tick, the window
                                           // and the setting agree after each click.
                                           const auto newState = !areTooltipsEnabled();
                                           settings->setValue ("showTooltips", newState);
                                           setTooltipsEnabled (newState);
                                       }});
    menu.addItem (std::move (tooltips));

    // Read once when the menu is built; the action stores the opposite of this captured value,
    // e.g. built as true, a click stores false.
    const auto checking = settings->getBoolValue ("checkForUpdates", true);
    juce::PopupMenu::Item updates ("Check for updates");
    updates.setTicked (checking);
    updates.setAction (SafeMenuAction{parent, [this, checking] { settings->setValue ("checkForUpdates", !checking); }});
    menu.addItem (std::move (updates));
}

void EditorOptions::addShortcutsItem (juce::PopupMenu& menu, std::function<void()> openSheet)
{
    juce::PopupMenu::Item item (juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"));
    item.setAction (SafeMenuAction{parent, std::move (openSheet)});
    menu.addItem (std::move (item));
}
} // namespace loom7::ui
