/*
 * Builds a parameter knob from a velocity-mode precision slider, tied to one state parameter by a
 * slider attachment, and a typed-value entry field that formats and parses in dB or % depending on
 * the parameter's range. Each control's edit-start hook closes whatever the other control has open
 * and then runs onInteractionStart. It checks again that the knob still exists after every step
 * that can call outside it. resized puts the field under the dial with a caption strip on top, or
 * at the right edge when captionless. Several entry points keep the field's accent in step with a
 * glass look and feel.
 */
#include "editor/widgets/ExactKnob.h"

#include "editor/widgets/TypedNumber.h"
#include "uikit/glass/GlassLookAndFeel.h"

#include <cmath>

namespace velk::widgets
{
namespace
{
    const juce::Colour fieldBackground { 0xff0b0d11 };
    const juce::Colour fieldText { 0xfff2f5f8 };
    const juce::Colour captionColour { 0xff79818c };
    constexpr int sideFieldWidth = 72;
    constexpr int sideFieldHeight = 24;

    std::unique_ptr<juce::AudioParameterFloat> makeStandIn (juce::RangedAudioParameter* found)
    {
        // When the state has the parameter, nothing is built and the member stays null. Otherwise
        // a private 0..1 float gives the field something to show.
        if (found != nullptr)
            return nullptr;

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "missing", 1 }, "missing",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
    }

    loom7::glass::GlassLookAndFeel* glassLookAndFeelOf (juce::Component& component)
    {
        return dynamic_cast<loom7::glass::GlassLookAndFeel*> (&component.getLookAndFeel());
    }
} // namespace

juce::String formatKnobValue (float value, const juce::String& unit)
{
    // Magnitudes under 0.005 print as zero, so -0.003 in dB reads "0.00 dB" rather than "-0.00
    // dB". 12.34 in % reads "12.3 %".
    const float shown = std::abs (value) < 0.005f ? 0.0f : value;
    return juce::String ((double) shown, unit == "dB" ? 2 : 1) + " " + unit;
}

ExactKnob::ExactKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                      const juce::String& captionText, double resetValue, loom7::ui::FeelSlider::Feel& feel,
                      bool isCaptionless)
    : standIn (makeStandIn (state.getParameter (parameterId))),
      parameter (state.getParameter (parameterId)),
      entry (parameter != nullptr ? *parameter : *standIn, captionText),
      caption (captionText),
      captionless (isCaptionless)
{
    setName (caption);
    // The Feel is the caller's object, so this reset value stays written there after the
    // constructor returns.
    feel.resetValue = resetValue;

    slider.setVelocityBasedMode (true);
    slider.setVelocityModeParameters (0.85, 1, 0.05, true);

    // A double-click, or an Alt-click, returns the dial to resetValue.
    if (feel.resetOnDoubleClick)
        slider.setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);

    slider.setNumDecimalPlacesToDisplay (1);
    slider.setName (caption);
    loom7::ui::setAccessibleText (slider, caption, {});
    slider.setWantsKeyboardFocus (true);
    slider.setFeel (feel);
    // The dial shows no text box, because the entry field below it shows the value.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRepaintsOnMouseActivity (true);

    entry.setLabelRow (false);
    entry.setFeel (feel);

    const auto& shown = parameter != nullptr ? *parameter : *standIn;
    // The unit comes from the range's start: -24..24 gives "dB", while 0..100 and the private 0..1
    // parameter give "%".
    unit = shown.getNormalisableRange().start < 0.0f ? "dB" : "%";
    entry.hide();
    // Both converters capture a copy of the unit, so they don't reach back into the knob.
    entry.textFromValue = [u = unit] (float v) { return formatKnobValue (v, u); };
    entry.valueFromText = [u = unit] (const juce::String& text) { return parseTypedNumber (text, u); };
    entry.setColours (fieldBackground, fieldText, loom7::glass::palette::busAccent);
    appliedAccent = loom7::glass::palette::busAccent;

    installHooks();
    addAndMakeVisible (slider);
    addAndMakeVisible (entry);

    // The attachment is made only for a real parameter, and only after the slider is fully set up
    // and added. The private parameter is never attached.
    if (parameter != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
}

ExactKnob::~ExactKnob()
{
    // Before the attachment goes: a wheel or key burst, or a press, still open would leave its host gesture
    // without an end.
    cancelInteraction();
    attachment.reset();
    // slider and entry are destroyed after this body runs. Clearing their hooks first keeps them
    // from calling back into a knob that is being torn down.
    slider.beforeEdit = nullptr;
    entry.onEditStart = nullptr;
}

