/*
 * Runs PresetManager against a real processor and a folder owned by each test. Saving writes the
 * bus parameters, plus any extras from a hook, to a .pvpreset file. Loading reads one back through
 * the beforeLoad, skip, applyExtras and afterLoad hooks. Rename, delete and the shown-preset name
 * are checked too. Each refusal is checked by numeric code and message, and by unchanged files,
 * parameters, state revision and shown names, using values() snapshots taken before and after. A
 * second fixture opens the manager's dialogs as real windows and answers them with buttons, keys
 * and peer input, including the Replace confirmation and closing on destruction.
 */
#include "services/presets/PresetManager.h"

#include "core/PluginProcessor.h"
#include "services/presets/PresetFiles.h"
#include "services/presets/PresetOptions.h"
#include "tests/services/PresetTestFolder.h"
#include "tests/services/PresetUiSupport.h"
#include "tests/support/PeerInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace palven::presets
{
namespace
{
    namespace fs = std::filesystem;
    using testsupport::PresetTestFolder;

    // The stored parameters in the processor's own order; getSavableParameters and every saved
    // file must list exactly these, in this order.
    const std::vector<std::string> busIds { "allsat", "mix",   "eq_low", "eq_lowmid", "eq_highmid",
                                            "eq_air", "push",  "flood",  "space",     "width",
                                            "busout", "eq_on", "push_on", "space_on", "width_on" };
    // Parameters a preset never holds; they must equal the options' excludedParameterIds and keep
    // their values through any load.
    const std::vector<std::string> excludedIds { "tone", "mute", "trim", "comp", "bypass" };

    std::string readText (const fs::path& path)
    {
        std::ifstream stream (path, std::ios::binary);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    Preset readPreset (const fs::path& path)
    {
        Preset preset;
        // A parse failure is recorded, but the default Preset is still returned so the test can go
        // on.
        EXPECT_TRUE (parsePreset (readText (path), "Vlk1", preset).wasOk()) << path;
        return preset;
    }

    std::vector<std::string> idsOf (const Preset& preset)
    {
        std::vector<std::string> ids;
        for (const auto& p : preset.params)
            ids.push_back (p.id);
        return ids;
    }
} // namespace

/** A real processor and a preset store working on a folder of the test's own. */
class PresetManagerTest : public ::testing::Test
{
protected:
    // Every test starts with a manager that sees only the test folder, so no real user folder is
    // read or written.
    PresetManagerTest() { manager = makeManager(); }

    std::unique_ptr<PresetManager> makeManager (juce::Component* parent = nullptr)
    {
        auto options = makePresetOptions (processor);
        // Replaces the default folders; everything else in the options comes from the processor.
        options.folderOverride = { folder.utf8 };
        return std::make_unique<PresetManager> (std::move (options), parent);
    }

    juce::RangedAudioParameter& parameter (const std::string& id)
    {
        auto* found = processor.getParameters().getParameter (id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    /** Every parameter to one of two patterns, switches included. */
    void setEverything (bool second)
    {
        // Goes through all processor parameters, not just the bus list, so excluded ones change as
        // well.
        for (auto* p : processor.juce::AudioProcessor::getParameters())
        {
            // Two-step parameters count as switches and get 1 or 0; all others get 0.3 or 0.7, so
            // the two patterns differ in every parameter.
            const bool isSwitch = p->getNumSteps() == 2;
            p->setValueNotifyingHost (isSwitch ? (second ? 0.0f : 1.0f) : (second ? 0.7f : 0.3f));
        }
    }

    // Snapshot of bus and excluded parameters by ID; comparing two maps shows any change either
    // way.
    std::map<std::string, float> values()
    {
        std::map<std::string, float> all;
        for (const auto& id : busIds)
            all[id] = parameter (id).getValue();
        for (const auto& id : excludedIds)
            all[id] = parameter (id).getValue();
        return all;
    }

    // Finds the entry through listUserPresets, so tests use what the listing really offers, not a
    // path built by hand.
    UserPresetEntry entry (const std::string& name)
    {
        for (const auto& listed : listUserPresets (manager->getFolders()))
            if (listed.name == name)
                return listed;
        ADD_FAILURE() << "no preset " << name;
        return {};
    }

    juce::String shownName() { return processor.getShownPreset().get().userPresetName; }

    // Declared before manager, so it is destroyed after the manager that points to it.
    VelkSummingAudioProcessor processor;
    PresetTestFolder folder;
    std::unique_ptr<PresetManager> manager;
};

TEST_F (PresetManagerTest, OptionsAreThoseOfThisProcessor)
{
    const auto& options = manager->getOptions();
    EXPECT_EQ (options.processor, &processor);
    EXPECT_EQ (options.productCode, "Vlk1");
    EXPECT_EQ (options.productFolderName, "Velk Summing");
    EXPECT_EQ (options.excludedParameterIds, excludedIds);
    EXPECT_EQ (options.shownPreset, &processor.getShownPreset());
    // afterLoad is the only hook the processor supplies.
    EXPECT_FALSE (options.beforeLoad || options.skipParameterOnLoad || options.addExtras || options.applyExtras);

    const auto before = processor.getStateRevision();
    // afterLoad raises the state revision by exactly one.
    options.afterLoad();
    EXPECT_EQ (processor.getStateRevision(), before + 1);

    EXPECT_EQ (manager->getFolders().folders, std::vector<std::string> { folder.utf8 });
    EXPECT_EQ (manager->getFolders().product, "Vlk1");
    // Without an override the folders are the product's default ones.
    const PresetManager defaultFolders (makePresetOptions (processor), nullptr);
    EXPECT_EQ (defaultFolders.getFolders().folders, defaultPresetFolders ("Velk Summing"));
}

TEST_F (PresetManagerTest, SavableParametersAreTheBusControlsInProcessorOrder)
{
    std::vector<std::string> ids;
    for (const auto* p : manager->getSavableParameters())
        ids.push_back (p->paramID.toStdString());
    EXPECT_EQ (ids, busIds);
}

TEST_F (PresetManagerTest, SaveStoresTheTrimmedNameAndTheBusSettings)
{
    setEverything (false);
    const auto saved = values();
    const auto revision = processor.getStateRevision();
    int changes = 0;
    manager->onUserPresetsChanged = [&changes] { ++changes; };

    // The spaces around the name are trimmed for both the file name and the stored name.
    const auto result = manager->saveUserPreset ("  My Mix  ", false);
    ASSERT_TRUE (result.wasOk()) << result.message;

    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "My Mix.pvpreset" });
    const auto preset = readPreset (folder.path / "My Mix.pvpreset");
    EXPECT_EQ (preset.name, "My Mix");
    EXPECT_EQ (idsOf (preset), busIds);
    for (const auto& p : preset.params)
        EXPECT_EQ (p.value, saved.at (p.id)) << p.id;
    // No addExtras hook, so the file has no extras.
    EXPECT_TRUE (preset.extras.empty());

    EXPECT_EQ (manager->currentPresetName, "My Mix");
    EXPECT_EQ (changes, 1);
    // The session records a name only when a preset is loaded or renamed.
    EXPECT_EQ (shownName(), "");
    // Saving leaves the state revision alone.
    EXPECT_EQ (processor.getStateRevision(), revision);
}

TEST_F (PresetManagerTest, SaveRefusalsCarryTheirCodeAndMessageAndChangeNothing)
{
    ASSERT_TRUE (manager->saveUserPreset ("Mix", false).wasOk());
    manager->currentPresetName = "Before";

    PresetTestFolder blocked;
    // A regular file given as the preset folder makes the write fail with code 3. Its size is
    // checked afterwards to show it was not overwritten.
    const auto blockingFile = blocked.writeFile ("not a folder", "x");

    const struct
    {
        const char* label;
        std::vector<std::string> folders;   // empty: no preset folder at all
        std::string productFolderName;
        juce::String name;
        int code;
        std::string message;
    } cases[] = {
        { "empty name", { folder.utf8 }, "Velk Summing", "   ", 1, "A preset needs a name." },
        { "long name", { folder.utf8 }, "Velk Summing", juce::String::repeatedString ("x", 65), 1,
          "Preset names can be up to 64 characters." },
        { "existing", { folder.utf8 }, "Velk Summing", "Mix", 11, "A preset called \"Mix\" already exists." },
        { "existing in other case", { folder.utf8 }, "Velk Summing", " MIX", 11,
          "A preset called \"Mix\" already exists." },
        { "no folder", {}, "", "Fresh", 2, "Could not find a place to keep presets." },
        { "folder is a file", { blockingFile }, "Velk Summing", "Fresh", 3,
          "Could not write the preset. Check the presets folder and free space." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A separate store per case, each starting with the name "Before", which no refusal may
        // change.
        auto options = makePresetOptions (processor);
        options.folderOverride = c.folders;
        options.productFolderName = c.productFolderName;
        PresetManager store (std::move (options), nullptr);
        store.currentPresetName = "Before";

        const auto result = store.saveUserPreset (c.name, false);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (store.currentPresetName, "Before");
    }
    // Only the file saved before the refusals exists.
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Mix.pvpreset" });
    EXPECT_EQ (fs::file_size (blockingFile), 1u);
}

TEST_F (PresetManagerTest, OverwritingReplacesTheStoredSettings)
{
    setEverything (false);
    ASSERT_TRUE (manager->saveUserPreset ("Mix", false).wasOk());
    setEverything (true);
    const auto replaced = values();
    ASSERT_TRUE (manager->saveUserPreset ("Mix", true).wasOk());

    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Mix.pvpreset" });
    const auto preset = readPreset (folder.path / "Mix.pvpreset");
    EXPECT_EQ (preset.params[0].value, replaced.at ("allsat"));
}

// Linux tells "Mix" and "MIX" apart; the presets must not, or the listing would hide one of two files.
TEST_F (PresetManagerTest, SavingInOtherLetterCaseReplacesTheSamePreset)
{
    ASSERT_TRUE (manager->saveUserPreset ("Mix", false).wasOk());
    // The refusal quotes the name stored in the existing file, "Mix", not the one just typed.
    const auto refused = manager->saveUserPreset ("MIX", false);
    EXPECT_EQ (refused.code, 11);
    EXPECT_EQ (refused.message, "A preset called \"Mix\" already exists.");

    // Overwriting in another case replaces the file instead of adding a second one, and the stored
    // name takes the new spelling.
    ASSERT_TRUE (manager->saveUserPreset ("MIX", true).wasOk());
    const auto files = folder.fileNames();
    ASSERT_EQ (files.size(), 1u);
    EXPECT_EQ (readPreset (folder.path / files[0]).name, "MIX");
    const auto listed = listUserPresets (manager->getFolders());
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].name, "MIX");
}

TEST_F (PresetManagerTest, LoadingSetsOnlyTheSavableParameters)
{
    setEverything (false);
    const auto saved = values();
    ASSERT_TRUE (manager->saveUserPreset ("Mix", false).wasOk());
    // Cleared so the load has to set it again.
    manager->currentPresetName.clear();

    setEverything (true);
    const auto changed = values();
    const auto revision = processor.getStateRevision();
    juce::String reported;
    manager->onCurrentPresetChanged = [&reported] (const juce::String& name) { reported = name; };

    const auto result = manager->loadUserPreset (entry ("Mix"));
    ASSERT_TRUE (result.wasOk()) << result.message;

    for (const auto& id : busIds)
        EXPECT_EQ (parameter (id).getValue(), saved.at (id)) << id;
    for (const auto& id : excludedIds)
        EXPECT_EQ (parameter (id).getValue(), changed.at (id)) << id;
    EXPECT_EQ (manager->currentPresetName, "Mix");
    EXPECT_EQ (reported, "Mix");
    EXPECT_EQ (shownName(), "Mix");
    // Loading a user preset clears the factory program to -1.
    EXPECT_EQ (processor.getShownPreset().get().factoryProgram, -1);
    // The load raises the revision once, through afterLoad.
    EXPECT_EQ (processor.getStateRevision(), revision + 1);
}

TEST_F (PresetManagerTest, LoadingGivesMissingParametersTheirDefaultsAndIgnoresTheRest)
{
    setEverything (true);
    const auto changed = values();
    // No "mix" and no "eq_on"; Channel controls, the bypass and an unknown ID that must not be applied.
    folder.writePreset ("Odd.pvpreset", "Odd", "Vlk1",
                        { { "allsat", 0.25f }, { "tone", 1.0f }, { "mute", 0.0f }, { "trim", 0.0f }, { "comp", 1.0f },
                          { "bypass", 1.0f }, { "unknown", 0.5f }, { "busout", 7.0f }, { "width", -3.0f } });
    ASSERT_TRUE (manager->loadUserPreset (entry ("Odd")).wasOk());

    EXPECT_EQ (parameter ("allsat").getValue(), 0.25f);
    EXPECT_EQ (parameter ("mix").getValue(), parameter ("mix").getDefaultValue());
    // eq_on is absent from the file, so it goes back from the 0 that setEverything(true) gave it
    // to 1.
    EXPECT_EQ (parameter ("eq_on").getValue(), 1.0f);
    EXPECT_EQ (parameter ("busout").getValue(), 1.0f);   // stored values are clamped to 0..1
    EXPECT_EQ (parameter ("width").getValue(), 0.0f);
    for (const auto& id : excludedIds)
        EXPECT_EQ (parameter (id).getValue(), changed.at (id)) << id;
}

TEST_F (PresetManagerTest, FailedLoadsTouchNothing)
{
    PresetTestFolder elsewhere;
    // The valid text is kept after its file is deleted, so oversized and truncated copies can be
    // built from real preset content.
    const auto valid = folder.writePreset ("Gone.pvpreset", "Gone");
    const auto validText = readText (valid);
    fs::remove (valid);
    folder.writePreset ("Other.pvpreset", "Other", "Othr", { { "allsat", 0.0f } });
    // Padding of maxPresetBytes makes the file too large whatever the length of the valid text.
    folder.writeFile ("Huge.pvpreset", validText + std::string (maxPresetBytes, ' '));
    // Dropping the last five bytes gives a file that fails to parse (code 8).
    folder.writeFile ("Cut.pvpreset", validText.substr (0, validText.size() - 5));
    // A directory with the preset extension is treated as a missing file (code 5).
    fs::create_directory (folder.path / "Dir.pvpreset");

    const struct
    {
        UserPresetEntry entry;
        int code;
        const char* message;
    } cases[] = {
        { { "Far", elsewhere.writePreset ("Far.pvpreset", "Far") }, 6, "That is not one of this plugin's presets." },
        { { "Up", folder.utf8 + "/../Up.pvpreset" }, 6, "That is not one of this plugin's presets." },
        { { "Gone", valid }, 5, "The preset file is missing." },
        { { "Dir", folder.utf8 + "/Dir.pvpreset" }, 5, "The preset file is missing." },
        { { "Other", folder.utf8 + "/Other.pvpreset" }, 9, "This preset belongs to a different plugin." },
        { { "Huge", folder.utf8 + "/Huge.pvpreset" }, 7, "That file is too large to be a preset." },
        { { "Cut", folder.utf8 + "/Cut.pvpreset" }, 8, "The preset file is damaged." },
    };

    setEverything (true);
    const auto before = values();
    const auto revision = processor.getStateRevision();
    manager->currentPresetName = "Shown";
    processor.getShownPreset().setUserPreset ("Shown");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry.path);
        const auto result = manager->loadUserPreset (c.entry);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
    }

    // Off the message thread the load is refused before any parameter is written.
    folder.writePreset ("Good.pvpreset", "Good", "Vlk1", { { "allsat", 0.0f } });
    Result offThread;
    // The load on another thread must be refused with code 13; join is called at once, so the
    // captured references stay valid.
    std::thread ([&] { offThread = manager->loadUserPreset (entry ("Good")); }).join();
    EXPECT_EQ (offThread.code, 13);
    EXPECT_EQ (offThread.message, "Presets must be loaded from the plugin window.");

    // After every refusal, parameters, revision and both shown names are exactly as before.
    EXPECT_EQ (values(), before);
    EXPECT_EQ (processor.getStateRevision(), revision);
    EXPECT_EQ (manager->currentPresetName, "Shown");
    EXPECT_EQ (shownName(), "Shown");
}

