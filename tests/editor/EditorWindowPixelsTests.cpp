// The editors in a real window on the tests' X server, driven as a user and a host drive them: what partial
// repaints leave on the screen must equal a full repaint of the same state, pixel for pixel (within the few
// levels by which the renderer itself rounds differently for another repaint area: renderingTolerance).
//
// Frames are given by hand, the way a host's vertical blanks give them on Linux: a block of audio, one frame
// tick, then the peer paints what the frame asked to repaint. As there, what a mouse or key event repaints
// reaches the screen with the next frame's paint. The editor counts as showing only inside those
// hand-driven ticks, so neither its vertical-blank callback nor its watchdog runs a frame of its own: between
// the reading of the screen and the full repaint nothing moves.
#include "editor/rack/LaneRackGeometry.h"
#include "editor/views/BusView.h"
#include "editor/views/ChannelView.h"
#include "tests/desk/Desk.h"
#include "tests/services/PresetUiSupport.h"
#include "tests/support/PeerInput.h"
#include "tests/support/WindowPixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using velk::desk::Desk;

class EditorWindowPixels : public palven::presets::testsupport::WindowTest
{
protected:
    // Past the entrance reveal (520 ms, 32 frames), the arrival glow of every lane (28 frames) and the glides
    // of their warmth: afterwards only the meters move, so a row is repainted whole only when a test moves it.
    static constexpr int settleFrames = 60;
    // Long enough for the solo fade (0.86 per frame) to come well within its least visible step of its end.
    static constexpr int soloFadeFrames = 54;

    void TearDown() override
    {
        input.reset();
        window.reset();
        editor.reset();
        WindowTest::TearDown();
    }

    void makeDesk (int lanes) { desk = std::make_unique<Desk> (lanes); }

    void openEditorOn (VelkSummingAudioProcessor& processor)
    {
        editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
        // A tooltip would open over the window between the two readings.
        editor->getEditorOptions().setTooltipsEnabled (false);
        editor->setShowingProbe ([this] { return insideFrame; });
        window = std::make_unique<loom7::test::HostWindow> (*editor);
        ASSERT_TRUE (window->open());
        input = std::make_unique<loom7::test::PeerInput> (*window);
        frames (settleFrames);
    }

    /** `n` frames: a block of audio, a frame tick, and the peer's paint of what the frame repainted. */
    void frames (int n)
    {
        for (int i = 0; i < n; ++i)
        {
            desk->feedBlock();
            insideFrame = true;
            editor->frameTick (Desk::frameMs);
            insideFrame = false;
            ASSERT_TRUE (window->flush());
        }
    }

    void expectScreenEqualsFullRepaint (const char* name)
    {
        const auto mismatch = window->checkAgainstFullRepaint (juce::File (VELK_SNAPSHOT_DIR), name);
        EXPECT_TRUE (mismatch.empty()) << name << ": " << mismatch;
    }

    BusView& busView() { return *dynamic_cast<BusView*> (editor->getMainView()); }
    ChannelView& channelView() { return *dynamic_cast<ChannelView*> (editor->getMainView()); }

    /** The Channel processor behind lane `lane` of a rack. */
    VelkSummingAudioProcessor& channelOfLane (const LaneRack& rack, int lane)
    {
        const int slot = rack.getLanes()[(size_t) lane].slot;
        if (auto* channel = desk->channelInSlot (slot))
            return *channel;

        ADD_FAILURE() << "no Channel in slot " << slot;
        return desk->channel (0);
    }

    static float trimDbOf (VelkSummingAudioProcessor& p)
    {
        return p.getParameters().getRawParameterValue ("trim")->load();
    }

    /** Presses Tab until `target` has the keyboard focus, a frame after each press; after each the screen must
        equal a full paint, wherever the focus went. False when the focus never reached it. */
    bool tabUntilFocused (juce::Component& target, const char* name)
    {
        for (int press = 0; press < 60; ++press)
        {
            input->key (juce::KeyPress::tabKey);
            frames (1);
            expectScreenEqualsFullRepaint ((juce::String (name) + "-tab-" + juce::String (press)).toRawUTF8());
            if (target.hasKeyboardFocus (false))
                return true;
        }
        return false;
    }

