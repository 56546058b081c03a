// Trim rides from the Bus's rack: every ride reaches the Channel as exactly one host change gesture on its
// "trim", with the values the user meant, and a Channel that cannot take a ride refuses it cleanly.

#include "tests/editor/rack/LaneRackTestSupport.h"

#include <functional>

using namespace velk::group;
using loom7::test::GestureRecorder;
using velk::test::RackDesk;
using velk::test::trimDbFromNormalised;
namespace mods = loom7::test::modifiers;

namespace
{
// Fixture with a Bus rack over two Channels, Kick and Snare. The host records each gesture and
// value on the Kick's trim, and the tests drive lane 0 and check the Kick's value.
struct RackRides : RackDesk
{
    VelkSummingAudioProcessor* target = nullptr;
    // Dropped in TearDown, which gtest runs before the fixture's destructor.
    std::unique_ptr<GestureRecorder> host;

    void SetUp() override
    {
        auto& bus = addInstance (modeBus);
        target = &addChannel ("Kick");
        addChannel ("Snare");
        makeRack (bus, LaneRack::modeTracks);
        host = std::make_unique<GestureRecorder> (trimOf (*target));
    }

    void TearDown() override { host.reset(); }

    // Sets the trim and ticks so the rack shows the value, then clears the record so that setting
    // up leaves no events.
    void startAt (float dB)
    {
        setTrimDb (*target, dB);
        tick();
        host->clear();
    }

    juce::Point<float> sliderPoint (float xOffset = 10.0f) const
    {
        const auto s = boxesOf (0).slider;
        // xOffset pixels in from the slider's left end, at its vertical centre.
        return { s.getX() + xOffset, s.getCentreY() };
    }

    void wheel (float delta, int extraModifiers, std::int64_t timeMs)
    {
        // The event time is passed in so that bursts of notches can be spaced by known gaps.
        rack->mouseWheelMove (at (sliderPoint(), extraModifiers, 1, timeMs), loom7::test::wheelDelta (delta, false));
    }

    /** The last value the host saw, in dB. */
    float lastSentDb() const
    {
        for (auto it = host->events().rbegin(); it != host->events().rend(); ++it)
            if (it->kind == 'S')
                return trimDbFromNormalised (it->value);

        ADD_FAILURE() << "no value was sent";
        return 0.0f;
    }

    void expectOneCompleteGesture (float finalDb)
    {
        // Exactly one begin and one end, balanced and closed, with the stored value within 1e-4 dB
        // of finalDb.
        EXPECT_EQ (host->count ('B'), 1) << host->summary();
        EXPECT_EQ (host->count ('E'), 1) << host->summary();
        EXPECT_FALSE (host->sawUnbalancedGesture());
        EXPECT_FALSE (host->isGestureOpen());
        EXPECT_NEAR (trimDbOf (*target), finalDb, 1e-4f);
    }

    void setCallControl (std::int32_t busy, std::uint8_t endPending)
    {
        // Writes the target slot's call-control fields under the registry mutex; the tests expect
        // the rack to refuse rides while either field is set.
        std::lock_guard<std::mutex> lock (registry->mutex);
        registry->calls[target->getSlotIndex()].busy = busy;
        registry->calls[target->getSlotIndex()].endPending = endPending;
    }
};

/** What typing into a field does, without waiting for the message loop to deliver the change. */
void type (juce::TextEditor& editor, const juce::String& text)
{
    // setText without notification, then onTextChange called at once, so the reaction is
    // synchronous and needs no message loop.
    editor.setText (text, false);
    if (editor.onTextChange != nullptr)
        editor.onTextChange();
}

// Counts the gestures of a parameter that may be destroyed first: it never unregisters.
struct OutlivingGestureCounter : juce::AudioProcessorParameter::Listener
{
    // Added as a listener and never removed, since the parameter may be destroyed before it.
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};
} // namespace

