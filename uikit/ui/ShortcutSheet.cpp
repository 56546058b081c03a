/*
 * Shows a keyboard-shortcut guide as an overlay over an editor: a dimmed backdrop with a centred
 * card holding a scrolling list. Each row's key string is split into tokens, some drawn as key
 * caps, and rows are grouped under section headers. setRows measures the key column and resized
 * then sizes the card from the list's height. getListHeight and ListComponent::paint must walk the
 * rows with the same header rule, or the viewport's scroll range would not match what is drawn.
 * Closing hides the sheet and then calls onClose.
 */
#include "uikit/ui/ShortcutSheet.h"

#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"
#include "uikit/ui/FeelSlider.h"

#include <cmath>

namespace loom7::ui
{
namespace palette = glass::palette;

namespace
{
    constexpr int rowHeight = 25;
    constexpr int headerHeight = 24;
    constexpr int headerGap = 10;
    constexpr int titleBand = 40;
    constexpr int footerBand = 32;
    constexpr int cardInset = 22;

    // tokenWidth, measureKeysColumn and paint all use these fonts, so measured widths match drawn
    // ones.
    juce::Font keyCapFont() { return glass::makeFont (9.5f, true).withExtraKerningFactor (0.08f); }
    juce::Font plainKeyFont() { return glass::makeFont (11.5f, false); }
    juce::Font headerFont() { return glass::makeFont (9.5f, true).withExtraKerningFactor (0.18f); }
    juce::Font descriptionFont() { return glass::makeFont (13.0f, false); }

    /** Width a token takes in the key column, without the 4 px that follow it. */
    float tokenWidth (const KeyToken& token)
    {
        // A key cap is its text width plus 12 px, with the text centred inside that box.
        return token.keyCap ? keyCapFont().getStringWidthFloat (token.text) + 12.0f
                            : plainKeyFont().getStringWidthFloat (token.text);
    }

    bool startsNewSection (const ShortcutRow& row, const juce::String& previousSection)
    {
        // An empty section starts no header but still becomes previousSection, so sections "A",
        // "", "A" produce two "A" headers.
        return row.section.isNotEmpty() && row.section != previousSection;
    }
} // namespace

std::vector<KeyToken> keyTokens (const juce::String& keys)
{
    std::vector<KeyToken> tokens;
    juce::String current;

    // finish always pushes a token, even an empty one. An empty key string therefore yields one
    // empty plain token, and doubled spaces yield empty tokens that still take 4 px each.
    const auto finish = [&tokens, &current]
    {
        bool hasLowerCase = false;

        // Only ASCII a–z count as lower case, so "Shift" stays plain text while "Z" and "F1"
        // become key caps.
        for (auto c : current)
            hasLowerCase = hasLowerCase || (c >= 'a' && c <= 'z');

        // "+" is drawn as plain text, so "Shift + Z" yields a plain "Shift", a plain "+" and a "Z"
        // cap.
        tokens.push_back ({ current, current.isNotEmpty() && current != "+" && ! hasLowerCase });
        current.clear();
    };

    for (auto c : keys)
    {
        if (c == ' ')
            finish();
        else
            current += juce::String::charToString (c);
    }

    finish();
    return tokens;
}

//==============================================================================
void ShortcutSheet::ListComponent::setRows (std::vector<ShortcutRow> newRows)
{
    rows = std::move (newRows);
    // The key column width depends on every row's tokens, so it is re-measured whenever the rows
    // change.
    measureKeysColumn();
    repaint();
}

int ShortcutSheet::ListComponent::getListHeight() const
{
    int height = 0;
    bool firstHeader = true;
    juce::String previousSection;

    for (const auto& row : rows)
    {
        if (startsNewSection (row, previousSection))
        {
            // Mirrors paint: the first header takes 24 px and each later one 34. Two sections of
            // two rows each give 24 + 50 + 34 + 50 + 4 = 162.
            height += firstHeader ? headerHeight : headerGap + headerHeight;
            firstHeader = false;
        }

        previousSection = row.section;
        height += rowHeight;
    }

    return height + 4;
}

void ShortcutSheet::ListComponent::measureKeysColumn()
{
    float widest = 0.0f;

    for (const auto& row : rows)
    {
        float sum = 0.0f;

        for (const auto& token : keyTokens (row.keys))
            sum += tokenWidth (token) + 4.0f;

        widest = std::max (widest, sum);
    }

    // The widest row is rounded up and clamped to 110–240 px; a widest row of 95.3 px gives 110.
    keysColumnWidth = juce::jlimit (110, 240, (int) std::ceil (widest));
}

void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    float y = 0.0f;
    bool firstHeader = true;
    juce::String previousSection;

