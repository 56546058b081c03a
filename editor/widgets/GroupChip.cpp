/*
 * Shows the current group on a glass pill and opens an asynchronous menu of groups 1 to 8 plus
 * extra items from addExtraItems. Mouse presses go through the shared press rules, and Space or
 * Return open the menu too. The chosen group goes to an action fetched from makeGroupAction each
 * time the menu opens, and runs only if the chip still exists when the result arrives.
 */
#include "editor/widgets/GroupChip.h"

#include "editor/widgets/HeaderWidgetParts.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

namespace velk::widgets
{
GroupChip::GroupChip() : PressableHeaderWidget ("Group and options")
{
}

GroupChip::~GroupChip()
{
    makeGroupAction = nullptr;
    addExtraItems = nullptr;
}

void GroupChip::setGroup (int newGroup)
{
    // Setting the same group again doesn't repaint.
    if (group == newGroup)
        return;

    group = newGroup;
    repaint();
}

juce::PopupMenu GroupChip::createMenu() const
{
    juce::PopupMenu menu;

    // Item IDs equal the group numbers, so the menu result is the group itself.
    for (int id = 1; id <= 8; ++id)
        menu.addItem (id, "Group " + juce::String (id), true, id == group);

    if (addExtraItems != nullptr)
        addExtraItems (menu);

    return menu;
}

std::function<void (int)> GroupChip::createMenuCallback()
{
    std::function<void (int)> action;

    if (makeGroupAction != nullptr)
        action = makeGroupAction();

    // The menu is asynchronous and may close after the chip is gone, so the SafePointer is checked
    // when the result arrives. The action was captured when the menu opened.
    return [chip = juce::Component::SafePointer<GroupChip> (this), action] (int result)
    {
        if (chip == nullptr || result <= 0 || action == nullptr)
            return;

        action (result);
    };
}

void GroupChip::showMenu()
{
    juce::Component::SafePointer<GroupChip> self (this);
    auto callback = createMenuCallback();

    // Asking for the action runs outside code, so the chip is checked before it opens a menu aimed
    // at itself.
    if (self == nullptr)
        return;

    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), std::move (callback));
}

void GroupChip::mouseDown (const juce::MouseEvent& e)
{
    beginPress (e);
}

void GroupChip::mouseUp (const juce::MouseEvent& e)
{
    // The menu opens only for a press that completes inside the enabled chip.
    if (endPress (e))
        showMenu();
}

bool GroupChip::keyPressed (const juce::KeyPress& key)
{
    if (ignoresKey (key))
        return false;

    const int code = key.getKeyCode();

    // Only Space and Return open the menu. Other keys return false and are passed on.
    if (code != juce::KeyPress::spaceKey && code != juce::KeyPress::returnKey)
        return false;

    showMenu();
    return true;
}

void GroupChip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    // The corner is h/2, so the pill has round ends. It is highlighted while the mouse is over the
    // chip itself.
    loom7::glass::drawGlassPill (g, { 0.0f, 0.0f, w, h }, h / 2.0f, isMouseOver (false), false);

    g.setColour (loom7::glass::palette::text);
    g.setFont (detail::captionFont());
    g.drawText ("GROUP " + juce::String (group), juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centred,
                true);

    // The focus ring is painted last so it sits on top of the pill and the text.
    detail::paintFocusRing (g, *this, h / 2.0f);
}
} // namespace velk::widgets
