#pragma once

#include "uikit/ui/MillisecondClock.h"
#include "uikit/ui/StepGrid.h"
#include "uikit/ui/WheelAccumulator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace loom7::ui
{
/** The modifier sets of the kit's controls. */
struct FeelModifierKeys
{
    juce::ModifierKeys fine;  // held during a drag: finer movement
    juce::ModifierKeys reset; // held on a click: back to the default value
};

/** Pro Tools reserves Ctrl/Command-click for its own fine control and Alt-click for its default value, so there
    fine = Ctrl/Command and reset = Alt; under every other host fine = Shift and reset = Ctrl/Command. */
FeelModifierKeys feelModifiersFor (bool proToolsHost);

/** Whether the plug-in runs inside Pro Tools; worked out once, thread-safely. */
bool isProToolsHost();

/** The modifier sets for the host this plug-in runs in; worked out once, thread-safely. */
const FeelModifierKeys& feelModifiers();

/** What the keyboard calls JUCE's command modifier: "CMD" where that is the Command key (macOS), "CTRL" on
    Windows and Linux, where it is Ctrl. */
const char* commandKeyName() noexcept;

/** Sets a component's accessibility title, and its description only when that is not empty. */
void setAccessibleText (juce::Component& component, const juce::String& title, const juce::String& description);

/** The kit's knob slider: fine drags, drag snapping with a detent, a reset click, and wheel and arrow-key steps
    on a grid. A burst of steps is one slider drag (one host gesture through a SliderParameterAttachment) that
    closes 400 ms after the last step. Message thread only. */
class FeelSlider : public juce::Slider,
                   public juce::Timer
{
public:
    /** The tuning of one control, filled by the views. Plain value type. */
    struct Feel
    {
        StepGrid grid;                 // wheel and arrow-key steps
        double fineDragFactor = 0.1;   // mouse movement scale while the fine modifier is held
        double snapStep = 0.0;         // value units; 0 or less switches drag snapping (and the detent) off
        double snapTolerance = 0.15;   // value units
        double defaultValue = 0.0;     // the detent
        double defaultRadius = 0.0;    // capture radius of the detent; 0 or less: none
        bool resetOnDoubleClick = true;
        double resetValue = 0.0;       // set by a double-click and by the reset click
    };

    using juce::Slider::Slider;
    ~FeelSlider() override;

    /** Called when the user starts an edit of this slider; it may delete the slider. */
    std::function<void()> onEditStart;

    void setFeel (const Feel& newFeel);
    const Feel& getFeel() const noexcept { return feel; }

    /** Runs the edit-start hook (after ending a step burst when asked); false when the edit must not start:
        re-entered, slider deleted by the hook, or slider disabled. Subclasses call it before edits of their own. */
    bool prepareEdit (bool endStepDragFirst);

    /** Moves the value by |steps| grid steps in the sign's direction, as part of the current step burst. */
    void stepBy (int steps, bool fine);

    /** Closes the step burst, and so its host gesture, now. */
    void endStepDrag();

    bool isStepDragOpen() const noexcept { return stepDrag != nullptr; }

    /** The counter behind the burst time-out; empty = JUCE's millisecond counter. */
    void setMillisecondClock (MillisecondClock newClock) { clock = std::move (newClock); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void startedDragging() override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    void timerCallback() override;

private:
    struct OwnEditMark;

    Feel feel;
    WheelAccumulator wheel;
    juce::Point<float> virtualDragPosition, lastMousePosition;
    bool fineDragActive = false;
    std::unique_ptr<juce::Slider::ScopedDragNotification> stepDrag;
    bool openingStepDrag = false;
    bool preparingEdit = false;
    bool inOwnEdit = false;
    juce::uint32 lastStepMs = 0;
    int stepIdleMs = 400;
    std::int64_t lastWheelEventTime = 0;
    MillisecondClock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FeelSlider)
};

/** Drag snapping: the detent around `defaultValue` first, then multiples of `snapStep` within `snapTolerance`. */
double snapToStep (double value, const FeelSlider::Feel& feel);
} // namespace loom7::ui
