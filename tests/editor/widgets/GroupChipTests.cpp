/*
 * Tests GroupChip's group menu and how a pick reaches the action the chip asks for. createMenu
 * builds eight group items with the shown group ticked, then any extra items a hook adds.
 * createMenuCallback asks makeGroupAction once when the menu opens and delivers a positive pick
 * only while the chip still exists. Window tests run the chip's mouse and key handlers on a real
 * desktop window and count opened menus through that action.
 */
#include "editor/widgets/GroupChip.h"

#include "tests/editor/widgets/WidgetTestSupport.h"
#include "tests/services/PresetUiSupport.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace loom7::test::modifiers;
using loom7::test::mouseEvent;
using velk::widgets::GroupChip;

namespace
{
struct MenuLine
{
    int id;
    juce::String text;
    bool ticked;
    bool enabled;
};

// Flattens a menu, submenus included, into comparable lines, skipping separators and section
// headers.
std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();

        if (! item.isSeparator && ! item.isSectionHeader)
            lines.push_back ({ item.itemID, item.text, item.isTicked, item.isEnabled });
    }

    return lines;
}
} // namespace

TEST (GroupChip, TheMenuListsTheEightGroupsWithTheShownOneTickedThenTheExtraItems)
{
    GroupChip chip;
    chip.setGroup (3);
    int extraCalls = 0;
    chip.addExtraItems = [&extraCalls] (juce::PopupMenu& menu)
    {
        ++extraCalls;
        menu.addSeparator();
        menu.addSectionHeader ("OPTIONS");
        menu.addItem ("Show tooltips", true, true, [] {});
    };

    const auto lines = linesOf (chip.createMenu());

    // Nine lines: eight groups plus the hook's one item. linesOf drops the separator and header.
    ASSERT_EQ (lines.size(), 9u);

    for (int id = 1; id <= 8; ++id)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (lines[(size_t) id - 1].id, id);
        EXPECT_EQ (lines[(size_t) id - 1].text, "Group " + juce::String (id));
        EXPECT_EQ (lines[(size_t) id - 1].ticked, id == 3);
        EXPECT_TRUE (lines[(size_t) id - 1].enabled);
    }

    EXPECT_EQ (lines[8].text, "Show tooltips");
    EXPECT_EQ (extraCalls, 1);

    // Without the hook, createMenu adds nothing after the eight groups.
    chip.addExtraItems = nullptr;
    EXPECT_EQ (linesOf (chip.createMenu()).size(), 8u) << "no hook, no OPTIONS";
}

TEST (GroupChip, OnlyAGroupPickedWhileTheChipExistsReachesTheAction)
{
    struct Case
    {
        const char* name;
        int result;
        bool deleteChipFirst;
        std::optional<int> delivered;
    };

    // Only a positive result is delivered: 0 (dismissed) and -1 (an item with its own action)
    // deliver nothing.
    const Case cases[] = {
        { "Group 5 picked", 5, false, 5 },
        { "Group 1 picked", 1, false, 1 },
        { "dismissed", 0, false, std::nullopt },
        { "an item with its own action", -1, false, std::nullopt },
        { "chip deleted while the menu was open", 5, true, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto chip = std::make_unique<GroupChip>();
        std::vector<int> delivered;
        int actionsMade = 0;
        chip->makeGroupAction = [&]
        {
            ++actionsMade;
            return [&delivered] (int g) { delivered.push_back (g); };
        };

        // The action is fetched now, while the menu opens, so deleting the chip afterwards tests
        // the callback outliving the chip.
        auto callback = chip->createMenuCallback();
        EXPECT_EQ (actionsMade, 1) << "asked once when the menu opens";

        if (c.deleteChipFirst)
            chip.reset();

        callback (c.result);
        ASSERT_EQ (delivered.size(), c.delivered.has_value() ? 1u : 0u);

        if (c.delivered.has_value())
        {
            EXPECT_EQ (delivered.front(), *c.delivered);
        }
    }

    GroupChip withoutAction;
    // With no makeGroupAction set, a pick must be dropped without throwing.
    EXPECT_NO_THROW (withoutAction.createMenuCallback() (4));
}

TEST (GroupChip, ShowsTheGroupItIsGiven)
{
    GroupChip chip;
    EXPECT_EQ (chip.getName(), "Group and options");
    EXPECT_TRUE (chip.getWantsKeyboardFocus());
    EXPECT_EQ (chip.getGroup(), 1);

    chip.setBounds (0, 0, 84, 24);
    chip.setGroup (7);
    EXPECT_EQ (chip.getGroup(), 7);
    velk::test::writeSnapshot (velk::test::paintToImage (chip, 3.0f), "group-chip-7");
}

namespace
{
// The chip's mouse and keys on a real window (the menu it opens needs one), counting opened menus through the
// group action the chip asks for each time.
class GroupChipWindowTest : public palven::presets::testsupport::WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();

        // The base SetUp may skip the test; the window must not be built in that case.
        if (IsSkipped())
            return;

        window.setBounds (100, 100, 300, 120);
        window.addAndMakeVisible (chip);
        chip.setBounds (20, 20, 84, 24);
        // A real desktop window, since the chip's menu needs one to open.
        window.addToDesktop (0);
        window.setVisible (true);
        // Each menu the chip opens asks for the action once, which makes the count in menusOpened.
        chip.makeGroupAction = [this]
        {
            ++menusOpened;
            return [this] (int g) { picked.push_back (g); };
        };
    }

    void TearDown() override
    {
        // Dismisses menus and drains pending messages so closing finishes before the base
        // teardown.
        juce::PopupMenu::dismissAllActiveMenus();
        palven::presets::testsupport::pumpPending();
        WindowTest::TearDown();
    }

    void closeMenus()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        palven::presets::testsupport::pumpPending();
    }

    juce::Component window;
    GroupChip chip;
    int menusOpened = 0;
    std::vector<int> picked;
};
} // namespace

