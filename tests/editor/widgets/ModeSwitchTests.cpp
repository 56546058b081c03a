/*
 * Exercises the CHANNEL/BUS mode switch through its own handlers. The fixture mounts it in a
 * parent and records every onModeChosen call in chosen. Each test drives mouseDown/mouseUp,
 * keyPressed, enabling, focus loss or hiding, then checks how many choices were reported and
 * which. The switch reports a choice, but its shown mode moves only through setBus, so each case
 * sets the mode first and checks afterwards that it stayed. The remaining tests step the thumb's
 * slide frame by frame, destroy the switch from inside its callback, and paint snapshot images for
 * inspection.
 */
#include "editor/widgets/ModeSwitch.h"

#include "tests/editor/widgets/WidgetTestSupport.h"
#include "tests/uikit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace loom7::test::modifiers;
using loom7::test::mouseEvent;
using velk::widgets::ModeSwitch;

namespace
{
// A 120 x 24 switch as the views place it: CHANNEL is x < 60 or x = 60, BUS is x > 60.
class ModeSwitchTest : public ::testing::Test
{
protected:
    // The switch is made a child of parent so that disabling the parent can be tested. Its 120 x
    // 24 size puts the boundary between the halves at x = 60, where the cases aim.
    void SetUp() override
    {
        parent.setBounds (0, 0, 200, 100);
        parent.addAndMakeVisible (modeSwitch);
        modeSwitch.setBounds (10, 10, 120, 24);
        // The callback only records, with true meaning BUS was chosen. It never calls setBus,
        // which is why isBusShown must stay where each case put it.
        modeSwitch.onModeChosen = [this] (bool bus) { chosen.push_back (bus); };
    }

    // Delivers a press and a release straight to the handlers, with the same buttons held for
    // both. Both points are in the switch's local coordinates, 0 to 120 across and 0 to 24 down.
    void click (juce::Point<float> down, juce::Point<float> up, juce::ModifierKeys mods)
    {
        modeSwitch.mouseDown (mouseEvent (modeSwitch, down, mods));
        modeSwitch.mouseUp (mouseEvent (modeSwitch, up, mods));
    }

    juce::Component parent;
    ModeSwitch modeSwitch;
    // Holds one entry per onModeChosen call, in order, and is cleared at the start of every table
    // case.
    std::vector<bool> chosen;
};
} // namespace