TEST_F (RackRides, DraggingATrimIsOneGestureWithSnappingAndFineControl)
{
    // The trim slider of a wide rack is 78 px long: 24 dB, so 13 px are 4 dB.
    ASSERT_FLOAT_EQ (boxesOf (0).slider.getWidth(), 78.0f);

    struct Case
    {
        const char* what;
        float startDb;
        std::vector<float> moves;
        int modifiers;
        float finalDb;   // as the parameter stores it (0.1 dB steps)
    };
    // At 24/78 dB per px, 12 px is 3.69 dB, stored as 3.7; 16 px is 4.92, snapped to 5; 13 px then
    // 1 px is 4.31, off the snap, stored as 4.3; with Shift, 13 px gives a tenth, 0.4. Clamped: 10
    // dB plus 40 px (12.3) stops at 12, then -10 px (-3.08) reaches 8.92, which snaps to 9.
    const Case cases[] = {
        { "lands on a whole dB", 0.0f, { 13.0f }, 0, 4.0f },
        { "off a snap point", 0.0f, { 12.0f }, 0, 3.7f },
        { "near 0 snaps to 0", 2.0f, { -6.0f }, 0, 0.0f },
        { "within 0.15 dB of a whole dB", 0.0f, { 16.0f }, 0, 5.0f },   // 4.92 dB
        { "leaves a snap point smoothly", 0.0f, { 13.0f, 1.0f }, 0, 4.3f },
        { "fine: a tenth of the rate, unsnapped", 0.0f, { 13.0f }, mods::shift, 0.4f },
        { "the full length is 24 dB", -12.0f, { 78.0f }, 0, 12.0f },
        { "clamped at the ends", 10.0f, { 40.0f, -10.0f }, 0, 9.0f },   // the unsnapped value stops at +12 first
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAt (c.startDb);

        auto position = sliderPoint (20.0f);
        // The press alone opens the gesture, before any move.
        press (position);
        EXPECT_EQ (host->summary(), "B");

        for (const float dx : c.moves)
        {
            // Moves add up along x; the modifiers go with every drag, not with the press.
            position.x += dx;
            rack->mouseDrag (at (position, c.modifiers));
        }

        release (position);
        expectOneCompleteGesture (c.finalDb);
    }
}

