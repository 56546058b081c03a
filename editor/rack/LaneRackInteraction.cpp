/*
 * Turns mouse, key, wheel and focus events in the lane rack into selection, solo, rename and trim
 * changes. Every hit test runs `rackgeom::rowBoxes` over `laneBounds`, the same boxes the painting
 * uses. A trim change is a ride: `trimGesture.begin`, then `set`, then `end`. Calls into the
 * registry or the gesture may delete the rack, so `SafePointer` checks follow them. An open editor
 * is committed before a new press acts. Any ride is ended before an editor opens, and lanes are
 * then found again by handle because their indices may have moved.
 */
#include "editor/rack/LaneRack.h"

#include "editor/rack/LaneRackGeometry.h"
#include "editor/widgets/HeaderWidgetParts.h"
#include "editor/widgets/TypedNumber.h"
#include "uikit/glass/GlassDrawing.h"
#include "uikit/glass/Palette.h"
#include "uikit/ui/FeelSlider.h"
#include "uikit/ui/StepGrid.h"

#include <algorithm>
#include <cmath>

namespace rackgeom = velk::rackgeom;
using velk::group::SlotHandle;

namespace
{
const loom7::ui::FeelSlider::Feel& trimFeel()
{
    // Built once and shared. Keys and wheel step on its grid; drags use its fine factor and
    // snapping; double-click resets to its reset value.
    static const loom7::ui::FeelSlider::Feel feel = []
    {
        loom7::ui::FeelSlider::Feel f;
        f.grid = { 1, 0.5, 0.1, 0.0 };
        f.fineDragFactor = 0.1;
        f.snapStep = 1.0;
        f.snapTolerance = 0.15;
        f.defaultValue = 0.0;
        f.defaultRadius = 0.35;
        f.resetOnDoubleClick = true;
        f.resetValue = 0.0;
        return f;
    }();
    return feel;
}

const juce::Colour errorOutline { 0xffec6660 };
const char* const trimErrorTip = "Invalid trim. Enter a number from -12 to +12 dB; Escape cancels.";
const char* const trimNormalTip = "Channel trim: -12 to +12 dB. Enter commits; Escape cancels.";

/** Focus can only go to a component on screen; a rack that is not shown yet keeps its state without it. */
void takeFocus (juce::Component& c)
{
    if (c.isShowing())
        c.grabKeyboardFocus();
}

juce::String trimText (float dB)
{
    // Values within 0.005 dB show as 0, so a tiny negative such as -0.004 gives "0.00" rather than
    // a signed zero.
    return juce::String (std::abs (dB) < 0.005f ? 0.0f : dB, 2);
}
} // namespace

//============================================================================== editors
void LaneRack::setUpEditors()
{
    renameEditor.setJustification (juce::Justification::centredLeft);
    renameEditor.setFont (loom7::glass::makeFont (11.0f, true).withExtraKerningFactor (0.06f));
    renameEditor.onReturnKey = [this] { commitRename(); };
    // Escape drops the typed name without committing it and hands the focus back to the rack.
    renameEditor.onEscapeKey = [this]
    {
        closeRename();
        takeFocus (*this);
    };
    renameEditor.onFocusLost = [this]
    {
        // A report that comes once the editor was opened again, or took the focus back, is left alone.
        if (! renameEditor.focusLossApplies())
            return;

        // The commit reaches the registry, after which the rack may no longer exist.
        juce::Component::SafePointer<LaneRack> self (this);
        commitRename();
        if (self != nullptr)
            noticeFocusLeftThroughEditor();
    };

    trimEditor.setName ("Selected channel trim in dB");
    trimEditor.setFont (loom7::glass::makeFont (11.0f, false));
    trimEditor.setJustification (juce::Justification::centred);
    trimEditor.setSelectAllWhenFocused (true);
    // Gives the trim entry its normal outline and tips from the start.
    showTrimError (false);
    trimEditor.onReturnKey = [this] { commitTrimEntry(); };
    trimEditor.onEscapeKey = [this]
    {
        hideTrimEntry();
        takeFocus (*this);
    };
    trimEditor.onFocusLost = [this]
    {
        // A click on another lane's value box has already committed this entry and opened it over that lane by
        // the time this report comes: it must not close the new one.
        if (! trimEditor.focusLossApplies())
            return;

        juce::Component::SafePointer<LaneRack> self (this);
        if (trimEditor.isVisible())
            commitTrimEntry();
        if (self != nullptr)
            noticeFocusLeftThroughEditor();
    };
    trimEditor.onTextChange = [this]
    {
        // The error look stays while the text still equals the rejected entry; any edit clears it.
        if (trimEditor.getText() != rejectedTrimText)
            showTrimError (false);
    };
}

