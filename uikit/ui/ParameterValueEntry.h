#pragma once

#include "uikit/ui/ClickOpenedTextEditor.h"
#include "uikit/ui/FeelSlider.h"
#include "uikit/ui/GestureCoalescer.h"
#include "uikit/ui/WheelAccumulator.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace loom7::ui
{
/** The value field under a knob: shows the parameter's value; a click opens a one-line editor for an exact
    value (checked against the range, set as one host gesture); a reset click sets the default; the wheel and
    the arrow keys step on the knob's grid through a gesture coalescer. A rejected entry stays open and says
    why. Message thread only; any hook may delete the entry. */
class ParameterValueEntry : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    ParameterValueEntry (juce::RangedAudioParameter& parameterToEdit, const juce::String& labelText);
    ~ParameterValueEntry() override;

    /** Asked before every edit; empty = allowed. */
    std::function<bool()> canInteract;
    /** Called by canEdit before an edit starts; it may delete the entry. */
    std::function<void()> onEditStart;
    /** Formats a value in the parameter's own units. */
    std::function<juce::String (float)> textFromValue;
    /** Parses typed text; an empty optional means "not a number". */
    std::function<std::optional<float> (const juce::String&)> valueFromText;

    void setColours (juce::Colour background, juce::Colour text, juce::Colour accent);
    void setFeel (const FeelSlider::Feel& newFeel);
    void setUiScale (float newScale);
    void setFramed (bool shouldBeFramed);
    void setLabelRow (bool shouldShowLabelRow);
    void setValueJustification (juce::Justification newJustification);

    /** Opens the editor with the current value, all selected. */
    void show();
    /** Applies the typed text; true when the entry closed (accepted, unchanged or not open). */
    bool commit();
    /** Closes without applying. */
    void hide();
    /** Runs onEditStart, then answers canInteract; false when the hook deleted the entry. */
    bool canEdit();

    bool isOpen() const noexcept { return open; }
    bool isErrorShown() const noexcept { return errorShown; }
    float getValue() const noexcept { return value; }
    juce::RangedAudioParameter& getParameter() const noexcept { return *parameter; }
    juce::TextEditor& getEditor() noexcept { return editor; }
    GestureCoalescer& getCoalescer() noexcept { return coalescer; }
    /** The texts of the current error, empty when none is shown. */
    juce::String getErrorMessage();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;

private:
    bool interactionAllowed() const;
    void clearError();
    void showError (const juce::String& rejected);
    void editorFocusLost();
    bool hasFocusInside() const;

    juce::RangedAudioParameter* parameter;
    juce::String label;
    juce::String textAtOpen;
    juce::String rejectedText;
    float value = 0.0f;
    float uiScale = 1.0f;
    bool framed = true;
    juce::Justification justification = juce::Justification::centredLeft;
    bool open = false;
    bool errorShown = false;
    bool labelRow = true;
    FeelSlider::Feel feel;
    juce::Colour backgroundColour { 0xff14161a }, textColour { 0xffe0e3e8 }, accentColour { 0xffff684e };
    ClickOpenedTextEditor editor;
    juce::ParameterAttachment attachment;
    GestureCoalescer coalescer;
    WheelAccumulator wheel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterValueEntry)
};

/** Sets `value` (in the parameter's units, snapped to its range) as one complete host gesture, unless it is
    already the parameter's value or the entry is gone. Once begun, the gesture always ends, even when the entry
    is deleted by the begin's listeners (the set is then skipped). */
void setParameterWithGesture (juce::RangedAudioParameter& parameter, float value,
                              juce::Component::SafePointer<juce::Component> entry);
} // namespace loom7::ui
