/*
 * Tests for PresetComboBox, built over a real processor and a PresetManager whose store is a
 * temporary folder. The fixture adds the processor's named programs as items 1..n, sets itemIdBase
 * to 10000 and counts prepareForChange calls and onChange calls. Menus are turned into text lines
 * by describe and compared with expected lines. The expectations fix the id layout: base+0 is the
 * empty-list placeholder, base+1 Save and base+2 Show folder. Presets take base+100 on, renames
 * base+500 on and deletes base+900 on, each for at most 400 presets.
 */
#include "services/presets/PresetComboBox.h"

#include "core/PluginProcessor.h"
#include "services/presets/PresetOptions.h"
#include "tests/services/PresetTestFolder.h"
#include "tests/services/PresetUiSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace palven::presets
{
namespace
{
    namespace fs = std::filesystem;
    using testsupport::PresetTestFolder;

    /** One line per item: "id text", "(disabled)" and "*" for ticked; sub-menu items indented below it. */
    std::vector<std::string> describe (const juce::PopupMenu& menu, const std::string& indent = {})
    {
        std::vector<std::string> lines;
        for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
        {
            const auto& item = iterator.getItem();
            const auto text = item.text.toStdString();
            const std::string state = std::string (item.isEnabled ? "" : " (disabled)") + (item.isTicked ? " *" : "");
            if (item.isSeparator)
                lines.push_back (indent + "---");
            else if (item.isSectionHeader)
                lines.push_back (indent + "[" + text + "]");
            else if (item.subMenu != nullptr)
            {
                lines.push_back (indent + text + " >" + state);
                // Sub-menu items are described recursively with two more spaces of indent, so
                // nesting shows as a line prefix.
                for (const auto& line : describe (*item.subMenu, indent + "  "))
                    lines.push_back (line);
            }
            else
                lines.push_back (indent + std::to_string (item.itemID) + " " + text + state);
        }
        return lines;
    }

    // a is taken by value so it can be extended and returned without touching the caller's vector.
    std::vector<std::string> concat (std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }
} // namespace

/** The preset box of a Bus view: the processor's programs as its own items, a store on a folder of its own. */
class PresetComboBoxTest : public testsupport::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // When the base class skips the test, no manager or box is built, so the test body must
        // not run.
        if (IsSkipped())
            return;
        auto options = makePresetOptions (processor);
        // Points the store at the temporary folder, so saves and listings never touch a real
        // preset folder.
        options.folderOverride = { folder.utf8 };
        manager = std::make_unique<PresetManager> (std::move (options), nullptr);
        box = std::make_unique<PresetComboBox>();
        box->setSize (200, 24);
        // Program i gets item id i + 1, because a JUCE ComboBox item id of 0 means no selection.
        // Programs with empty names are left out.
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            if (const auto name = processor.getProgramName (i); name.isNotEmpty())
                box->addItem (name, i + 1);
        box->manager = manager.get();
        box->itemIdBase = 10000;
        // Each ask is counted and answered with allowChange, so a test can refuse a change and
        // check what then happens.
        box->prepareForChange = [this]
        {
            ++preparations;
            return allowChange;
        };
        box->onChange = [this] { ++changes; };
    }

    void TearDown() override
    {
        // The box is destroyed before the manager because it holds a raw pointer to it.
        box.reset();
        manager.reset();
        WindowTest::TearDown();
    }

    /** The factory items as the menu lists them, the one with tickedId ticked. */
    std::vector<std::string> factoryLines (int tickedId = 0)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            const auto id = box->getItemId (i);
            lines.push_back (std::to_string (id) + " " + box->getItemText (i).toStdString()
                             + (id == tickedId ? " *" : ""));
        }
        return lines;
    }

    void savePreset (const juce::String& name)
    {
        // ASSERT_TRUE here only leaves this helper, so a failed save does not stop the calling
        // test by itself.
        ASSERT_TRUE (manager->saveUserPreset (name, false).wasOk()) << name;
    }

    VelkSummingAudioProcessor processor;
    PresetTestFolder folder;
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<PresetComboBox> box;
    bool allowChange = true;
    int preparations = 0;
    int changes = 0;
};

