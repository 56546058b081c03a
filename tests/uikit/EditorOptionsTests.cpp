/*
 * Checks EditorOptions, which builds the Options section and the shortcuts item of an editor's
 * popup menu, keeps a tooltip window inside the editor and stores its toggles in a
 * SharedSettingsFile. Each test builds the options on a plain component with a settings file in
 * its own scratch folder, runs menu items through their actions and reads the results back from
 * disk through a second SharedSettingsFile. Items are found by their visible text, so a change to
 * a label breaks these lookups.
 */
#include "uikit/ui/EditorOptions.h"

#include "tests/uikit/UiKitTestSupport.h"
#include "uikit/ui/GlassTooltipWindow.h"
#include "uikit/ui/SharedSettingsFile.h"

#include <gtest/gtest.h>

namespace
{
using loom7::ui::EditorOptions;
using loom7::ui::detail::SharedSettingsFile;

// Walks the menu's top-level items only (the iterator is not asked to search submenus) and returns
// a pointer into `menu` itself, so it is valid only while that menu lives unchanged.
const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();

    // Callers that dereference the result straight away rely on the item being there.
    return nullptr;
}

class EditorOptionsTest : public ::testing::Test
{
protected:
    // The same relative path inside a fresh scratch folder, so each test starts with no settings
    // file.
    juce::File settingsFile() const { return scratch.get().getChildFile ("Palven Audio/PalvenUI.settings"); }

    juce::String onDisk (const juce::String& key)
    {
        // A separate instance on the same path reads the file itself rather than the options' own
        // copy; "<missing>" shows a key that was never written.
        return SharedSettingsFile (settingsFile()).getValue (key, "<missing>");
    }

    std::shared_ptr<SharedSettingsFile> makeSettings() { return std::make_shared<SharedSettingsFile> (settingsFile()); }

    loom7::test::ScratchFolder scratch;
    juce::Component editor;
};

// Tooltips start off with no window; enabling them creates one window as a child of the editor,
// enabling them again keeps that same window, and disabling them deletes it and leaves the editor
// with no children.
TEST_F (EditorOptionsTest, TooltipWindowIsCreatedOnceAndDeleted)
{
    EditorOptions options (&editor, 700, makeSettings());
    EXPECT_FALSE (options.areTooltipsEnabled());

    options.setTooltipsEnabled (true);
    auto* window = options.getTooltipWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getParentComponent(), &editor);

    options.setTooltipsEnabled (true);
    EXPECT_EQ (options.getTooltipWindow(), window);

    options.setTooltipsEnabled (false);
    EXPECT_EQ (options.getTooltipWindow(), nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}

TEST_F (EditorOptionsTest, OptionsSectionShowsTheCurrentState)
{
    auto settings = makeSettings();
    EditorOptions options (&editor, 700, settings);
    options.setTooltipsEnabled (true);

    juce::PopupMenu menu;
    options.addOptionsSection (menu);
    options.addShortcutsItem (menu, [] {});

    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().text);
    EXPECT_EQ (texts.joinIntoString ("|"),
               juce::String::fromUTF8 ("OPTIONS|Show tooltips|Check for updates|Keyboard shortcuts\xe2\x80\xa6"));

    const auto* tooltips = findItem (menu, "Show tooltips");
    const auto* updates = findItem (menu, "Check for updates");
    ASSERT_NE (tooltips, nullptr);
    ASSERT_NE (updates, nullptr);
    EXPECT_TRUE (tooltips->isTicked);
    EXPECT_TRUE (updates->isTicked); // missing key: on
    EXPECT_TRUE (tooltips->isEnabled && updates->isEnabled);
    EXPECT_TRUE (findItem (menu, "OPTIONS")->isSectionHeader);

    // Ticks are taken when a section is built, so a new menu must be built to see the changed
    // settings and tooltip state.
    ASSERT_TRUE (settings->setValue ("checkForUpdates", false));
    options.setTooltipsEnabled (false);
    juce::PopupMenu rebuilt;
    options.addOptionsSection (rebuilt);
    EXPECT_FALSE (findItem (rebuilt, "Show tooltips")->isTicked);
    EXPECT_FALSE (findItem (rebuilt, "Check for updates")->isTicked);
}

