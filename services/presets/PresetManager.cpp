/*
 * Keeps user presets as files in the product's preset folders and moves parameter values between
 * those files and the processor. Saving captures the savable parameters plus any extras, validates
 * and serialises them, then writes atomically into the first folder that accepts the file. Loading
 * reads the file, checks the product and sets every savable parameter. currentPresetName and the
 * optional shownPreset record which user preset is showing, and load, rename and delete keep them
 * in step. Dialogs are self-deleting alert windows whose callbacks share the alive flag, so none
 * of them acts once the manager is gone.
 */
#include "services/presets/PresetManager.h"

#include "services/files/AtomicFile.h"
#include "services/presets/PresetFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace palven::presets
{
namespace fs = std::filesystem;

namespace
{
    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** The value to hand the parameter so that it reports v afterwards: v itself when it maps onto itself, else the
        nearest float within four steps either way that does, else v. */
    float settleValue (juce::AudioProcessorParameter& parameter, float value)
    {
        // Parameters without a range, and values that already survive the round trip, are handed
        // over unchanged.
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
        if (ranged == nullptr || roundTripNormalised (*ranged, value) == value)
            return value;

        auto up = value;
        auto down = value;
        // Alternates one float step up and one step down, up to four of each, and takes the first
        // neighbour whose round trip lands exactly on value.
        for (int step = 0; step < 4; ++step)
        {
            up = std::nextafter (up, 1.0f);
            if (roundTripNormalised (*ranged, up) == value)
                return up;
            down = std::nextafter (down, 0.0f);
            if (roundTripNormalised (*ranged, down) == value)
                return down;
        }
        return value;
    }

    float clampNormalised (float value)
    {
        // Comparisons with NaN are false, so NaN and anything at or below zero give 0, and
        // anything above 1 gives 1.
        return value > 0.0f ? std::min (value, 1.0f) : 0.0f;   // NaN gives 0
    }

    bool isSameFile (const fs::path& a, const fs::path& b)
    {
        std::error_code error;
        // equivalent fails with an error when either path does not exist, so a target not yet on
        // disk is never the same file.
        return fs::equivalent (a, b, error) && ! error;
    }

    bool nameIsShown (const juce::String& shownName, const std::string& entryName)
    {
        // An empty shown name never matches, so an unnamed state is not taken for a preset.
        return shownName.isNotEmpty() && shownName == fromUtf8 (entryName);
    }
} // namespace

float roundTripNormalised (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    // Clamps, maps to the real range, snaps to a legal value and maps back; settleValue compares
    // this result with the value it wants.
    return range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (clampNormalised (value))));
}

PresetManager::PresetManager (Options&& managerOptions, juce::Component* parent)
    : options (std::move (managerOptions)), dialogParent (parent), alive (std::make_shared<bool> (true))
{
    // Starts from the name already held in shownPreset, so the manager and the shared state agree
    // from the outset.
    syncCurrentPreset();
}

PresetManager::~PresetManager()
{
    *alive = false;
    for (auto& dialog : openDialogs)
    {
        if (dialog == nullptr)
            continue;
        // Result 0 is the cancel value, which the callbacks ignore anyway.
        dialog->exitModalState (0);
        // JUCE deletes the window later; it must not keep the parent's look and feel until then.
        dialog->setLookAndFeel (nullptr);
    }
}

//==============================================================================
Result PresetManager::saveUserPreset (const juce::String& name, bool overwrite)
{
    // Settings are captured before the name is checked; validation may rewrite the name, and the
    // normalised form is what is stored, compared and shown.
    const auto folders = getFolders();
    auto preset = capturePreset (name.toStdString());

    std::string normalised;
    if (auto checked = validatePresetName (preset.name, normalised); ! checked.wasOk())
        return checked;
    preset.name = normalised;

    std::string text;
    if (auto serialised = serialisePreset (preset, text); ! serialised.wasOk())
        return serialised;

    if (folders.folders.empty())
        return { ResultCode::noPresetFolder, "Could not find a place to keep presets." };

    // Unless overwrite is set, a preset of the same name in any folder stops the save with
    // alreadyExists, which onSaveNameEntered turns into a replace question.
    if (UserPresetEntry existing; ! overwrite && findPresetByName (folders, normalised, existing))
        return { ResultCode::alreadyExists, alreadyExistsMessage (existing.name) };

    const auto fileName = fileNameForPreset (normalised) + presetExtension;
    bool written = false;
    // Folders are tried in order. A folder that cannot form a path or whose write fails is
    // skipped, and the first successful atomic write ends the loop.
    for (const auto& folderText : folders.folders)
    {
        fs::path folder, target, existing;
        if (! pathFromUtf8 (folderText, folder) || ! joinPath (folder, fileName, target))
            continue;
        // Replacing a preset whose file name differs in letter case rewrites that file rather than adding a
        // second one beside it.
        if (findFileIgnoringCase (folder, fileName, existing))
            target = existing;

        const auto targetText = pathToUtf8 (target);
        if (! targetText.empty() && files::writeAtomically (targetText, text))
        {
            written = true;
            break;
        }
    }
    if (! written)
        return { ResultCode::writeFailed, "Could not write the preset. Check the presets folder and free space." };

    // Only currentPresetName changes here; shownPreset keeps what it held.
    currentPresetName = fromUtf8 (normalised);
    if (onUserPresetsChanged)
        onUserPresetsChanged();
    return Result::success();
}