    for (const auto& row : rows)
    {
        if (startsNewSection (row, previousSection))
        {
            if (! firstHeader)
                y += (float) headerGap;

            firstHeader = false;
            const auto title = row.section.toUpperCase();
            const auto font = headerFont();
            // The header text is capped at the list width, and the rule beside it is drawn only
            // when more than 1 px is left after an 8 px gap.
            const float headerWidth = std::min (w, font.getStringWidthFloat (title) + 2.0f);
            g.setColour (palette::textMuted);
            g.setFont (font);
            g.drawText (title, juce::Rectangle<float> (0.0f, y, headerWidth, (float) headerHeight),
                        juce::Justification::centredLeft, false);

            const float rest = w - headerWidth;
            const float gap = std::min (8.0f, rest);

            if (rest - gap > 1.0f)
            {
                g.setColour (palette::panelRaised);
                // The 1 px rule sits at y + 11.5, about the middle of the 24 px header band.
                g.fillRect (juce::Rectangle<float> (headerWidth + gap, y + 11.5f, rest - gap, 1.0f));
            }

            y += (float) headerHeight;
        }

        previousSection = row.section;
        float x = 0.0f;

        for (const auto& token : keyTokens (row.keys))
        {
            if (token.keyCap)
            {
                const float capWidth = tokenWidth (token);
                g.setColour (palette::field);
                g.fillRoundedRectangle (x, y + 3.5f, capWidth, 17.0f, 4.0f);
                g.setColour (palette::rim);
                // The border is inset by half a pixel so the 1 px stroke lands inside the filled
                // cap.
                g.drawRoundedRectangle (x + 0.5f, y + 4.0f, std::max (0.0f, capWidth - 1.0f), 16.0f, 4.0f, 1.0f);
                g.setColour (palette::text);
                g.setFont (keyCapFont());
                g.drawText (token.text, juce::Rectangle<float> (x, y + 3.5f, capWidth, 17.0f),
                            juce::Justification::centred, false);
                // Each advance is tokenWidth + 4, the same sum measureKeysColumn adds up per row.
                x += capWidth + 4.0f;
            }
            else
            {
                const float textWidth = tokenWidth (token);
                g.setColour (palette::textMuted);
                g.setFont (plainKeyFont());
                // The plain-text box is 2 px wider than the measured width, and text is drawn
                // without ellipses.
                g.drawText (token.text, juce::Rectangle<float> (x, y, textWidth + 2.0f, (float) rowHeight),
                            juce::Justification::centredLeft, false);
                x += textWidth + 4.0f;
            }
        }

        // Every description starts at the same x, so descriptions line up whatever a row's own
        // keys measure.
        const float descriptionX = (float) keysColumnWidth + 14.0f;
        g.setColour (palette::text);
        g.setFont (descriptionFont());
        g.drawText (row.description,
                    juce::Rectangle<float> (descriptionX, y, std::max (0.0f, w - descriptionX), (float) rowHeight),
                    juce::Justification::centredLeft, true);
        y += (float) rowHeight;
    }
}

//==============================================================================
ShortcutSheet::ShortcutSheet()
{
    setAccessibleText (*this, "Keyboard shortcuts", "The plugin's shortcut and gesture guide");
    setWantsKeyboardFocus (true);
    setTooltip (juce::String (juce::CharPointer_UTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; "
                                                      "Esc or click outside closes")));

    // The viewport does not own the list; the list is a member that the destructor detaches first.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, palette::textFaint);
    bar.setColour (juce::ScrollBar::trackColourId, palette::transparent);
    bar.setColour (juce::ScrollBar::backgroundColourId, palette::transparent);
    addAndMakeVisible (viewport);
}

ShortcutSheet::~ShortcutSheet()
{
    viewport.setViewedComponent (nullptr, false);
}

void ShortcutSheet::setRows (const std::vector<ShortcutRow>& rows)
{
    list.setRows (rows);
    // resized is called so the card's height follows the new list height even when the sheet's
    // size is unchanged.
    resized();
    repaint();
}

void ShortcutSheet::showOver (juce::Component& editor, const ShortcutTable& table)
{
    // The sheet is added to the editor only once; later calls reuse it.
    if (getParentComponent() != &editor)
        editor.addChildComponent (this);

    setRows (table.getRows());
    setBounds (editor.getLocalBounds());
    toFront (false);
    setVisible (true);

    // Focus is taken only when the sheet is on screen, so Escape reaches keyPressed.
    if (isShowing())
        grabKeyboardFocus();
}