void ExactKnob::installHooks()
{
    // Ending the field's gesture, hiding it and running the hook can each delete the knob, so the
    // SafePointer is checked again after each step. The result, false once the knob is gone, is
    // what the slider gets back.
    slider.beforeEdit = [self = juce::Component::SafePointer<ExactKnob> (this)]
    {
        if (self == nullptr)
            return false;

        self->entry.getCoalescer().end();

        if (self != nullptr)
            self->entry.hide();

        if (self != nullptr && self->onInteractionStart != nullptr)
        {
            // The hook is copied before it is called: it may delete the knob, and with it the
            // member std::function.
            auto hook = self->onInteractionStart;
            hook();
        }

        return self != nullptr;
    };

    entry.onEditStart = [self = juce::Component::SafePointer<ExactKnob> (this)]
    {
        if (self == nullptr)
            return;

        // Starting a typed edit ends any dial drag, so at most one gesture stays open.
        self->slider.endInteraction();

        if (self != nullptr && self->onInteractionStart != nullptr)
        {
            auto hook = self->onInteractionStart;
            hook();
        }
    };
}

void ExactKnob::cancelInteraction()
{
    juce::Component::SafePointer<ExactKnob> self (this);
    // Ending the coalesced gesture can run outside code, so the knob is checked again before its
    // members are touched.
    entry.getCoalescer().end();

    if (self == nullptr)
        return;

    entry.hide();
    slider.endInteraction();
}

void ExactKnob::followAccent()
{
    auto* glass = glassLookAndFeelOf (*this);

    // Nothing happens under a look and feel that isn't a glass one, or when the accent hasn't
    // changed since the field was last coloured.
    if (glass == nullptr || glass->getAccent() == appliedAccent)
        return;

    appliedAccent = glass->getAccent();
    entry.setColours (fieldBackground, fieldText, appliedAccent);
}

void ExactKnob::lookAndFeelChanged()
{
    followAccent();
}

void ExactKnob::parentHierarchyChanged()
{
    // A new parent can bring a different inherited look and feel, and with it a different accent.
    followAccent();
}

void ExactKnob::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Captioned knobs scale with height, clamped to 1..1.5: h = 168 gives 1.2, and h = 100 gives
    // 1.
    const float s = captionless ? 1.0f : juce::jlimit (1.0f, 1.5f, (float) h / 140.0f);

    entry.setUiScale (s);
    followAccent();

    if (captionless)
    {
        // The field sits at the right edge. A knob narrower than 72 centres it instead: w = 60
        // gives x = -6. The slider then gets zero width.
        const int x = w < sideFieldWidth ? (w - sideFieldWidth) / 2 : w - sideFieldWidth;
        entry.setBounds (x, (h - sideFieldHeight) / 2, sideFieldWidth, sideFieldHeight);
        slider.setBounds (0, 0, juce::jmax (w - sideFieldWidth, 0), h);
        captionArea = {};
        return;
    }

    // For s = 1.2, h = 168: the caption is 18, the field 26 high and min(100·s, w) wide, m = 26,
    // the field spans y 142..168, and the slider y 18..142.
    const int ch = juce::jmin (juce::roundToInt (15.0f * s), h);
    captionArea = { 0, 0, w, ch };
    const int eh = juce::roundToInt (22.0f * s);
    const int ew = juce::jmin (juce::roundToInt (100.0f * s), w);
    // m is the room left under the caption for the field. When it is less than the field's height,
    // the field is centred on that strip and overflows it. With h = 30: m = 15 and the field sits
    // at y 12..34.
    const int m = juce::jmin (h - ch, eh);
    entry.setBounds ((w - ew) / 2, h - m - (eh - m) / 2, ew, eh);
    slider.setBounds (0, ch, w, h - ch - m);
}

void ExactKnob::paint (juce::Graphics& g)
{
    // The editor fades the accent between modes without telling each knob: the field catches up here, on the
    // repaint that every fade frame causes.
    followAccent();

    if (captionless)
        return;

    // The caption font is 65 % of the strip's height but never under 9.5. An 18 px strip gives
    // 11.7.
    const float fontHeight = juce::jmax (0.65f * (float) captionArea.getHeight(), 9.5f);
    g.setColour (captionColour);
    g.setFont (loom7::glass::makeFont (fontHeight, true).withExtraKerningFactor (0.08f));
    g.drawText (caption, captionArea, juce::Justification::centred, true);
}
} // namespace velk::widgets