Result PresetManager::loadUserPreset (const UserPresetEntry& entry)
{
    Preset preset;
    // The file is read and its product checked before anything touches the processor, so a broken
    // or foreign preset leaves every parameter as it was.
    if (auto loaded = loadPresetFile (getFolders(), entry.path, preset); ! loaded.wasOk())
        return loaded;
    if (preset.product != options.productCode)
        return { ResultCode::wrongProduct, "This preset belongs to a different plugin." };
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return { ResultCode::notOnMessageThread, "Presets must be loaded from the plugin window." };

    if (options.beforeLoad)
        options.beforeLoad();

    // Every savable parameter is set, and one missing from the file goes to its default, so the
    // result does not depend on the earlier settings. A parameter matched by skipParameterOnLoad
    // is left untouched instead.
    for (auto* parameter : getSavableParameters())
    {
        const auto id = parameter->paramID.toStdString();
        if (options.skipParameterOnLoad && options.skipParameterOnLoad (id))
            continue;

        auto value = parameter->getDefaultValue();
        const auto stored = std::find_if (preset.params.begin(), preset.params.end(),
                                          [&id] (const ParameterValue& p) { return p.id == id; });
        if (stored != preset.params.end())
            value = stored->value;

        // The stored value is clamped into 0..1, then nudged by settleValue so the parameter
        // reports it back exactly.
        parameter->setValueNotifyingHost (settleValue (*parameter, clampNormalised (value)));
    }

    if (options.applyExtras)
        options.applyExtras (preset);
    if (options.afterLoad)
        options.afterLoad();

    currentPresetName = fromUtf8 (preset.name);
    if (options.shownPreset != nullptr)
        options.shownPreset->setUserPreset (currentPresetName);
    if (onCurrentPresetChanged)
        onCurrentPresetChanged (currentPresetName);
    return Result::success();
}

Result PresetManager::renameUserPreset (const UserPresetEntry& entry, const juce::String& newName)
{
    const auto folders = getFolders();
    Preset preset;
    // Loading first makes an unreadable preset fail before any name or file work.
    if (auto loaded = loadPresetFile (folders, entry.path, preset); ! loaded.wasOk())
        return loaded;

    std::string normalised;
    if (auto checked = validatePresetName (newName.toStdString(), normalised); ! checked.wasOk())
        return checked;

    fs::path oldPath;
    if (! resolvePresetPath (folders, entry.path, oldPath))
        return { ResultCode::notInPresetFolder, "That is not one of this plugin's presets." };

    // Only the file system knows whether two names are one file (Windows ignores letter case, Linux does not), so
    // a rename keeps the old file only when the new name leads to that very file.
    fs::path newPath;
    // The new file goes into the old file's own folder, not into the first folder of the list.
    const bool pathFormed = joinPath (oldPath.parent_path(), fileNameForPreset (normalised) + presetExtension, newPath);
    const bool sameFile = pathFormed && isSameFile (newPath, oldPath);

    // The duplicate search skips the old file itself, so renaming "Lead" to "lead" does not
    // collide with the preset being renamed.
    if (UserPresetEntry existing; ! sameFile && findPresetByNameExcept (folders, normalised, oldPath, existing))
        return { ResultCode::alreadyExists, alreadyExistsMessage (existing.name) };

    preset.name = normalised;
    std::string text;
    if (auto serialised = serialisePreset (preset, text); ! serialised.wasOk())
        return serialised;

    const auto newPathText = pathFormed ? pathToUtf8 (newPath) : std::string();
    if (newPathText.empty())
        return { ResultCode::invalidName, "That name cannot be used as a file name." };

    // The new file is written before the old one is removed, so a failed write leaves the old
    // preset in place; a failed remove is ignored.
    if (! files::writeAtomically (newPathText, text))
        return { ResultCode::writeFailed, "Could not rename the preset." };

    if (! sameFile)
    {
        std::error_code ignored;
        fs::remove (oldPath, ignored);
    }

    const auto newDisplayName = fromUtf8 (normalised);
    // Each of the two names follows the rename only when it showed the old name.
    if (nameIsShown (currentPresetName, entry.name))
        currentPresetName = newDisplayName;
    if (options.shownPreset != nullptr && nameIsShown (options.shownPreset->get().userPresetName, entry.name))
        options.shownPreset->setUserPreset (newDisplayName);
    if (onUserPresetsChanged)
        onUserPresetsChanged();
    return Result::success();
}

