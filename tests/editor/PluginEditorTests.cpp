/*
 * Tests of the plugin editor on the EditorTest fixture. Each test opens an editor on the fixture's
 * processor and drives it the way a host would: it calls blank() for display blanks, ticks the
 * frame watchdog, and sets the fixture's showing flag and now clock. It then checks the shown
 * view, the size limits, the accent fade and the frame timing. The last tests check what stays
 * behind once an editor is destroyed: the shared update checker, and no callback into a destroyed
 * editor.
 */
#include "tests/editor/EditorTestSupport.h"

#include "editor/views/BusView.h"
#include "services/updates/Checker.h"

namespace
{
using velk::test::EditorTest;

// The accents the tests expect for mode 0 (Channel view) and mode 1 (Bus view).
const juce::Colour channelAccent{0xffff6a3a};
const juce::Colour busAccent{0xffffa033};

// A snapshot of the current size together with the constrainer's minimum and maximum.
struct Limits
{
    int w, h, minW, minH, maxW, maxH;
};

// Takes the size from the editor and the bounds from its constrainer, which must exist, since it
// is dereferenced without a check.
Limits limitsOf (VelkSummingAudioProcessorEditor& editor)
{
    auto* c = editor.getConstrainer();
    return {editor.getWidth(), editor.getHeight(), c->getMinimumWidth(), c->getMinimumHeight(), c->getMaximumWidth(),
            c->getMaximumHeight()};
}

// Also requires the editor to be resizable, so every size check covers that too.
void expectLimits (VelkSummingAudioProcessorEditor& editor, const Limits& expected)
{
    const auto l = limitsOf (editor);
    EXPECT_EQ (l.w, expected.w);
    EXPECT_EQ (l.h, expected.h);
    EXPECT_EQ (l.minW, expected.minW);
    EXPECT_EQ (l.minH, expected.minH);
    EXPECT_EQ (l.maxW, expected.maxW);
    EXPECT_EQ (l.maxH, expected.maxH);
    EXPECT_TRUE (editor.isResizable());
}

TEST_F (EditorTest, OpensOnTheChannelViewWithItsSizeLimitsAndTheEntrancePending)
{
    auto editor = openEditor (processor);
    EXPECT_EQ (editor->getShownMode(), 0);
    ASSERT_NE (editor->getMainView(), nullptr);
    EXPECT_EQ (editor->getMainView()->getBounds(), editor->getLocalBounds());
    // Channel view: 540x430, limited to between 440x350 and 900x720.
    expectLimits (*editor, {540, 430, 440, 350, 900, 720});
    EXPECT_EQ (editor->getMainView()->revealState, velk::VelkView::revealPending);
    EXPECT_EQ (editor->getVelkLookAndFeel().getAccent(), channelAccent);
    EXPECT_EQ (editor->getTitle(), "Palven Velk Summing");
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_NE (processor.onRemoteTrimGesture, nullptr);
}

TEST_F (EditorTest, TheFrameClockThinsBlanksAndClampsTheElapsedTime)
{
    auto editor = openEditor (processor);

    // Worked timing: blanks 5 ms and then 7 ms more (12 ms in all) are thinned out, while 8 ms
    // more (20 ms) runs a frame. A 400 ms gap reaches the frame as 100 ms, and the very first
    // blank is given one 60 Hz period.
    const struct
    {
        const char* what;
        double afterMs;    // since the previous blank
        bool frame;
        float elapsedMs;   // handed to the frame
    } steps[] = {
        {"first blank: one 60 Hz frame", 0.0, true, 16.666666f},
        {"5 ms later: skipped", 5.0, false, 0.0f},
        {"12 ms after the last frame: skipped", 7.0, false, 0.0f},
        {"20 ms after the last frame", 8.0, true, 20.0f},
        {"a 0.4 s gap passes 100 ms", 400.0, true, 100.0f},
        {"16 ms later", 16.0, true, 16.0f},
    };

    int frames = editor->getFrameCount();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Taken before the blank, so a skipped blank can be shown to leave the last frame time
        // unchanged.
        const auto lastBefore = editor->getLastFrameTime();
        blank (*editor, step.afterMs);
        EXPECT_EQ (editor->getFrameCount(), frames + (step.frame ? 1 : 0));
        if (step.frame)
        {
            EXPECT_NEAR (editor->getLastElapsedMs(), step.elapsedMs, 0.01f);
            EXPECT_DOUBLE_EQ (editor->getLastFrameTime(), now);
        }
        else
        {
            EXPECT_DOUBLE_EQ (editor->getLastFrameTime(), lastBefore);
        }
        // Read again after every step, so each step's count covers only its own blank.
        frames = editor->getFrameCount();
    }
}