TEST_F (PresetManagerTest, LoadedValuesLandExactlyOnTheStoredValueWheneverANeighbourCan)
{
    // Every legal step of the 0.05 dB EQ grid and the 0.1 dB output grid, stored as the parameter reports it and
    // one float step off: afterwards the parameter reports the stored value whenever a value within four float
    // steps maps onto it.
    for (const auto* id : { "eq_low", "busout" })
    {
        auto& p = parameter (id);
        const auto& range = p.getNormalisableRange();
        int settled = 0;
        // Number of grid steps; lround keeps a quotient just below a whole number from losing a
        // step.
        const auto steps = static_cast<int> (std::lround ((range.end - range.start) / range.interval));
        for (int i = 0; i <= steps; ++i)
        {
            const auto real = range.start + static_cast<float> (i) * range.interval;
            const auto exact = p.convertTo0to1 (real);
            // Each grid value is stored once as its exact normalised value and once as the next
            // float above it.
            for (const auto stored : { exact, std::nextafter (exact, 1.0f) })
            {
                bool reachable = false;
                auto up = stored, down = stored;
                // Searches up to four float steps either way for a value whose round trip lands on
                // the stored value. Only when one exists must the load reproduce the stored value
                // exactly.
                for (int step = 0; step <= 4 && ! reachable; ++step)
                {
                    reachable = roundTripNormalised (p, up) == stored || roundTripNormalised (p, down) == stored;
                    up = std::nextafter (up, 1.0f);
                    down = std::nextafter (down, 0.0f);
                }
                // The same file is rewritten each time and found again by the name "Grid".
                folder.writePreset ("Grid.pvpreset", "Grid", "Vlk1", { { id, stored } });
                ASSERT_TRUE (manager->loadUserPreset (entry ("Grid")).wasOk());
                if (reachable)
                    EXPECT_EQ (p.getValue(), stored) << id << " " << real;
                else
                    EXPECT_EQ (p.getValue(), roundTripNormalised (p, stored)) << id << " " << real;
                // Counts values the load could only hit exactly through a neighbour, because the
                // plain round trip moves off them; the count is recorded as a test property.
                settled += reachable && roundTripNormalised (p, stored) != stored;
            }
        }
        RecordProperty (std::string ("settled_") + id, settled);
    }
}