    std::unique_ptr<Desk> desk;
    std::unique_ptr<VelkSummingAudioProcessorEditor> editor;
    std::unique_ptr<loom7::test::HostWindow> window;
    bool insideFrame = false;
    std::unique_ptr<loom7::test::PeerInput> input;
};

/** A point of a row's box, in rack coordinates. */
juce::Point<float> centreOf (juce::Rectangle<float> box)
{
    return box.getCentre();
}

velk::rackgeom::RowBoxes boxesOfLane (const LaneRack& rack, int lane)
{
    return velk::rackgeom::rowBoxes (rack.laneBounds (lane));
}

//============================================================================== the Bus editor
TEST_F (EditorWindowPixels, BusEditorAChannelJoins)
{
    makeDesk (12);
    openEditorOn (desk->bus());
    expectScreenEqualsFullRepaint ("bus-before-join");

    desk->addChannel();
    frames (4);
    ASSERT_EQ (busView().rack.getNumLanes(), 13);
    expectScreenEqualsFullRepaint ("bus-join-arriving");

    frames (40);
    expectScreenEqualsFullRepaint ("bus-join-settled");
}

TEST_F (EditorWindowPixels, BusEditorLaidOutAgainAsItsRackGrowsAndShrinks)
{
    // At the default size the rack's height, and with it every row below the rack, follows the lane count up to
    // four lanes: each Channel that joins or leaves lays the view out again at an unchanged size. Channels leave
    // both ways a host allows: through their GROUP, and with their track deleted.
    makeDesk (1);
    openEditorOn (desk->bus());
    ASSERT_EQ (busView().getBounds(), juce::Rectangle<int> (0, 0, 940, 700));
    ASSERT_EQ (busView().rack.getHeight(), 194);

    struct Step
    {
        const char* name;
        std::function<void (Desk&)> change;
        int lanes, rackHeight;
    };
    const auto joins = [] (Desk& d) { d.addChannel(); };
    const auto leavesItsGroup = [] (int index) { return [index] (Desk& d) { d.channel (index).setGroup (2); }; };
    const auto isDeleted = [] (int index) { return [index] (Desk& d) { d.removeChannel (index); }; };
    const Step steps[] = {
        {"bus-lanes-2-joined", joins, 2, 194},
        {"bus-lanes-3-joined", joins, 3, 216},
        {"bus-lanes-4-joined", joins, 4, 260},
        {"bus-lanes-5-joined", joins, 5, 260},
        {"bus-lanes-4-left-its-group", leavesItsGroup (4), 4, 260},
        {"bus-lanes-3-deleted", isDeleted (3), 3, 216},
        {"bus-lanes-2-left-its-group", leavesItsGroup (2), 2, 194},
        {"bus-lanes-1-deleted", isDeleted (1), 1, 194},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change (*desk);
        frames (4);
        ASSERT_EQ (busView().rack.getNumLanes(), step.lanes);
        EXPECT_EQ (busView().rack.getHeight(), step.rackHeight);
        expectScreenEqualsFullRepaint (step.name);
    }

    frames (40);
    expectScreenEqualsFullRepaint ("bus-lanes-1-settled");
}

TEST_F (EditorWindowPixels, BusEditorTrimRideWithTheMouseOnSixteenLanes)
{
    makeDesk (16);
    openEditorOn (desk->bus());
    auto& rack = busView().rack;
    ASSERT_LT (rack.getLaneScale(), 0.69f) << "the thumb's glow must be taller than a row";

    const int lane = 5;
    const auto slider = boxesOfLane (rack, lane).slider;
    auto at = input->inWindow (rack, centreOf (slider));
    input->mouse (at, {});
    input->mouse (at, juce::ModifierKeys::leftButtonModifier);
    frames (2);
    for (int step = 0; step < 8; ++step)
    {
        at.x += 9.0f;
        input->mouse (at, juce::ModifierKeys::leftButtonModifier);
        frames (2);
    }
    for (int step = 0; step < 5; ++step)
    {
        at.x -= 13.0f;
        input->mouse (at, juce::ModifierKeys::leftButtonModifier);
        frames (2);
    }
    // Mid-ride, with the button still down: the release repaints the whole rack.
    expectScreenEqualsFullRepaint ("bus-trim-mouse-ride-held");
    input->mouse (at, {});
    frames (6);
    expectScreenEqualsFullRepaint ("bus-trim-mouse-ride-released");
}