// Ends any ride, then finds the lane again by handle, since ending the ride may reorder `lanes`.
// Returns -1 for a bad index, a deleted rack or a lane that is gone.
int LaneRack::endRideBeforeEditing (int index)
{
    if (index < 0 || index >= (int) lanes.size())
        return -1;

    const auto handle = lanes[(size_t) index].handle;
    if (! clearSelectionAndEndRide())
        return -1;

    return indexOfLane (handle);
}

void LaneRack::startRename (int index)
{
    const int i = endRideBeforeEditing (index);
    if (i < 0)
        return;

    const auto handle = lanes[(size_t) i].handle;
    // Only one entry is open at a time, so any other one is closed first.
    hideTrimEntry();
    closeRename();
    ensureLaneVisible (i);
    renameLane = handle;
    renameEditor.setBounds (rackgeom::nameEditorBounds (laneBounds (i)));
    renameEditor.setText (lanes[(size_t) i].name, juce::dontSendNotification);
    renameEditor.setVisible (true);
    takeFocus (renameEditor);
    renameEditor.selectAll();
}

void LaneRack::closeRename()
{
    // Cleared so that a later commit cannot rename a stale lane.
    renameLane = {};
    renameEditor.setVisible (false);
}

void LaneRack::commitRename()
{
    if (! renameEditor.isVisible())
        return;

    // Both values are read before `closeRename` clears `renameLane` and hides the editor.
    const auto handle = renameLane;
    const auto text = renameEditor.getText().trim();
    closeRename();
    processor.getRegistry().renameLane (handle, text.toRawUTF8());
}

void LaneRack::openTrimEntry (int index)
{
    const int i = endRideBeforeEditing (index);
    if (i < 0)
        return;

    const auto handle = lanes[(size_t) i].handle;
    closeRename();
    hideTrimEntry();
    ensureLaneVisible (i);

    float dB = 0.0f;
    // If the trim cannot be read, no entry opens, and the editors closed above stay closed.
    if (! processor.getRegistry().readTrimDb (handle, dB))
        return;

    trimEntryLane = handle;
    // Remembered so that committing unchanged text just closes the entry and starts no ride.
    trimEditText = trimText (dB);
    trimEditor.setBounds (rackgeom::trimEntryBounds (laneBounds (i)));
    trimEditor.setText (trimEditText, juce::dontSendNotification);
    trimEditor.setVisible (true);
    takeFocus (trimEditor);
    trimEditor.selectAll();
}

void LaneRack::showTrimError (bool error)
{
    namespace palette = loom7::glass::palette;
    trimEditor.setColour (juce::TextEditor::outlineColourId, error ? errorOutline : palette::rim);
    trimEditor.setColour (juce::TextEditor::focusedOutlineColourId, error ? errorOutline : palette::busAccent);

    const juce::String tip (error ? trimErrorTip : trimNormalTip);
    trimEditor.setTooltip (tip);
    trimEditor.setDescription (tip);

    // The rejected text is forgotten only when the normal look returns.
    if (! error)
        rejectedTrimText.clear();
}

void LaneRack::hideTrimEntry()
{
    trimEntryLane = {};
    trimEditor.setVisible (false);
    showTrimError (false);
}