TEST_F (RackRides, AltWheelAndArrowBurstsEndFourHundredMillisecondsAfterTheLastStep)
{
    struct Case
    {
        const char* what;
        float startDb;
        std::vector<float> notches;   // wheel deltas; 0 stands for an arrow key press (Right, or Left when negative)
        bool arrows;
        int modifiers;
        float finalDb;
    };
    // With Alt each notch is 0.5 dB: three reach 1.5, a first step from 0.3 lands on 0.5, and two
    // down from -11.6 stop at -12; with Shift the steps are 0.1 dB. Arrow presses step the same
    // amounts, so two from 1.0 reach 2.0 and three fine steps down reach 0.7.
    const Case cases[] = {
        { "three notches: 1.5 dB", 0.0f, { 0.42f, 0.42f, 0.42f }, false, mods::alt, 1.5f },
        { "off the grid, the first step lands on it", 0.3f, { 0.42f }, false, mods::alt, 0.5f },
        { "fine steps of 0.1 dB", 0.0f, { 0.42f, 0.42f, 0.42f }, false, mods::alt | mods::shift, 0.3f },
        { "down and clamped", -11.6f, { -0.42f, -0.42f }, false, mods::alt, -12.0f },
        { "arrow keys", 1.0f, { 1.0f, 1.0f }, true, 0, 2.0f },
        { "fine arrow keys", 1.0f, { -1.0f, -1.0f, -1.0f }, true, mods::shift, 0.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAt (c.startDb);

        if (c.arrows)
        {
            rack->focusGained (juce::Component::focusChangedDirectly);   // selects the first lane
            ASSERT_EQ (rack->getSelectedLane(), rack->getLanes()[0].handle);
        }

        std::int64_t eventMs = 1000;
        for (const float step : c.notches)
        {
            // Both clocks advance 90 ms per step: nowMs is what idleCheck measures from, and
            // eventMs goes into the wheel events. Every gap is well inside 400 ms, so the steps
            // form one burst.
            nowMs += 90;
            eventMs += 90;
            if (c.arrows)
                EXPECT_TRUE (key (step > 0 ? juce::KeyPress::rightKey : juce::KeyPress::leftKey, c.modifiers));
            else
                wheel (step, c.modifiers, eventMs);
        }

        EXPECT_EQ (host->count ('B'), 1) << host->summary();
        // One value per step, all inside a single open gesture.
        EXPECT_EQ (host->count ('S'), (int) c.notches.size());
        EXPECT_TRUE (host->isGestureOpen());

        // 399 ms after the last step the gesture is still open; one more ms reaches 400 and
        // idleCheck closes it.
        nowMs += 399;
        idleCheck();
        EXPECT_TRUE (host->isGestureOpen()) << "closed before 400 ms";

        nowMs += 1;
        idleCheck();
        expectOneCompleteGesture (c.finalDb);
    }
}

TEST_F (RackRides, WheelWithoutAltScrollsAndStartsNoRide)
{
    startAt (0.0f);
    // Without Alt the wheel scrolls, so the host sees neither a gesture nor a value.
    wheel (0.42f, 0, 1000);
    EXPECT_EQ (host->summary(), "");
}

TEST_F (RackRides, DoubleClickResetsTheTrimInOneCompleteGesture)
{
    startAt (5.0f);
    // Click count 2. The reset from 5 to 0 dB arrives as begin, value and end in one go.
    rack->mouseDoubleClick (at (sliderPoint(), 0, 2));
    EXPECT_EQ (host->summary(), "B S E");
    expectOneCompleteGesture (0.0f);
}

TEST_F (RackRides, TypedTrims)
{
    struct Case
    {
        juce::String typed;
        bool accepted;
        float finalDb;
    };
    // 3, +3 dB, 3db and -12 are accepted. 13 is out of range, and abc, inf and the empty text are
    // rejected, so those leave the trim at 1 dB.
    const Case cases[] = { { "3", true, 3.0f },     { "+3 dB", true, 3.0f }, { "3db", true, 3.0f },
                           { "-12", true, -12.0f }, { "13", false, 1.0f },   { "abc", false, 1.0f },
                           { "inf", false, 1.0f },  { "", false, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        startAt (1.0f);

        press (boxesOf (0).value.getCentre());
        auto& entry = rack->getTrimEditor();
        ASSERT_TRUE (entry.isVisible());
        // The entry opens on the current trim with two decimals.
        EXPECT_EQ (entry.getText(), "1.00");

        type (entry, c.typed);
        entry.onReturnKey();

        // A rejected entry stays open for correction.
        EXPECT_EQ (entry.isVisible(), ! c.accepted);
        EXPECT_NEAR (trimDbOf (*target), c.finalDb, 1e-4f);

        if (c.accepted)
        {
            EXPECT_EQ (host->summary(), "B S E");
        }
        else
        {
            EXPECT_EQ (host->summary(), "");
            EXPECT_EQ (entry.getTooltip(), "Invalid trim. Enter a number from -12 to +12 dB; Escape cancels.");
            EXPECT_EQ (entry.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffec6660));

            // Typing something else brings the normal look back; Escape closes without a change.
            type (entry, c.typed + "0");
            EXPECT_EQ (entry.getTooltip(), "Channel trim: -12 to +12 dB. Enter commits; Escape cancels.");
            // Escape closes without committing, and no events reach the host.
            entry.onEscapeKey();
            EXPECT_FALSE (entry.isVisible());
            EXPECT_EQ (host->summary(), "");
        }
    }
}

TEST_F (RackRides, ReturnOnTheUnchangedTrimClosesTheEntryWithoutARide)
{
    startAt (-2.5f);
    press (boxesOf (0).value.getCentre());
    auto& entry = rack->getTrimEditor();
    EXPECT_EQ (entry.getText(), "-2.50");

    entry.onReturnKey();
    EXPECT_FALSE (entry.isVisible());
    EXPECT_EQ (host->summary(), "");
}

TEST_F (RackRides, ABusyChannelOrOneWithAnEndPendingRefusesEveryRide)
{
    struct Case
    {
        const char* what;
        std::int32_t busy;
        std::uint8_t endPending;
    };
    const Case cases[] = { { "a call in flight", 1, 0 }, { "an end pending", 0, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        startAt (2.0f);
        // With either field set, the drag, the Alt-wheel and the double click must each send
        // nothing and leave the trim at 2 dB.
        setCallControl (c.busy, c.endPending);

        press (sliderPoint());
        rack->mouseDrag (at (sliderPoint (30.0f)));
        release (sliderPoint (30.0f));
        wheel (0.42f, mods::alt, 5000);
        rack->mouseDoubleClick (at (sliderPoint(), 0, 2));

        EXPECT_EQ (host->summary(), "");
        EXPECT_NEAR (trimDbOf (*target), 2.0f, 1e-4f);

        // The fields are restored and any selection or ride is cleared, so the next case starts
        // fresh.
        setCallControl (0, 0);
        rack->clearSelectionAndEndRide();
    }
}

TEST_F (RackRides, ATypedTrimThatCannotRideYetStaysInTheEntry)
{
    startAt (0.0f);
    press (boxesOf (0).value.getCentre());
    auto& entry = rack->getTrimEditor();
    type (entry, "5");

    // Keys typed into the entry only type: the rack leaves them alone.
    EXPECT_FALSE (key (juce::KeyPress::spaceKey));
    EXPECT_FALSE (key (juce::KeyPress::rightKey));
    EXPECT_FALSE (target->isSoloed());

    // busy is set, so this Return cannot commit yet.
    setCallControl (1, 0);
    entry.onReturnKey();

    // Nothing was lost: the value is still there and nothing reached the host. The number is valid, so the
    // entry keeps its normal look and says nothing of an invalid trim.
    EXPECT_TRUE (entry.isVisible());
    EXPECT_EQ (entry.getText(), "5");
    // The normal-look colours, with no sign of an invalid value.
    EXPECT_EQ (entry.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff272c35));
    EXPECT_EQ (entry.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffffa033));
    EXPECT_EQ (entry.getTooltip(), "Channel trim: -12 to +12 dB. Enter commits; Escape cancels.");
    EXPECT_EQ (host->summary(), "");

    setCallControl (0, 0);
    // Once the Channel is free, the same Return commits the kept text as one gesture.
    entry.onReturnKey();
    EXPECT_FALSE (entry.isVisible());
    EXPECT_EQ (host->summary(), "B S E");
    expectOneCompleteGesture (5.0f);
}