TEST_F (PresetManagerTest, LoadRunsTheHooksInOrder)
{
    std::vector<std::string> calls;
    auto options = makePresetOptions (processor);
    options.folderOverride = { folder.utf8 };
    options.beforeLoad = [&] { calls.push_back ("before allsat=" + std::to_string (parameter ("allsat").getValue())); };
    // Skipping mix on load leaves it at 1, though the file holds 0.
    options.skipParameterOnLoad = [&] (const std::string& id) { return id == "mix"; };
    options.addExtras = [] (Preset& preset) { preset.extras.push_back ({ "seed", "42" }); };
    options.applyExtras = [&] (const Preset& preset)
    { calls.push_back ("extras " + preset.extras.at (0).value + " allsat=" + std::to_string (parameter ("allsat").getValue())); };
    options.afterLoad = [&] { calls.push_back ("after"); };
    PresetManager store (std::move (options), nullptr);
    store.onCurrentPresetChanged = [&] (const juce::String& name) { calls.push_back ("changed " + name.toStdString()); };

    parameter ("allsat").setValueNotifyingHost (0.0f);
    parameter ("mix").setValueNotifyingHost (0.0f);
    ASSERT_TRUE (store.saveUserPreset ("Hooks", false).wasOk());
    EXPECT_EQ (readPreset (folder.path / "Hooks.pvpreset").extras.size(), 1u);

    parameter ("allsat").setValueNotifyingHost (1.0f);
    parameter ("mix").setValueNotifyingHost (1.0f);
    ASSERT_TRUE (store.loadUserPreset (entry ("Hooks")).wasOk());
    // Order of calls: beforeLoad before any parameter is written, then extras, then afterLoad, and
    // the change callback last.
    EXPECT_EQ (calls, (std::vector<std::string> { "before allsat=1.000000", "extras 42 allsat=0.000000", "after",
                                                  "changed Hooks" }));
    EXPECT_EQ (parameter ("mix").getValue(), 1.0f);
}