// While hidden, a blank runs no frame but still switches to the new mode. The accent then jumps to
// its target instead of fading, and the Bus limits of 940x700 (900x660 to 1700x1240) apply at
// once.
TEST_F (EditorTest, AHiddenEditorRunsNoFramesButFollowsAModeChangeOnTheNextBlank)
{
    auto editor = openEditor (processor);
    showing = false;
    processor.setMode (1);

    blank (*editor, 0.0);
    EXPECT_EQ (editor->getFrameCount(), 0);
    EXPECT_EQ (editor->getShownMode(), 1);
    // Hidden: the accent jumps.
    EXPECT_EQ (editor->getAccent().durationMs, 0.0f);
    EXPECT_EQ (editor->getAccent().getCurrent(), busAccent);
    expectLimits (*editor, {940, 700, 900, 660, 1700, 1240});
}

TEST_F (EditorTest, TheWatchdogStandsInOnlyWhileBlanksAreMissing)
{
    auto editor = openEditor (processor);
    auto& watchdog = editor->getFrameWatchdog();

    // One second of 16 ms blanks with the watchdog ticking every 33 ms in between: only blank frames.
    const auto start = now;
    double nextTick = now;
    // 62 blanks of 16 ms span about 0.99 s.
    for (int i = 0; i < 62; ++i)
    {
        blank (*editor, 16.0);
        // Catches the watchdog up to the fixture clock after each blank, so its 33 ms ticks fall
        // between blanks as a separate timer's would.
        while (nextTick <= now)
        {
            watchdog.tick (nextTick);
            nextTick += 0.033;
        }
    }
    const auto blankFrames = editor->getFrameCount();
    EXPECT_EQ (blankFrames, 62);
    // Stays at -1.0 while blanks keep coming, as checked here.
    EXPECT_EQ (watchdog.lastFrameSeconds, -1.0);

    // Blanks stop: the first fallback frame comes 0.25 s after the last blank, within one tick.
    const auto lastBlank = now;
    int fallback = 0;
    double firstFallback = -1.0;
    // Ticks go on for 1.25 s after the last blank. After the 0.25 s silence that leaves about 1 s
    // of fallback frames at 30 per second, each handed 33.3 ms.
    for (double t = nextTick; t < lastBlank + 1.25; t += 0.033)
    {
        watchdog.tick (t);
        if (editor->getFrameCount() > blankFrames + fallback)
        {
            if (fallback == 0)
            {
                firstFallback = t;
                EXPECT_NEAR (editor->getLastElapsedMs(), 1000.0f / 30.0f, 0.01f);
            }
            ++fallback;
        }
    }
    EXPECT_GE (firstFallback - lastBlank, 0.25);
    // The upper bound allows one 33 ms tick interval, plus a little for floating-point error.
    EXPECT_LT (firstFallback - lastBlank, 0.25 + 0.034);
    // About 30 a second for the last second.
    EXPECT_NEAR (fallback, 30, 2);
    EXPECT_GT (start, 0.0);

    // Blanks come back: the watchdog falls silent on its next tick.
    now = lastBlank + 1.3;
    // Called directly with the current now rather than through blank(), so the resumed blank comes
    // without a further time step.
    editor->onVBlank (now);
    const auto afterResume = editor->getFrameCount();
    // One tick 10 ms after a blank must not add a frame.
    watchdog.tick (now + 0.01);
    EXPECT_EQ (editor->getFrameCount(), afterResume);

    // Hidden: nothing from the watchdog.
    showing = false;
    // A full second of ticks while hidden.
    for (double t = now + 1.0; t < now + 2.0; t += 0.033)
        watchdog.tick (t);
    EXPECT_EQ (editor->getFrameCount(), afterResume);
}