TEST_F (RackRides, ARideThatAnotherEditCancelsEndsOnTheNextStep)
{
    startAt (0.0f);
    press (sliderPoint (20.0f));
    // The drag from 20 to 33 px covers 13 px, which is 4 dB.
    rack->mouseDrag (at (sliderPoint (33.0f)));
    EXPECT_EQ (host->summary(), "B S");

    // The Channel's own OUTPUT knob takes the trim back.
    registry->cancelGesture (rack->getLanes()[0].handle);
    // The cancel delivers the end at once.
    EXPECT_EQ (host->summary(), "B S E");

    // The later drag to 46 px sends nothing, so the stored value stays at the 4 dB reached before
    // the cancel.
    rack->mouseDrag (at (sliderPoint (46.0f)));
    release (sliderPoint (46.0f));
    EXPECT_EQ (host->summary(), "B S E");
    expectOneCompleteGesture (4.0f);
}

TEST_F (RackRides, ANewRideOnTheSameChannelEndsTheOneAnotherRackLeftOpen)
{
    auto& secondBus = addInstance (modeBus);
    // A second rack from another Bus, over the same two Channels.
    LaneRack other (secondBus, LaneRack::modeTracks);
    other.setSize (420, 300);
    other.frameTick();
    ASSERT_EQ (other.getNumLanes(), 2);

    startAt (0.0f);
    // The other rack's press begins a ride on the Kick and leaves it open.
    other.mouseDown (loom7::test::mouseEvent (other, sliderPoint(), loom7::test::leftButton()));
    EXPECT_EQ (host->summary(), "B");

    press (sliderPoint());
    // This rack's press ends the other rack's ride before beginning its own, and the other rack no
    // longer holds the lane.
    EXPECT_EQ (host->summary(), "B E B");
    EXPECT_FALSE (other.getTrimGesture().getState()->holds (other.getLanes()[0].handle));
    release (sliderPoint());
    EXPECT_EQ (host->summary(), "B E B E");
}

