#pragma once

#include "uikit/ui/FeelSlider.h"

#include <functional>
#include <optional>

namespace velk::widgets
{
/** The dial of a parameter knob: the kit's fine-control slider with an edit gate and a start hook in front of
    every user edit, and a record of the press being dragged, so that an interaction cut short (focus lost,
    hidden, an edit starting elsewhere) still ends its host gesture. Message thread only; any hook may delete
    the slider. */
class PrecisionSlider : public loom7::ui::FeelSlider
{
public:
    PrecisionSlider();
    ~PrecisionSlider() override;

    /** Edit gate set by the owning view; empty allows. */
    std::function<bool()> canInteract;
    /** Run before every user edit; false stops the edit; empty counts as true. */
    std::function<bool()> beforeEdit;

    /** Gate, start hook, and the gate again (the hook may change its answer); false when the slider is gone. */
    bool allowEdit();

    /** Closes a wheel or key burst and releases a press that is being dragged, so that each gesture ends. */
    void endInteraction();

    bool isPressActive() const noexcept { return pressActive; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails) override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusLost (FocusChangeType cause) override;

private:
    bool gateAllows() const;
    void rememberPress (const juce::MouseEvent& e);

    bool pressActive = false;
    // juce::MouseEvent cannot be assigned: each new event resets this and is emplaced.
    std::optional<juce::MouseEvent> lastPress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrecisionSlider)
};
} // namespace velk::widgets
