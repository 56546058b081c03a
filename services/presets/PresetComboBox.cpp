/*
 * A combo box whose popup adds user presets after the factory items of its root menu. Each time
 * the menu opens, createPresetMenu lists the presets from the manager's folders again and stores
 * them in manager->userPresets. The chosen item ID comes back through menuItemChosen, which sends
 * manager IDs to runManagerAction, where they index that stored list, and treats other IDs as an
 * ordinary selection. showPreset sets what the box displays without sending a change notification,
 * and with no manager the box acts as a plain ComboBox.
 */
#include "services/presets/PresetComboBox.h"

#include <memory>
#include <utility>

namespace palven::presets
{
namespace
{
    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
} // namespace

PresetComboBox::PresetComboBox (const juce::String& componentName) : juce::ComboBox (componentName) {}

PresetComboBox::~PresetComboBox() = default;

// Returns the first Label child, normally the text ComboBox draws, or nullptr when there is none.
juce::Label* PresetComboBox::findTextLabel() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

juce::PopupMenu PresetComboBox::createPresetMenu()
{
    // A copy of the root menu, so the ticks and sections added below never change the box's own
    // items.
    auto menu = *getRootMenu();
    if (manager == nullptr)
        return menu;

    const auto selectedId = getSelectedId();
    // When nothing is selected and no user preset is current, a factory item is ticked by matching
    // the displayed text, e.g. a name set by showPreset. Items with ID 0, such as headers and
    // separators, are never ticked.
    const auto tickByText = selectedId == 0 && manager->currentPresetName.isEmpty();
    const auto text = getText();
    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
    {
        auto& item = iterator.getItem();
        item.isTicked = item.itemID != 0 && (item.itemID == selectedId || (tickByText && item.text == text));
    }

    auto presets = listUserPresets (manager->getFolders());
    // The cut keeps IDs within the range runManagerAction accepts, and the stored list is what
    // those IDs index later.
    if (presets.size() > static_cast<std::size_t> (maxMenuPresets))
        presets.resize (static_cast<std::size_t> (maxMenuPresets));
    manager->userPresets = std::move (presets);
    const auto& entries = manager->userPresets;

    menu.addSeparator();
    menu.addSectionHeader ("User");
    if (entries.empty())
        menu.addItem (itemIdBase + noPresetsId, "No saved presets yet", false, false);

    const auto& current = manager->currentPresetName;
    juce::PopupMenu renameMenu, deleteMenu;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto index = static_cast<int> (i);
        const auto name = fromUtf8 (entries[i].name);
        // The load, rename and delete IDs for one entry share the index i, each offset from its
        // own first ID.
        menu.addItem (itemIdBase + firstLoadId + index, name, true, current.isNotEmpty() && current == name);
        renameMenu.addItem (itemIdBase + firstRenameId + index, name, true, false);
        deleteMenu.addItem (itemIdBase + firstDeleteId + index, name, true, false);
    }

    menu.addSeparator();
    menu.addItem (itemIdBase + saveId, "Save preset...", true, false);
    menu.addSubMenu ("Rename preset", renameMenu, ! entries.empty());
    menu.addSubMenu ("Delete preset", deleteMenu, ! entries.empty());
    menu.addItem (itemIdBase + showFolderId, "Show preset folder", true, false);
    return menu;
}

void PresetComboBox::showPopup()
{
    if (manager == nullptr)
    {
        juce::ComboBox::showPopup();
        return;
    }
    if (! isEnabled())
        return;

    auto menu = createPresetMenu();
    auto& lookAndFeel = getLookAndFeel();
    menu.setLookAndFeel (&lookAndFeel);

    // The popup options need a label, so a temporary one the size of the box is used when no child
    // label exists.
    std::unique_ptr<juce::Label> temporaryLabel;
    auto* label = findTextLabel();
    if (label == nullptr)
    {
        temporaryLabel = std::make_unique<juce::Label>();
        temporaryLabel->setSize (getWidth(), getHeight());
        label = temporaryLabel.get();
    }

    menu.showMenuAsync (lookAndFeel.getOptionsForComboBoxPopupMenu (*this, *label),
                        [box = SafePointer<PresetComboBox> (this)] (int itemId)
                        {
                            if (box != nullptr)
                                box->menuItemChosen (itemId);
                        });
}