TEST_F (RackRides, ATargetDestroyedMidRideGetsItsEndAndTheRackLetsGo)
{
    // The recorder is dropped first, and the counter takes its place on the parameter.
    host.reset();
    OutlivingGestureCounter counter;
    trimOf (*target).addListener (&counter);

    press (sliderPoint (20.0f));
    rack->mouseDrag (at (sliderPoint (30.0f)));
    EXPECT_EQ (counter.begins, 1);

    // Index 1 is the Kick (index 0 is the Bus); destroying it delivers the end of the open ride.
    instances.erase (instances.begin() + 1);   // the Kick's instance goes away
    EXPECT_EQ (counter.ends, 1);

    // The later drags, the tick and the release reach no parameter: the counts stay at one each,
    // and the Kick's lane goes away.
    rack->mouseDrag (at (sliderPoint (40.0f)));
    tick();
    rack->mouseDrag (at (sliderPoint (50.0f)));
    release (sliderPoint (50.0f));

    ASSERT_EQ (rack->getNumLanes(), 1);
    EXPECT_EQ (rack->getLanes()[0].name, "Snare");
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
}

TEST_F (RackRides, ARackDeletedByTheTargetDuringACallTouchesNothingAndTheRideStillEnds)
{
    // The rack is destroyed inside the host's begin notification, in the middle of its own press
    // handling.
    host->onEvent = [this] (char kind)
    {
        if (kind == 'B')
            rack.reset();
    };

    press (sliderPoint());
    EXPECT_EQ (rack, nullptr);
    // The end still reaches the host, though the rack is gone.
    EXPECT_EQ (host->summary(), "B E");
    EXPECT_FALSE (host->isGestureOpen());
}

TEST_F (RackRides, HidingOrLeavingTheRackEndsARide)
{
    struct Case
    {
        const char* what;
        std::function<void()> action;
    };
    // Each action must end a ride begun by a press and a 13 px drag.
    const Case cases[] = {
        { "focus lost", [this] { rack->focusLost (juce::Component::focusChangedDirectly); } },
        { "hidden", [this] { rack->setVisible (false); } },
        { "resized", [this] { rack->setSize (400, 280); } },
        { "Escape", [this] { key (juce::KeyPress::escapeKey); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Restores visibility after the hidden case, so each case presses on a shown rack.
        rack->setVisible (true);
        startAt (0.0f);
        press (sliderPoint (20.0f));
        rack->mouseDrag (at (sliderPoint (33.0f)));
        c.action();
        EXPECT_EQ (host->summary(), "B S E");
        rack->mouseDrag (at (sliderPoint (46.0f)));
        EXPECT_EQ (host->summary(), "B S E") << "a drag after the end sent a value";
    }
}

TEST_F (RackRides, MouseExitEndsASteppedRideButNotADrag)
{
    startAt (0.0f);
    // A ride begun by an Alt-wheel step ends as soon as the mouse leaves.
    wheel (0.42f, mods::alt, 1000);
    rack->mouseExit (at (sliderPoint()));
    EXPECT_EQ (host->summary(), "B S E");

    host->clear();
    press (sliderPoint (20.0f));
    // A drag in progress survives the exit and ends only at the release.
    rack->mouseExit (at (sliderPoint()));
    EXPECT_EQ (host->summary(), "B");
    release (sliderPoint (20.0f));
    EXPECT_EQ (host->summary(), "B E");
}
