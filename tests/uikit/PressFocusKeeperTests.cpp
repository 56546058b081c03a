// The keyboard focus stays on the control a press gave it when the window system takes the focus away around
// the press and gives it back, as a host's window manager does at every press; moves that are not that echo
// are left alone. A real window on the tests' Xvfb (and under Wine), input through its peer.
#include "uikit/ui/PressFocusKeeper.h"

#include "tests/services/PresetUiSupport.h"
#include "tests/support/PeerInput.h"
#include "tests/support/WindowPixels.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using HostFocus = loom7::test::PeerInput::HostFocus;
using palven::presets::testsupport::pumpPending;

/** A window of three controls that take the keyboard focus, side by side. */
struct ThreeControls : public juce::Component
{
    ThreeControls()
    {
        for (auto& control : controls)
        {
            control.setWantsKeyboardFocus (true);
            addAndMakeVisible (control);
        }
        setSize (300, 100);
    }

    void resized() override
    {
        auto area = getLocalBounds();
        for (auto& control : controls)
            control.setBounds (area.removeFromLeft (100));
    }

    std::array<juce::Component, 3> controls;
};

class PressFocusKeeperTest : public palven::presets::testsupport::WindowTest
{
protected:
    PressFocusKeeperTest() { runsOnWindows = true; }

    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        window.setTopLeftPosition (40, 40);
        window.addToDesktop (0);
        window.setVisible (true);
        keeper.setMillisecondClock ([this] { return nowMs; });
        input = std::make_unique<loom7::test::PeerInput> (window);
        ASSERT_TRUE (loom7::test::takeSystemFocus (window));
    }

    void TearDown() override
    {
        input.reset();
        window.removeFromDesktop();
        WindowTest::TearDown();
    }

    juce::Component& control (int i) { return window.controls[(size_t) i]; }

    void click (int i, HostFocus focus)
    {
        input->click (control (i), control (i).getLocalBounds().getCentre().toFloat(), 1, focus);
        pumpPending();
    }

    ThreeControls window;
    loom7::ui::PressFocusKeeper keeper { window };
    std::unique_ptr<loom7::test::PeerInput> input;
    juce::uint32 nowMs = 5000;
};

TEST_F (PressFocusKeeperTest, TheControlPressedKeepsTheFocusThePeerWouldGiveBackToTheOneBefore)
{
    for (const auto focus : { HostFocus::backAfterPress, HostFocus::backAfterRelease })
    {
        SCOPED_TRACE (focus == HostFocus::backAfterPress ? "back after the press" : "back after the release");
        control (0).grabKeyboardFocus();
        click (1, focus);
        EXPECT_TRUE (control (1).hasKeyboardFocus (false));

        // At the next press the peer notes the control pressed before, and would give the keys back to it.
        click (2, focus);
        EXPECT_TRUE (control (2).hasKeyboardFocus (false));
    }
}

TEST_F (PressFocusKeeperTest, MovesThatAreNotTheEchoOfAPressAreLeftAlone)
{
    // Inside a host: the focus is taken at the press on control 1, the peer notes control 0.
    const auto pressControl1 = [this]
    {
        control (0).grabKeyboardFocus();
        window.getPeer()->handleFocusLoss();
        input->click (control (1), control (1).getLocalBounds().getCentre().toFloat());
        pumpPending();
        ASSERT_TRUE (control (1).hasKeyboardFocus (false));
    };

    {
        SCOPED_TRACE ("the focus comes back long after the press");
        pressControl1();
        nowMs += loom7::ui::PressFocusKeeper::echoMs + 1;
        window.getPeer()->handleFocusGain();
        pumpPending();
        EXPECT_TRUE (control (0).hasKeyboardFocus (false));
    }
    {
        SCOPED_TRACE ("the user moves the focus on, then back to the control before");
        pressControl1();
        control (2).grabKeyboardFocus();
        pumpPending();
        control (0).grabKeyboardFocus();
        pumpPending();
        EXPECT_TRUE (control (0).hasKeyboardFocus (false));
    }
}
} // namespace
