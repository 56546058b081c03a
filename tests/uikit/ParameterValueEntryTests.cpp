/*
 * Tests of ParameterValueEntry on the processor's "tone" parameter. A GestureRecorder on that
 * parameter writes each begin, set and end as "B", "S" and "E" into a summary string. Each test
 * drives the entry by typing and commit, focus loss, clicks, keys or the wheel, then checks the
 * parameter value and that summary. The fixture swaps the coalescer's clock for nowMs and fires
 * its timer by hand, so gesture timeouts advance in exact steps. Some cases delete the entry from
 * a recorder callback or hook to check that the gesture still ends.
 */
#include "uikit/ui/ParameterValueEntry.h"

#include "core/PluginProcessor.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace loom7::test::modifiers;
using loom7::test::GestureRecorder;
using loom7::test::leftButton;
using loom7::test::mouseEvent;
using loom7::test::wheelDelta;
using loom7::ui::ParameterValueEntry;

namespace
{

// The value field of the processor's "tone" knob (0..100 %, default 25), as a knob wires it.
class ParameterValueEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With one decimal and " %", the default 25 opens as "25.0 %", and the range in the error
        // message reads "0.0 % to 100.0 %".
        entry->textFromValue = [] (float v) { return juce::String (v, 1) + " %"; };
        entry->setBounds (0, 0, 90, 44);
        // The coalescer reads time only through this clock. Tests advance nowMs and call
        // timerCallback themselves, so gesture end times do not depend on real time.
        entry->getCoalescer().setMillisecondClock ([this] { return nowMs; });
        // Empties the recorder so each test's summary starts blank.
        recorder.clear();
    }

    // Maps the normalised value back to 0..100, so expectations are written in percent.
    float toneValue() const { return tone.convertFrom0to1 (tone.getValue()); }

    void type (const juce::String& text)
    {
        // The field must be open before its text is set. The ASSERT ends only this helper, not the
        // calling test.
        entry->show();
        ASSERT_TRUE (entry->isOpen());
        // Passing false sends no change notification, so onTextChange does not run here. Tests
        // that need it call it by hand.
        entry->getEditor().setText (text, false);
    }

    /** The focus leaves the open field, and JUCE's report of it arrives (later, through a posted message). */
    void loseFocus()
    {
        auto& field = entry->getEditor();
        // The immediate loss and the later posted report are two separate steps. Calling
        // onFocusLost directly stands for the report, so no message loop is needed.
        field.focusLost (juce::Component::focusChangedByMouseClick);
        field.onFocusLost();
    }

    void tickUntilClosed()
    {
        // At most 100 ticks of 60 ms (6 s), so a gesture that never closes cannot hang the test.
        for (int tick = 0; tick < 100 && entry->getCoalescer().isGestureOpen(); ++tick)
        {
            nowMs += 60;
            entry->getCoalescer().getState().timerCallback();
        }
    }

    juce::Image snapshot()
    {
        // The image is cleared to transparent, so areas the entry does not paint stay at zero
        // brightness.
        juce::Image image (juce::Image::ARGB, entry->getWidth(), entry->getHeight(), true);
        juce::Graphics g (image);
        entry->paintEntireComponent (g, false);
        return image;
    }

    VelkSummingAudioProcessor processor;
    // Dereferenced unchecked: the processor must have a parameter with the ID "tone".
    juce::RangedAudioParameter& tone = *processor.getParameters().getParameter ("tone");
    GestureRecorder recorder { tone };
    // Start time. The tests only compare later readings against it.
    juce::uint32 nowMs = 70000;
    // Declared after processor and tone, so it is destroyed before them. Its destructor can still
    // end a gesture on a live parameter (see DestroyingTheEntryEndsTheCoalescedGesture).
    std::unique_ptr<ParameterValueEntry> entry = std::make_unique<ParameterValueEntry> (tone, "Tone");
};

// Sum of red, green and blue, 0..765. The thresholds 150 and 300 below use this scale.
int brightness (juce::Colour c) { return (int) c.getRed() + c.getGreen() + c.getBlue(); }
} // namespace