TEST_F (PresetManagerTest, RenameKeepsTheStoredSettingsAndFollowsTheShownName)
{
    setEverything (false);
    const auto stored = values();
    ASSERT_TRUE (manager->saveUserPreset ("Mix", false).wasOk());
    ASSERT_TRUE (manager->loadUserPreset (entry ("Mix")).wasOk());
    setEverything (true);
    const auto revision = processor.getStateRevision();

    // Renaming moves the file without rewriting its settings, so the later setEverything(true) is
    // not stored and the revision stays put.
    const auto result = manager->renameUserPreset (entry ("Mix"), "  Bus Glue ");
    ASSERT_TRUE (result.wasOk()) << result.message;
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Bus Glue.pvpreset" });
    const auto preset = readPreset (folder.path / "Bus Glue.pvpreset");
    EXPECT_EQ (preset.name, "Bus Glue");
    for (const auto& p : preset.params)
        EXPECT_EQ (p.value, stored.at (p.id)) << p.id;
    EXPECT_EQ (manager->currentPresetName, "Bus Glue");
    EXPECT_EQ (shownName(), "Bus Glue");
    EXPECT_EQ (processor.getStateRevision(), revision);

    // Renaming a preset that is not shown leaves the shown names alone.
    folder.writePreset ("Other.pvpreset", "Other");
    // Renaming a preset that is not the current one leaves both shown names unchanged.
    ASSERT_TRUE (manager->renameUserPreset (entry ("Other"), "Another").wasOk());
    EXPECT_EQ (manager->currentPresetName, "Bus Glue");
    EXPECT_EQ (shownName(), "Bus Glue");
}

