#include "uikit/glass/GlassLookAndFeel.h"

namespace loom7::glass
{
namespace
{
const juce::Slider* sliderParentOf (const juce::Label& label)
{
    return dynamic_cast<const juce::Slider*> (label.getParentComponent());
}
} // namespace

GlassLookAndFeel::GlassLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, palette::background);
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::Label::textWhenEditingColourId, palette::textBright);
    setColour (juce::Slider::textBoxBackgroundColourId, palette::transparent);
    setColour (juce::Slider::textBoxOutlineColourId, palette::transparent);
    setColour (juce::Slider::textBoxTextColourId, palette::textBright);
    setColour (juce::TextEditor::backgroundColourId, palette::field);
    setColour (juce::TextEditor::outlineColourId, palette::transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::transparent);
    setColour (juce::TextEditor::textColourId, palette::textBright);
    setColour (juce::ComboBox::backgroundColourId, palette::field);
    setColour (juce::ComboBox::outlineColourId, palette::transparent);
    setColour (juce::ComboBox::textColourId, palette::text);
    setColour (juce::ComboBox::arrowColourId, palette::textMuted);
    setColour (juce::PopupMenu::backgroundColourId, palette::field);
    setColour (juce::PopupMenu::textColourId, palette::text);

    setAccentColours (defaultAccent, defaultAccentSoft);
}

GlassLookAndFeel::~GlassLookAndFeel()
{
    for (auto& entry : knobCache)
        entry.image = {};
}

void GlassLookAndFeel::setAccentColours (juce::Colour newAccent, juce::Colour newAccentSoft)
{
    accent = newAccent;
    accentSoft = newAccentSoft;

    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha ((juce::uint8) 0xe6));
    setColour (juce::PopupMenu::highlightedTextColourId, palette::textOnAccent);
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 0x59));
    setColour (juce::CaretComponent::caretColourId, accent);
}

juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeFont (10.5f, true).withExtraKerningFactor (0.08f);
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return makeFont (13.0f, false);
}

juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (10.5f, true).withExtraKerningFactor (0.06f);
}

juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
{
    if (auto* slider = sliderParentOf (label))
        return makeFont (sliderValueFontHeight (*slider), true);

    return label.getFont();
}
} // namespace loom7::glass
