#pragma once

// The user-preset store of one processor: saves the current settings as a preset file, applies a preset file to
// the parameters, renames and deletes preset files, reveals the preset folder, and runs the dialogs of these
// actions. Message thread only; the dialogs are asynchronous alert windows, never modal loops.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/ShownPreset.h"
#include "services/presets/FolderList.h"
#include "services/presets/Preset.h"
#include "services/presets/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace palven::presets
{
/** The normalised value a parameter really takes for v: clamped to 0..1, mapped through its range, snapped to a
    legal value and mapped back. */
float roundTripNormalised (const juce::RangedAudioParameter& parameter, float value);

class PresetManager
{
public:
    struct Options
    {
        juce::AudioProcessor* processor = nullptr;
        std::string productCode;
        std::string productFolderName;
        std::vector<std::string> excludedParameterIds;             // never saved, never touched by a load
        std::function<void()> beforeLoad;                          // before the first parameter is written
        std::function<void()> afterLoad;                           // after every value and extra was applied
        std::function<bool (const std::string&)> skipParameterOnLoad;
        std::function<void (Preset&)> addExtras;
        std::function<void (const Preset&)> applyExtras;
        ShownPreset* shownPreset = nullptr;                        // null: nothing is mirrored
        std::vector<std::string> folderOverride;                   // used instead of the default folders when set
    };

    PresetManager (Options&& options, juce::Component* dialogParent);
    ~PresetManager();

    //============================================================================== actions (message thread)
    Result saveUserPreset (const juce::String& name, bool overwrite);
    Result loadUserPreset (const UserPresetEntry& entry);
    Result renameUserPreset (const UserPresetEntry& entry, const juce::String& newName);
    Result deleteUserPreset (const UserPresetEntry& entry);

    void showSaveDialog();
    void showRenameDialog (UserPresetEntry entry);
    void showDeleteDialog (UserPresetEntry entry);
    void showPresetFolder();

    /** The folder showPresetFolder reveals, created when missing: the first folder that exists, else the first
        one; an empty File when there is no folder or it cannot be made. */
    juce::File preparePresetFolder() const;

    void clearCurrentPreset();
    void syncCurrentPreset();

    //============================================================================== dialogs
    juce::AlertWindow* createDialog (const juce::String& title, const juce::String& message);
    void showTextEntryDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                              const juce::String& okText, std::function<void (const juce::String&)> onText);
    void showConfirmDialog (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                            std::function<void()> onConfirm);
    void showMessage (const juce::String& title, const std::string& message);

    //============================================================================== what goes into a preset
    FolderList getFolders() const;
    std::vector<juce::AudioProcessorParameterWithID*> getSavableParameters() const;
    Preset capturePreset (const std::string& name) const;

    const Options& getOptions() const noexcept { return options; }

    //============================================================================== fields
private:
    Options options;

public:
    std::function<void (const juce::String&)> onCurrentPresetChanged;
    std::function<void()> onUserPresetsChanged;
    juce::Component* dialogParent = nullptr;
    std::vector<UserPresetEntry> userPresets;   // the preset menu's last listing; its item ids index into it
    juce::String currentPresetName;             // the user preset the editor shows; empty for none

private:
    void onSaveNameEntered (const juce::String& text);
    void onReplaceConfirmed (const juce::String& text);

    std::vector<juce::Component::SafePointer<juce::Component>> openDialogs;
    std::shared_ptr<bool> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
} // namespace palven::presets