TEST_F (EditorTest, AModeChangeWhileShowingRebuildsWithoutEntranceAndFadesTheAccent)
{
    auto editor = openEditor (processor);
    blank (*editor, 0.0);
    // The new view may well be allocated where the old one was, so ask whether the old one is gone.
    const juce::Component::SafePointer<velk::VelkView> firstView (editor->getMainView());

    processor.setMode (1);
    blank (*editor, 20.0);

    EXPECT_EQ (editor->getShownMode(), 1);
    // The SafePointer turns null only when the old view component has been deleted.
    EXPECT_EQ (firstView.getComponent(), nullptr);
    EXPECT_NE (dynamic_cast<BusView*> (editor->getMainView()), nullptr);
    // A view rebuilt because of a mode change skips its entrance.
    EXPECT_EQ (editor->getMainView()->revealState, velk::VelkView::revealDone);
    expectLimits (*editor, {940, 700, 900, 660, 1700, 1240});
    EXPECT_EQ (editor->getMainView()->getBounds(), editor->getLocalBounds());

    // 280 ms of frame time, whatever the frames: 20 ms ran with the rebuild's own frame.
    EXPECT_FLOAT_EQ (editor->getAccent().durationMs, 280.0f);
    EXPECT_FLOAT_EQ (editor->getAccent().elapsedMs, 20.0f);
    const auto midway = editor->getAccent().getCurrent();
    EXPECT_NE (midway, channelAccent);
    EXPECT_NE (midway, busAccent);
    const auto& lnf = editor->getVelkLookAndFeel();
    // The look-and-feel follows the accent fade at every frame, including its soft variant.
    EXPECT_EQ (lnf.getAccent(), midway);
    EXPECT_EQ (lnf.getAccentSoft(),
               VelkSummingAudioProcessorEditor::softAccentOf (midway));

    // 12 more frames of 20 ms bring the fade's elapsed time to 260 ms. By then the colour already
    // reads as the target, and the 280 ms mark needs one more frame.
    for (int i = 0; i < 12; ++i)
        blank (*editor, 20.0);
    EXPECT_EQ (editor->getAccent().getCurrent(), busAccent);
    EXPECT_FLOAT_EQ (editor->getAccent().elapsedMs, 260.0f);
    blank (*editor, 20.0);
    EXPECT_FLOAT_EQ (editor->getAccent().elapsedMs, 280.0f);
    EXPECT_EQ (lnf.getAccent(), busAccent);

    // And back: the Channel view comes without an entrance too.
    processor.setMode (0);
    blank (*editor, 20.0);
    EXPECT_EQ (editor->getShownMode(), 0);
    EXPECT_EQ (editor->getMainView()->revealState, velk::VelkView::revealDone);
    expectLimits (*editor, {540, 430, 440, 350, 900, 720});
}

// A fresh editor always plays the entrance, even for the Bus view. It also starts on the mode's
// accent without a fade.
TEST_F (EditorTest, EveryNewEditorPlaysTheEntranceOfItsFirstView)
{
    processor.setMode (1);
    auto first = openEditor (processor);
    EXPECT_EQ (first->getMainView()->revealState, velk::VelkView::revealPending);
    first.reset();
    auto second = openEditor (processor);
    EXPECT_EQ (second->getMainView()->revealState, velk::VelkView::revealPending);
    EXPECT_EQ (second->getAccent().getCurrent(), busAccent);
}

