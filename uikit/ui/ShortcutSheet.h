#pragma once

#include "uikit/ui/ShortcutTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace loom7::ui
{
/** One blank-separated piece of a row's key text; key caps are drawn as keys, the rest as plain words. */
struct KeyToken
{
    juce::String text;
    bool keyCap = false;
};

/** Splits key text at every blank. Empty tokens, "+" and tokens with a lower-case ASCII letter are plain. */
std::vector<KeyToken> keyTokens (const juce::String& keys);

/** The shortcut guide: a modal card over the editor listing every row of a ShortcutTable, with key caps.
    Escape or a click outside the card closes it (it only hides). Message thread only. */
class ShortcutSheet : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    /** The scrolling list inside the card: its own copy of the rows. */
    class ListComponent : public juce::Component
    {
    public:
        void setRows (std::vector<ShortcutRow> newRows);
        const std::vector<ShortcutRow>& getRows() const noexcept { return rows; }

        /** Height of all headers and rows, in pixels. */
        int getListHeight() const;

        /** Works out keysColumnWidth from the widest row of key text. */
        void measureKeysColumn();
        int getKeysColumnWidth() const noexcept { return keysColumnWidth; }

        void paint (juce::Graphics& g) override;

    private:
        std::vector<ShortcutRow> rows;
        int keysColumnWidth = 150;
    };

    ShortcutSheet();
    ~ShortcutSheet() override;

    /** Called after the sheet has hidden itself. */
    std::function<void()> onClose;

    /** Copies the rows into the list and lays the card out again. */
    void setRows (const std::vector<ShortcutRow>& rows);

    /** Shows the table's rows over the whole of `editor`, in front of everything, and takes the focus. */
    void showOver (juce::Component& editor, const ShortcutTable& table);

    /** Hides the sheet, then calls onClose. */
    void close();

    juce::Rectangle<int> getCard() const noexcept { return card; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    ListComponent& getList() noexcept { return list; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentSizeChanged() override;

private:
    juce::Rectangle<int> card;
    juce::Viewport viewport;
    ListComponent list;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutSheet)
};
} // namespace loom7::ui