void ShortcutSheet::close()
{
    setVisible (false);

    if (onClose != nullptr)
    {
        // The copy keeps the function alive if the owner deletes the sheet, and with it onClose,
        // inside the call.
        auto callback = onClose; // the owner may delete the sheet from here
        callback();
    }
}

void ShortcutSheet::mouseDown (const juce::MouseEvent& e)
{
    // card is in the sheet's own coordinates, so only a press on the dimmed area outside the card
    // closes the sheet.
    if (! card.contains (e.getPosition()))
        close();
}

bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
{
    // Keys other than Escape return false and pass on to other handlers.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    close();
    return true;
}

void ShortcutSheet::parentSizeChanged()
{
    // The sheet follows the parent's size so it keeps covering the whole editor.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void ShortcutSheet::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // The card is the width minus 60, clamped to 280–620. A width of 800 gives 620; a width of 300
    // gives 280.
    const int cardWidth = juce::jlimit (280, 620, width - 60);
    // The card fits the list plus 72 px for the title and footer, capped at 80% of the height but
    // never below 97. A list of 162 px in a 250 px sheet gives 200.
    const int cardHeight = std::max (97, std::min ((int) (0.8 * height), list.getListHeight() + 72));
    card = { (width - cardWidth) / 2, (height - cardHeight) / 2, cardWidth, cardHeight };

    const int top = std::min (titleBand, cardHeight);
    const int bottom = std::min (footerBand, cardHeight - top);
    // At the minimum card height of 97 the viewport keeps 97 − 40 − 32 = 25 px, exactly one row.
    viewport.setBounds (card.getX() + cardInset, card.getY() + top, std::max (0, cardWidth - 2 * cardInset),
                        cardHeight - top - bottom);

    list.measureKeysColumn();
    // The list is narrower than the viewport by the scroll bar's thickness plus 2 px, never below
    // 50 px. It is as tall as its rows, so the viewport scrolls when it is taller.
    list.setSize (std::max (50, viewport.getWidth() - viewport.getScrollBarThickness() - 2), list.getListHeight());
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    g.fillAll (palette::black.withAlpha ((juce::uint8) 0x8c));

    const auto cardArea = card.toFloat();
    juce::Path cardPath;
    cardPath.addRoundedRectangle (cardArea, 10.0f);

    // The shadow is drawn before the card fill, so the fill covers its inner part.
    juce::DropShadow (palette::black.withAlpha ((juce::uint8) 0x80), 22, { 0, 8 }).drawForPath (g, cardPath);

    g.setGradientFill (juce::ColourGradient::vertical (palette::panel.brighter (0.05f).withAlpha ((juce::uint8) 0xfb),
                                                       cardArea.getY(), palette::ink.withAlpha ((juce::uint8) 0xfb),
                                                       cardArea.getBottom()));
    g.fillPath (cardPath);

    {
        // Clipped to the rounded card, so the faint top highlight stays inside the corners; the
        // saved state restores the clip afterwards.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (cardPath);
        g.setColour (palette::textBright.withAlpha ((juce::uint8) 0x0e));
        g.fillRect (juce::Rectangle<float> (cardArea.getX() + 6.0f, cardArea.getY() + 0.8f, cardArea.getWidth() - 12.0f, 1.0f));
    }

    g.setColour (palette::rim);
    g.strokePath (cardPath, juce::PathStrokeType (1.0f));

    const int cardWidth = card.getWidth();
    const int cardHeight = card.getHeight();

    g.setColour (palette::textMuted);
    g.setFont (glass::makeFont (11.0f, true).withExtraKerningFactor (0.22f));
    // The title fills the title band below a 14 px top margin, with its height never negative.
    g.drawText ("KEYBOARD SHORTCUTS",
                juce::Rectangle<int> (card.getX() + cardInset, card.getY() + 14, std::max (0, cardWidth - 2 * cardInset),
                                      std::max (0, std::min (titleBand, cardHeight) - 14)),
                juce::Justification::centredLeft, true);

    const int footer = std::min (footerBand, cardHeight);
    g.setColour (palette::textFaint);
    g.setFont (glass::makeFont (9.5f, true).withExtraKerningFactor (0.1f));
    // The footer text sits in the bottom band, its height reduced by 14 px and never negative.
    g.drawText ("ESC OR CLICK OUTSIDE TO CLOSE",
                juce::Rectangle<int> (card.getX() + cardInset, card.getY() + cardHeight - footer,
                                      std::max (0, cardWidth - 2 * cardInset), std::max (0, footer - 14)),
                juce::Justification::centredLeft, true);
}
} // namespace loom7::ui
