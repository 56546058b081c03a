/*
 * Builds a parameter's value field. It shows the current value as text, opens an inline editor for
 * typing an exact value, and moves the value by wheel or arrow keys through a GestureCoalescer.
 * The attachment's callback keeps value in step with the parameter. Typed text goes through
 * valueFromText, is range-checked and snapped, then reaches the host as one begin, set and end.
 * Hooks and parameter listeners may delete the entry, so methods that call out hold a SafePointer
 * and touch members only while it remains set. A rejected entry stays open with an error marker
 * until its text changes or the editor closes.
 */
#include "uikit/ui/ParameterValueEntry.h"

#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"

#include <cmath>
#include <cstdlib>

namespace loom7::ui
{
namespace
{
    const juce::Colour errorColour { 0xffff8677 };

    // Rounds a size in design units to pixels at the UI scale: 15 units at scale 1.25 give 19,
    // from 18.75.
    int scaled (float units, float scale) { return juce::roundToInt (units * scale); }

    // Accepts only text that strtof reads in full after trimming: "2.5" gives 2.5, while "2.5 dB"
    // and an empty field give nothing. Forms such as "inf" parse here, and commit's finiteness and
    // range checks turn them away.
    std::optional<float> parsePlainNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();

        if (trimmed.isEmpty())
            return std::nullopt;

        const auto utf8 = trimmed.toStdString();
        char* end = nullptr;
        const float parsed = std::strtof (utf8.c_str(), &end);

        // Rejects text with no number at its start, and text with anything left after the number.
        if (end == utf8.c_str() || *end != '\0')
            return std::nullopt;

        return parsed;
    }
} // namespace

void setParameterWithGesture (juce::RangedAudioParameter& parameter, float value,
                              juce::Component::SafePointer<juce::Component> entry)
{
    const auto& range = parameter.getNormalisableRange();
    // The snapped value is normalised so it can be compared with getValue, which is in 0..1.
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));

    // An unchanged value sends no gesture at all, and neither does an entry that is already gone.
    if (juce::approximatelyEqual (normalised, parameter.getValue()) || entry == nullptr)
        return;

    parameter.beginChangeGesture();

    // A listener of the begin may delete the entry: the value is then dropped, but the host has seen a begin
    // and must see its end.
    if (entry != nullptr)
        parameter.setValueNotifyingHost (normalised);

    parameter.endChangeGesture();
}

//==============================================================================
ParameterValueEntry::ParameterValueEntry (juce::RangedAudioParameter& parameterToEdit, const juce::String& labelText)
    : parameter (&parameterToEdit),
      label (labelText),
      attachment (parameterToEdit, [this] (float newValue)
                  {
                      value = newValue;
                      repaint();
                  }, nullptr)
{
    // getText takes a normalised value, so the real value is converted first.
    textFromValue = [p = parameter] (float v) { return p->getText (p->convertTo0to1 (v), 0); };
    // By default only plain numbers in the parameter's real units are accepted.
    valueFromText = parsePlainNumber;

    setWantsKeyboardFocus (true);

    editor.setMultiLine (false);
    editor.setJustification (juce::Justification::centredLeft);
    editor.applyFontToAllText (glass::makeFont (14.0f * uiScale, false));
    editor.setTitle (label + " exact value");
    addChildComponent (editor);

    editor.onReturnKey = [this] { commit(); };
    editor.onEscapeKey = [this] { hide(); };
    // After a rejection, the error clears as soon as the text differs from the rejected one.
    editor.onTextChange = [this]
    {
        if (errorShown && editor.getText() != rejectedText)
        {
            clearError();
            repaint();
        }
    };
    editor.onFocusLost = [this] { editorFocusLost(); };

    setColours (backgroundColour, textColour, accentColour);
    coalescer.attach (parameter);
    // Calls the callback with the parameter's current value, so value is filled before the first
    // paint.
    attachment.sendInitialUpdate();
}

ParameterValueEntry::~ParameterValueEntry()
{
    // The open wheel gesture is ended so the host sees its end; detaching then stops any later
    // step from opening one. The editor's callbacks are cleared because they capture this.
    coalescer.end();
    coalescer.detach();

    editor.onReturnKey = nullptr;
    editor.onEscapeKey = nullptr;
    editor.onTextChange = nullptr;
    editor.onFocusLost = nullptr;
}

void ParameterValueEntry::setColours (juce::Colour background, juce::Colour text, juce::Colour accent)
{
    backgroundColour = background;
    textColour = text;
    accentColour = accent;

    editor.setColour (juce::TextEditor::backgroundColourId, background);
    editor.setColour (juce::TextEditor::textColourId, text);
    editor.setColour (juce::TextEditor::outlineColourId, glass::palette::transparent);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, glass::palette::transparent);
    editor.setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x4c));
    repaint();
}

