// What the rack asks to repaint, frame by frame: a simulated screen takes only the asked areas, painted as the
// peer would (the ground, then the rack clipped to the area), and must then equal a full paint of the same state.
// A settled rack asks for nothing, and a moving meter asks for little.

#include "tests/editor/rack/LaneRackTestSupport.h"
#include "tests/services/PresetUiSupport.h"
#include "tests/support/RepaintRecorder.h"

#include <functional>

using namespace velk::group;
using velk::test::RackDesk;
using velk::test::RepaintRecorder;

namespace
{
// Fixture that models the screen a peer keeps: it starts as a full paint, then only the areas the
// rack asked for are repainted, so any pixel the rack changed without asking stays stale and shows
// up in stalePixels.
struct RackRepaint : RackDesk
{
    // Set by recordRepaints and null until then; paintAsked, frame and the tests read it, so a
    // rack must be opened or recordRepaints called first.
    RepaintRecorder* recorder = nullptr;
    juce::Image screen;

    // Filled under the rack in both full and partial paints, so pixels the rack leaves translucent
    // compare equal on both sides.
    static inline const juce::Colour ground { 0xff15171b };

    /** A shown rack whose repaint requests are recorded; the screen starts as a full paint. */
    LaneRack& openRack (VelkSummingAudioProcessor& owner, int mode, int width, int height)
    {
        makeRack (owner, mode, width, height);
        // Recording starts only after makeRack, so the screen begins as a full paint of the rack
        // as built, and only later requests can make it differ.
        recordRepaints();
        return *rack;
    }

    void recordRepaints()
    {
        recorder = &RepaintRecorder::installOn (*rack);
        // Taken right after installing the recorder, so the screen and the request record start
        // from the same state.
        screen = fullPaint();
    }