TEST_F (PresetComboBoxTest, FactoryItemsAreTheProcessorsPrograms)
{
    // Equal counts mean every program had a non-empty name and was added.
    ASSERT_EQ (box->getNumItems(), processor.getNumPrograms());
    for (int i = 0; i < box->getNumItems(); ++i)
    {
        EXPECT_EQ (box->getItemId (i), i + 1);
        EXPECT_EQ (box->getItemText (i), processor.getProgramName (i));
    }
}

TEST_F (PresetComboBoxTest, MenuOfAnEmptyFolder)
{
    // With no presets, the user section holds only the disabled placeholder, and both Rename and
    // Delete are disabled sub-menus.
    EXPECT_EQ (describe (box->createPresetMenu()),
               concat (factoryLines(), { "---", "[User]", "10000 No saved presets yet (disabled)", "---",
                                         "10001 Save preset...", "Rename preset > (disabled)",
                                         "Delete preset > (disabled)", "10002 Show preset folder" }));
    EXPECT_TRUE (manager->userPresets.empty());
}

TEST_F (PresetComboBoxTest, MenuListsThePresetsAndTicksTheCurrentOne)
{
    savePreset ("beta");
    savePreset ("Alpha");
    folder.writeFile ("junk.pvpreset", "\x01\x02not a preset");
    fs::create_directory (folder.path / "Folder.pvpreset");
    manager->currentPresetName = "beta";
    box->showPreset ("beta", 0, false);

    // Presets are sorted ignoring case (Alpha before beta), the junk file and the directory are
    // left out, and each preset's index is added to the 100, 500 and 900 offsets.
    const std::vector<std::string> user { "---", "[User]", "10100 Alpha", "10101 beta *", "---",
                                          "10001 Save preset...", "Rename preset >", "  10500 Alpha",
                                          "  10501 beta", "Delete preset >", "  10900 Alpha", "  10901 beta",
                                          "10002 Show preset folder" };
    EXPECT_EQ (describe (box->createPresetMenu()), concat (factoryLines(), user));
    ASSERT_EQ (manager->userPresets.size(), 2u);
    EXPECT_EQ (manager->userPresets[1].name, "beta");

    // A selected factory program is ticked; the user list ticks by the current name only.
    manager->currentPresetName.clear();
    box->setSelectedId (1, juce::dontSendNotification);
    auto lines = describe (box->createPresetMenu());
    EXPECT_EQ (std::vector<std::string> (lines.begin(), lines.begin() + box->getNumItems()), factoryLines (1));
    // Past the factory items, offset 3 is the first preset after "---", "[User]" and "10100
    // Alpha", i.e. beta, now shown unticked.
    EXPECT_EQ (lines[static_cast<std::size_t> (box->getNumItems()) + 3], "10101 beta");

    // With nothing selected and no current preset, the item whose text the box shows is ticked.
    box->showPreset (box->getItemText (0), 0, false);
    lines = describe (box->createPresetMenu());
    EXPECT_EQ (std::vector<std::string> (lines.begin(), lines.begin() + box->getNumItems()), factoryLines (1));
}

TEST_F (PresetComboBoxTest, MenuShowsTheFirst400PresetsInSortedOrder)
{
    // Files are written in reverse order, so the menu order comes from sorting, not from the order
    // of writing. "%03d" pads to three digits, so text order matches numeric order.
    for (int i = 400; i >= 0; --i)
    {
        char name[16];
        std::snprintf (name, sizeof (name), "Preset %03d", i);
        folder.writePreset (std::string (name) + ".pvpreset", name);
    }

    const auto lines = describe (box->createPresetMenu());
    ASSERT_EQ (manager->userPresets.size(), 400u);
    EXPECT_EQ (manager->userPresets.back().name, "Preset 399");

    const auto count = [&lines] (const std::string& prefix)
    { return std::count_if (lines.begin(), lines.end(), [&prefix] (const std::string& l) { return l.rfind (prefix, 0) == 0; }); };
    // The prefix "10" counts the 400 preset items, Save and Show folder; the placeholder 10000 is
    // gone because the list is not empty. Preset 400, the 401st, is dropped, so the last ids are
    // 10499, 10899 and 11299.
    EXPECT_EQ (count ("10"), 400 + 2);   // the presets, "Save preset..." and "Show preset folder"
    EXPECT_EQ (count ("  "), 2 * 400);   // both sub-menus
    EXPECT_NE (std::find (lines.begin(), lines.end(), "10100 Preset 000"), lines.end());
    EXPECT_NE (std::find (lines.begin(), lines.end(), "10499 Preset 399"), lines.end());
    EXPECT_NE (std::find (lines.begin(), lines.end(), "  10899 Preset 399"), lines.end());
    EXPECT_NE (std::find (lines.begin(), lines.end(), "  11299 Preset 399"), lines.end());
    EXPECT_EQ (std::find (lines.begin(), lines.end(), "10500 Preset 400"), lines.end());
}

