// The window tests' own check: the screen left by partial repaints is compared with a full repaint of the same
// state. What a timer changes (a text caret's blink) must not make the two readings differ, and a pixel that
// no repaint refreshed must still show.
#include "tests/services/PresetUiSupport.h"
#include "tests/support/WindowPixels.h"

#include <gtest/gtest.h>

namespace
{
/** A square that a timer turns from dark to light and back every millisecond, as a caret blinks. */
struct FastBlinker : public juce::Component,
                     private juce::Timer
{
    FastBlinker()
    {
        setOpaque (true);
        setSize (60, 40);
    }

    void start() { startTimer (1); }
    void timerCallback() override
    {
        lit = ! lit;
        repaint();
    }
    void paint (juce::Graphics& g) override { g.fillAll (lit ? juce::Colours::white : juce::Colours::black); }

    bool lit = false;
};

class WindowPixelsCheck : public palven::presets::testsupport::WindowTest
{
};

TEST_F (WindowPixelsCheck, ALookATimerChangesIsTheSameInBothReadings)
{
    FastBlinker blinker;
    loom7::test::HostWindow window (blinker);
    ASSERT_TRUE (window.open());
    blinker.start();
    const juce::File folder (VELK_SNAPSHOT_DIR);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (window.checkAgainstFullRepaint (folder, "blinker"), "") << "reading " << i;
}

TEST_F (WindowPixelsCheck, APixelNoRepaintRefreshedShows)
{
    FastBlinker blinker;
    loom7::test::HostWindow window (blinker);
    ASSERT_TRUE (window.open());
    blinker.lit = true; // no repaint asked for: the screen still shows it dark
    const auto mismatch = window.checkAgainstFullRepaint (juce::File (VELK_SNAPSHOT_DIR), "stale");
    EXPECT_NE (mismatch.find ("2400 pixels differ"), std::string::npos) << mismatch;
}
} // namespace