TEST_F (PresetManagerTest, RenameRefusalsLeaveTheOldFile)
{
    folder.writePreset ("Mix.pvpreset", "Mix");
    folder.writePreset ("Drums.pvpreset", "Drums");
    PresetTestFolder elsewhere;
    const auto mix = entry ("Mix");

    const struct
    {
        const char* label;
        UserPresetEntry entry;
        juce::String newName;
        int code;
        std::string message;
    } cases[] = {
        { "taken", mix, "Drums", 11, "A preset called \"Drums\" already exists." },
        { "taken in other case", mix, "DRUMS", 11, "A preset called \"Drums\" already exists." },
        { "bad name", mix, "", 1, "A preset needs a name." },
        { "outside", { "Far", elsewhere.writePreset ("Far.pvpreset", "Far") }, "Near", 6,
          "That is not one of this plugin's presets." },
        { "gone", { "Gone", folder.utf8 + "/Gone.pvpreset" }, "Here", 5, "The preset file is missing." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto result = manager->renameUserPreset (c.entry, c.newName);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
    }
    // Both files keep their names and contents after every refusal.
    EXPECT_EQ (folder.fileNames(), (std::vector<std::string> { "Drums.pvpreset", "Mix.pvpreset" }));
    EXPECT_EQ (readPreset (folder.path / "Mix.pvpreset").name, "Mix");
    EXPECT_EQ (readPreset (folder.path / "Drums.pvpreset").name, "Drums");
}

TEST_F (PresetManagerTest, RenamingToOtherLetterCaseLeavesExactlyOneFile)
{
    ASSERT_TRUE (manager->saveUserPreset ("Mix", false).wasOk());
    ASSERT_TRUE (manager->loadUserPreset (entry ("Mix")).wasOk());

    // Covers a change to upper case, a change back to lower case, and a rename to the same name;
    // each must leave one file and update both shown names.
    for (const auto* name : { "MIX", "mix", "mix" })
    {
        SCOPED_TRACE (name);
        const auto current = listUserPresets (manager->getFolders());
        ASSERT_EQ (current.size(), 1u);
        const auto result = manager->renameUserPreset (current[0], name);
        ASSERT_TRUE (result.wasOk()) << result.message;

        const auto files = folder.fileNames();
        ASSERT_EQ (files.size(), 1u);
        EXPECT_EQ (readPreset (folder.path / files[0]).name, name);
        EXPECT_EQ (manager->currentPresetName, name);
        EXPECT_EQ (shownName(), name);
    }
}

#ifndef _WIN32
// Two files whose names differ only in letter case can exist on Linux (copied in by hand); a rename must never
// write over the other one.
TEST_F (PresetManagerTest, RenameNeverOverwritesAPresetWhoseNameDiffersOnlyInCase)
{
    folder.writePreset ("Mix.pvpreset", "Mix");
    folder.writePreset ("mix.pvpreset", "mix");
    const UserPresetEntry upper { "Mix", folder.utf8 + "/Mix.pvpreset" };

    // The lower-case file is another preset here, not the same one in another case, so the rename
    // is refused and both files stay.
    const auto result = manager->renameUserPreset (upper, "mix");
    EXPECT_EQ (result.code, 11);
    EXPECT_EQ (result.message, "A preset called \"mix\" already exists.");
    EXPECT_EQ (readPreset (folder.path / "Mix.pvpreset").name, "Mix");
    EXPECT_EQ (readPreset (folder.path / "mix.pvpreset").name, "mix");
}
#endif

TEST_F (PresetManagerTest, DeleteRemovesTheFileAndForgetsTheShownName)
{
    ASSERT_TRUE (manager->saveUserPreset ("Mix", false).wasOk());
    ASSERT_TRUE (manager->saveUserPreset ("Other", false).wasOk());
    ASSERT_TRUE (manager->loadUserPreset (entry ("Mix")).wasOk());
    int changes = 0;
    manager->onUserPresetsChanged = [&changes] { ++changes; };

    ASSERT_TRUE (manager->deleteUserPreset (entry ("Other")).wasOk());
    EXPECT_EQ (manager->currentPresetName, "Mix");
    EXPECT_EQ (shownName(), "Mix");

    // Deleting the current preset clears both shown names; deleting another one leaves them.
    ASSERT_TRUE (manager->deleteUserPreset (entry ("Mix")).wasOk());
    EXPECT_TRUE (folder.fileNames().empty());
    EXPECT_EQ (manager->currentPresetName, "");
    EXPECT_EQ (shownName(), "");
    // One change notification per delete.
    EXPECT_EQ (changes, 2);
}

TEST_F (PresetManagerTest, DeleteRefusesAnythingButAPresetFileInTheFolder)
{
    PresetTestFolder elsewhere;
    fs::create_directory (folder.path / "Dir.pvpreset");
    folder.writeFile ("Notes.txt", "keep");
    const struct
    {
        UserPresetEntry entry;
    } cases[] = {
        { { "Far", elsewhere.writePreset ("Far.pvpreset", "Far") } },
        { { "Up", folder.utf8 + "/../" + pathToUtf8 (folder.path.filename()) + "/Notes.txt" } },
        { { "Notes", folder.utf8 + "/Notes.txt" } },
        { { "Dir", folder.utf8 + "/Dir.pvpreset" } },
        { { "Gone", folder.utf8 + "/Gone.pvpreset" } },
    };
    // Every case, a missing file included, gets code 6 here.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entry.path);
        const auto result = manager->deleteUserPreset (c.entry);
        EXPECT_EQ (result.code, 6);
        EXPECT_EQ (result.message, "That is not one of this plugin's presets.");
    }
    EXPECT_TRUE (fs::is_directory (folder.path / "Dir.pvpreset"));
    EXPECT_TRUE (fs::exists (folder.path / "Notes.txt"));
    EXPECT_TRUE (fs::exists (elsewhere.path / "Far.pvpreset"));
}