TEST_F (EditorTest, TheSoftAccentLightensEveryChannel)
{
    // Worked example: alpha 0x80 and red 255 stay as they are. Green 0x6a (106) becomes 255 - 149
    // * 0.7407407 = 144.6, truncated to 144. Blue 0x3a (58) becomes 255 - 197 * 0.7407407 =
    // 109.07, truncated to 109.
    const auto soft = VelkSummingAudioProcessorEditor::softAccentOf (juce::Colour (0x80ff6a3a));
    EXPECT_EQ (soft.getAlpha(), 0x80);
    EXPECT_EQ (soft.getRed(), 255);
    EXPECT_EQ (soft.getGreen(), static_cast<juce::uint8> (255 - (255 - 0x6a) * 0.7407407f));
    EXPECT_EQ (soft.getBlue(), static_cast<juce::uint8> (255 - (255 - 0x3a) * 0.7407407f));
}

TEST_F (EditorTest, TheShortcutSheetStaysInFrontThroughARebuild)
{
    auto editor = openEditor (processor);
    editor->showShortcutSheet();
    auto* sheet = editor->getShortcutSheet();
    ASSERT_NE (sheet, nullptr);

    processor.setMode (1);
    blank (*editor, 0.0);

    EXPECT_TRUE (sheet->isVisible());
    // Only always-on-top children (the tooltip window) may lie above the sheet.
    const auto sheetIndex = editor->getIndexOfChildComponent (sheet);
    EXPECT_LT (editor->getIndexOfChildComponent (editor->getMainView()), sheetIndex);
    for (int i = sheetIndex + 1; i < editor->getNumChildComponents(); ++i)
        EXPECT_TRUE (editor->getChildComponent (i)->isAlwaysOnTop());
}

TEST_F (EditorTest, DestroyedWithARideAndTheSheetOpenNothingCallsBack)
{
    VelkSummingAudioProcessor bus;
    bus.setMode (1);
    auto& registry = processor.getRegistry();

    auto editor = openEditor (processor);
    editor->showShortcutSheet();
    // A non-zero token means the registry granted the gesture on this processor's slot.
    const auto start = registry.beginGesture (registry.getHandle (processor.getSlotIndex()));
    ASSERT_NE (start.handle.token, 0);
    EXPECT_TRUE (registry.sendTrimDb (start.handle, 3.0f));

    editor.reset();
    // Destroying the editor clears the processor's gesture callback, so the rest of the ride
    // cannot reach a deleted editor.
    EXPECT_EQ (processor.onRemoteTrimGesture, nullptr);

    // The ride goes on and ends without the editor; a new ride calls nothing.
    EXPECT_TRUE (registry.sendTrimDb (start.handle, 4.0f));
    registry.endGesture (start.handle);
    const auto again = registry.beginGesture (registry.getHandle (processor.getSlotIndex()));
    registry.endGesture (again.handle);
    EXPECT_NEAR (processor.getTrimDb(), 0.0f, 12.0f);
}

// Editors share a single checker from Checker::getShared().
TEST_F (EditorTest, HoldsTheModulesUpdateCheckerConfiguredWhileOpen)
{
    auto first = openEditor (processor);
    auto second = openEditor (processor);
    ASSERT_NE (first->getUpdateChecker(), nullptr);
    EXPECT_EQ (first->getUpdateChecker(), second->getUpdateChecker());
    EXPECT_EQ (first->getUpdateChecker(), palven::updates::Checker::getShared());
    EXPECT_EQ (first->getUpdateChecker()->getInfo().product, "Vlk1");
    // PALVEN_NO_UPDATE_CHECK is set for every test: asking never starts a check.
    EXPECT_FALSE (first->getUpdateChecker()->startCheckIfDue());

    // The weak pointer expires only after both editors are gone, so the editors are the checker's
    // only shown owners.
    std::weak_ptr<palven::updates::Checker> weak = first->getUpdateChecker();
    first.reset();
    EXPECT_FALSE (weak.expired());
    second.reset();
    EXPECT_TRUE (weak.expired());
}
} // namespace