TEST_F (ParameterValueEntryTest, ShowsTheParameterValueAndFollowsIt)
{
    EXPECT_FLOAT_EQ (entry->getValue(), 25.0f);
    tone.setValueNotifyingHost (tone.convertTo0to1 (60.0f));
    EXPECT_FLOAT_EQ (entry->getValue(), 60.0f);
    // The title is built from the name given at construction.
    EXPECT_EQ (entry->getEditor().getTitle(), "Tone exact value");
}

TEST_F (ParameterValueEntryTest, TypedValuesInsideTheRangeAreOneGesture)
{
    struct Case { const char* typed; float expected; };
    // " 12.34 " shows that surrounding spaces are accepted and that the value lands on the 0.1
    // step 12.3. "1e1" shows that exponent notation is read as 10.
    const Case cases[] = { { "50", 50.0f }, { "0", 0.0f }, { "100", 100.0f }, { " 12.34 ", 12.3f }, { "1e1", 10.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Each case starts at 77, a value no case types, so every commit is a real change and must
        // record exactly one begin, set and end.
        tone.setValueNotifyingHost (tone.convertTo0to1 (77.0f));
        recorder.clear();
        type (c.typed);
        EXPECT_TRUE (entry->commit());
        EXPECT_FALSE (entry->isOpen());
        EXPECT_FALSE (entry->getEditor().isVisible());
        EXPECT_EQ (recorder.summary(), "B S E");
        EXPECT_NEAR (toneValue(), c.expected, 1e-4f);
    }
}

TEST_F (ParameterValueEntryTest, UnchangedTextOrValueClosesWithoutAGesture)
{
    struct Case { const char* name; const char* typed; };
    // All three leave the value at 25: the opening text itself, the bare number, and 25.04, which
    // lands on the same 0.1 step. So none records a gesture.
    const Case cases[] = { { "text as opened", "25.0 %" }, { "same value", "25" }, { "snaps to the same value", "25.04" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        type (c.typed);
        EXPECT_TRUE (entry->commit());
        EXPECT_FALSE (entry->isOpen());
        EXPECT_EQ (recorder.summary(), "");
    }
}

TEST_F (ParameterValueEntryTest, RefusedTextsStayOpenWithTheirReason)
{
    // Slightly out of range on either side, not a number, trailing letters, empty, the infinities,
    // NaN and an overflowing exponent are all refused.
    const char* refused[] = { "100.01", "-0.5", "abc", "12abc", "", "inf", "-inf", "nan", "1e40" };

    for (const auto* text : refused)
    {
        SCOPED_TRACE (text);
        type (text);
        EXPECT_FALSE (entry->commit());
        EXPECT_TRUE (entry->isOpen());
        EXPECT_TRUE (entry->isErrorShown());
        // The refused text stays in the field for correction and is not replaced.
        EXPECT_EQ (entry->getEditor().getText(), juce::String (text));
        EXPECT_EQ (entry->getErrorMessage(), "Invalid value. Enter 0.0 % to 100.0 %");
        EXPECT_EQ (entry->getEditor().getTooltip(), "Invalid value. Enter 0.0 % to 100.0 %");
        EXPECT_EQ (entry->getDescription(), "Invalid value. Enter 0.0 % to 100.0 %");
        // hide closes without applying, so the next case opens fresh.
        entry->hide();
    }

    EXPECT_EQ (recorder.summary(), "");
    EXPECT_FLOAT_EQ (toneValue(), 25.0f);
}

TEST_F (ParameterValueEntryTest, ErrorLookShowsTheMarkerAndRedFrameUntilAnAcceptedCommit)
{
    entry->setTooltip ("TONE - saturation");
    // The tooltip is set before the baseline, so the later checks can see it restored.
    const auto plain = snapshot();

    type ("400");
    ASSERT_FALSE (entry->commit());
    const auto refused = snapshot();

    // The frame turns red.
    const auto framePlain = plain.getPixelAt (0, 22);
    const auto frameError = refused.getPixelAt (0, 22);
    // The plain frame is near grey (red and green within 20). The error frame has red above green
    // by more than 50.
    EXPECT_LT (std::abs ((int) framePlain.getRed() - (int) framePlain.getGreen()), 20);
    EXPECT_GT ((int) frameError.getRed() - (int) frameError.getGreen(), 50);

    // The "!" marker sits at the right end of the label row, where nothing is drawn otherwise.
    int brightestPlain = 0, brightestError = 0;

    // Scans x 67..80 and y 4..17 for the brightest pixel in each snapshot.
    for (int y = 4; y < 18; ++y)
        for (int x = 67; x < 81; ++x)
        {
            brightestPlain = std::max (brightestPlain, brightness (plain.getPixelAt (x, y)));
            brightestError = std::max (brightestError, brightness (refused.getPixelAt (x, y)));
        }

    EXPECT_LT (brightestPlain, 150) << "background only";
    EXPECT_GT (brightestError, 300) << "the marker in the text colour";

    // Editing away from the refused text clears the error; the tooltip returns to the entry's own.
    entry->getEditor().setText ("40", false);
    // setText with false does not notify, so the change callback is called by hand, as a keystroke
    // would trigger it.
    entry->getEditor().onTextChange();
    EXPECT_FALSE (entry->isErrorShown());
    EXPECT_EQ (entry->getEditor().getTooltip(), "TONE - saturation");
    EXPECT_EQ (entry->getDescription(), "");

    // Second round: refuse again, then accept through Return. An accepted commit must also clear
    // the error and restore the tooltip.
    entry->getEditor().setText ("400", false);
    ASSERT_FALSE (entry->commit());
    entry->getEditor().setText ("40", false);
    entry->getEditor().onReturnKey();
    EXPECT_FALSE (entry->isOpen());
    EXPECT_FALSE (entry->isErrorShown());
    EXPECT_EQ (entry->getEditor().getTooltip(), "TONE - saturation");
    // Only the accepted 40 records a gesture. Refused commits record nothing.
    EXPECT_EQ (recorder.summary(), "B S E");
}

TEST_F (ParameterValueEntryTest, LayoutMakesRoomForTheMarkerWithoutALabelRow)
{
    entry->setLabelRow (true);
    // With a label row the editor starts at y 18 and is 23 high. Without one it fills y 3..41.
    EXPECT_EQ (entry->getEditor().getBounds(), juce::Rectangle<int> (5, 18, 80, 23));

    entry->setLabelRow (false);
    EXPECT_EQ (entry->getEditor().getBounds(), juce::Rectangle<int> (5, 3, 80, 38));
    type ("x");
    // "x" is refused, so the error marker is shown and the editor gives up 16 px on the right (80
    // to 64).
    entry->commit();
    EXPECT_EQ (entry->getEditor().getBounds(), juce::Rectangle<int> (5, 3, 64, 38));
    entry->hide();
    EXPECT_EQ (entry->getEditor().getBounds(), juce::Rectangle<int> (5, 3, 80, 38));

    entry->setUiScale (2.0f);
    // At scale 2 the insets double: x 10 and y 6, width 90 - 20 = 70, height 44 - 12 = 32.
    EXPECT_EQ (entry->getEditor().getBounds(), juce::Rectangle<int> (10, 6, 70, 32));
}

TEST_F (ParameterValueEntryTest, FocusLossCommitsOrClosesARefusedEntry)
{
    type ("60");
    loseFocus();
    EXPECT_FALSE (entry->isOpen());
    EXPECT_FLOAT_EQ (toneValue(), 60.0f);

    // Unlike commit, which stays open on a refusal, focus loss closes the field, clears the error
    // and keeps 60.
    type ("abc");
    loseFocus();
    EXPECT_FALSE (entry->isOpen()) << "a refused commit on focus loss closes without applying";
    EXPECT_FALSE (entry->isErrorShown());
    EXPECT_FLOAT_EQ (toneValue(), 60.0f);

    bool allowed = true;
    // canInteract returns true while the field opens, then false at focus loss, so the changed
    // text cannot be applied and stays shown.
    entry->canInteract = [&allowed] { return allowed; };
    type ("70");
    allowed = false;
    loseFocus();
    EXPECT_TRUE (entry->isOpen()) << "a changed text that may not be applied now stays on screen";
    // Only the commit of 60 recorded a gesture. The refused "abc" and the held "70" added none.
    EXPECT_EQ (recorder.summary(), "B S E");
}

TEST_F (ParameterValueEntryTest, AReportOfAFocusLossThatIsOverLeavesTheEntryOpen)
{
    // The entry was closed and opened again before the report of the first opening's loss arrived.
    type ("60");
    // This loss belongs to the first opening. The hide and the second opening happen before its
    // report (onFocusLost) arrives.
    entry->getEditor().focusLost (juce::Component::focusChangedByMouseClick);
    entry->hide();
    type ("70");
    entry->getEditor().onFocusLost();
    // The stale report is ignored: the second opening stays open with its text, and nothing is
    // applied.
    EXPECT_TRUE (entry->isOpen());
    EXPECT_EQ (entry->getEditor().getText(), "70");
    EXPECT_FLOAT_EQ (toneValue(), 25.0f);
    EXPECT_EQ (recorder.summary(), "");
}

TEST_F (ParameterValueEntryTest, ResetClickSetsTheDefaultOnceAndOnlyWithTheResetModifier)
{
    struct Case { const char* name; float from; int buttons; int mods; const char* expected; float after; bool opens; };
    // Ctrl with the left button resets to the default 25 as one gesture, and records nothing when
    // already at 25. Adding Shift, or using no modifier, opens the field instead. The right button
    // does neither.
    const Case cases[] = {
        { "Ctrl-click resets", 80.0f, juce::ModifierKeys::leftButtonModifier, ctrl, "B S E", 25.0f, false },
        { "already at default", 25.0f, juce::ModifierKeys::leftButtonModifier, ctrl, "", 25.0f, false },
        { "Ctrl+Shift-click opens instead", 80.0f, juce::ModifierKeys::leftButtonModifier, ctrl | shift, "", 80.0f, true },
        { "plain click opens", 80.0f, juce::ModifierKeys::leftButtonModifier, 0, "", 80.0f, true },
        { "right-click does nothing", 80.0f, juce::ModifierKeys::rightButtonModifier, ctrl, "", 80.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Closes whatever the previous case opened, so cases do not carry over.
        entry->hide();
        tone.setValueNotifyingHost (tone.convertTo0to1 (c.from));
        recorder.clear();
        entry->mouseDown (mouseEvent (*entry, { 40, 30 }, juce::ModifierKeys (c.buttons | c.mods)));
        EXPECT_EQ (recorder.summary(), c.expected);
        EXPECT_FLOAT_EQ (toneValue(), c.after);
        EXPECT_EQ (entry->isOpen(), c.opens);
    }
}

TEST_F (ParameterValueEntryTest, TheClicksThatOpenTheEntryLeaveItsWholeValueSelected)
{
    // The presses of one click sequence over the value: the first opens the editor, the rest land in it.
    entry->setVisible (true);
    // The entry was made visible above so that the simulated clicks reach it.
    struct Case { const char* name; int presses; };
    const Case cases[] = { { "click", 1 }, { "double-click", 2 }, { "triple-click", 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        entry->hide();
        tone.setValueNotifyingHost (tone.convertTo0to1 (80.0f));
        // Presses 100 ms apart with counts 1..n form one click sequence. The first opens the
        // field, the rest land in the editor, and the whole text must still end up selected.
        for (int press = 1; press <= c.presses; ++press)
            loom7::test::clickAt (*entry, { 40, 30 }, press, 20000 + 100 * press);

        ASSERT_TRUE (entry->isOpen());
        auto& editor = entry->getEditor();
        // With everything selected, the typed characters replace the text rather than being
        // inserted into it.
        EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, editor.getTotalNumChars()));

        for (const auto ch : juce::String ("40"))
            editor.keyPressed (juce::KeyPress ((int) ch, {}, ch));
        EXPECT_EQ (editor.getText(), "40");
        EXPECT_TRUE (entry->commit());
        EXPECT_FLOAT_EQ (toneValue(), 40.0f);
    }
}

TEST_F (ParameterValueEntryTest, ADoubleClickInsideAnOpenEntrySelectsOneWord)
{
    entry->setVisible (true);
    loom7::test::clickAt (*entry, { 40, 30 }, 1, 20000);
    auto& editor = entry->getEditor();
    ASSERT_TRUE (entry->isOpen());
    ASSERT_EQ (editor.getText(), "25.0 %");

    // Later, a double-click of its own over the first digit.
    const auto firstDigit = entry->getLocalPoint (&editor, editor.getTextBounds ({ 0, 1 }).getBounds().getCentre());
    // At 21000, a second after the opening click, so these presses start a new click sequence.
    loom7::test::clickAt (*entry, firstDigit.toFloat(), 1, 21000);
    loom7::test::clickAt (*entry, firstDigit.toFloat(), 2, 21100);
    // Characters 0..2 are "25": word selection stops at the ".".
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 2));
}

