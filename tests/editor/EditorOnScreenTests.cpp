// The editor in a real desktop window: what its frames repaint must reach the window, also where the frames come
// from the watchdog because vertical blanks never arrive (Wine, some virtual displays). On Linux the window goes
// to the tests' own Xvfb; on Windows (under Wine in the test session) to the session's display.
#include "tests/editor/EditorTestSupport.h"

#include "tests/services/PresetUiSupport.h"

namespace
{
using palven::presets::testsupport::pumpUntil;

/** Counts its paints, and those that ran once the watched view's reveal had finished. It draws nothing and takes
    no clicks, so it lies over the editor without changing what the editor shows or does. */
class PaintProbe : public juce::Component
{
public:
    explicit PaintProbe (const velk::VelkView& v) : view (v) { setInterceptsMouseClicks (false, false); }

    void paint (juce::Graphics&) override
    {
        ++paints;
        if (view.revealState == velk::VelkView::revealDone)
            ++paintsAfterReveal;
    }

    int paints = 0;
    int paintsAfterReveal = 0;

private:
    const velk::VelkView& view;
};

class EditorOnScreen : public palven::presets::testsupport::WindowTest
{
protected:
    EditorOnScreen() { runsOnWindows = true; }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        probe.reset();
        editor.reset();
        WindowTest::TearDown();
    }

    /** A Channel editor shown in a window of its own, with a probe over all of it. */
    void show()
    {
        editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
        ASSERT_NE (editor->getMainView(), nullptr);
        probe = std::make_unique<PaintProbe> (*editor->getMainView());
        editor->addAndMakeVisible (*probe);
        probe->setBounds (editor->getLocalBounds());
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); }, 10000));
    }

    VelkSummingAudioProcessor processor;
    std::unique_ptr<VelkSummingAudioProcessorEditor> editor;
    std::unique_ptr<PaintProbe> probe;
};

TEST_F (EditorOnScreen, PaintsItsFinishedRevealOnItsOwnFrames)
{
    show();
    auto& view = *editor->getMainView();
    EXPECT_EQ (view.revealState, velk::VelkView::revealPending);

    // The entrance runs for 520 ms of frames from whichever clock runs here; its last frame repaints the view.
    ASSERT_TRUE (pumpUntil ([&] { return view.revealState == velk::VelkView::revealDone; }, 20000))
        << editor->getFrameCount() << " frames";
    EXPECT_TRUE (pumpUntil ([&] { return probe->paintsAfterReveal > 0; }, 5000))
        << "the finished reveal never reached the window: " << probe->paints << " paints, "
        << editor->getFrameCount() << " frames";
}

TEST_F (EditorOnScreen, AWatchdogFrameHandsItsRepaintsToTheWindowAtOnce)
{
#if ! JUCE_WINDOWS
    // The X11 peer paints on its own timer, and holds a paint back while the server has not confirmed the last
    // one, so "at once" cannot be told apart there.
    GTEST_SKIP() << "a Windows peer's case";
#endif
    show();
    auto& view = *editor->getMainView();
    ASSERT_TRUE (pumpUntil ([&] { return view.revealState == velk::VelkView::revealDone && probe->paints > 0; },
                            20000));
    // Let the window's own exposure events settle, so nothing but this frame's repaint is pending.
    pumpUntil ([] { return false; }, 300);

    // A frame that repaints the whole view (an entrance starting again), from the watchdog as vertical blanks
    // have been missing for seconds; no message is handled between the frame and the check.
    view.revealState = velk::VelkView::revealPending;
    const auto paintsBefore = probe->paints;
    const auto framesBefore = editor->getFrameCount();
    auto& watchdog = editor->getFrameWatchdog();
    const auto later = loom7::ui::FrameWatchdog::nowSeconds() + 10.0;
    watchdog.tick (later);
    watchdog.tick (later + 0.5);

    ASSERT_GT (editor->getFrameCount(), framesBefore);
    EXPECT_GT (probe->paints, paintsBefore) << "the frame's repaint is still held by the window";
}
} // namespace