TEST_F (GroupChipWindowTest, APressAndReleaseInsideOpensTheMenu)
{
    const auto left = loom7::test::leftButton();

    struct Case
    {
        const char* name;
        juce::Point<float> down, up;
        juce::ModifierKeys mods;
        bool opens;
    };

    // Only a left press released inside opens the menu; releasing outside, the right button or
    // both buttons open none.
    const Case cases[] = {
        { "click", { 40, 12 }, { 42, 12 }, left, true },
        { "released outside", { 40, 12 }, { 90, 12 }, left, false },
        { "right button", { 40, 12 }, { 40, 12 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), false },
        { "both buttons", { 40, 12 }, { 40, 12 },
          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        menusOpened = 0;
        chip.mouseDown (mouseEvent (chip, c.down, c.mods));
        chip.mouseUp (mouseEvent (chip, c.up, c.mods));
        EXPECT_EQ (menusOpened, c.opens ? 1 : 0);
        // The press state clears on release in every case, opened or not.
        EXPECT_FALSE (chip.isPressed());
        closeMenus();
        EXPECT_TRUE (picked.empty()) << "a dismissed menu picks nothing";
    }
}

TEST_F (GroupChipWindowTest, SpaceAndReturnOpenTheMenuWithoutCtrlOrAlt)
{
    struct Case { const char* name; juce::KeyPress key; bool handled; };
    // Space and Return open the menu; Ctrl or Alt with them, or another key, return false and open
    // nothing.
    const Case cases[] = {
        { "Space", juce::KeyPress (juce::KeyPress::spaceKey), true },
        { "Return", juce::KeyPress (juce::KeyPress::returnKey), true },
        { "Ctrl+Return", juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys (ctrl), 0), false },
        { "Alt+Space", juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys (alt), 0), false },
        { "Down", juce::KeyPress (juce::KeyPress::downKey), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        menusOpened = 0;
        EXPECT_EQ (chip.keyPressed (c.key), c.handled);
        EXPECT_EQ (menusOpened, c.handled ? 1 : 0);
        closeMenus();
    }

    // Disabling the parent disables the chip: keys are refused and a click opens nothing.
    window.setEnabled (false);
    EXPECT_FALSE (chip.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey))) << "disabled through its parent";
    chip.mouseDown (mouseEvent (chip, { 40, 12 }, loom7::test::leftButton()));
    chip.mouseUp (mouseEvent (chip, { 40, 12 }, loom7::test::leftButton()));
    EXPECT_EQ (menusOpened, 0);
}

TEST_F (GroupChipWindowTest, AMenuOutlivingItsChipChangesNothing)
{
    auto owned = std::make_unique<GroupChip>();
    window.addAndMakeVisible (*owned);
    owned->setBounds (120, 20, 84, 24);
    owned->makeGroupAction = [this] { return [this] (int g) { picked.push_back (g); }; };

    owned->showMenu();
    // Pumps messages until the menu is on screen as a modal component, or gives up after the limit
    // of 2000.
    ASSERT_TRUE (palven::presets::testsupport::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 2000))
        << "the menu is on screen";
    // The chip is deleted while its menu is open; closing the menu afterwards must deliver no
    // pick.
    owned.reset();
    closeMenus();

    EXPECT_TRUE (picked.empty());
}