TEST_F (PresetComboBoxTest, PickingAUserPresetLoadsItAndShowsItsName)
{
    auto& allsat = *processor.getParameters().getParameter ("allsat");
    allsat.setValueNotifyingHost (0.0f);
    savePreset ("Mix");
    allsat.setValueNotifyingHost (1.0f);
    manager->currentPresetName.clear();
    box->setSelectedId (1, juce::dontSendNotification);
    box->createPresetMenu();

    // Loading restores allsat to its saved 0, names the shown preset "Mix" and shows that text
    // with no selected id. It asks prepareForChange once and sends no onChange.
    box->menuItemChosen (10100);
    EXPECT_EQ (preparations, 1);
    EXPECT_EQ (allsat.getValue(), 0.0f);
    EXPECT_EQ (processor.getShownPreset().get().userPresetName, "Mix");
    EXPECT_EQ (box->getText(), "Mix");
    EXPECT_EQ (box->getSelectedId(), 0);
    testsupport::pumpPending();
    EXPECT_EQ (changes, 0);

    // The file went away after the menu listed it.
    fs::remove (folder.path / "Mix.pvpreset");
    box->menuItemChosen (10100);
    // The load error is shown in an alert that opens asynchronously, so the test pumps messages
    // until it appears.
    ASSERT_TRUE (testsupport::pumpUntil ([] { return testsupport::findOpenAlert() != nullptr; }));
    const auto alert = testsupport::describeAlert (*testsupport::findOpenAlert());
    EXPECT_EQ (alert.title, "Could not load preset");
    EXPECT_EQ (alert.message, "The preset file is missing.");
    ASSERT_TRUE (testsupport::pressAlertButton ("OK"));
}

TEST_F (PresetComboBoxTest, ARefusedChangeRunsNoUserPresetAction)
{
    auto& allsat = *processor.getParameters().getParameter ("allsat");
    allsat.setValueNotifyingHost (0.0f);
    savePreset ("Mix");
    allsat.setValueNotifyingHost (1.0f);
    box->showPreset ("Shown text", 0, false);
    box->createPresetMenu();

    allowChange = false;
    // These are a preset pick, Save, a Rename and a Delete, and each asks once and does nothing
    // after the refusal.
    for (const int id : { 10100, 10001, 10500, 10900 })
        box->menuItemChosen (id);
    testsupport::pumpPending();
    EXPECT_EQ (preparations, 4);
    EXPECT_EQ (allsat.getValue(), 1.0f);
    EXPECT_EQ (box->getText(), "Shown text");
    EXPECT_EQ (testsupport::findOpenAlert(), nullptr);

    // Factory picks do not ask.
    box->menuItemChosen (1);
    EXPECT_EQ (preparations, 4);
}

