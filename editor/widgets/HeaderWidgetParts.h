#pragma once

// What the mode switch and the group chip share: which presses count, how a press ends, the caption font and
// the focus ring. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::widgets::detail
{
/** A press of the left button alone: the only press that header controls and rack lanes act on. */
bool isLeftPressOnly (const juce::MouseEvent& e);

/** Bold 10.5 with extra kerning 0.08: the captions of both widgets. */
juce::Font captionFont();

/** The 1 px ring drawn while the component or a child has the keyboard focus. */
void paintFocusRing (juce::Graphics& g, const juce::Component& component, float cornerRadius);

/** A focusable header control that acts on a left press released inside it. A press is dropped when the
    control hides or loses the focus, so a later release cannot act on it. */
class PressableHeaderWidget : public juce::Component,
                              public juce::SettableTooltipClient
{
public:
    bool isPressed() const noexcept { return pressed; }

    void visibilityChanged() override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

protected:
    explicit PressableHeaderWidget (const juce::String& componentName);

    /** Starts a press for a left-only press inside the enabled control and takes the focus when on screen;
        answers whether the press started. */
    bool beginPress (const juce::MouseEvent& e);

    /** Ends the press; answers whether it completes: started, still enabled and released inside. */
    bool endPress (const juce::MouseEvent& e);

    /** Keys the control leaves alone: all while disabled, and any with Ctrl (Command) or Alt. */
    bool ignoresKey (const juce::KeyPress& key) const;

private:
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE (PressableHeaderWidget)
};
} // namespace velk::widgets::detail