TEST_F (PresetManagerTest, CurrentPresetFollowsTheProcessorsShownPreset)
{
    processor.getShownPreset().setUserPreset ("From Session");
    processor.getShownPreset().factoryProgram = 3;
    const auto fresh = makeManager();
    EXPECT_EQ (fresh->currentPresetName, "From Session");

    // Clearing drops only the user preset name; the factory program stays 3.
    fresh->clearCurrentPreset();
    EXPECT_EQ (fresh->currentPresetName, "");
    EXPECT_EQ (shownName(), "");
    EXPECT_EQ (processor.getShownPreset().get().factoryProgram, 3);

    processor.getShownPreset().setUserPreset ("Again");
    // syncCurrentPreset reads the processor's shown name again.
    fresh->syncCurrentPreset();
    EXPECT_EQ (fresh->currentPresetName, "Again");

    auto options = makePresetOptions (processor);
    // With no shownPreset the manager starts with no name, and clearing does not reach the
    // processor.
    options.shownPreset = nullptr;
    PresetManager unmirrored (std::move (options), nullptr);
    EXPECT_EQ (unmirrored.currentPresetName, "");
    unmirrored.clearCurrentPreset();
    EXPECT_EQ (shownName(), "Again");
}

TEST_F (PresetManagerTest, ThePresetFolderIsCreatedWhenShownAndNothingHappensWithoutOne)
{
    const auto missing = folder.path / "not yet";
    auto options = makePresetOptions (processor);
    options.folderOverride = { pathToUtf8 (missing), folder.utf8 };
    // With a missing first candidate and an existing second, the existing one is chosen; with only
    // a missing one, it is created.
    const PresetManager store (std::move (options), nullptr);
    // An existing folder is preferred over a missing first one.
    // Compared as paths: on Windows JUCE writes backslashes where the test home may have forward slashes.
    const auto asPath = [] (const juce::File& f) { return fs::path (f.getFullPathName().toStdString()).lexically_normal(); };
    EXPECT_EQ (asPath (store.preparePresetFolder()), fs::path (folder.utf8).lexically_normal());

    auto firstOnly = makePresetOptions (processor);
    firstOnly.folderOverride = { pathToUtf8 (missing) };
    const PresetManager creating (std::move (firstOnly), nullptr);
    EXPECT_EQ (asPath (creating.preparePresetFolder()), missing.lexically_normal());
    EXPECT_TRUE (fs::is_directory (missing));

    // An empty product folder name and no override leave no candidates. An empty File comes back,
    // and showPresetFolder is called with nothing to show.
    auto none = makePresetOptions (processor);
    none.productFolderName = "";
    PresetManager nowhere (std::move (none), nullptr);
    EXPECT_EQ (nowhere.preparePresetFolder(), juce::File());
    nowhere.showPresetFolder();
}

//==============================================================================
/** The dialogs as real windows under the test's own X server, answered through their buttons. */
class PresetDialogTest : public testsupport::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // When the window base skips the test, no parent or manager is set up.
        if (IsSkipped())
            return;
        // The dialogs are expected to take this look-and-feel from the parent.
        parent.setLookAndFeel (&parentLook);
        parent.setSize (600, 400);
        auto options = makePresetOptions (processor);
        options.folderOverride = { folder.utf8 };
        manager = std::make_unique<PresetManager> (std::move (options), &parent);
    }

    void TearDown() override
    {
        // The manager goes first, so its dialogs close before the window base tears down. The
        // parent's look-and-feel is cleared after that.
        manager.reset();
        WindowTest::TearDown();
        parent.setLookAndFeel (nullptr);
    }

    /** The open alert's content; fails the test when there is none. */
    testsupport::AlertContent openAlert()
    {
        // Pumps messages until an alert is open, then handles what is still pending so the content
        // is settled before it is read.
        EXPECT_TRUE (testsupport::pumpUntil ([] { return testsupport::findOpenAlert() != nullptr; }));
        auto* alert = testsupport::findOpenAlert();
        testsupport::pumpPending();
        return alert != nullptr ? testsupport::describeAlert (*alert) : testsupport::AlertContent();
    }

    juce::TextEditor* nameEditor()
    {
        auto* alert = testsupport::findOpenAlert();
        return alert != nullptr ? alert->getTextEditor ("name") : nullptr;
    }

    void typeName (const juce::String& text)
    {
        auto* editor = nameEditor();
        ASSERT_NE (editor, nullptr);
        // As typed over the selected text, so the field's restrictions apply.
        editor->setHighlightedRegion ({ 0, editor->getTotalNumChars() });
        editor->insertTextAtCaret (text);
    }

    // A missing preset gives an empty entry and no failure here.
    UserPresetEntry entry (const std::string& name)
    {
        for (const auto& listed : listUserPresets (manager->getFolders()))
            if (listed.name == name)
                return listed;
        return {};
    }

    // Declared before parent, so it outlives the component that uses it.
    juce::LookAndFeel_V4 parentLook;
    juce::Component parent;
    VelkSummingAudioProcessor processor;
    PresetTestFolder folder;
    std::unique_ptr<PresetManager> manager;
};