TEST_F (ParameterValueEntryTest, ArrowKeysWithin400msFormOneGesture)
{
    // Five Up presses 80 ms apart (60 + 20), each within the 400 ms window, so all join one
    // gesture.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
        nowMs += 60;
        entry->getCoalescer().getState().timerCallback();
        nowMs += 20;
    }

    // Five presses take 25 to 50, so an unmodified key step is 5.
    EXPECT_FLOAT_EQ (toneValue(), 50.0f);
    EXPECT_EQ (recorder.summary(), "B S S S S S");
    // The last key came 80 ms before the loop finished.
    const auto lastKey = nowMs - 80;
    tickUntilClosed();
    EXPECT_GE (nowMs - lastKey, 400u);
    // The gesture ends 400 to 460 ms after the last key; the upper bound allows one 60 ms tick of
    // lateness.
    EXPECT_LT (nowMs - lastKey, 460u);
    EXPECT_EQ (recorder.summary(), "B S S S S S E");

    EXPECT_TRUE (entry->keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys (shift), 0)));
    // From 50 to 49, so the fine step is 1.
    EXPECT_FLOAT_EQ (toneValue(), 49.0f) << "Shift steps on the fine grid";
    // Ctrl-Up and a letter return false, so they pass on to other handlers.
    EXPECT_FALSE (entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys (ctrl), 0)));
    EXPECT_FALSE (entry->keyPressed (juce::KeyPress ('a')));
    // Ends the gesture opened by the Shift-Down so it does not outlive the test.
    entry->getCoalescer().end();
}