TEST_F (EditorWindowPixels, BusEditorAltWheelAndArrowKeysOnASelectedLane)
{
    makeDesk (16);
    openEditorOn (desk->bus());
    auto& rack = busView().rack;
    ASSERT_LT (rack.getLaneScale(), 0.69f);

    const int lane = 6;
    input->click (rack, centreOf (boxesOfLane (rack, lane).name.withTrimmedRight (20.0f)));
    frames (4);
    ASSERT_EQ (rack.getSelectedLane(), rack.getLanes()[(size_t) lane].handle);
    ASSERT_TRUE (rack.hasKeyboardFocus (false));
    expectScreenEqualsFullRepaint ("bus-lane-selected");

    const auto trimColumn = centreOf (boxesOfLane (rack, lane).slider);
    for (const float notch : {0.42f, 0.42f, 0.42f, -0.42f})
    {
        input->wheel (rack, trimColumn, notch, juce::ModifierKeys::altModifier);
        frames (3);
    }
    frames (4);
    expectScreenEqualsFullRepaint ("bus-trim-alt-wheel");

    for (const int code : {juce::KeyPress::rightKey, juce::KeyPress::rightKey, juce::KeyPress::leftKey,
                           juce::KeyPress::rightKey, juce::KeyPress::rightKey})
    {
        input->key (code);
        frames (3);
    }
    frames (4);
    expectScreenEqualsFullRepaint ("bus-trim-arrow-keys");
}

TEST_F (EditorWindowPixels, BusEditorFocusLeavesTheTrimEntryUnchanged)
{
    makeDesk (16);
    openEditorOn (desk->bus());
    auto& rack = busView().rack;

    // The entry opens on a click on the lane's value; then another component takes the focus.
    input->click (rack, centreOf (boxesOfLane (rack, 4).value));
    frames (4);
    ASSERT_TRUE (rack.getTrimEditor().isVisible());
    editor->grabKeyboardFocus();
    frames (4);
    ASSERT_FALSE (rack.getTrimEditor().isVisible());
    expectScreenEqualsFullRepaint ("bus-trim-entry-focus-to-editor");

    // The same with a click on another control that takes the focus: the MIX knob, pressed and let go in place.
    input->click (rack, centreOf (boxesOfLane (rack, 9).value));
    frames (4);
    ASSERT_TRUE (rack.getTrimEditor().isVisible());
    auto& mix = busView().mixKnob.slider;
    const auto mixValue = mix.getValue();
    input->click (mix, mix.getLocalBounds().getCentre().toFloat());
    frames (4);
    ASSERT_TRUE (mix.hasKeyboardFocus (false));
    ASSERT_EQ (mix.getValue(), mixValue);
    ASSERT_FALSE (rack.getTrimEditor().isVisible());
    expectScreenEqualsFullRepaint ("bus-trim-entry-click-on-a-knob");
}