void ParameterValueEntry::setFeel (const FeelSlider::Feel& newFeel)
{
    // coalescer.end may call the parameter's endChangeGesture, whose listeners may delete this
    // entry; the feel is stored only if the entry survived.
    juce::Component::SafePointer<ParameterValueEntry> self (this);
    coalescer.end();

    if (self != nullptr)
        feel = newFeel;
}

void ParameterValueEntry::setUiScale (float newScale)
{
    uiScale = newScale;
    editor.applyFontToAllText (glass::makeFont (14.0f * uiScale, false));
    resized();
    repaint();
}

void ParameterValueEntry::setFramed (bool shouldBeFramed)
{
    framed = shouldBeFramed;
    repaint();
}

void ParameterValueEntry::setLabelRow (bool shouldShowLabelRow)
{
    labelRow = shouldShowLabelRow;
    resized();
    repaint();
}

void ParameterValueEntry::setValueJustification (juce::Justification newJustification)
{
    justification = newJustification;
    repaint();
}

bool ParameterValueEntry::interactionAllowed() const
{
    // Without a canInteract hook, interaction is always allowed.
    return canInteract == nullptr || canInteract();
}

// Runs onEditStart before each edit, then asks interactionAllowed; false also when the hook
// deleted the entry.
bool ParameterValueEntry::canEdit()
{
    juce::Component::SafePointer<ParameterValueEntry> self (this);

    if (onEditStart != nullptr)
    {
        auto hook = onEditStart; // the hook may replace itself or delete the entry
        hook();
    }

    return self != nullptr && interactionAllowed();
}

void ParameterValueEntry::show()
{
    // Checked before canEdit, so a closed-off entry never runs the onEditStart hook.
    if (! isEnabled() || open || ! interactionAllowed())
        return;

    juce::Component::SafePointer<ParameterValueEntry> self (this);

    if (! canEdit())
        return;

    // An open wheel gesture ends before typing starts, so a typed value gets its own gesture.
    coalescer.end();

    // Checked again because ending the gesture called out to the parameter.
    if (self == nullptr || ! interactionAllowed())
        return;

    clearError();
    open = true;
    // Remembered so that a commit of untouched text just closes without sending anything.
    textAtOpen = textFromValue (value);
    editor.setText (textAtOpen, false);
    editor.setVisible (true);

    if (editor.isShowing()) // only a component on screen can take the focus
        editor.grabKeyboardFocus();

    // All selected, so typing replaces the shown value.
    editor.selectAll();
    repaint();
}

bool ParameterValueEntry::commit()
{
    // Returns true when the editor ends up closed, false when the text is rejected or editing is
    // refused.
    if (! open)
        return true;

    const auto text = editor.getText();

    if (text == textAtOpen)
    {
        hide();
        return true;
    }

    // A refused edit keeps the editor open with its text.
    if (! interactionAllowed())
        return false;

    const auto& range = parameter->getNormalisableRange();
    const auto typed = valueFromText != nullptr ? valueFromText (text) : std::nullopt;

    // The range check runs before snapping: in a 0..10 range, "11" is rejected rather than
    // clamped, and "nan" fails the finiteness test.
    if (typed.has_value() && std::isfinite (*typed) && range.start <= *typed && *typed <= range.end)
    {
        // The entry is closed before the value goes out, because a listener of the change may
        // delete it and members must not be touched afterwards.
        open = false;
        clearError();
        editor.setVisible (false);

        juce::Component::SafePointer<ParameterValueEntry> self (this);
        const float snapped = range.snapToLegalValue (*typed);

        // A value equal to the shown one sends nothing.
        if (snapped != value)
            setParameterWithGesture (*parameter, snapped, juce::Component::SafePointer<juce::Component> (this));

        if (self != nullptr)
            repaint();

        return true;
    }

    // The editor stays open, still holding the rejected text.
    showError (text);
    return false;
}

void ParameterValueEntry::hide()
{
    open = false;
    clearError();
    editor.setVisible (false);
    repaint();
}

juce::String ParameterValueEntry::getErrorMessage()
{
    // While shown, the message lives in the editor's tooltip.
    return errorShown ? editor.getTooltip() : juce::String();
}

void ParameterValueEntry::showError (const juce::String& rejected)
{
    const auto& range = parameter->getNormalisableRange();
    const auto message = "Invalid value. Enter " + textFromValue (range.start) + " to " + textFromValue (range.end);

    errorShown = true;
    rejectedText = rejected;
    editor.setTooltip (message);
    setDescription (message);
    resized(); // room for the marker
    repaint();
}