Result PresetManager::deleteUserPreset (const UserPresetEntry& entry)
{
    fs::path path;
    if (! resolvePresetPath (getFolders(), entry.path, path))
        return { ResultCode::notInPresetFolder, "That is not one of this plugin's presets." };

    std::error_code error;
    // remove returns false when no file was there, so deleting a preset that is already gone
    // reports writeFailed.
    if (! fs::remove (path, error) || error)
        return { ResultCode::writeFailed, "Could not delete the preset." };

    if (nameIsShown (currentPresetName, entry.name))
        currentPresetName.clear();
    if (options.shownPreset != nullptr && nameIsShown (options.shownPreset->get().userPresetName, entry.name))
        options.shownPreset->clearUserPreset();
    if (onUserPresetsChanged)
        onUserPresetsChanged();
    return Result::success();
}

//==============================================================================
void PresetManager::showSaveDialog()
{
    showTextEntryDialog ("Save preset", "Name this preset:", currentPresetName, "Save",
                         [this] (const juce::String& text) { onSaveNameEntered (text); });
}

void PresetManager::onSaveNameEntered (const juce::String& text)
{
    const auto result = saveUserPreset (text, false);
    if (result.wasOk())
        return;

    if (result.code == ResultCode::alreadyExists)
    {
        // The confirm callback keeps the typed text and saves with overwrite, capturing the
        // settings as they are when Replace is pressed.
        showConfirmDialog ("Replace preset?", fromUtf8 (result.message) + " Replace it with the current settings?",
                           "Replace", [this, text] { onReplaceConfirmed (text); });
        return;
    }
    showMessage ("Could not save preset", result.message);
}

void PresetManager::onReplaceConfirmed (const juce::String& text)
{
    if (const auto result = saveUserPreset (text, true); ! result.wasOk())
        showMessage ("Could not save preset", result.message);
}

void PresetManager::showRenameDialog (UserPresetEntry entry)
{
    // The initial text is taken before entry is moved into the callback.
    const auto initialText = fromUtf8 (entry.name);
    showTextEntryDialog ("Rename preset", "New name:", initialText, "Rename",
                         [this, entry = std::move (entry)] (const juce::String& text)
                         {
                             if (const auto result = renameUserPreset (entry, text); ! result.wasOk())
                                 showMessage ("Could not rename preset", result.message);
                         });
}

void PresetManager::showDeleteDialog (UserPresetEntry entry)
{
    // The message is built before entry is moved into the lambda.
    const auto message = "Delete \"" + fromUtf8 (entry.name) + "\"? This cannot be undone.";
    showConfirmDialog ("Delete preset?", message, "Delete",
                       [this, entry = std::move (entry)]
                       {
                           if (const auto result = deleteUserPreset (entry); ! result.wasOk())
                               showMessage ("Could not delete preset", result.message);
                       });
}

juce::File PresetManager::preparePresetFolder() const
{
    // Prefers the first candidate that already is a directory; otherwise the first candidate is
    // used and created.
    const auto folders = getFolders().folders;
    if (folders.empty())
        return {};

    auto chosen = folders.front();
    for (const auto& folderText : folders)
    {
        fs::path folder;
        std::error_code error;
        if (pathFromUtf8 (folderText, folder) && fs::is_directory (folder, error))
        {
            chosen = folderText;
            break;
        }
    }

    // juce::File takes absolute paths only.
    fs::path chosenPath;
    if (! pathFromUtf8 (chosen, chosenPath) || ! chosenPath.is_absolute())
        return {};

    const juce::File folder (fromUtf8 (chosen));
    // The result of createDirectory is not checked; the isDirectory test afterwards decides, and
    // an empty File means there is no usable folder.
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.isDirectory() ? folder : juce::File();
}

void PresetManager::showPresetFolder()
{
    if (const auto folder = preparePresetFolder(); folder != juce::File())
        folder.revealToUser();
}