TEST_F (EditorWindowPixels, BusEditorAClickOnAnotherLanesValueCommitsAndMovesTheEntry)
{
    makeDesk (16);
    openEditorOn (desk->bus());
    auto& rack = busView().rack;
    auto& entry = rack.getTrimEditor();
    auto& first = channelOfLane (rack, 7);
    auto& second = channelOfLane (rack, 9);

    input->click (rack, centreOf (boxesOfLane (rack, 7).value));
    frames (2);
    ASSERT_TRUE (entry.isVisible());
    input->type ("4.5");

    // The press on lane 9's value box takes the focus from the entry: JUCE reports that loss through a posted
    // message, which comes only after the press has committed lane 7 and opened the entry over lane 9.
    input->click (rack, centreOf (boxesOfLane (rack, 9).value));
    palven::presets::testsupport::pumpPending();
    frames (2);

    EXPECT_FLOAT_EQ (trimDbOf (first), 4.5f);
    ASSERT_TRUE (entry.isVisible()) << "the entry over the clicked lane stays open";
    EXPECT_TRUE (entry.hasKeyboardFocus (false));
    EXPECT_EQ (entry.getBounds(), velk::rackgeom::trimEntryBounds (rack.laneBounds (9)));
    EXPECT_EQ (entry.getText(), juce::String (trimDbOf (second), 2));
    expectScreenEqualsFullRepaint ("bus-trim-entry-moved-to-another-lane");

    input->type ("-3");
    input->key (juce::KeyPress::returnKey);
    frames (2);
    EXPECT_FLOAT_EQ (trimDbOf (second), -3.0f);
    EXPECT_FLOAT_EQ (trimDbOf (first), 4.5f);
    EXPECT_FALSE (entry.isVisible());
    expectScreenEqualsFullRepaint ("bus-trim-entry-committed-on-the-other-lane");
}

TEST_F (EditorWindowPixels, BusEditorADoubleClickOnAnotherLanesNameMovesTheNameEditor)
{
    makeDesk (16);
    openEditorOn (desk->bus());
    auto& rack = busView().rack;
    auto& editorOfNames = rack.getRenameEditor();
    const auto nameAt = [&rack] (int lane)
    { return centreOf (boxesOfLane (rack, lane).name.withTrimmedRight (20.0f)); };

    input->click (rack, nameAt (7), 2);
    palven::presets::testsupport::pumpPending();
    frames (2);
    ASSERT_TRUE (editorOfNames.isVisible());
    input->type ("Kick in");

    // The first press commits lane 7's name and the second opens the editor over lane 9, both before the focus
    // loss of the first press is reported.
    input->click (rack, nameAt (9), 2);
    const auto ninthName = rack.getLanes()[9].name;
    palven::presets::testsupport::pumpPending();
    frames (2);

    EXPECT_EQ (rack.getLanes()[7].name, "Kick in");
    ASSERT_TRUE (editorOfNames.isVisible()) << "the name editor over the clicked lane stays open";
    EXPECT_TRUE (editorOfNames.hasKeyboardFocus (false));
    EXPECT_EQ (editorOfNames.getText(), ninthName);
    EXPECT_EQ (rack.getLanes()[9].name, ninthName);

    input->type ("Snare top");
    input->key (juce::KeyPress::returnKey);
    frames (2);
    EXPECT_EQ (rack.getLanes()[9].name, "Snare top");
    EXPECT_EQ (rack.getLanes()[7].name, "Kick in");
    expectScreenEqualsFullRepaint ("bus-renamed-two-lanes");
}

TEST_F (EditorWindowPixels, BusEditorTabShowsTheHeaderWidgetsFocusRings)
{
    makeDesk (6);
    openEditorOn (desk->bus());
    editor->grabKeyboardFocus();
    frames (1);

    EXPECT_TRUE (tabUntilFocused (busView().groupChip, "bus-chip"));
    EXPECT_TRUE (tabUntilFocused (busView().modeSwitch, "bus-switch"));
    // One round through every other control that takes the focus and back: each shows the focus as it comes and goes.
    EXPECT_TRUE (tabUntilFocused (busView().groupChip, "bus-round"));
}

TEST_F (EditorWindowPixels, BusEditorSoloOnAndOff)
{
    makeDesk (12);
    openEditorOn (desk->bus());

    desk->channel (3).setSolo (true);
    frames (6);
    expectScreenEqualsFullRepaint ("bus-solo-fading-in");
    frames (30);
    expectScreenEqualsFullRepaint ("bus-solo-on");

    desk->channel (3).setSolo (false);
    frames (6);
    expectScreenEqualsFullRepaint ("bus-solo-fading-out");
    frames (soloFadeFrames);
    expectScreenEqualsFullRepaint ("bus-solo-off");
    EXPECT_EQ (busView().dim, 0.0f) << "an undimmed view paints its room from the opaque cache";
}

