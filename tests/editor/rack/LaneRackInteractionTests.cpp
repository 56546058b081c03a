// The rest of the rack's input: selection and keys, solo presses, renaming, scrolling and lane sizes, and the
// read-only Group-lanes mode.

#include "tests/editor/rack/LaneRackTestSupport.h"

using namespace velk::group;
using velk::test::RackDesk;
namespace mods = loom7::test::modifiers;

namespace
{
struct RackInput : RackDesk
{
    VelkSummingAudioProcessor* bus = nullptr;

    // The Bus is added before the Channels and the rack is built for it in Tracks mode, so the Bus
    // sits at index 0 of instances and each Channel becomes a lane in the order it was added.
    void makeDesk (int channels, int width = 420, int height = 300)
    {
        bus = &addInstance (modeBus);
        for (int i = 0; i < channels; ++i)
            addChannel();
        makeRack (*bus, LaneRack::modeTracks, width, height);
    }

    // Yields -1 when no lane is selected, as a freshly built rack shows.
    int selectedIndex() const { return rack->indexOfLane (rack->getSelectedLane()); }
    // Reads the solo state from the Channel instance behind the lane, not from the rack's copy of
    // it.
    bool soloOf (int lane) { return instanceOfLane (lane).isSoloed(); }
};
} // namespace