TEST_F (PresetComboBoxTest, PickingAFactoryProgramClearsTheUserPresetAndSelectsIt)
{
    savePreset ("Mix");
    processor.getShownPreset().setUserPreset ("Mix");
    box->createPresetMenu();

    // A factory pick clears the user preset name and selects the item, while onChange is posted
    // and arrives only when messages are pumped.
    box->menuItemChosen (1);
    EXPECT_EQ (manager->currentPresetName, "");
    EXPECT_EQ (processor.getShownPreset().get().userPresetName, "");
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_EQ (changes, 0);   // asynchronous
    testsupport::pumpPending();
    EXPECT_EQ (changes, 1);

    // Re-picking the selected item sends nothing, unless the owner remembered it.
    box->menuItemChosen (1);
    testsupport::pumpPending();
    EXPECT_EQ (changes, 1);

    // Showing the item's own text with id 1 and true remembers id 1. The next pick of that item
    // clears the memory and does send a change even though the selection stays the same.
    box->showPreset (box->getItemText (0), 1, true);
    EXPECT_EQ (box->rememberedItemId, 1);
    box->menuItemChosen (1);
    EXPECT_EQ (box->rememberedItemId, 0);
    testsupport::pumpPending();
    EXPECT_EQ (changes, 2);

    // A dismissed menu changes nothing.
    box->menuItemChosen (0);
    testsupport::pumpPending();
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (box->getSelectedId(), 1);
}

TEST_F (PresetComboBoxTest, ShowPresetSelectsAFactoryItemOnlyUnderItsOwnName)
{
    const auto programName = box->getItemText (0);
    // The id is remembered only when the text matches the item and the last argument is true, so
    // every call here leaves rememberedItemId at 0. Any text other than the item's own leaves
    // nothing selected and shows that text.
    box->showPreset (programName, 1, false);
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_EQ (box->rememberedItemId, 0);

    box->showPreset ("Renamed", 1, true);
    EXPECT_EQ (box->getSelectedId(), 0);
    EXPECT_EQ (box->getText(), "Renamed");
    EXPECT_EQ (box->rememberedItemId, 0);

    box->showPreset ("My Mix", 0, true);
    EXPECT_EQ (box->getText(), "My Mix");
    EXPECT_EQ (box->rememberedItemId, 0);
    testsupport::pumpPending();
    EXPECT_EQ (changes, 0);
}

TEST_F (PresetComboBoxTest, IdsWithoutAnActionDoNothing)
{
    savePreset ("Mix");
    manager->currentPresetName.clear();
    box->setSelectedId (1, juce::dontSendNotification);
    box->createPresetMenu();

    // These ids lie in the user range but have no action: the placeholder, an unused id after Show
    // folder, one below the first preset, and ids past the single listed preset in each range.
    for (const int id : { 10000, 10003, 10099, 10101, 10501, 10901, 11299 })
        box->menuItemChosen (id);
    testsupport::pumpPending();
    EXPECT_EQ (testsupport::findOpenAlert(), nullptr);
    EXPECT_EQ (folder.fileNames(), std::vector<std::string> { "Mix.pvpreset" });
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_EQ (changes, 0);
}

TEST_F (PresetComboBoxTest, TheOpenedMenuCarriesOutThePickedAction)
{
    // The box must be on the desktop and visible for showPopup to open a real modal menu.
    box->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    box->setVisible (true);

    // Picking "Save preset..." opens the save dialog.
    box->showPopup();
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    // Ending the modal menu with an id stands for picking that item.
    menu->exitModalState (10001);
    ASSERT_TRUE (testsupport::pumpUntil ([] { return testsupport::findOpenAlert() != nullptr; }));
    EXPECT_EQ (testsupport::describeAlert (*testsupport::findOpenAlert()).title, "Save preset");
    ASSERT_TRUE (testsupport::pressAlertButton ("Cancel"));

    // A dismissed menu does nothing.
    box->showPopup();
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    juce::Component::getCurrentlyModalComponent()->exitModalState (0);
    testsupport::pumpPending();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    // The one ask came from the Save pick; the dismissed menu asked nothing.
    EXPECT_EQ (preparations, 1);

    // A disabled box opens nothing.
    box->setEnabled (false);
    box->showPopup();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    box->setEnabled (true);

    // Without a store it is a plain combo box.
    box->manager = nullptr;
    // Without a manager the box opens the ordinary ComboBox popup, and picking 1 just selects it
    // while the store is never listed.
    box->showPopup();
    menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (box->isPopupActive());
    menu->exitModalState (1);
    testsupport::pumpPending();
    EXPECT_EQ (box->getSelectedId(), 1);
    EXPECT_TRUE (manager->userPresets.empty());
}
} // namespace palven::presets