TEST_F (EditorWindowPixels, BusEditorScrollOfFortyLanes)
{
    makeDesk (40);
    openEditorOn (desk->bus());
    auto& rack = busView().rack;

    const juce::Point<float> middle (rack.getWidth() / 2.0f, rack.getHeight() / 2.0f);
    for (const float notch : {-0.42f, -0.42f, -0.42f, 0.42f})
    {
        input->wheel (rack, middle, notch);
        frames (3);
    }
    ASSERT_GT (rack.getScrollPosition(), 0.0f);
    expectScreenEqualsFullRepaint ("bus-scroll-gliding");
    frames (30);
    expectScreenEqualsFullRepaint ("bus-scroll-settled");
}

//============================================================================== the Channel editor (Group lanes)
TEST_F (EditorWindowPixels, ChannelEditorAChannelJoinsAndASoloComesAndGoes)
{
    makeDesk (12);
    openEditorOn (desk->channel (0));
    auto& rack = channelView().getRack();

    desk->addChannel();
    frames (4);
    ASSERT_EQ (rack.getNumLanes(), 13);
    expectScreenEqualsFullRepaint ("channel-join-arriving");
    frames (40);
    expectScreenEqualsFullRepaint ("channel-join-settled");

    desk->channel (5).setSolo (true);
    frames (30);
    expectScreenEqualsFullRepaint ("channel-solo-on");
    desk->channel (5).setSolo (false);
    frames (soloFadeFrames);
    expectScreenEqualsFullRepaint ("channel-solo-off");
    EXPECT_EQ (channelView().dim, 0.0f) << "an undimmed view paints its room from the opaque cache";
}

TEST_F (EditorWindowPixels, ChannelEditorTabShowsTheHeaderWidgetsFocusRings)
{
    makeDesk (6);
    openEditorOn (desk->channel (0));
    editor->grabKeyboardFocus();
    frames (1);

    EXPECT_TRUE (tabUntilFocused (channelView().getGroupChip(), "channel-chip"));
    EXPECT_TRUE (tabUntilFocused (channelView().getModeSwitch(), "channel-switch"));
    EXPECT_TRUE (tabUntilFocused (channelView().getGroupChip(), "channel-round"));
}

TEST_F (EditorWindowPixels, ChannelEditorAValueEntryThatKeepsItsTextLosesItsFocusFrame)
{
    makeDesk (6);
    openEditorOn (desk->channel (0));
    auto& entry = channelView().getOutputKnob().entry;

    // A typed value that cannot be applied now stays open when the focus leaves; the entry's frame, which
    // shows where the focus is, must follow the focus out and back in.
    auto allowed = std::make_shared<bool> (true); // the entry may ask after the test's own scope
    entry.canInteract = [allowed] { return *allowed; };
    entry.show();
    frames (2);
    ASSERT_TRUE (entry.getEditor().hasKeyboardFocus (false));
    input->type ("3");
    *allowed = false;

    editor->grabKeyboardFocus();
    palven::presets::testsupport::pumpPending();
    frames (2);
    ASSERT_TRUE (entry.isOpen());
    expectScreenEqualsFullRepaint ("channel-entry-kept-without-focus");

    entry.getEditor().grabKeyboardFocus();
    frames (2);
    expectScreenEqualsFullRepaint ("channel-entry-focused-again");
    *allowed = true;
}

TEST_F (EditorWindowPixels, ChannelEditorScrollOfFortyLanes)
{
    makeDesk (40);
    openEditorOn (desk->channel (0));
    auto& rack = channelView().getRack();

    const juce::Point<float> middle (rack.getWidth() / 2.0f, rack.getHeight() / 2.0f);
    for (const float notch : {-0.42f, -0.42f, -0.42f, 0.42f})
    {
        input->wheel (rack, middle, notch);
        frames (3);
    }
    ASSERT_GT (rack.getScrollPosition(), 0.0f);
    expectScreenEqualsFullRepaint ("channel-scroll-gliding");
    frames (30);
    expectScreenEqualsFullRepaint ("channel-scroll-settled");
}
} // namespace