TEST_F (RackInput, ArrowKeysSelectWithinTheLanes)
{
    makeDesk (3);

    // Each case starts from a fresh rack, so a selectedBefore of -1 really means no selection at
    // all.
    struct Case
    {
        const char* what;
        int selectedBefore;   // -1: none
        int key;
        int selectedAfter;
    };
    const Case cases[] = {
        { "Down with nothing selected", -1, juce::KeyPress::downKey, 0 },
        { "Up with nothing selected", -1, juce::KeyPress::upKey, 0 },
        { "Down", 0, juce::KeyPress::downKey, 1 },
        { "Up", 2, juce::KeyPress::upKey, 1 },
        { "Up on the first lane", 0, juce::KeyPress::upKey, 0 },
        { "Down on the last lane", 2, juce::KeyPress::downKey, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The rack is rebuilt for every case so that no selection carries over from the previous
        // one.
        rack.reset();
        makeRack (*bus, LaneRack::modeTracks);
        ASSERT_EQ (selectedIndex(), -1);

        if (c.selectedBefore >= 0)
        {
            // A press in the middle of a lane selects that lane.
            press (rack->laneBounds (c.selectedBefore).getCentre());
            ASSERT_EQ (selectedIndex(), c.selectedBefore);
        }

        // key reports whether the rack consumed the press, and both arrows are consumed even when
        // they only clamp at the first or last lane.
        EXPECT_TRUE (key (c.key));
        EXPECT_EQ (selectedIndex(), c.selectedAfter);
    }
}

TEST_F (RackInput, KeysThatTheRackLeavesAlone)
{
    makeDesk (2);

    struct Case
    {
        const char* what;
        int key;
        int modifiers;
    };
    const Case cases[] = {
        { "Ctrl+Down", juce::KeyPress::downKey, mods::ctrl },  { "Alt+Up", juce::KeyPress::upKey, mods::alt },
        { "Right without a selection", juce::KeyPress::rightKey, 0 },
        { "Return without a selection", juce::KeyPress::returnKey, 0 },
        { "Space without a selection", juce::KeyPress::spaceKey, 0 },
        { "F2 without a selection", juce::KeyPress::F2Key, 0 }, { "a letter", 'a', 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Unhandled keys return false, so they can pass on to other handlers, and they select
        // nothing.
        EXPECT_FALSE (key (c.key, c.modifiers));
        EXPECT_EQ (selectedIndex(), -1);
    }

    // No lanes: Up and Down have nothing to select.
    instances.resize (1);
    // Only the Bus is left after the resize, so this tick rebuilds the rack with no lanes.
    tick();
    EXPECT_FALSE (key (juce::KeyPress::downKey));
}

TEST_F (RackInput, SpaceAndTheSoloBoxToggleTheSelectedLanesSolo)
{
    makeDesk (2);
    const auto box0 = boxesOf (0).solo.getCentre();
    const auto box1 = boxesOf (1).solo.getCentre();
    // The point is 12 px into lane 0's name box, away from every solo box.
    const auto outside = boxesOf (0).name.getCentre().withX (boxesOf (0).name.getX() + 12.0f);

    struct Case
    {
        const char* what;
        juce::Point<float> pressAt, releaseAt;
        bool lane0Soloed, lane1Soloed;
    };
    // The cases run in order on one rack, so state carries over: the second press turns off the
    // solo that the first one set, and a release away from the pressed box changes nothing.
    const Case cases[] = {
        { "release on the same box", box0, box0, true, false },
        { "again: off", box0, box0, false, false },
        { "release outside the box", box0, outside, false, false },
        { "release on another lane's box", box0, box1, false, false },
        { "the other lane", box1, box1, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        press (c.pressAt);
        release (c.releaseAt);
        EXPECT_EQ (soloOf (0), c.lane0Soloed);
        EXPECT_EQ (soloOf (1), c.lane1Soloed);
    }

    // Space toggles the selected lane's solo (the last press selected lane 1).
    EXPECT_TRUE (key (juce::KeyPress::spaceKey));
    EXPECT_FALSE (soloOf (1));
    EXPECT_TRUE (key (juce::KeyPress::spaceKey));
    EXPECT_TRUE (soloOf (1));
    // The group's solo count follows the toggles and ends at 1, for lane 1 alone.
    EXPECT_EQ (registry->groupState (0).soloCount.load(), 1);
}

TEST_F (RackInput, RenamingReachesTheChannelAndAnEmptyNameBringsTheHostNameBack)
{
    makeDesk (2);
    auto& ch = instanceOfLane (1);
    juce::AudioProcessor::TrackProperties props;
    props.name = "Audio 2";
    // The host's track name reaches the rack only on the next tick.
    ch.updateTrackProperties (props);
    tick();
    ASSERT_EQ (rack->getLanes()[1].name, "Audio 2");

    // F2 on the selected lane opens the editor over its name, with its name in it.
    rack->mouseDown (at (rack->laneBounds (1).getCentre()));
    EXPECT_TRUE (key (juce::KeyPress::F2Key));
    auto& editor = rack->getRenameEditor();
    ASSERT_TRUE (editor.isVisible());
    EXPECT_EQ (editor.getText(), "Audio 2");
    // The editor is placed by the same geometry helper the rack uses, over lane 1's name.
    EXPECT_EQ (editor.getBounds(), velk::rackgeom::nameEditorBounds (rack->laneBounds (1)));

    // Keys typed into the editor only type.
    EXPECT_FALSE (key (juce::KeyPress::spaceKey));
    EXPECT_FALSE (key (juce::KeyPress::downKey));
    EXPECT_FALSE (ch.isSoloed());

    // The surrounding spaces are trimmed on commit, which turns this into "Snare top".
    editor.setText ("  Snare top  ", false);
    editor.onReturnKey();
    EXPECT_FALSE (editor.isVisible());
    // The Channel's label changes at once, but the lane's name changes only after the next tick.
    EXPECT_EQ (ch.getUserLabel(), "Snare top");
    tick();
    EXPECT_EQ (rack->getLanes()[1].name, "Snare top");

    // Double-click on the name opens it too; an empty name gives the lane back to the host's track name.
    rack->mouseDoubleClick (at (rack->laneBounds (1).getTopLeft().translated (20.0f, 10.0f), 0, 2));
    ASSERT_TRUE (editor.isVisible());
    editor.setText ("", false);
    editor.onReturnKey();
    tick();
    // Committing an empty text clears the user label, and the lane falls back to the host name set
    // above.
    EXPECT_EQ (ch.getUserLabel(), "");
    EXPECT_EQ (rack->getLanes()[1].name, "Audio 2");
}

TEST_F (RackInput, TheClicksThatOpenAnEditorLeaveItsWholeTextSelected)
{
    makeDesk (2);
    rack->setVisible (true);
    auto& ch = instanceOfLane (1);
    // A non-zero trim gives the trim editor some text that has to be fully selected.
    setTrimDb (ch, 1.5f);

    // The presses of one click sequence at one point: the rack takes the one that opens an editor there, the
    // rest land in that editor.
    struct Case { const char* what; bool onName; int presses; const char* typed; };
    const Case cases[] = {
        { "click on the trim value", false, 1, "-3" },
        { "double-click on the trim value", false, 2, "4.5" },
        { "triple-click on the trim value", false, 3, "-6" },
        { "double-click on the name", true, 2, "Kick" },
        { "triple-click on the name", true, 3, "Snare" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto boxes = boxesOf (1);
        // Trimming 20 px off the right keeps the click inside the name box.
        const auto point = c.onName ? boxes.name.withTrimmedRight (20.0f).getCentre() : boxes.value.getCentre();
        for (int press = 1; press <= c.presses; ++press)
            loom7::test::clickAt (*rack, point, press, 30000 + 100 * press);

        auto& editor = c.onName ? rack->getRenameEditor() : rack->getTrimEditor();
        ASSERT_TRUE (editor.isVisible());
        // The whole text is highlighted, so the first typed character replaces it, as the text
        // check after typing confirms.
        EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, editor.getTotalNumChars())) << editor.getText();

        for (const auto character : juce::String (c.typed))
            editor.keyPressed (juce::KeyPress ((int) character, {}, character));
        EXPECT_EQ (editor.getText(), c.typed);
        editor.onReturnKey();
        EXPECT_FALSE (editor.isVisible());
        if (c.onName)
            EXPECT_EQ (ch.getUserLabel(), c.typed);
        else
            EXPECT_FLOAT_EQ (trimDbOf (ch), juce::String (c.typed).getFloatValue());
    }
}

TEST_F (RackInput, EscapeAndLosingTheLaneCloseTheEditorsWithoutAChange)
{
    makeDesk (2);
    auto& ch = instanceOfLane (0);

    rack->startRename (0);
    rack->getRenameEditor().setText ("Nope", false);
    // Escape closes the editor without committing, so the label stays empty.
    rack->getRenameEditor().onEscapeKey();
    EXPECT_FALSE (rack->getRenameEditor().isVisible());
    EXPECT_EQ (ch.getUserLabel(), "");

    // The Channel leaves while its editors are open: they close, nothing is sent.
    rack->startRename (0);
    rack->getRenameEditor().setText ("Gone", false);
    // Index 0 is the Bus, so this removes the first Channel, lane 0, while its rename is open.
    instances.erase (instances.begin() + 1);
    tick();
    EXPECT_FALSE (rack->getRenameEditor().isVisible());
    EXPECT_EQ (rack->getNumLanes(), 1);

    rack->openTrimEntry (0);
    ASSERT_TRUE (rack->getTrimEditor().isVisible());
    // After the first removal, index 1 holds the remaining Channel, which is lane 0 with the trim
    // editor open.
    instances.erase (instances.begin() + 1);
    tick();
    EXPECT_FALSE (rack->getTrimEditor().isVisible());
}

TEST_F (RackInput, ManyLanesShrinkToTheirLeastSizeAndScroll)
{
    makeDesk (40, 420, 300);
    // 0.6 is the least lane scale, and 40 lanes reach it at this height.
    EXPECT_FLOAT_EQ (rack->getLaneScale(), 0.6f);

    // The content is 40 × 32 × 0.6 = 768 px. The 280 px view is the height of 300 less a 10 px
    // margin at the top and the bottom, so maxScroll is 488.
    const float content = 40 * 32 * 0.6f;
    const float maxScroll = content - 280.0f;

    // Wheel without Alt: 120 px per wheel unit, the target kept inside the content.
    rack->mouseWheelMove (at ({ 200.0f, 100.0f }), loom7::test::wheelDelta (-1.0f, false));
    EXPECT_FLOAT_EQ (rack->getScrollTarget(), 120.0f);
    rack->mouseWheelMove (at ({ 200.0f, 100.0f }), loom7::test::wheelDelta (-10.0f, false));
    // Ten units would be 1320 px, which is clamped to 488.
    EXPECT_FLOAT_EQ (rack->getScrollTarget(), maxScroll);
    rack->mouseWheelMove (at ({ 200.0f, 100.0f }), loom7::test::wheelDelta (20.0f, false));
    // Twenty units back up would go below zero, which is clamped to 0.
    EXPECT_FLOAT_EQ (rack->getScrollTarget(), 0.0f);

    // The drawn offset glides toward the target.
    rack->mouseWheelMove (at ({ 200.0f, 100.0f }), loom7::test::wheelDelta (-1.0f, false));
    tick();
    // One tick covers 0.22 of the remaining distance: 0 + 0.22 × 120 = 26.4.
    EXPECT_NEAR (rack->getScrollPosition(), 0.22f * 120.0f, 1e-3f);

    // Selecting a lane by key jumps to show it whole, also while a glide is under way.
    key (juce::KeyPress::downKey);
    EXPECT_EQ (selectedIndex(), 0);
    EXPECT_FLOAT_EQ (rack->getScrollPosition(), 0.0f);
    // Showing lane 0 whole jumps the scroll back to 0, which puts the lane's top at the 10 px
    // margin.
    EXPECT_FLOAT_EQ (rack->laneBounds (0).getY(), 10.0f);

    for (int i = 0; i < 39; ++i)
        key (juce::KeyPress::downKey);
    EXPECT_EQ (selectedIndex(), 39);
    // The last lane is brought into view with its bottom on the lower margin at 290.
    EXPECT_NEAR (rack->laneBounds (39).getBottom(), 290.0f, 1e-3f);
    EXPECT_LE (rack->getScrollPosition(), maxScroll);
    // laneAt accounts for the scroll offset when it maps a point back to a lane.
    EXPECT_EQ (rack->laneAt (rack->laneBounds (39).getCentre()), 39);
}

TEST_F (RackInput, LanesFillTheRackWithinTheirLimits)
{
    struct Case
    {
        int mode, channels, width, height;
        float scale;
    };
    // Tracks rows are 32 px tall and Group-lane columns 34 px wide; each case's scale is the inner
    // size (size less 20) over the rows or columns it holds, between the least and the greatest
    // scale. For example, 340 / (10 × 34) = 1.0.
    const Case cases[] = {
        { LaneRack::modeTracks, 1, 420, 300, 2.0f },          // at most 64 px rows
        { LaneRack::modeTracks, 5, 420, 180, 1.0f },          // 160 px for 5 rows of 32
        { LaneRack::modeTracks, 40, 420, 300, 0.6f },
        { LaneRack::modeGroupLanes, 2, 600, 200, 1.6f },      // at most 54.4 px columns
        { LaneRack::modeGroupLanes, 10, 360, 200, 1.0f },     // 340 px for 10 columns of 34
        { LaneRack::modeGroupLanes, 0, 360, 200, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " / " + juce::String (c.channels));
        rack.reset();
        instances.clear();
        // The owner is itself a Channel and a lane, unless there are no Channels, in which case it
        // becomes a Bus so that no lane shows.
        auto& owner = addChannel();
        for (int i = 1; i < c.channels; ++i)
            addChannel();
        if (c.channels == 0)
            owner.setMode (modeBus);

        makeRack (owner, c.mode, c.width, c.height);
        EXPECT_EQ (rack->getNumLanes(), c.channels);
        EXPECT_FLOAT_EQ (rack->getLaneScale(), c.scale);
    }
}

TEST_F (RackInput, GroupLanesAreReadOnlyButScroll)
{
    // In this mode the rack belongs to a Channel, so the owner appears among the lanes.
    bus = &addChannel();
    for (int i = 0; i < 30; ++i)
        addChannel();
    makeRack (*bus, LaneRack::modeGroupLanes, 360, 200);
    EXPECT_FALSE (rack->getWantsKeyboardFocus());
    EXPECT_EQ (rack->getName(), "Group lanes");

    auto& first = instanceOfLane (0);
    juce::AudioProcessorParameter& trim = trimOf (first);
    // The recorder logs every host gesture on the first lane's trim; the empty summary checked
    // below shows that none began.
    loom7::test::GestureRecorder host (trim);

    const auto point = rack->laneBounds (0).getCentre();
    press (point);
    rack->mouseDrag (at (point.translated (30.0f, 0.0f)));
    release (point.translated (30.0f, 0.0f));
    rack->mouseDoubleClick (at (point, 0, 2));
    EXPECT_FALSE (key (juce::KeyPress::downKey));
    EXPECT_FALSE (key (juce::KeyPress::spaceKey));
    // In this mode, wheeling with Alt still scrolls: half a unit at 120 px is the 60 px target
    // that is checked below.
    rack->mouseWheelMove (at (point, mods::alt), loom7::test::wheelDelta (-0.5f, false));

    EXPECT_EQ (host.summary(), "");
    EXPECT_FALSE (first.isSoloed());
    EXPECT_FALSE (rack->getRenameEditor().isVisible());
    EXPECT_FLOAT_EQ (rack->getScrollTarget(), 60.0f);
}