void ParameterValueEntry::clearError()
{
    const bool wasShown = errorShown;
    errorShown = false;
    rejectedText.clear();
    setDescription ({});
    // Puts the entry's own tooltip back on the editor in place of the error message.
    editor.setTooltip (getTooltip());

    // Relayout only when the marker room goes away.
    if (wasShown)
        resized();
}

void ParameterValueEntry::editorFocusLost()
{
    // The report comes late: a loss that is already over (the focus came back, or the entry was opened again)
    // leaves the entry as it is.
    if (! open || ! editor.focusLossApplies())
        return;

    // A refused edit keeps what the user typed on screen rather than throwing it away.
    if (editor.getText() != textAtOpen && ! interactionAllowed())
        return;

    juce::Component::SafePointer<ParameterValueEntry> self (this);

    // A false from commit here means unusable text, and the editor closes without applying it;
    // refused edits returned above.
    if (! commit() && self != nullptr)
        hide();
}

bool ParameterValueEntry::hasFocusInside() const
{
    // true counts the child editor's focus as well.
    return hasKeyboardFocus (true);
}

void ParameterValueEntry::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void ParameterValueEntry::mouseExit (const juce::MouseEvent&)
{
    juce::Component::SafePointer<ParameterValueEntry> self (this);
    // Leaving the field ends a wheel gesture at once rather than after the idle time; the entry
    // may be gone afterwards.
    coalescer.end();

    if (self != nullptr)
        repaint();
}

void ParameterValueEntry::focusGained (FocusChangeType)
{
    repaint();
}

void ParameterValueEntry::focusLost (FocusChangeType)
{
    juce::Component::SafePointer<ParameterValueEntry> self (this);
    // Losing focus ends a wheel gesture at once, with the same check for deletion as mouseExit.
    coalescer.end();

    if (self != nullptr)
        repaint();
}

void ParameterValueEntry::focusOfChildComponentChanged (FocusChangeType)
{
    // The frame shows the focus of the editor inside too, which comes and goes without focusGained or focusLost
    // here: clicked back into, or left while it keeps a text that cannot be applied yet.
    repaint();
}

void ParameterValueEntry::mouseDown (const juce::MouseEvent& e)
{
    // Right-clicks and refused clicks leave the field as it is.
    if (! isEnabled() || e.mods.isRightButtonDown() || ! interactionAllowed())
        return;

    // The modifiers, mouse buttons ignored, must match the feel's reset set exactly; a match sets
    // the default value instead of opening the editor.
    if (e.mods.withoutMouseButtons() == feelModifiers().reset)
    {
        juce::Component::SafePointer<ParameterValueEntry> self (this);

        if (! canEdit())
            return;

        hide();
        coalescer.end();

        // getDefaultValue is normalised; it is converted to real units because
        // setParameterWithGesture snaps and normalises again.
        if (self != nullptr && interactionAllowed())
            setParameterWithGesture (*parameter, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                     juce::Component::SafePointer<juce::Component> (this));

        return;
    }

    show();
}

void ParameterValueEntry::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails)
{
    // Never passed on: a wheel over the field must not scroll whatever lies beneath.
    if (! isEnabled() || open || e.mods.isAnyMouseButtonDown() || ! interactionAllowed())
        return;

    // A movement too small for a whole step still refreshes the idle time of an open gesture.
    const int steps = wheel.consume (wheelDetails, e.eventTime.toMilliseconds());

    if (steps == 0)
    {
        coalescer.keepAlive();
        return;
    }

    // Shift selects the fine grid steps.
    if (canEdit())
        coalescer.applySteps (steps, feel.grid, e.mods.isShiftDown());
}

bool ParameterValueEntry::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey)
    {
        // Return counts as handled even when the editor is already open and show does nothing.
        show();
        return true;
    }

    if (code == juce::KeyPress::escapeKey && open)
    {
        hide();
        return true;
    }

    const auto mods = key.getModifiers();

    // Only plain or Shift-only arrows step; any other modifier leaves the key to others.
    if (mods != juce::ModifierKeys() && mods != juce::ModifierKeys (juce::ModifierKeys::shiftModifier))
        return false;

    int direction = 0;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        direction = -1;
    else
        return false;

    if (interactionAllowed() && canEdit())
        coalescer.applySteps (direction, feel.grid, mods.isShiftDown());

    // Arrow keys count as handled even when the step is refused.
    return true;
}

void ParameterValueEntry::enablementChanged()
{
    if (isEnabled())
    {
        repaint();
        return;
    }

    // Disabling closes the editor and ends a wheel gesture; the entry may be gone after the end.
    juce::Component::SafePointer<ParameterValueEntry> self (this);
    hide();
    coalescer.end();

    if (self != nullptr)
        repaint();
}