bool LaneRack::commitTrimEntry()
{
    // A hidden entry counts as committed, so callers such as `mouseDown` go on.
    if (! trimEditor.isVisible())
        return true;

    // The lane has gone: the entry closes, and the false return makes `mouseDown` drop the click.
    if (! processor.getRegistry().isValid (trimEntryLane))
    {
        hideTrimEntry();
        return false;
    }

    const auto text = trimEditor.getText();
    if (text == trimEditText)
    {
        hideTrimEntry();
        return true;
    }

    const auto typed = velk::widgets::parseTypedNumber (text, "dB");
    // Written as a negation so NaN fails as well. For example "13 dB" gives 13, which is above 12,
    // so the text stays with a red outline.
    if (! typed.has_value() || ! (*typed >= -12.0f && *typed <= 12.0f))
    {
        rejectedTrimText = text;
        showTrimError (true);
        return false;
    }

    // The ride begins before the entry closes: when the Channel cannot take it yet (a call in flight, its hooks
    // gone) the typed value stays in front of the user instead of vanishing, and Enter tries again. The number
    // itself is fine, so the entry keeps its normal look rather than calling it invalid.
    juce::Component::SafePointer<LaneRack> self (this);
    const auto handle = trimEntryLane;

    if (! trimGesture.begin (handle))
    {
        if (self != nullptr)
            showTrimError (false);
        return false;
    }

    // Beginning the ride may have deleted the rack.
    if (self == nullptr)
        return false;

    hideTrimEntry();
    // The typed value is set and the ride ended at once, one ride per entry.
    trimGesture.set (*typed);

    if (self != nullptr)
        trimGesture.end();

    if (self != nullptr)
        repaint();

    return true;
}

//============================================================================== rides
bool LaneRack::clearSelectionAndEndRide()
{
    // Drops any drag, solo press and wheel ride, and resets the wheel's leftover. Ending the
    // gesture may delete the rack, so the result tells callers whether it still exists; each
    // caller stops on false.
    juce::Component::SafePointer<LaneRack> self (this);
    dragIndex = -1;
    dragLane = {};
    soloPressLane = {};
    wheelLane = {};
    wheel.carry = 0.0f;
    trimGesture.end();
    return self != nullptr;
}

void LaneRack::stepSelectedTrim (int index, int steps, bool fine)
{
    if (index < 0 || index >= (int) lanes.size() || steps == 0)
        return;

    const auto handle = lanes[(size_t) index].handle;
    const auto state = trimGesture.getState();
    const bool holding = state->holds (handle);

    // Starts from the ride's live value when it already holds this lane, else from the lane's
    // stored trim.
    double v = holding ? state->currentTrimDb : lanes[(size_t) index].trimDb;
    // One grid step per unit, clamped to ±12. For example `steps` = -3 makes three downward steps.
    for (int n = std::abs (steps); --n >= 0;)
        v = loom7::ui::stepOnGrid (v, steps > 0 ? 1 : -1, trimFeel().grid, fine, -12.0, 12.0);

    // A ride that holds another lane is ended before this lane's ride begins.
    if (! holding)
        state->end();

    if (! state->alive)
        return;

    state->held = false;
    if (! state->begin (handle))
        return;

    state->setTrimDb ((float) v);

    // Touched only while the gesture still carries a token.
    if (state->alive && state->gesture.token != 0)
        state->touch();
}

//============================================================================== mouse
void LaneRack::mouseDown (const juce::MouseEvent& e)
{
    // Only a plain left press, and only in Tracks mode, does anything here.
    if (mode != modeTracks || ! velk::widgets::detail::isLeftPressOnly (e) || ! isEnabled())
        return;

    juce::Component::SafePointer<LaneRack> self (this);

    // Open editors commit first. An invalid trim entry returns false, which keeps it open and
    // swallows the click.
    commitRename();
    if (self == nullptr)
        return;

    if (trimEditor.isVisible() && ! commitTrimEntry())
        return;

    if (self == nullptr)
        return;

    const int i = laneAt (e.position);
    if (i < 0)
        return;

    const auto boxes = rackgeom::rowBoxes (laneBounds (i));
    const auto handle = lanes[(size_t) i].handle;

    takeFocus (*this);
    // Taking the focus and ending the ride may change the lanes, so the handle is checked again
    // below.
    if (self == nullptr || ! clearSelectionAndEndRide())
        return;

    if (indexOfLane (handle) < 0 || ! processor.getRegistry().isValid (handle))
        return;

    selectedLane = handle;

    if (boxes.solo.contains (e.position))
    {
        soloPressLane = handle;
        repaint();
    }
    else if (boxes.value.contains (e.position))
    {
        openTrimEntry (i);
    }
    else if (boxes.slider.contains (e.position) && e.getNumberOfClicks() < 2)
    {
        if (trimGesture.begin (handle) && self != nullptr)
        {
            // Beginning the ride may reorder the lanes, so the drag keeps the lane's current
            // index.
            const int now = indexOfLane (handle);
            if (now < 0)
            {
                trimGesture.end();
            }
            else
            {
                dragIndex = now;
                dragLane = handle;
                // The drag accumulates from the ride's current value, not from where the pointer
                // landed.
                dragTrimDb = trimGesture.getState()->currentTrimDb;
                lastDragX = e.position.x;
            }
            repaint();
        }
    }
    else
    {
        repaint();
    }
}

