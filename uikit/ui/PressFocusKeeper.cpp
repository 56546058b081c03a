#include "uikit/ui/PressFocusKeeper.h"

namespace loom7::ui
{
PressFocusKeeper::PressFocusKeeper (juce::Component& w) : window (w)
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.addGlobalMouseListener (this);
    desktop.addFocusChangeListener (this);
}

PressFocusKeeper::~PressFocusKeeper()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    desktop.removeGlobalMouseListener (this);
}

void PressFocusKeeper::mouseDown (const juce::MouseEvent& e)
{
    notePress (e, true);
}

void PressFocusKeeper::mouseUp (const juce::MouseEvent& e)
{
    notePress (e, false);
}

void PressFocusKeeper::mouseDoubleClick (const juce::MouseEvent& e)
{
    notePress (e, false);
}

void PressFocusKeeper::notePress (const juce::MouseEvent& e, bool startsPress)
{
    if (! isInsideWindow (e.eventComponent))
    {
        pressed = nullptr;
        return;
    }

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    restored = focusThePeerRestores();

    // A release may come after the peer has already put the focus back; the press's own control stays noted.
    if (startsPress || focused != restored.getComponent())
        pressed = isInsideWindow (focused) ? focused : nullptr;

    notedAtMs = readClock (clock);
}

void PressFocusKeeper::globalFocusChanged (juce::Component* focusedComponent)
{
    if (pressed == nullptr || focusedComponent == nullptr || focusedComponent == pressed.getComponent())
        return;

    auto* control = pressed.getComponent();
    pressed = nullptr;

    if (focusedComponent != restored.getComponent() || readClock (clock) - notedAtMs > echoMs)
        return;

    if (control->isShowing() && control->isEnabled() && control->getWantsKeyboardFocus())
    {
        control->grabKeyboardFocus();
        pressed = control; // the window system may move the focus once more within the same moment
    }
}

bool PressFocusKeeper::isInsideWindow (const juce::Component* c) const
{
    return c != nullptr && (c == &window || window.isParentOf (c));
}

juce::Component* PressFocusKeeper::focusThePeerRestores() const
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return nullptr;

    // The peer hands the focus to the control it noted when that one still takes it; else to its own component.
    auto& top = peer->getComponent();
    auto* noted = peer->getLastFocusedSubcomponent();
    if (noted != &top && noted->getWantsKeyboardFocus())
        return noted;
    return top.getWantsKeyboardFocus() ? &top : nullptr;
}
} // namespace loom7::ui