// Each run of the item flips the tooltips and writes the new state to the file at once, as "0" and
// then "1".
TEST_F (EditorOptionsTest, ToggleTooltipsTwiceWritesEachTimeAndReturns)
{
    EditorOptions options (&editor, 700, makeSettings());
    options.setTooltipsEnabled (true);

    for (const bool expected : {false, true})
    {
        juce::PopupMenu menu;
        options.addOptionsSection (menu);
        findItem (menu, "Show tooltips")->action();

        EXPECT_EQ (options.areTooltipsEnabled(), expected);
        EXPECT_EQ (onDisk ("showTooltips"), expected ? "1" : "0");
    }
}

TEST_F (EditorOptionsTest, CheckForUpdatesWritesTheOppositeOfItsTick)
{
    EditorOptions options (&editor, 700, makeSettings());

    juce::PopupMenu menu;
    options.addOptionsSection (menu);
    // The tick was on because the key is missing, so the action writes "0".
    findItem (menu, "Check for updates")->action();
    EXPECT_EQ (onDisk ("checkForUpdates"), "0");

    // An item of a menu built before the change still writes what its tick offered.
    findItem (menu, "Check for updates")->action();
    EXPECT_EQ (onDisk ("checkForUpdates"), "0");
}

// Destroying the options and then their parent must leave every item action harmless: the shortcut
// callback is not called again and no settings file is ever written, since only the shortcut item
// ran before.
TEST_F (EditorOptionsTest, MenuItemsOfAClosedEditorDoNothing)
{
    auto parent = std::make_unique<juce::Component>();
    auto options = std::make_unique<EditorOptions> (parent.get(), 700, makeSettings());
    int sheetOpened = 0;

    juce::PopupMenu menu;
    options->addOptionsSection (menu);
    options->addShortcutsItem (menu, [&] { ++sheetOpened; });

    findItem (menu, juce::String::fromUTF8 ("Keyboard shortcuts\xe2\x80\xa6"))->action();
    EXPECT_EQ (sheetOpened, 1);

    options.reset();
    parent.reset();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().action)
            it.getItem().action();

    EXPECT_EQ (sheetOpened, 1);
    EXPECT_FALSE (settingsFile().existsAsFile());
}

// Options built without a settings object share one instance; a change through one is seen through
// the other, the instance is released with its last owner, and a later owner reads the change back
// from the file.
TEST_F (EditorOptionsTest, TwoEditorsShareTheModulesSettingsFile)
{
#if ! (JUCE_LINUX || JUCE_BSD)
    GTEST_SKIP() << "only Linux moves the module's settings file into the test's folder; elsewhere it is the user's own";
#endif
    // Points the module's settings location into the scratch folder for this test's lifetime.
    const loom7::test::ScopedEnvironment config ("XDG_CONFIG_HOME", scratch.get().getFullPathName().toStdString());
    juce::Component otherEditor;
    std::weak_ptr<SharedSettingsFile> watcher;

    // The toggle flips whatever value the file held, so the expected value is taken from it rather
    // than assumed.
    bool checkedBefore = true;
    {
        EditorOptions first (&editor);
        EditorOptions second (&otherEditor);
        EXPECT_EQ (first.getSettings(), second.getSettings());
        watcher = first.getSettings();
        checkedBefore = first.getSettings()->getBoolValue ("checkForUpdates", true);

        juce::PopupMenu menu;
        first.addOptionsSection (menu);
        findItem (menu, "Check for updates")->action();
        EXPECT_EQ (second.getSettings()->getBoolValue ("checkForUpdates", true), ! checkedBefore);
    }

    // Expired means both options released the shared instance, so what follows is read from disk.
    EXPECT_TRUE (watcher.expired());
    EditorOptions third (&editor);
    EXPECT_EQ (third.getSettings()->getBoolValue ("checkForUpdates", true), ! checkedBefore);
}
} // namespace
