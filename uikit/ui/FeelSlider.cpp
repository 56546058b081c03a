#include "uikit/ui/FeelSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>

namespace loom7::ui
{
FeelModifierKeys feelModifiersFor (bool proToolsHost)
{
    if (proToolsHost)
        return { juce::ModifierKeys (juce::ModifierKeys::commandModifier), juce::ModifierKeys (juce::ModifierKeys::altModifier) };

    return { juce::ModifierKeys (juce::ModifierKeys::shiftModifier), juce::ModifierKeys (juce::ModifierKeys::commandModifier) };
}

bool isProToolsHost()
{
    static const bool proTools = juce::PluginHostType().isProTools();
    return proTools;
}

const FeelModifierKeys& feelModifiers()
{
    static const FeelModifierKeys modifiers = feelModifiersFor (isProToolsHost());
    return modifiers;
}

const char* commandKeyName() noexcept
{
   #if JUCE_MAC || JUCE_IOS
    return "CMD";
   #else
    return "CTRL";
   #endif
}

void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description)
{
    component.setTitle (title);

    if (description.isNotEmpty())
        component.setDescription (description);
}

double snapToStep (double value, const FeelSlider::Feel& feel)
{
    if (feel.snapStep <= 0.0)
        return value;

    if (feel.defaultRadius > 0.0 && std::abs (value - feel.defaultValue) <= feel.defaultRadius)
        return feel.defaultValue;

    const double snapped = std::round (value / feel.snapStep) * feel.snapStep;
    return std::abs (value - snapped) <= feel.snapTolerance ? snapped : value;
}

//==============================================================================
// Marks the slider's own edits, so that the drag starts they cause are not taken for edits from elsewhere.
struct FeelSlider::OwnEditMark
{
    explicit OwnEditMark (FeelSlider& s) : slider (&s), previous (s.inOwnEdit) { s.inOwnEdit = true; }

    ~OwnEditMark()
    {
        if (slider != nullptr)
            slider->inOwnEdit = previous;
    }

    juce::Component::SafePointer<FeelSlider> slider;
    bool previous;
};

namespace
{
    // A drag notification whose slider was deleted inside its own start callbacks can no longer be closed:
    // its destructor would touch the dead slider. It is let go of deliberately (a few bytes, once).
    void abandon (std::unique_ptr<juce::Slider::ScopedDragNotification> notification)
    {
        [[maybe_unused]] auto* leaked = notification.release();
    }
} // namespace

FeelSlider::~FeelSlider()
{
    stopTimer();

    if (auto drag = std::move (stepDrag))
        drag.reset();

    onEditStart = nullptr;
}

void FeelSlider::setFeel (const Feel& newFeel)
{
    feel = newFeel;

    // Holding Ctrl/Command would otherwise swap JUCE's drag into velocity mode, fighting the fine modifier.
    setVelocityModeParameters (getVelocitySensitivity(), getVelocityThreshold(), getVelocityOffset(), false);

    if (feel.resetOnDoubleClick)
        setDoubleClickReturnValue (true, feel.resetValue);
}

bool FeelSlider::prepareEdit (bool endStepDragFirst)
{
    if (preparingEdit)
        return false;

    preparingEdit = true;
    juce::Component::SafePointer<FeelSlider> self (this);

    if (endStepDragFirst)
        endStepDrag();

    if (self != nullptr && onEditStart != nullptr)
    {
        auto hook = onEditStart; // the hook may replace itself
        hook();
    }

    if (self == nullptr)
        return false;

    preparingEdit = false;
    return isEnabled();
}

void FeelSlider::stepBy (int steps, bool fine)
{
    if (preparingEdit || ! isEnabled())
        return;

    if (stepDrag == nullptr && ! prepareEdit (false))
        return;

    juce::Component::SafePointer<FeelSlider> self (this);
    OwnEditMark mark (*this);
    lastStepMs = readClock (clock);

    if (stepDrag == nullptr)
    {
        openingStepDrag = true;
        auto drag = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

        if (self == nullptr)
            return abandon (std::move (drag));

        openingStepDrag = false;

        // A drag-start listener may have opened a burst of its own meanwhile; keep only one.
        if (stepDrag == nullptr)
            stepDrag = std::move (drag);
        else
            drag.reset();

        if (self == nullptr)
            return;
    }

    if (! isTimerRunning())
        startTimer (60);

    const int direction = steps > 0 ? 1 : -1;
    const auto count = std::abs ((long long) steps);
    double v = getValue();

    for (long long i = 0; i < count; ++i)
    {
        if (feel.grid.mode != 0)
        {
            v = stepOnGrid (v, direction, feel.grid, fine, getMinimum(), getMaximum());
        }
        else
        {
            const double s = fine ? feel.grid.fineStep : feel.grid.coarseStep;

            if (s > 0.0)
            {
                const double p = juce::jlimit (0.0, 1.0, nextGridIndex (valueToProportionOfLength (v) / s, direction) * s);
                v = proportionOfLengthToValue (p);
            }
        }
    }

    setValue (v, juce::sendNotificationSync);
}