TEST_F (ModeSwitchTest, APressAndReleaseOnTheOtherHalfChoosesIt)
{
    const auto left = loom7::test::leftButton();

    struct Case
    {
        const char* name;
        bool showsBus;
        juce::Point<float> down, up;
        juce::ModifierKeys mods;
        // Empty when no onModeChosen call is expected; otherwise the one value that call must
        // pass.
        std::optional<bool> choice;
    };

    // A choice needs the press and release on the same half, a half not already shown, a release
    // inside the bounds and the left button alone. For example, a press at (20, 12) and a release
    // at (5, 3) on a BUS switch are both CHANNEL, so false is reported. A release at x = 120 or y
    // = 24 falls just outside the 120 x 24 bounds and reports nothing.
    const Case cases[] = {
        { "BUS half on a Channel switch", false, { 90, 12 }, { 100, 20 }, left, true },
        { "CHANNEL half on a Bus switch", true, { 20, 12 }, { 5, 3 }, left, false },
        { "the middle is CHANNEL", true, { 60, 12 }, { 60, 12 }, left, false },
        { "the half already selected", false, { 20, 12 }, { 20, 12 }, left, std::nullopt },
        { "pressed on CHANNEL, released on BUS", false, { 20, 12 }, { 100, 12 }, left, std::nullopt },
        { "pressed on BUS, released on CHANNEL", true, { 100, 12 }, { 20, 12 }, left, std::nullopt },
        { "released right of the switch", false, { 100, 12 }, { 120, 12 }, left, std::nullopt },
        { "released above the switch", false, { 100, 12 }, { 100, -1 }, left, std::nullopt },
        { "released below the switch", false, { 100, 12 }, { 100, 24 }, left, std::nullopt },
        { "right button", false, { 100, 12 }, { 100, 12 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), std::nullopt },
        { "both buttons", false, { 100, 12 }, { 100, 12 },
          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chosen.clear();
        // The switch carries over from the previous case, so its shown mode is set afresh each
        // time.
        modeSwitch.setBus (c.showsBus);

        click (c.down, c.up, c.mods);

        // ASSERT rather than EXPECT, so front() is never read from an empty vector.
        ASSERT_EQ (chosen.size(), c.choice.has_value() ? 1u : 0u);

        if (c.choice.has_value())
        {
            EXPECT_EQ (chosen.front(), *c.choice);
        }

        // Every release must clear the pressed state, including releases that choose nothing.
        EXPECT_FALSE (modeSwitch.isPressed());
        EXPECT_EQ (modeSwitch.isBusShown(), c.showsBus) << "the switch never flips itself";
    }
}

TEST_F (ModeSwitchTest, KeysChooseUnlessCtrlOrAltIsHeld)
{
    struct Case
    {
        const char* name;
        bool showsBus;
        juce::KeyPress key;
        // The value keyPressed must return: true when the switch consumes the key, false to pass
        // it on.
        bool handled;
        std::optional<bool> choice;
    };

    // Return and Space choose the other mode. Right and Left name a mode and are consumed even
    // when it is already shown, in which case there is no callback. Shift is ignored, while Ctrl,
    // Alt, Up and letters return false and choose nothing.
    const Case cases[] = {
        { "Return flips to BUS", false, juce::KeyPress (juce::KeyPress::returnKey), true, true },
        { "Space flips to CHANNEL", true, juce::KeyPress (juce::KeyPress::spaceKey), true, false },
        { "Right chooses BUS", false, juce::KeyPress (juce::KeyPress::rightKey), true, true },
        { "Left chooses CHANNEL", true, juce::KeyPress (juce::KeyPress::leftKey), true, false },
        { "Left on CHANNEL is consumed silently", false, juce::KeyPress (juce::KeyPress::leftKey), true, std::nullopt },
        { "Right on BUS is consumed silently", true, juce::KeyPress (juce::KeyPress::rightKey), true, std::nullopt },
        { "Shift does not matter", false, juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys (shift), 0), true, true },
        { "Ctrl passes the key on", false, juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys (ctrl), 0), false, std::nullopt },
        { "Alt passes the key on", false, juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys (alt), 0), false, std::nullopt },
        { "other keys pass on", false, juce::KeyPress ('b'), false, std::nullopt },
        { "Up passes on", false, juce::KeyPress (juce::KeyPress::upKey), false, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        chosen.clear();
        modeSwitch.setBus (c.showsBus);

        EXPECT_EQ (modeSwitch.keyPressed (c.key), c.handled);
        ASSERT_EQ (chosen.size(), c.choice.has_value() ? 1u : 0u);

        if (c.choice.has_value())
        {
            EXPECT_EQ (chosen.front(), *c.choice);
        }
    }
}