void PresetComboBox::menuItemChosen (int itemId)
{
    // prepareForChange and the manager action may delete the box, so self is checked after each
    // one before any member is touched.
    const SafePointer<PresetComboBox> self (this);
    hidePopup();

    const auto isManagerId = [this] (int id) { return id >= itemIdBase && id <= itemIdBase + lastRelativeId; };
    if (itemId != 0 && manager != nullptr && isManagerId (itemId))
    {
        // A missing prepareForChange counts as approval; a false return cancels the action.
        if (! prepareForChange || prepareForChange())
        {
            if (self == nullptr)
                return;
            if (isManagerId (itemId))
                runManagerAction (itemId - itemIdBase);
            if (self == nullptr)
                return;
            // After an action the manager's current name is shown as text, since a user preset has
            // no item of its own.
            if (manager != nullptr && manager->currentPresetName.isNotEmpty())
                setText (manager->currentPresetName, juce::dontSendNotification);
        }
    }
    else if (itemId != 0)
    {
        if (manager != nullptr)
            manager->clearCurrentPreset();

        // reapply needs both conditions: e.g. item 3 remembered by showPreset and still selected
        // when it is picked again.
        const auto reapply = itemId == rememberedItemId && itemId == getSelectedId();
        rememberedItemId = 0;
        setSelectedId (itemId, juce::sendNotificationAsync);
        // Picking the already selected item sends no change of its own; a remembered program is applied again.
        if (reapply)
            juce::MessageManager::callAsync (
                [self]
                {
                    if (self != nullptr && self->onChange)
                        self->onChange();
                });
    }

    // Focus returns to the box, also when the menu was dismissed with 0.
    if (self != nullptr)
        if (auto* handler = self->getAccessibilityHandler())
            handler->grabFocus();
}

void PresetComboBox::runManagerAction (int relativeId)
{
    const auto& entries = manager->userPresets;
    const auto entryAt = [&entries] (int relative, int first, UserPresetEntry& entry)
    {
        const auto index = relative - first;
        // Checks the index against both maxMenuPresets and the stored list, so an ID beyond the
        // current list is ignored rather than read past its end.
        if (index < 0 || index >= maxMenuPresets || static_cast<std::size_t> (index) >= entries.size())
            return false;
        entry = entries[static_cast<std::size_t> (index)];
        return true;
    };

    UserPresetEntry entry;
    // Save and show-folder are matched first; the remaining IDs are told apart by range: load
    // below firstRenameId, rename below firstDeleteId, delete otherwise.
    if (relativeId == saveId)
        manager->showSaveDialog();
    else if (relativeId == showFolderId)
        manager->showPresetFolder();
    else if (relativeId < firstRenameId && entryAt (relativeId, firstLoadId, entry))
    {
        if (const auto result = manager->loadUserPreset (entry); ! result.wasOk())
            manager->showMessage ("Could not load preset", result.message);
    }
    else if (relativeId < firstDeleteId && entryAt (relativeId, firstRenameId, entry))
        manager->showRenameDialog (std::move (entry));
    else if (entryAt (relativeId, firstDeleteId, entry))
        manager->showDeleteDialog (std::move (entry));
}

void PresetComboBox::showPreset (const juce::String& name, int factoryItemId, bool remember)
{
    rememberedItemId = 0;
    if (factoryItemId > 0)
    {
        const auto index = indexOfItemId (factoryItemId);
        // The factory item is selected only while its text still equals name; otherwise the name
        // is shown as free text with nothing selected.
        if (index >= 0 && getItemText (index) == name)
        {
            setSelectedId (factoryItemId, juce::dontSendNotification);
            if (remember)
                rememberedItemId = factoryItemId;
            return;
        }
    }

    // The selection is cleared silently and the label's text set directly, so onChange does not
    // fire.
    setSelectedId (0, juce::dontSendNotification);
    if (auto* label = findTextLabel())
        label->setText (name, juce::dontSendNotification);
    repaint();
}
} // namespace palven::presets
