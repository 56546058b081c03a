/*
 * Routes each user edit path of the kit's slider (press, double-click, wheel, keys) through
 * allowEdit, which asks the gate, runs the start hook and asks the gate again, and re-checks a
 * SafePointer after every call that may delete the slider. pressActive and lastPress follow one
 * press: mouseDown sets them, mouseDrag refreshes the event, and mouseUp clears the flag.
 * endInteraction replays the last event as a mouse-up when focus is lost, the slider hides or a
 * new edit starts.
 */
#include "editor/widgets/PrecisionSlider.h"

namespace velk::widgets
{
PrecisionSlider::PrecisionSlider()
    : loom7::ui::FeelSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
}

PrecisionSlider::~PrecisionSlider()
{
    canInteract = nullptr;
    beforeEdit = nullptr;
}

bool PrecisionSlider::gateAllows() const
{
    return canInteract == nullptr || canInteract();
}

bool PrecisionSlider::allowEdit()
{
    juce::Component::SafePointer<PrecisionSlider> self (this);

    if (! gateAllows())
        return false;

    if (beforeEdit != nullptr)
    {
        auto hook = beforeEdit; // the hook may replace itself or delete the slider

        if (! hook())
            return false;
    }

    // The hook may have changed the gate's answer (a remote trim ride taken back, for instance).
    return self != nullptr && gateAllows();
}

void PrecisionSlider::endInteraction()
{
    juce::Component::SafePointer<PrecisionSlider> self (this);
    endStepDrag();

    // Returns when the slider is gone or no press is held; pressActive is cleared before the
    // mouse-up, so a re-entrant call cannot release the same press twice.
    if (self == nullptr || ! pressActive)
        return;

    pressActive = false;

    // Calls juce::Slider::mouseUp directly, because this class's mouseUp would return at once now
    // that pressActive is false.
    if (lastPress.has_value())
        juce::Slider::mouseUp (*lastPress);
}

void PrecisionSlider::rememberPress (const juce::MouseEvent& e)
{
    lastPress.reset();
    lastPress.emplace (e);
}

void PrecisionSlider::mouseDown (const juce::MouseEvent& e)
{
    // Only a plain left press starts an edit. A disabled slider, or any press with the right
    // button down, is ignored and never sets pressActive.
    if (! isEnabled() || ! (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown()))
        return;

    juce::Component::SafePointer<PrecisionSlider> self (this);

    if (! allowEdit())
        return;

    // Ends any press or burst still open before the new press starts, so two host gestures never
    // overlap; the slider and the gate are checked again afterwards.
    endInteraction();

    if (self == nullptr || ! gateAllows())
        return;

    pressActive = true;
    rememberPress (e);
    loom7::ui::FeelSlider::mouseDown (e);
}

void PrecisionSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Drags and releases of a press that was refused, or already released through endInteraction,
    // are dropped.
    if (! pressActive)
        return;

    // Keeps the latest event so that endInteraction can finish the gesture at the last position.
    rememberPress (e);
    loom7::ui::FeelSlider::mouseDrag (e);
}

void PrecisionSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! pressActive)
        return;

    pressActive = false;
    loom7::ui::FeelSlider::mouseUp (e);
}

void PrecisionSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<PrecisionSlider> self (this);

    if (! allowEdit())
        return;

    endInteraction();

    // The kit's handling refuses re-entry from inside its own edit start and marks the reset as its own edit.
    if (self != nullptr && gateAllows())
        loom7::ui::FeelSlider::mouseDoubleClick (e);
}

void PrecisionSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    juce::Component::SafePointer<PrecisionSlider> self (this);

    if (allowEdit() && self != nullptr)
        loom7::ui::FeelSlider::mouseWheelMove (e, wheelDetails);
}

bool PrecisionSlider::keyPressed (const juce::KeyPress& key)
{
    juce::Component::SafePointer<PrecisionSlider> self (this);

    if (allowEdit() && self != nullptr)
        return loom7::ui::FeelSlider::keyPressed (key);

    return true; // refused keys are swallowed, so they do not reach the host either
}

void PrecisionSlider::focusLost (FocusChangeType cause)
{
    juce::Component::SafePointer<PrecisionSlider> self (this);
    endInteraction();

    if (self != nullptr)
        loom7::ui::FeelSlider::focusLost (cause);
}

void PrecisionSlider::visibilityChanged()
{
    juce::Component::SafePointer<PrecisionSlider> self (this);

    if (! isVisible())
        endInteraction();

    if (self != nullptr)
        loom7::ui::FeelSlider::visibilityChanged();
}
} // namespace velk::widgets