void PresetManager::clearCurrentPreset()
{
    currentPresetName.clear();
    if (options.shownPreset != nullptr)
        options.shownPreset->clearUserPreset();
}

void PresetManager::syncCurrentPreset()
{
    // Without shownPreset the name becomes empty.
    currentPresetName = options.shownPreset != nullptr ? options.shownPreset->get().userPresetName : juce::String();
}

//==============================================================================
juce::AlertWindow* PresetManager::createDialog (const juce::String& title, const juce::String& message)
{
    // The window is made with new; the final true passed to enterModalState makes it delete itself
    // when dismissed, and openDialogs only tracks it.
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, dialogParent);
    if (dialogParent != nullptr)
        window->setLookAndFeel (&dialogParent->getLookAndFeel());

    // Entries that have become null are dropped before each new dialog is added, so the list does
    // not grow with every dialog shown.
    openDialogs.erase (std::remove_if (openDialogs.begin(), openDialogs.end(),
                                       [] (const auto& dialog) { return dialog == nullptr; }),
                       openDialogs.end());
    openDialogs.emplace_back (window);
    return window;
}

void PresetManager::showTextEntryDialog (const juce::String& title, const juce::String& message,
                                         const juce::String& initialText, const juce::String& okText,
                                         std::function<void (const juce::String&)> onText)
{
    auto* window = createDialog (title, message);
    window->addTextEditor ("name", initialText, {}, false);
    if (auto* editor = window->getTextEditor ("name"))
    {
        editor->setInputRestrictions (64);
        // The window gives the keyboard focus to the first of its focus order, both when it enters its modal
        // state and each time its peer gains the system focus. Its buttons carry the explicit order 1; the
        // field takes the same order and, standing above them, comes first, so the name is typed at once (the
        // field selects its whole text when it is focused).
        editor->setExplicitFocusOrder (1);
    }
    window->addButton (okText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback reads the text from the window, so it checks both that the manager is alive and
    // that the window still exists.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [stillAlive = alive, safeWindow, onText = std::move (onText)] (int result)
                                 {
                                     // Only the confirming button or Return gives result 1;
                                     // Cancel, Escape and the destructor's exit give 0 and do
                                     // nothing.
                                     if (! *stillAlive || result != 1 || safeWindow == nullptr)
                                         return;
                                     const auto* editor = safeWindow->getTextEditor ("name");
                                     onText (editor != nullptr ? editor->getText() : juce::String());
                                 }),
                             true);
}

void PresetManager::showConfirmDialog (const juce::String& title, const juce::String& message,
                                       const juce::String& confirmText, std::function<void()> onConfirm)
{
    auto* window = createDialog (title, message);
    window->addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [stillAlive = alive, onConfirm = std::move (onConfirm)] (int result)
                                 {
                                     if (*stillAlive && result == 1)
                                         onConfirm();
                                 }),
                             true);
}

void PresetManager::showMessage (const juce::String& title, const std::string& message)
{
    auto* window = createDialog (title, fromUtf8 (message));
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    // A plain notice with no callback, deleted when dismissed.
    window->enterModalState (true, nullptr, true);
}

//==============================================================================
FolderList PresetManager::getFolders() const
{
    // A non-empty folderOverride replaces the default candidates entirely.
    return { options.productCode, options.folderOverride.empty() ? defaultPresetFolders (options.productFolderName)
                                                                 : options.folderOverride };
}

std::vector<juce::AudioProcessorParameterWithID*> PresetManager::getSavableParameters() const
{
    std::vector<juce::AudioProcessorParameterWithID*> savable;
    if (options.processor == nullptr)
        return savable;

    // The bypass parameter, parameters without an ID, excluded IDs and IDs that isValidParameterId
    // refuses are never saved or loaded.
    const auto* bypass = options.processor->getBypassParameter();
    const auto& excluded = options.excludedParameterIds;
    for (auto* parameter : options.processor->getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr || parameter == bypass)
            continue;

        const auto id = withId->paramID.toStdString();
        if (std::find (excluded.begin(), excluded.end(), id) == excluded.end() && isValidParameterId (id))
            savable.push_back (withId);
    }
    return savable;
}

Preset PresetManager::capturePreset (const std::string& name) const
{
    Preset preset;
    preset.product = options.productCode;
    preset.name = name;
    for (const auto* parameter : getSavableParameters())
        preset.params.push_back ({ parameter->paramID.toStdString(), parameter->getValue() });

    // addExtras runs after the parameters are captured and may add to or change the preset.
    if (options.addExtras)
        options.addExtras (preset);
    return preset;
}
} // namespace palven::presets
