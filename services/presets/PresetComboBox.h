#pragma once

// The preset box of the Bus view: a combo box whose own items are the factory programs and whose popup adds the
// user presets of a preset store with the save, rename, delete and show-folder actions. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "services/presets/PresetManager.h"

#include <functional>

namespace palven::presets
{
class PresetComboBox : public juce::ComboBox
{
public:
    /** Item ids relative to itemIdBase; the owner's own items must lie outside base to base + lastRelativeId. */
    static constexpr int noPresetsId = 0;
    static constexpr int saveId = 1;
    static constexpr int showFolderId = 2;
    static constexpr int firstLoadId = 100;
    static constexpr int firstRenameId = 500;
    static constexpr int firstDeleteId = 900;
    static constexpr int lastRelativeId = 1299;
    static constexpr int maxMenuPresets = 400;

    explicit PresetComboBox (const juce::String& componentName = {});
    ~PresetComboBox() override;

    void showPopup() override;

    /** Shows a preset in the box without sending a change: the factory item factoryItemId when it exists and
        carries that name (remembered for a re-pick when remember is set), else name as free text. */
    void showPreset (const juce::String& name, int factoryItemId, bool remember);

    /** The menu showPopup opens; refreshes the manager's list of user presets. Without a manager, the box's own
        items. */
    juce::PopupMenu createPresetMenu();

    /** What the menu does with a picked id (0: dismissed). */
    void menuItemChosen (int itemId);

    std::function<bool()> prepareForChange;   // false ignores a user-preset item; empty goes ahead
    PresetManager* manager = nullptr;         // not owned
    int itemIdBase = 10000;
    int rememberedItemId = 0;

private:
    void runManagerAction (int relativeId);
    juce::Label* findTextLabel() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComboBox)
};
} // namespace palven::presets