void ParameterValueEntry::resized()
{
    // b is the vertical inset and g the horizontal one, in pixels at the current scale.
    const int b = scaled (3.0f, uiScale);
    const int g = scaled (5.0f, uiScale);

    if (labelRow)
    {
        const int labelHeight = scaled (15.0f, uiScale);
        editor.setBounds (g, b + labelHeight, juce::jmax (0, getWidth() - 2 * g),
                          juce::jmax (0, juce::jmax (0, getHeight() - 2 * b) - labelHeight));
    }
    else
    {
        // Room for the error marker is made only without a label row; with one, the marker sits in
        // the label row.
        const int markerRoom = errorShown ? scaled (16.0f, uiScale) : 0;
        editor.setBounds (g, b, juce::jmax (0, getWidth() - 2 * g - markerRoom), juce::jmax (0, getHeight() - 2 * b));
    }
}

void ParameterValueEntry::paint (juce::Graphics& g)
{
    namespace palette = glass::palette;

    const float w = (float) juce::jmax (0, getWidth() - 1);
    const float h = (float) juce::jmax (0, getHeight() - 1);
    // Also true while the child editor holds the focus.
    const bool focused = hasFocusInside();
    const bool enabled = isEnabled();

    if (framed)
    {
        const juce::Rectangle<float> body (0.5f, 0.5f, w, h);
        g.setColour (backgroundColour);
        g.fillRoundedRectangle (body, 4.0f);
        g.setColour (palette::black.withAlpha ((juce::uint8) 0x47));
        g.drawLine (4.5f, 1.5f, w - 3.5f, 1.5f, 1.0f);
        g.setColour (textColour.withAlpha ((juce::uint8) 0x0d));
        g.drawLine (4.5f, h - 0.5f, w - 3.5f, h - 0.5f, 1.0f);

        // Frame colour by priority: error first, then focus, then a text tint that brightens under
        // the mouse.
        const auto frame = errorShown ? errorColour
                         : focused    ? accentColour
                                      : textColour.withAlpha ((juce::uint8) (isMouseOver (false) ? 0x73 : 0x29));
        g.setColour (frame);
        g.drawRoundedRectangle (body, 4.0f, (focused || errorShown) ? 1.4f : 1.0f);
    }
    else if (focused || errorShown)
    {
        // An unframed field draws only a focus or error outline.
        g.setColour (errorShown ? errorColour : accentColour.withAlpha ((juce::uint8) 0xcc));
        g.drawRoundedRectangle ({ 2.0f, 2.0f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) }, 3.0f, 1.0f);
    }

    const int marginX = scaled (9.0f, uiScale);
    const int marginY = scaled (4.0f, uiScale);
    const int areaWidth = juce::jmax (0, getWidth() - 2 * marginX);
    const int areaHeight = juce::jmax (0, getHeight() - 2 * marginY);
    const int markerRoom = scaled (16.0f, uiScale);
    juce::Rectangle<int> area (marginX, marginY, areaWidth, areaHeight);
    const juce::Rectangle<int> wholeArea = area;
    juce::Rectangle<int> labelArea;

    if (labelRow)
    {
        // The label row never takes more than the whole text area's height.
        labelArea = area.removeFromTop (juce::jmin (areaHeight, scaled (14.0f, uiScale)));
        auto textArea = labelArea;

        if (errorShown)
            textArea.setWidth (juce::jmax (0, textArea.getWidth() - markerRoom));

        g.setColour (textColour.withAlpha ((juce::uint8) (enabled ? 0xa6 : 0x4d)));
        g.setFont (glass::makeFont (10.0f * uiScale, false).withExtraKerningFactor (0.06f));
        g.drawText (label.toUpperCase(), textArea, juce::Justification::centredLeft, true);
    }

    if (errorShown)
    {
        // The "!" marker sits at the right of the label row, or of the whole area when there is no
        // label row.
        auto row = labelRow ? labelArea : wholeArea;
        g.setColour (textColour.withAlpha (1.0f));
        g.setFont (glass::makeFont (12.0f * uiScale, false));
        g.drawText ("!", row.removeFromRight (juce::jmin (areaWidth, scaled (14.0f, uiScale))),
                    juce::Justification::centred, false);
    }

    // The value text is drawn only while the editor is closed; when open, the editor shows its own
    // text.
    if (! open)
    {
        // Room for the marker is kept only when it shares the value's row.
        if (errorShown && ! labelRow)
            area.setWidth (juce::jmax (0, area.getWidth() - markerRoom));

        g.setColour (enabled ? textColour : textColour.withAlpha ((juce::uint8) 0x66));
        g.setFont (glass::makeFont (14.0f * uiScale, false));
        g.drawText (textFromValue (value), area, justification, true);
    }
}
} // namespace loom7::ui