TEST_F (PresetDialogTest, SaveDialogSavesTheTypedName)
{
    manager->currentPresetName = "Current";
    manager->showSaveDialog();
    const auto alert = openAlert();
    EXPECT_EQ (alert.title, "Save preset");
    EXPECT_EQ (alert.message, "Name this preset:");
    EXPECT_EQ (alert.buttons, (std::vector<juce::String> { "Save", "Cancel" }));
    ASSERT_NE (nameEditor(), nullptr);
    EXPECT_EQ (nameEditor()->getText(), "Current");
    // The alert shares the parent's look-and-feel object.
    EXPECT_EQ (&testsupport::findOpenAlert()->getLookAndFeel(), &parentLook);

    // The field takes at most 64 characters.
    typeName (juce::String::repeatedString ("y", 80));
    EXPECT_EQ (nameEditor()->getText().length(), 64);

    typeName (" Typed ");
    ASSERT_TRUE (testsupport::pressAlertButton ("Save"));
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Typed.pvpreset" });
    EXPECT_EQ (manager->currentPresetName, "Typed");
    // A successful save closes the dialog and opens no failure alert.
    EXPECT_EQ (testsupport::findOpenAlert(), nullptr);

    // Cancel and Escape save nothing.
    manager->showSaveDialog();
    openAlert();
    typeName ("Cancelled");
    ASSERT_TRUE (testsupport::pressAlertButton ("Cancel"));
    manager->showSaveDialog();
    openAlert();
    typeName ("Escaped");
    ASSERT_TRUE (testsupport::pressAlertKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Only the first save reached the folder.
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Typed.pvpreset" });
}

/** The same dialogs, also on Windows (under Wine, where closing a dialog's window takes about ten seconds, so
    only the focus of the name field is checked there). */
class PresetNameDialogTest : public PresetDialogTest
{
protected:
    // Lets this fixture's tests run on Windows too.
    PresetNameDialogTest() { runsOnWindows = true; }
};

TEST_F (PresetNameDialogTest, TheNameDialogsTakeTypingAtOnce)
{
    folder.writePreset ("Mix.pvpreset", "Mix");
    manager->currentPresetName = "Current";

    struct Case { const char* name; std::function<void()> open; const char* typed; std::vector<std::string> files; };
    // The rename case runs after the save case, so the folder already holds "Glue.pvpreset" as
    // well as "Mix.pvpreset".
    const Case cases[] = {
        { "save", [this] { manager->showSaveDialog(); }, "Glue", { "Glue.pvpreset", "Mix.pvpreset" } },
        { "rename", [this] { manager->showRenameDialog (entry ("Mix")); }, "Drums",
          { "Drums.pvpreset", "Glue.pvpreset" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.open();
        openAlert();
        auto* alert = testsupport::findOpenAlert();
        auto* field = nameEditor();
        ASSERT_NE (field, nullptr);

        const auto expectFieldFocusedAndWhollySelected = [field]
        {
            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
            EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars()));
        };
        // Focus and a full selection mean typing replaces the proposed name at once.
        expectFieldFocusedAndWhollySelected();

        // A window that gains the system focus for the first time gives it to its default component again.
        juce::Component::unfocusAllComponents();
        alert->getPeer()->handleFocusGain();
        expectFieldFocusedAndWhollySelected();

        // Keys as the system hands them to the window: to whatever has the focus.
        loom7::test::PeerInput keys (*alert);
        keys.type (c.typed);
        // The SafePointer turns null once the alert is deleted, so the wait shows Return closed
        // it.
        juce::Component::SafePointer<juce::AlertWindow> watched (alert);
        keys.key (juce::KeyPress::returnKey);
        ASSERT_TRUE (testsupport::pumpUntil ([&watched] { return watched == nullptr; }));
        testsupport::pumpPending();
        EXPECT_EQ (testsupport::findOpenAlert(), nullptr) << "a failure was reported";
        EXPECT_EQ (folder.fileNames(), c.files);
    }
}

TEST_F (PresetDialogTest, AnExistingNameAsksBeforeItIsReplaced)
{
    // allsat is saved as 0 and then set to 1, so the stored value shows whether Replace wrote.
    processor.getParameters().getParameter ("allsat")->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (manager->saveUserPreset ("Mix", false).wasOk());
    processor.getParameters().getParameter ("allsat")->setValueNotifyingHost (1.0f);

    // Cancel and Escape leave the file; only Replace, the last answer, writes the current settings
    // under the typed case.
    for (const auto* answer : { "Cancel", "Escape", "Replace" })
    {
        SCOPED_TRACE (answer);
        manager->showSaveDialog();
        openAlert();
        typeName ("MIX");
        ASSERT_TRUE (testsupport::pressAlertButton ("Save"));

        const auto replace = openAlert();
        EXPECT_EQ (replace.title, "Replace preset?");
        // The question quotes the stored spelling "Mix", not the typed "MIX".
        EXPECT_EQ (replace.message, "A preset called \"Mix\" already exists. Replace it with the current settings?");
        EXPECT_EQ (replace.buttons, (std::vector<juce::String> { "Replace", "Cancel" }));
        if (juce::String (answer) == "Escape")
            ASSERT_TRUE (testsupport::pressAlertKey (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            ASSERT_TRUE (testsupport::pressAlertButton (answer));
    }

    const auto files = folder.fileNames();
    ASSERT_EQ (files.size(), 1u);
    const auto preset = readPreset (folder.path / files[0]);
    EXPECT_EQ (preset.name, "MIX");
    EXPECT_EQ (preset.params[0].value, 1.0f);
    EXPECT_EQ (testsupport::findOpenAlert(), nullptr);
}

TEST_F (PresetDialogTest, FailuresAreShownInAnAlert)
{
    manager->showSaveDialog();
    openAlert();
    typeName ("   ");
    ASSERT_TRUE (testsupport::pressAlertButton ("Save"));
    auto alert = openAlert();
    EXPECT_EQ (alert.title, "Could not save preset");
    EXPECT_EQ (alert.message, "A preset needs a name.");
    EXPECT_EQ (alert.buttons, std::vector<juce::String> { "OK" });
    ASSERT_TRUE (testsupport::pressAlertButton ("OK"));

    folder.writePreset ("Mix.pvpreset", "Mix");
    folder.writePreset ("Drums.pvpreset", "Drums");
    manager->showRenameDialog (entry ("Mix"));
    openAlert();
    typeName ("Drums");
    ASSERT_TRUE (testsupport::pressAlertButton ("Rename"));
    alert = openAlert();
    EXPECT_EQ (alert.title, "Could not rename preset");
    EXPECT_EQ (alert.message, "A preset called \"Drums\" already exists.");
    // Return answers the failure alert as its button would.
    ASSERT_TRUE (testsupport::pressAlertKey (juce::KeyPress (juce::KeyPress::returnKey)));

    const auto mix = entry ("Mix");
    manager->showDeleteDialog (mix);
    openAlert();
    // The file is removed while the delete dialog is open, so the confirmed delete finds no preset
    // and is refused.
    fs::remove (folder.path / "Mix.pvpreset");
    ASSERT_TRUE (testsupport::pressAlertButton ("Delete"));
    alert = openAlert();
    EXPECT_EQ (alert.title, "Could not delete preset");
    EXPECT_EQ (alert.message, "That is not one of this plugin's presets.");
    ASSERT_TRUE (testsupport::pressAlertButton ("OK"));
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Drums.pvpreset" });
}

TEST_F (PresetDialogTest, RenameAndDeleteDialogsActOnTheirPreset)
{
    folder.writePreset ("Mix.pvpreset", "Mix");
    manager->showRenameDialog (entry ("Mix"));
    auto alert = openAlert();
    EXPECT_EQ (alert.title, "Rename preset");
    EXPECT_EQ (alert.message, "New name:");
    EXPECT_EQ (alert.buttons, (std::vector<juce::String> { "Rename", "Cancel" }));
    EXPECT_EQ (nameEditor()->getText(), "Mix");
    typeName ("Glue");
    // Return takes the dialog's default action, the rename.
    ASSERT_TRUE (testsupport::pressAlertKey (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Glue.pvpreset" });

    manager->showDeleteDialog (entry ("Glue"));
    alert = openAlert();
    EXPECT_EQ (alert.title, "Delete preset?");
    EXPECT_EQ (alert.message, "Delete \"Glue\"? This cannot be undone.");
    EXPECT_EQ (alert.buttons, (std::vector<juce::String> { "Delete", "Cancel" }));
    ASSERT_TRUE (testsupport::pressAlertButton ("Cancel"));
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Glue.pvpreset" });

    manager->showDeleteDialog (entry ("Glue"));
    openAlert();
    ASSERT_TRUE (testsupport::pressAlertButton ("Delete"));
    EXPECT_TRUE (folder.fileNames().empty());
}

TEST_F (PresetDialogTest, ClosingTheStoreDismissesItsDialogsAndTouchesNoFile)
{
    folder.writePreset ("Mix.pvpreset", "Mix");
    const auto mix = entry ("Mix");

    const std::function<void()> openers[] = {
        [&] { manager->showSaveDialog(); },
        [&] { manager->showRenameDialog (mix); },
        [&] { manager->showDeleteDialog (mix); },
        [&] { manager->showConfirmDialog ("Replace preset?", "Sure?", "Replace", [] { FAIL() << "confirmed"; }); },
    };
    for (const auto& open : openers)
    {
        auto options = makePresetOptions (processor);
        options.folderOverride = { folder.utf8 };
        // Each dialog gets a fresh manager, since the last one was destroyed in the previous
        // round.
        manager = std::make_unique<PresetManager> (std::move (options), &parent);
        open();
        openAlert();
        if (nameEditor() != nullptr)
            typeName ("Written");
        juce::Component::SafePointer<juce::AlertWindow> alert (testsupport::findOpenAlert());
        // Destroying the manager must close its open dialog without running the dialog's action,
        // so the typed name is never saved.
        manager.reset();
        EXPECT_TRUE (testsupport::pumpUntil ([&alert] { return alert == nullptr; }));
    }
    EXPECT_EQ (testsupport::findOpenAlert(), nullptr);
    // Only the preset written at the start remains.
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Mix.pvpreset" });
}
} // namespace palven::presets