    juce::Image fullPaint() const
    {
        // Cleared (the true argument), then filled with the ground, then the rack and its children
        // painted on top.
        juce::Image image (juce::Image::ARGB, rack->getWidth(), rack->getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (ground);
        rack->paintEntireComponent (g, true);
        return image;
    }

    /** Paints the asked areas onto the screen, as a peer would, and forgets them. */
    void paintAsked()
    {
        // A whole-rack request replaces the screen. With neither a whole request nor any area, the
        // screen is left as it was, which is how a missed request becomes a stale pixel.
        if (recorder->whole)
        {
            screen = fullPaint();
        }
        else if (! recorder->areas.isEmpty())
        {
            // All of a frame's areas in one paint through one clip, as the peers do.
            juce::Graphics g (screen);
            // Pixels outside the union of asked areas keep their old values; inside it the ground
            // is laid again first, so nothing from the last paint shows through.
            g.reduceClipRegion (recorder->areas);
            g.fillAll (ground);
            rack->paintEntireComponent (g, true);
        }
        // Cleared after each paint, so the next frame's record holds only that frame's requests.
        recorder->clear();
    }

    /** One frame: audio published, the rack ticked, what it asked for painted. */
    void frame (const std::function<void()>& audio = {})
    {
        // The audio step runs before the tick, so the tick sees the new peaks within the same
        // frame.
        if (audio)
            audio();
        rack->frameTick();
        paintAsked();
    }

    /** The number of pixels where the screen differs from a full paint now; the first one is reported. */
    int stalePixels() const
    {
        // Paints the truth afresh and compares every pixel, so each call costs a full paint plus a
        // width-by-height scan.
        const auto truth = fullPaint();
        const juce::Image::BitmapData a (screen, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (truth, juce::Image::BitmapData::readOnly);
        int count = 0;
        for (int y = 0; y < screen.getHeight(); ++y)
            for (int x = 0; x < screen.getWidth(); ++x)
                if (a.getPixelColour (x, y) != b.getPixelColour (x, y))
                {
                    // Only the first difference is reported as a failure, to keep the output to
                    // one line; the returned count still covers every difference.
                    if (count++ == 0)
                        ADD_FAILURE() << "stale pixel at " << x << ", " << y << ": "
                                      << a.getPixelColour (x, y).toDisplayString (true) << " on screen, "
                                      << b.getPixelColour (x, y).toDisplayString (true) << " in a full paint";
                }
        return count;
    }

    // Marks every instance prepared with the given warmth; ASettledRackAsksForNothing later
    // expects each lane's warmth to equal the value passed here.
    void prepareAll (float warmth = 0.3f)
    {
        for (auto& p : instances)
        {
            storeRelaxed (p->getOwnSlot().prepared, 1);
            storeRelaxed (p->getOwnSlot().warmth, warmth);
        }
    }

    /** Peaks as a playing desk publishes them: each Channel its own, changing every frame. */
    std::function<void()> playing (int& counter)
    {
        // The counter is captured by reference and must outlive the function. Each call bumps it
        // and gives instance i the peak ((counter*7 + i*5) mod 23)/23: with counter 1, instance 0
        // gets 7/23 and instance 1 gets 12/23; on the next call they get 14/23 and 19/23, so every
        // peak moves each frame.
        return [this, &counter]
        {
            ++counter;
            for (size_t i = 0; i < instances.size(); ++i)
                storeRelaxed (instances[i]->getOwnSlot().peakL, (float) ((counter * 7 + (int) i * 5) % 23) / 23.0f);
        };
    }

    // Zeroes every left peak so the meters fall back and their glides can settle.
    void silence()
    {
        for (auto& p : instances)
            storeRelaxed (p->getOwnSlot().peakL, 0.0f);
    }
};
} // namespace

// Each case rebuilds the desk, settles it, checks the screen against a full paint, runs its steps
// and checks again, so a failure belongs to the case's own steps.
TEST_F (RackRepaint, EverySequenceLeavesTheScreenAsAFullPaint)
{
    struct Case
    {
        const char* name;
        int mode, channels, width, height;
        std::function<void (RackRepaint&)> run;
    };

    const Case cases[] = {
        { "a Channel joins while the rack is open: its arrival flash reaches past its row", LaneRack::modeTracks, 4,
          520, 260,
          [] (RackRepaint& t)
          {
              t.addChannel ("Late");
              t.prepareAll();
              for (int i = 0; i < 80; ++i)
                  t.frame();
          } },
        { "a Channel joins a Group-lanes rack", LaneRack::modeGroupLanes, 4, 400, 220,
          [] (RackRepaint& t)
          {
              t.addChannel ("Late");
              t.prepareAll();
              for (int i = 0; i < 80; ++i)
                  t.frame();
          } },
        { "stepped trim rides on 16 low rows: the thumb's glow is taller than a row", LaneRack::modeTracks, 16, 520,
          330,
          [] (RackRepaint& t)
          {
              // Guards the case's premise: 16 lanes in 330 px must be scaled below 0.69, so the
              // rows are low.
              ASSERT_LT (t.rack->getLaneScale(), 0.69f);
              for (int step = 0; step < 12; ++step)
              {
                  // The second argument is 3 for the first six steps and -2 for the last six, and
                  // each step is followed by a painted frame.
                  t.rack->stepSelectedTrim (5, step < 6 ? 3 : -2, false);
                  t.frame();
              }
              // idleCheck runs before a last frame, so whatever it changes is painted and compared
              // too.
              t.idleCheck();
              t.frame();
          } },
        { "live meters and warmth in Tracks", LaneRack::modeTracks, 8, 620, 300,
          [] (RackRepaint& t)
          {
              int counter = 0;
              for (int i = 0; i < 40; ++i)
              {
                  // The warmth of instance 1 cycles from 0.0 to 0.9 in tenths while the meters
                  // move.
                  storeRelaxed (t.instances[1]->getOwnSlot().warmth, (float) (i % 10) / 10.0f);
                  t.frame (t.playing (counter));
              }
              // After silence, 120 frames let every meter fall to rest, and each of those frames
              // is compared.
              t.silence();
              for (int i = 0; i < 120; ++i)
                  t.frame();
          } },
        { "live meters in Group lanes", LaneRack::modeGroupLanes, 12, 520, 220,
          [] (RackRepaint& t)
          {
              int counter = 0;
              for (int i = 0; i < 40; ++i)
                  t.frame (t.playing (counter));
              t.silence();
              for (int i = 0; i < 120; ++i)
                  t.frame();
          } },
        { "live meters in a Group-lanes rack that scrolls: its scroll bar runs under every column",
          LaneRack::modeGroupLanes, 30, 520, 220,
          [] (RackRepaint& t)
          {
              int counter = 0;
              for (int i = 0; i < 30; ++i)
                  t.frame (t.playing (counter));
          } },
        { "a solo on and off", LaneRack::modeTracks, 5, 520, 220,
          [] (RackRepaint& t)
          {
              t.instances[2]->setSolo (true);
              for (int i = 0; i < 40; ++i)
                  t.frame();
              t.instances[2]->setSolo (false);
              for (int i = 0; i < 120; ++i)
                  t.frame();
          } },
        { "a Channel turns inactive and back", LaneRack::modeTracks, 5, 520, 220,
          [] (RackRepaint& t)
          {
              // Instance 3 is bypassed and instance 2 silenced; only the bypass is undone, so the
              // second phase has a returning lane beside one that stays silenced.
              storeRelaxed (t.instances[3]->getOwnSlot().bypassed, 1);
              storeRelaxed (t.instances[2]->getOwnSlot().silenced, 1);
              for (int i = 0; i < 40; ++i)
                  t.frame();
              storeRelaxed (t.instances[3]->getOwnSlot().bypassed, 0);
              for (int i = 0; i < 80; ++i)
                  t.frame();
          } },
        { "a scroll through 30 lanes", LaneRack::modeTracks, 30, 520, 260,
          [] (RackRepaint& t)
          {
              // A wheel without Alt scrolls; the 60 frames let the scroll glide land.
              t.rack->mouseWheelMove (t.at ({ 200.0f, 100.0f }), loom7::test::wheelDelta (-1.5f, false));
              for (int i = 0; i < 60; ++i)
                  t.frame();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The rack goes first, then every instance, so each case starts from an empty desk.
        rack.reset();
        instances.clear();
        // Tracks racks are owned by a Bus instance and Group-lanes racks by a Channel named Own;
        // either way, c.channels more Channels follow.
        auto& owner = c.mode == LaneRack::modeTracks ? addInstance (modeBus) : addChannel ("Own");
        for (int i = 0; i < c.channels; ++i)
            addChannel();
        prepareAll();
        openRack (owner, c.mode, c.width, c.height);
        // 90 frames let the lanes slide in and the flashes end; this baseline must match before
        // the case runs.
        for (int i = 0; i < 90; ++i)
            frame(); // lanes in, flashes over
        ASSERT_EQ (stalePixels(), 0);

        c.run (*this);
        EXPECT_EQ (stalePixels(), 0);
    }
}

TEST_F (RackRepaint, ASettledRackAsksForNothing)
{
    for (const int mode : { LaneRack::modeTracks, LaneRack::modeGroupLanes })
    {
        SCOPED_TRACE (mode);
        rack.reset();
        instances.clear();
        auto& owner = mode == LaneRack::modeTracks ? addInstance (modeBus) : addChannel ("Own");
        for (int i = 0; i < 6; ++i)
            addChannel();
        // Warmth 0.8, one bypassed lane and a solo give fades to settle. Turning the solo off, a
        // scroll and silence then start glides that must all land.
        prepareAll (0.8f);
        storeRelaxed (instances[2]->getOwnSlot().bypassed, 1);
        instances[3]->setSolo (true);
        openRack (owner, mode, 520, 260);
        int counter = 0;
        for (int i = 0; i < 30; ++i)
            frame (playing (counter));
        instances[3]->setSolo (false);
        rack->mouseWheelMove (at ({ 200.0f, 100.0f }), loom7::test::wheelDelta (-1.0f, false));
        silence();

        // Every glide lands within a few seconds of frames; from then on nothing moves and nothing is asked.
        for (int i = 0; i < 400; ++i)
            frame();
        // Each value must reach its end exactly, not just closely; a glide that never lands would
        // keep asking for repaints.
        EXPECT_EQ (rack->getSoloAmount(), 0.0f);
        for (const auto& lane : rack->getLanes())
        {
            EXPECT_EQ (lane.meter, 0.0f);
            EXPECT_EQ (lane.appear, 1.0f);
            EXPECT_EQ (lane.warmth, 0.8f);
            EXPECT_EQ (lane.inactiveFade, lane.inactive ? 1.0f : 0.0f);
        }
        EXPECT_EQ (rack->getScrollPosition(), rack->getScrollTarget());

        // The last frame's paintAsked cleared the record, so this tick alone must ask for nothing.
        rack->frameTick();
        EXPECT_FALSE (recorder->asked()) << recorder->areas.getBounds().toString();
    }
}

TEST_F (RackRepaint, OneMovingMeterAsksOnlyForItsBar)
{
    struct Case
    {
        int mode;
        const char* name;
    };
    for (const auto& c : { Case { LaneRack::modeTracks, "Tracks" }, Case { LaneRack::modeGroupLanes, "Group lanes" } })
    {
        SCOPED_TRACE (c.name);
        rack.reset();
        instances.clear();
        auto& owner = c.mode == LaneRack::modeTracks ? addInstance (modeBus) : addChannel ("Own");
        for (int i = 0; i < 8; ++i)
            addChannel();
        prepareAll();
        openRack (owner, c.mode, 620, 300);
        for (int i = 0; i < 90; ++i)
            frame();

        // Only lane 3's peak changes; every other lane has settled during the 90 frames.
        const int moving = 3;
        auto& slot = instanceOfLane (moving).getOwnSlot();
        for (const float peak : { 0.5f, 0.9f, 0.2f })
        {
            storeRelaxed (slot.peakL, peak);
            // Ticked without painting, so the record holds exactly what this one change asked for.
            rack->frameTick();
            ASSERT_FALSE (recorder->whole);
            ASSERT_FALSE (recorder->areas.isEmpty());

            // Tracks: the well's rows, from a pixel before the well on; Group lanes: the column and its gaps, down
            // from the bar's highest reach.
            const auto body = rack->laneBounds (moving);
            const auto well = velk::rackgeom::rowBoxes (body).meter.getSmallestIntegerContainer();
            // Tracks: from one pixel left of the meter well to 10 px short of the rack's right
            // edge, over the well's rows. Group lanes: the lane's column widened by 4 px on each
            // side, from the top of a full bar down to the bottom of an empty one.
            const auto allowed = c.mode == LaneRack::modeTracks
                                     ? well.withLeft (well.getX() - 1).withRight (rack->getWidth() - 10)
                                     : body.expanded (4.0f, 0.0f).withTop (velk::rackgeom::columnBar (body, 1.0f).getY())
                                           .withBottom (velk::rackgeom::columnBar (body, 0.0f).getBottom())
                                           .getSmallestIntegerContainer();
            // The bounding box of the union must lie inside, so no request spills into other
            // lanes.
            EXPECT_TRUE (allowed.contains (recorder->areas.getBounds()))
                << recorder->areas.getBounds().toString() << " outside " << allowed.toString();
            // Painting the asked areas keeps the screen current, so the final stalePixels also
            // checks that the areas were enough.
            paintAsked();
        }
        EXPECT_EQ (stalePixels(), 0);
    }
}

namespace
{
/** A rack in a real window beside another control that can take the keyboard focus. */
struct RackWindow : palven::presets::testsupport::WindowTest
{
};
} // namespace

TEST_F (RackWindow, FocusLeavingThroughTheTrimEntryTakesTheSelectionRingAway)
{
    using palven::presets::testsupport::pumpUntil;

    // A gtest fixture cannot be instantiated without a TestBody, so this empty override lets a
    // RackRepaint live inside another test as a plain object.
    struct Desk : RackRepaint
    {
        void TestBody() override {}
    } desk;
    auto& bus = desk.addInstance (modeBus);
    for (int i = 0; i < 3; ++i)
        desk.addChannel();
    desk.prepareAll();
    // makeRack rather than openRack: recording starts only once the ring is shown, at
    // recordRepaints below.
    desk.makeRack (bus, LaneRack::modeTracks, 520, 160);
    auto& rack = *desk.rack;

    juce::Component window;
    juce::TextEditor other;
    window.setSize (520, 200);
    window.addAndMakeVisible (rack);
    window.addAndMakeVisible (other);
    // The other editor sits below the 160 px rack, inside the 200 px window.
    other.setBounds (0, 170, 200, 24);
    // On the desktop, so keyboard focus really moves between the two controls.
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }));