TEST_F (ModeSwitchTest, ADisabledSwitchIgnoresClicksAndKeys)
{
    // Covers the switch disabled and its parent disabled; the cast gives the initializer list a
    // single element type.
    for (auto* disabled : { static_cast<juce::Component*> (&modeSwitch), &parent })
    {
        // Both are re-enabled first, so in the second pass only the parent is disabled.
        modeSwitch.setEnabled (true);
        parent.setEnabled (true);
        disabled->setEnabled (false);

        click ({ 100, 12 }, { 100, 12 }, loom7::test::leftButton());
        EXPECT_FALSE (modeSwitch.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
        // chosen is never cleared in this loop, so this holds only if neither pass produced a
        // choice.
        EXPECT_TRUE (chosen.empty());
    }
}

TEST_F (ModeSwitchTest, LosingFocusOrBeingHiddenForgetsThePress)
{
    // Each interrupt lands between a mouseDown and its mouseUp.
    struct Case { const char* name; std::function<void (ModeSwitch&)> interrupt; };
    const Case cases[] = {
        { "focus lost", [] (ModeSwitch& s) { s.focusLost (juce::Component::focusChangedDirectly); } },
        { "hidden", [] (ModeSwitch& s) { s.setVisible (false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Shown again before every press, so an earlier hidden case cannot leave the switch
        // invisible.
        modeSwitch.setVisible (true);
        modeSwitch.mouseDown (mouseEvent (modeSwitch, { 100, 12 }, loom7::test::leftButton()));
        ASSERT_TRUE (modeSwitch.isPressed());

        c.interrupt (modeSwitch);
        EXPECT_FALSE (modeSwitch.isPressed());
        // A release that would otherwise complete the press must report nothing once the press has
        // been forgotten.
        modeSwitch.mouseUp (mouseEvent (modeSwitch, { 100, 12 }, loom7::test::leftButton()));
        EXPECT_TRUE (chosen.empty());
    }
}

// The switch is owned by a unique_ptr and has no parent. The callback resets that pointer,
// destroying the switch while its own keyPressed is still running.
TEST_F (ModeSwitchTest, AChoiceThatDeletesTheSwitchIsSafe)
{
    auto owned = std::make_unique<ModeSwitch>();
    owned->setBounds (0, 0, 120, 24);
    int calls = 0;
    owned->onModeChosen = [&owned, &calls] (bool) { ++calls; owned.reset(); };

    // Right must trigger exactly one choice here. keyPressed has to return after the switch is
    // gone, leaving the pointer null.
    owned->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (owned, nullptr);
}

// Each stepSlide moves the slide value 30% of the remaining way toward 1 for BUS or 0 for CHANNEL,
// so after n steps from 0 it is 1 - 0.7^n: 0.3, then 0.51, then 0.51 + 0.3 x 0.49 = 0.657.
TEST_F (ModeSwitchTest, TheThumbGlidesThirtyPercentOfTheWayEachFrameAndStopsNearItsEnd)
{
    modeSwitch.setBus (true);
    std::vector<float> frames;

    for (int i = 0; i < 20; ++i)
    {
        modeSwitch.stepSlide();
        frames.push_back (modeSwitch.getSlide());
    }

    EXPECT_FLOAT_EQ (frames[0], 0.3f);
    EXPECT_FLOAT_EQ (frames[1], 0.51f);
    EXPECT_NEAR (frames[2], 0.657f, 1e-6);

    // 0.7^16 = 0.0033 is still more than 0.003 from the end, 0.7^17 = 0.0023 is not: it stops there, unsnapped.
    EXPECT_GT (1.0f - frames[15], 0.003f);
    EXPECT_NEAR (frames[16], 1.0f - std::pow (0.7f, 17.0f), 1e-5);
    EXPECT_LE (1.0f - frames[16], 0.003f);
    // Once the remaining gap is at most 0.003, the later steps change nothing, and the value is
    // not rounded up to 1.
    EXPECT_EQ (frames[19], frames[16]);
    EXPECT_LT (frames[19], 1.0f);

    // Aiming back at CHANNEL, one step keeps 70% of the value: about 0.9977 x 0.7 = 0.698.
    modeSwitch.setBus (false);
    modeSwitch.stepSlide();
    EXPECT_NEAR (modeSwitch.getSlide(), frames[16] * 0.7f, 1e-6) << "and back toward CHANNEL";
}

// Each snapshot paints a fresh switch at three times its size. The three shots are CHANNEL
// unmoved, BUS after three steps (slide 0.657) and BUS after thirty steps, long settled.
TEST_F (ModeSwitchTest, NameFocusAndSnapshots)
{
    EXPECT_EQ (modeSwitch.getName(), "Channel or Bus mode");
    EXPECT_TRUE (modeSwitch.getWantsKeyboardFocus());

    struct Shot { const char* name; bool bus; int frames; };
    const Shot shots[] = { { "mode-switch-channel", false, 0 }, { "mode-switch-gliding", true, 3 }, { "mode-switch-bus", true, 30 } };

    for (const auto& shot : shots)
    {
        ModeSwitch s;
        s.setBounds (0, 0, 132, 26);
        s.setBus (shot.bus);

        for (int i = 0; i < shot.frames; ++i)
            s.stepSlide();

        velk::test::writeSnapshot (velk::test::paintToImage (s, 3.0f), shot.name);
    }
}