void LaneRack::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0 || ! velk::widgets::detail::isLeftPressOnly (e))
        return;

    // The drag stops if its lane moved to another index or its ride was lost.
    if (dragIndex >= (int) lanes.size() || ! (lanes[(size_t) dragIndex].handle == dragLane)
        || ! trimGesture.getState()->holds (dragLane))
    {
        clearSelectionAndEndRide();
        return;
    }

    const float sl = rackgeom::sliderLength (innerWidth());
    // Guards the division below, and narrow racks where the slider has no length.
    if (sl <= 1.0f)
        return;

    const bool fine = e.mods.testFlags (loom7::ui::feelModifiers().fine.getRawFlags());
    const float dx = e.position.x - lastDragX;
    lastDragX = e.position.x;
    if (dx == 0.0f)
        return;

    const auto& feel = trimFeel();
    // The full slider length is 24 dB. With the slider 78 px long, a 13 px move adds 24/78·13 = 4
    // dB, or 0.4 dB with the fine modifier.
    dragTrimDb = std::clamp (dragTrimDb + 24.0f / sl * dx * (fine ? (float) feel.fineDragFactor : 1.0f), -12.0f, 12.0f);
    // Coarse moves snap while the unsnapped running value is kept, so small moves still add up.
    trimGesture.set (fine ? dragTrimDb : (float) loom7::ui::snapToStep (dragTrimDb, feel));
}

void LaneRack::mouseUp (const juce::MouseEvent& e)
{
    // Read before `clearSelectionAndEndRide` resets `soloPressLane`.
    const auto pressed = soloPressLane;
    if (! clearSelectionAndEndRide())
        return;

    // Solo toggles only when the release lands on the same lane's solo box; dragging off the
    // button cancels it.
    if (pressed.slot >= 0 && ! e.mods.isRightButtonDown())
    {
        const int i = laneAt (e.position);
        if (i >= 0 && lanes[(size_t) i].handle == pressed
            && rackgeom::rowBoxes (laneBounds (i)).solo.contains (e.position))
            processor.getRegistry().setSolo (pressed, ! isSoloed (pressed));
    }

    repaint();
}

void LaneRack::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (mode != modeTracks || ! velk::widgets::detail::isLeftPressOnly (e) || ! isEnabled())
        return;

    const int i = laneAt (e.position);
    if (i < 0)
        return;

    const auto handle = lanes[(size_t) i].handle;
    const auto boxes = rackgeom::rowBoxes (laneBounds (i));
    selectedLane = handle;

    // Resets the trim in a single ride and closes any open trim entry.
    if (boxes.slider.contains (e.position))
    {
        juce::Component::SafePointer<LaneRack> self (this);
        if (! clearSelectionAndEndRide())
            return;

        hideTrimEntry();

        if (trimGesture.begin (handle) && self != nullptr)
            trimGesture.set ((float) trimFeel().resetValue);

        if (self != nullptr)
            trimGesture.end();
    }
    else if (boxes.name.contains (e.position) && ! boxes.solo.contains (e.position))
    {
        startRename (i);
    }
}

