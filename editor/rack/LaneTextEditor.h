#pragma once

#include "uikit/ui/ClickOpenedTextEditor.h"

#include <cstdint>

/** A text editor that the lane rack opens over one lane at a time (the name editor, the exact trim entry).

    JUCE 7 reports a text editor's focus loss (onFocusLost) through a posted message, so the report arrives after
    whatever took the focus has run: a click on another lane's value box has by then committed this entry and
    opened it again over the new lane. The editor therefore notes, at the moment the focus leaves, which opening
    lost it; a late report applies only while that same opening still shows and the focus has not come back. */
class LaneTextEditor : public loom7::ui::ClickOpenedTextEditor
{
public:
    /** Called by the rack each time it opens the editor over a lane. */
    void beginOpening() noexcept { ++opening; }

    /** Whether the focus loss being reported now still concerns what the editor shows. */
    bool focusLossApplies() const { return lostOpening == opening && ! hasKeyboardFocus (true); }

    void focusLost (FocusChangeType cause) override
    {
        lostOpening = opening;
        juce::TextEditor::focusLost (cause);
    }

private:
    std::uint64_t opening = 0;
    std::uint64_t lostOpening = 0;
};
