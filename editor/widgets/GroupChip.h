#pragma once

#include "editor/widgets/HeaderWidgetParts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velk::widgets
{
/** The GROUP chip in the header of both views: a glass pill reading "GROUP n" that opens a menu of the eight
    groups followed by the editor's OPTIONS section. It changes nothing itself: the view's action receives the
    chosen group, and the view writes the instance's group back every frame. Message thread only. */
class GroupChip : public detail::PressableHeaderWidget
{
public:
    GroupChip();
    ~GroupChip() override;

    /** Asked once each time the menu opens; returns the action that will receive the chosen group 1..8. */
    std::function<std::function<void (int)>()> makeGroupAction;
    /** Appends further items (the OPTIONS section) to the menu. */
    std::function<void (juce::PopupMenu&)> addExtraItems;

    /** The group shown, 1..8; repaints when it changed. */
    void setGroup (int newGroup);
    int getGroup() const noexcept { return group; }

    /** Opens the group menu asynchronously under the chip. */
    void showMenu();

    /** The menu's items: Group 1..8 with the shown one ticked, then the extra items. */
    juce::PopupMenu createMenu() const;

    /** Asks for this menu's group action and wraps it: the result runs it only while the chip exists and for
        a result above 0 (0 = dismissed, or an item that carries its own action). */
    std::function<void (int)> createMenuCallback();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    int group = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupChip)
};
} // namespace velk::widgets