void FeelSlider::endStepDrag()
{
    stopTimer();

    // Moved out first: closing ends the host gesture, whose listeners may delete this slider.
    if (auto drag = std::move (stepDrag))
        drag.reset();
}

void FeelSlider::timerCallback()
{
    if (readClock (clock) - lastStepMs >= (juce::uint32) stepIdleMs)
        endStepDrag();
}

void FeelSlider::mouseDown (const juce::MouseEvent& e)
{
    if (preparingEdit)
        return;

    juce::Component::SafePointer<FeelSlider> self (this);

    if (! (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown()))
    {
        endStepDrag();

        if (self != nullptr)
            juce::Slider::mouseDown (e);

        return;
    }

    if (! prepareEdit (true))
        return;

    OwnEditMark mark (*this);

    if (isDoubleClickReturnEnabled() && e.mods.withoutMouseButtons() == feelModifiers().reset)
    {
        auto drag = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

        if (self == nullptr)
            return abandon (std::move (drag));

        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);

        if (self == nullptr)
            return abandon (std::move (drag));

        drag.reset();
        return;
    }

    lastMousePosition = virtualDragPosition = e.position;
    fineDragActive = e.mods.testFlags (feelModifiers().fine.getRawFlags());
    juce::Slider::mouseDown (e);
}

void FeelSlider::mouseDrag (const juce::MouseEvent& e)
{
    fineDragActive = e.mods.testFlags (feelModifiers().fine.getRawFlags());
    const float scale = fineDragActive ? (float) feel.fineDragFactor : 1.0f;
    virtualDragPosition += (e.position - lastMousePosition) * scale;
    lastMousePosition = e.position;

    if (isEnabled())
        juce::Slider::mouseDrag (e.withNewPosition (virtualDragPosition));
}

void FeelSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Component::SafePointer<FeelSlider> self (this);
    juce::Slider::mouseUp (e.withNewPosition (virtualDragPosition));

    if (self != nullptr)
        fineDragActive = false;
}

void FeelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (preparingEdit)
        return;

    if (! (e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown()))
    {
        if (isEnabled())
            juce::Slider::mouseDoubleClick (e);

        return;
    }

    juce::Component::SafePointer<FeelSlider> self (this);

    if (! prepareEdit (true))
        return;

    OwnEditMark mark (*this);

    // The second press of a double-click has opened a drag, and so a host gesture, already. The reset opens
    // its own: close the press's first, so that the host never sees one gesture begin inside another.
    if (isDoubleClickReturnEnabled())
    {
        juce::Slider::mouseUp (e.withNewPosition (virtualDragPosition));

        if (self == nullptr)
            return;
    }

    juce::Slider::mouseDoubleClick (e);
}

void FeelSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    if (! isEnabled() || ! isScrollWheelEnabled() || isTwoValue() || isThreeValue())
    {
        juce::Slider::mouseWheelMove (e, wheelDetails);
        return;
    }

    const auto eventMs = e.eventTime.toMilliseconds();

    // Some hosts deliver the same wheel event twice (once to the plug-in window, once forwarded).
    if (eventMs == lastWheelEventTime)
        return;

    lastWheelEventTime = eventMs;

    if (e.mods.isAnyMouseButtonDown() || getMaximum() <= getMinimum())
        return;

    const int steps = wheel.consume (wheelDetails, eventMs);

    if (steps != 0)
    {
        juce::Component::SafePointer<FeelSlider> self (this);
        hideTextBox (true);

        if (self != nullptr)
            stepBy (steps, e.mods.isShiftDown());
    }
    else if (stepDrag != nullptr)
    {
        // Slow smooth scrolling yields events without a whole step: they still keep the burst open.
        lastStepMs = readClock (clock);
    }
}

bool FeelSlider::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const auto mods = key.getModifiers();

    if (mods == juce::ModifierKeys() || mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
    {
        const int code = key.getKeyCode();

        if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        {
            stepBy (1, mods.isShiftDown());
            return true;
        }

        if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        {
            stepBy (-1, mods.isShiftDown());
            return true;
        }
    }

    return juce::Slider::keyPressed (key);
}

void FeelSlider::startedDragging()
{
    if (inOwnEdit)
        return;

    juce::Component::SafePointer<FeelSlider> self (this);

    if (! openingStepDrag)
        endStepDrag();

    if (self != nullptr && onEditStart != nullptr)
    {
        auto hook = onEditStart;
        hook();
    }
}

double FeelSlider::snapValue (double attemptedValue, DragMode)
{
    // JUCE reports "not dragging" for the plain Rotary style even mid-drag; the dragged thumb tells the truth.
    if (getThumbBeingDragged() >= 0 && ! fineDragActive)
        return snapToStep (attemptedValue, feel);

    return attemptedValue;
}
} // namespace loom7::ui