void LaneRack::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    // Ctrl-wheel, right-button wheel and wheel turns while an editor is open are ignored.
    if (! isEnabled() || e.mods.isCtrlDown() || e.mods.isRightButtonDown() || renameEditor.isVisible()
        || trimEditor.isVisible())
        return;

    // Alt-wheel over a row's trim column steps its trim; any other wheel turn scrolls.
    if (mode == modeTracks && e.mods.isAltDown())
    {
        const int i = laneAt (e.position);
        if (i >= 0 && rackgeom::rowBoxes (laneBounds (i)).trimColumn.contains (e.position))
        {
            const auto handle = lanes[(size_t) i].handle;
            // A new lane drops the leftover wheel motion gathered on another lane.
            if (! (handle == wheelLane))
            {
                wheel.carry = 0.0f;
                wheelLane = handle;
            }

            const int steps = wheel.consume (details, e.eventTime.toMilliseconds());
            if (steps != 0)
            {
                // Shift steps on the fine grid.
                stepSelectedTrim (i, steps, e.mods.isShiftDown());
            }
            else
            {
                // Slow smooth scrolling moves less than a step per event: keep the ride open meanwhile.
                const auto state = trimGesture.getState();
                if (state->holds (handle) && ! state->held)
                    state->touch();
            }
            return;
        }
    }

    // Both axes are summed at 120 px per unit, then clamped to the content.
    scrollTarget -= (details.deltaX + details.deltaY) * 120.0f;
    clampScroll();
}

void LaneRack::mouseExit (const juce::MouseEvent&)
{
    // A drag keeps its ride when the pointer leaves; otherwise leaving ends it, as it does a wheel
    // ride.
    if (dragIndex >= 0)
        return;

    wheel.carry = 0.0f;
    trimGesture.end();
}

//============================================================================== keys and focus
bool LaneRack::keyPressed (const juce::KeyPress& key)
{
    if (mode != modeTracks || ! isEnabled())
        return false;

    const auto mods = key.getModifiers();
    // While an editor is open, keys are left to it.
    if (mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown() || renameEditor.isVisible()
        || trimEditor.isVisible())
        return false;

    const int r = indexOfLane (selectedLane);
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        // Escape ends any ride and press; it keeps the selected lane.
        clearSelectionAndEndRide();
        return true;
    }

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        if (lanes.empty())
            return false;

        if (! clearSelectionAndEndRide())
            return true;

        const int last = (int) lanes.size() - 1;
        int next = 0;
        // With no selection, Up or Down selects the first lane. Otherwise the move is clamped, so
        // Up on lane 0 stays on lane 0.
        if (r >= 0)
            next = std::clamp (code == juce::KeyPress::upKey ? r - 1 : r + 1, 0, last);

        selectedLane = lanes[(size_t) next].handle;
        ensureLaneVisible (next);
        repaint();
        return true;
    }

    // The remaining keys all act on a selected lane that is still listed.
    if (r < 0)
        return false;

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        juce::Component::SafePointer<LaneRack> self (this);
        stepSelectedTrim (r, code == juce::KeyPress::leftKey ? -1 : 1, mods.isShiftDown());
        if (self != nullptr)
            repaint();
        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        openTrimEntry (r);
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        // Space toggles solo on the selected lane.
        processor.getRegistry().setSolo (selectedLane, ! isSoloed (selectedLane));
        repaint();
        return true;
    }

    if (code == juce::KeyPress::F2Key)
    {
        startRename (r);
        return true;
    }

    return false;
}

void LaneRack::focusGained (FocusChangeType)
{
    // A rack that gains the focus with nothing selected (slot below 0) selects its first lane.
    if (selectedLane.slot < 0 && ! lanes.empty())
        selectedLane = lanes.front().handle;

    repaint();
}

void LaneRack::focusLost (FocusChangeType)
{
    // Repaints only if the rack still exists after its ride ends.
    if (clearSelectionAndEndRide())
        repaint();
}

void LaneRack::noticeFocusLeftThroughEditor()
{
    // The editor's own focus loss runs once the focus has moved on, so this tells whether it left the rack too.
    if (! hasKeyboardFocus (true))
        focusLost (focusChangedDirectly);
}