    rack.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return rack.hasKeyboardFocus (false); }));
    ASSERT_EQ (rack.getSelectedLane(), rack.getLanes()[0].handle);
    // Opening the trim entry on lane 0 moves focus into the entry, while lane 0 stays selected.
    rack.openTrimEntry (0);
    ASSERT_TRUE (pumpUntil ([&] { return rack.getTrimEditor().hasKeyboardFocus (false); }));
    for (int i = 0; i < 60; ++i)
        rack.frameTick();

    // The screen is taken as a full paint with the ring showing, so only requests made from here
    // on can clear it.
    desk.recordRepaints();
    other.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return other.hasKeyboardFocus (false); }));
    // The entry hears of its loss through a posted message.
    EXPECT_TRUE (pumpUntil ([&] { return ! rack.getTrimEditor().isVisible(); })) << "the unchanged text closes the entry";

    // The rack hears of the loss at once and repaints the ring away, as a focus loss of its own would.
    const auto ringed = rack.laneBounds (0).getSmallestIntegerContainer();
    // Either a whole repaint or areas that cover all of lane 0's bounds, where the ring is drawn.
    EXPECT_TRUE (desk.recorder->whole || desk.recorder->areas.containsRectangle (ringed))
        << desk.recorder->areas.getBounds().toString();
    desk.paintAsked();
    // One more frame paints whatever its tick asks for before the comparison.
    desk.frame();
    EXPECT_EQ (desk.stalePixels(), 0);

    // The window leaves the desktop and drops its children before the rack is destroyed, so it
    // holds no pointer to a deleted rack when it goes out of scope.
    window.removeFromDesktop();
    window.removeAllChildren();
    desk.rack.reset();
}