TEST_F (ParameterValueEntryTest, ReturnOpensAndEscapeCloses)
{
    EXPECT_TRUE (entry->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (entry->isOpen());
    EXPECT_EQ (entry->getEditor().getText(), "25.0 %");
    EXPECT_TRUE (entry->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (entry->isOpen());
    // With the field already closed, Escape is not consumed.
    EXPECT_FALSE (entry->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (ParameterValueEntryTest, WheelBurstsAreOneGestureAndIgnoredWhileOpen)
{
    // Three stepped wheel moves of -0.42, 50 ms apart, each lower the value by 5: 25 to 10.
    for (int i = 0; i < 3; ++i)
        entry->mouseWheelMove (mouseEvent (*entry, { 40, 30 }, {}, 9000 + 50 * i), wheelDelta (-0.42f, false));

    EXPECT_FLOAT_EQ (toneValue(), 10.0f);

    // Smooth movement below a whole step keeps the gesture alive.
    nowMs += 350;
    entry->mouseWheelMove (mouseEvent (*entry, { 40, 30 }, {}, 9400), wheelDelta (-0.01f, true));
    nowMs += 100;
    entry->getCoalescer().getState().timerCallback();
    EXPECT_TRUE (entry->getCoalescer().isGestureOpen());
    tickUntilClosed();
    // Three sets only: the smooth move added no set.
    EXPECT_EQ (recorder.summary(), "B S S S E");

    // A wheel move while the field is open is ignored, and so is one after hide with the left
    // button held.
    entry->show();
    entry->mouseWheelMove (mouseEvent (*entry, { 40, 30 }, {}, 12000), wheelDelta (0.42f, false));
    entry->hide();
    entry->mouseWheelMove (mouseEvent (*entry, { 40, 30 }, leftButton(), 12100), wheelDelta (0.42f, false));
    EXPECT_EQ (recorder.summary(), "B S S S E");
}

TEST_F (ParameterValueEntryTest, RefusedInteractionChangesNothing)
{
    // With interaction refused, the reset click, the opening click, the arrow key and the wheel
    // all do nothing.
    entry->canInteract = [] { return false; };
    entry->mouseDown (mouseEvent (*entry, { 40, 30 }, leftButton (ctrl)));
    entry->mouseDown (mouseEvent (*entry, { 40, 30 }, leftButton()));
    entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    entry->mouseWheelMove (mouseEvent (*entry, { 40, 30 }, {}, 9000), wheelDelta (0.42f, false));
    EXPECT_FALSE (entry->isOpen());
    EXPECT_EQ (recorder.summary(), "");
}

TEST_F (ParameterValueEntryTest, DisablingClosesTheEditorAndTheGesture)
{
    // The Up key leaves a coalesced gesture open. Disabling ends it at once, without waiting for
    // the timer.
    entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    entry->setEnabled (false);
    EXPECT_EQ (recorder.summary(), "B S E");

    entry->setEnabled (true);
    entry->show();
    entry->setEnabled (false);
    // Disabling closes the open field, and show stays refused while the entry is disabled.
    EXPECT_FALSE (entry->isOpen());
    entry->show();
    EXPECT_FALSE (entry->isOpen());
}

TEST_F (ParameterValueEntryTest, DeletedDuringATypedSetTheGestureStillEnds)
{
    struct Case { const char* name; char deleteOn; const char* expected; };
    // deleteOn picks the recorder event that deletes the entry. Deleting at the begin leaves no
    // set ("B E"); deleting at the set comes after it.
    const Case cases[] = { { "deleted by the begin", 'B', "B E" }, { "deleted by the set", 'S', "B S E" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh entry for each case, since the previous one was deleted.
        entry = std::make_unique<ParameterValueEntry> (tone, "Tone");
        tone.setValueNotifyingHost (tone.convertTo0to1 (25.0f));
        recorder.clear();
        // onEvent runs from inside the gesture calls, so the entry is destroyed during its own
        // commit.
        recorder.onEvent = [this, &c] (char kind)
        {
            if (kind == c.deleteOn)
                entry.reset();
        };

        type ("90");
        entry->commit();
        // Cleared before the checks so nothing else deletes anything.
        recorder.onEvent = nullptr;
        EXPECT_EQ (entry, nullptr);
        EXPECT_EQ (recorder.summary(), c.expected);
        EXPECT_FALSE (recorder.isGestureOpen());
    }
}

TEST_F (ParameterValueEntryTest, DeletedDuringAResetTheGestureStillEnds)
{
    tone.setValueNotifyingHost (tone.convertTo0to1 (80.0f));
    recorder.clear();
    // Deleting at the begin of the reset means the set never happens and the value stays 80, yet
    // the end is still recorded.
    recorder.onEvent = [this] (char kind)
    {
        if (kind == 'B')
            entry.reset();
    };

    entry->mouseDown (mouseEvent (*entry, { 40, 30 }, leftButton (ctrl)));
    recorder.onEvent = nullptr;
    EXPECT_EQ (recorder.summary(), "B E");
    EXPECT_FLOAT_EQ (toneValue(), 80.0f);
}

TEST_F (ParameterValueEntryTest, DestroyingTheEntryEndsTheCoalescedGesture)
{
    entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    // No timer tick runs: the destructor alone closes the gesture.
    entry.reset();
    EXPECT_EQ (recorder.summary(), "B S E");
}

TEST_F (ParameterValueEntryTest, EditStartHookMayDeleteTheEntry)
{
    // The hook runs before any gesture begins, so deleting the entry there leaves nothing
    // recorded.
    entry->onEditStart = [this] { entry.reset(); };
    entry->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (entry, nullptr);
    EXPECT_EQ (recorder.summary(), "");
}
