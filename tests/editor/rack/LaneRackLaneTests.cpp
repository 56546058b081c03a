// The rack's lanes: which Channels show, in which order and under which names, when the list is rebuilt, and
// the per-frame values that each lane smooths.

#include "tests/editor/rack/LaneRackTestSupport.h"

#include <cmath>
#include <string>

using namespace velk::group;
using velk::test::RackDesk;

namespace
{
using RackLanes = RackDesk;

std::vector<juce::String> namesOf (const LaneRack& rack)
{
    std::vector<juce::String> names;
    for (const auto& lane : rack.getLanes())
        names.push_back (lane.name);
    return names;
}

void runBlock (VelkSummingAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST_F (RackLanes, ChannelsOfTheGroupInJoinOrderWithoutBuses)
{
    auto& bus = addInstance (modeBus);
    auto& first = addChannel ("Kick In");
    auto& second = addChannel();
    auto& third = addChannel();
    addChannel ("Elsewhere", 2);
    addInstance (modeBus);   // a second Bus of the group is no lane either

    // A restored lane order moves the first Channel behind the others.
    registry->restoreJoinOrder (first.getSlotIndex(), 1000);

    auto& r = makeRack (bus, LaneRack::modeTracks);
    EXPECT_EQ (laneSlots(), (std::vector<int> { second.getSlotIndex(), third.getSlotIndex(), first.getSlotIndex() }));
    // Unnamed Channels are numbered by their place among the lanes, not by slot.
    EXPECT_EQ (namesOf (r), (std::vector<juce::String> { "CH 1", "CH 2", "Kick In" }));

    for (const auto& lane : r.getLanes())
    {
        EXPECT_FALSE (lane.isSelf);
        EXPECT_EQ (lane.handle, registry->getHandle (lane.slot));
    }
}

TEST_F (RackLanes, AChannelRackMarksItsOwnLane)
{
    addChannel ("Bass");
    auto& own = addChannel ("Keys");
    auto& r = makeRack (own, LaneRack::modeGroupLanes);

    ASSERT_EQ (r.getNumLanes(), 2);
    EXPECT_FALSE (r.getLanes()[0].isSelf);
    EXPECT_TRUE (r.getLanes()[1].isSelf);
}

TEST_F (RackLanes, RefreshesOnMembershipGroupAndModeChanges)
{
    auto& bus = addInstance (modeBus);
    auto& a = addChannel ("A");
    auto& b = addChannel ("B");
    auto& other = addChannel ("Other", 2);
    auto& r = makeRack (bus, LaneRack::modeTracks);
    ASSERT_EQ (namesOf (r), (std::vector<juce::String> { "A", "B" }));

    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::vector<juce::String> names;
    };

    const Step steps[] = {
        { "a Channel joins", [&] { addChannel ("C"); }, { "A", "B", "C" } },
        // It keeps its place in the join order.
        { "a Channel moves in", [&] { other.setGroup (1); }, { "A", "B", "Other", "C" } },
        { "a Channel becomes a Bus", [&] { b.setMode (modeBus); }, { "A", "Other", "C" } },
        { "a Channel is renamed", [&] { registry->publishOwnLabel (a.getSlotIndex(), "Alpha"); }, { "Alpha", "Other", "C" } },
        { "a Channel leaves", [&] { instances.erase (instances.begin() + 1); }, { "Other", "C" } },
        { "the rack's own instance moves to group 3", [&] { bus.setGroup (3); }, {} },
        { "a Channel of group 3 joins", [&] { addChannel ("Three", 3); }, { "Three" } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        tick();
        EXPECT_EQ (namesOf (r), step.names);
    }
}

TEST_F (RackLanes, AHandleThatTurnsInvalidRebuildsTheListEvenWithoutAGenerationChange)
{
    auto& bus = addInstance (modeBus);
    auto& ch = addChannel ("Snare");
    auto& r = makeRack (bus, LaneRack::modeTracks);
    const auto before = r.getLanes()[0].handle;

    // Only the epoch moves, as when a change slips in between two frames without its generation yet.
    {
        std::lock_guard<std::mutex> lock (registry->mutex);
        registry->calls[ch.getSlotIndex()].epoch += 1;
    }
    tick();

    ASSERT_EQ (r.getNumLanes(), 1);
    EXPECT_EQ (r.getLanes()[0].handle.epoch, before.epoch + 1);
    EXPECT_TRUE (registry->isValid (r.getLanes()[0].handle));
}

TEST_F (RackLanes, ALaneKeepsItsSmoothedStateAcrossARefreshButANewOccupantStartsAfresh)
{
    auto& bus = addInstance (modeBus);
    auto& kick = addChannel ("Kick");
    addChannel ("Snare");
    auto& r = makeRack (bus, LaneRack::modeTracks);

    storeRelaxed (kick.getOwnSlot().peakL, 1.0f);
    tick (30);
    const float meter = r.getLanes()[0].meter;
    const float appear = r.getLanes()[0].appear;
    ASSERT_GT (meter, 0.99f);

    // A join changes the generation: the list is rebuilt, the known lanes keep their values.
    addChannel ("Hat");
    tick();
    ASSERT_EQ (r.getNumLanes(), 3);
    EXPECT_GE (r.getLanes()[0].meter, meter);
    EXPECT_GT (r.getLanes()[0].appear, appear);
    EXPECT_NEAR (r.getLanes()[2].appear, 0.12f, 1e-6f);   // the newcomer fades in from nothing

    // The Snare's instance is destroyed and a new one takes its slot: same slot, new incarnation.
    const int snareSlot = r.getLanes()[1].slot;
    instances.erase (instances.begin() + 2);
    auto& replacement = addChannel ("Snare 2");
    ASSERT_EQ (replacement.getSlotIndex(), snareSlot);
    tick();

    const auto& lanes = r.getLanes();
    ASSERT_EQ (lanes.size(), 3u);
    EXPECT_EQ (lanes[2].slot, snareSlot);
    EXPECT_EQ (lanes[2].name, "Snare 2");
    EXPECT_NEAR (lanes[2].appear, 0.12f, 1e-6f);
}

TEST_F (RackLanes, MetersRiseFastFallSlowlyAndSitAtTheirEnds)
{
    auto& bus = addInstance (modeBus);
    auto& ch = addChannel();
    auto& r = makeRack (bus, LaneRack::modeTracks);
    auto& slot = ch.getOwnSlot();

    struct Case
    {
        float peak;
        float settled;
    };
    const Case cases[] = { { 0.0f, 0.0f }, { std::pow (10.0f, -70.0f / 20.0f), 0.0f },
                           { std::pow (10.0f, -60.0f / 20.0f), 0.0f }, { std::pow (10.0f, -30.0f / 20.0f), 0.5f },
                           { 1.0f, 1.0f }, { 4.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        storeRelaxed (slot.peakR, c.peak);
        tick (200);
        EXPECT_NEAR (r.getLanes()[0].meter, c.settled, 1e-4f);
    }

    // From full scale to silence and back: one frame falls by 0.1 of the way, one frame rises by 0.55.
    storeRelaxed (slot.peakR, 0.0f);
    tick();
    EXPECT_NEAR (r.getLanes()[0].meter, 0.9f, 1e-4f);
    storeRelaxed (slot.peakR, 1.0f);
    tick();
    EXPECT_NEAR (r.getLanes()[0].meter, 0.9f + 0.55f * 0.1f, 1e-4f);
}

TEST_F (RackLanes, WarmthIsToneTimesAllSaturationCappedAtOne)
{
    struct Case
    {
        float tone, allsat, warmth;
    };
    const Case cases[] = { { 50.0f, 100.0f, 0.5f }, { 50.0f, 50.0f, 0.25f }, { 100.0f, 200.0f, 1.0f },
                           { 0.0f, 200.0f, 0.0f } };

    auto& bus = addInstance (modeBus);
    auto& ch = addChannel();
    bus.prepareToPlay (48000.0, 64);
    ch.prepareToPlay (48000.0, 64);
    auto& r = makeRack (bus, LaneRack::modeTracks);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tone) + " % x " + juce::String (c.allsat) + " %");
        *ch.getParameters().getRawParameterValue ("tone") = c.tone;
        *bus.getParameters().getRawParameterValue ("allsat") = c.allsat;
        runBlock (bus);
        runBlock (ch);
        tick (150);
        EXPECT_NEAR (r.getLanes()[0].warmth, c.warmth, 1e-4f);
    }
}

TEST_F (RackLanes, FlagsAndTrimAreReadEachFrame)
{
    auto& bus = addInstance (modeBus);
    auto& ch = addChannel();
    auto& r = makeRack (bus, LaneRack::modeTracks);

    // Not prepared yet: inactive.
    EXPECT_TRUE (r.getLanes()[0].inactive);

    ch.prepareToPlay (48000.0, 64);
    ch.getParameters().getParameter ("mute")->setValueNotifyingHost (1.0f);
    setTrimDb (ch, -4.5f);
    runBlock (ch);
    tick();

    const auto& lane = r.getLanes()[0];
    EXPECT_FALSE (lane.inactive);
    EXPECT_TRUE (lane.muted);
    EXPECT_NEAR (lane.trimDb, -4.5f, 1e-4f);
    EXPECT_NEAR (lane.inactiveFade, 0.15f * 0.85f, 1e-4f);   // one frame up while unprepared, one back down

    ch.setSolo (true);
    tick();
    EXPECT_TRUE (r.getLanes()[0].soloed);
}

TEST_F (RackLanes, SoloAmountGlidesInAndOut)
{
    auto& bus = addInstance (modeBus);
    auto& ch = addChannel();
    addChannel();
    auto& r = makeRack (bus, LaneRack::modeTracks);
    EXPECT_EQ (r.getSoloAmount(), 0.0f);

    ch.setSolo (true);
    tick();
    EXPECT_NEAR (r.getSoloAmount(), 0.14f, 1e-6f);
    tick (100);
    EXPECT_NEAR (r.getSoloAmount(), 1.0f, 1e-4f);

    ch.setSolo (false);
    tick();
    EXPECT_NEAR (r.getSoloAmount(), 0.86f, 1e-4f);
}

TEST_F (RackLanes, LabelsDropBrokenUtf8)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        juce::String text;
    };
    const Case cases[] = {
        { "plain", "Kick", "Kick" },
        { "whole two-byte character", "Caf\xc3\xa9", juce::String::fromUTF8 ("Caf\xc3\xa9") },
        { "cut inside a three-byte character", "Bass \xe2\x82", "Bass " },
        { "cut after a lead byte", "Vox \xf0", "Vox " },
        { "stray continuation byte", "Gt\x80r", "Gtr" },
        { "four-byte character", "Pad \xf0\x9f\x8e\xb9", juce::String::fromUTF8 ("Pad \xf0\x9f\x8e\xb9") },
        { "surrogate", "A\xed\xa0\x80" "B", "AB" },
        { "62 bytes and half a character", std::string (62, 'x') + "\xc3", juce::String (std::string (62, 'x')) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Slot s;
        Registry::writeLabel (s, c.bytes.c_str());
        EXPECT_EQ (LaneRack::labelToString (Registry::readLabel (s)), c.text);
    }
}

TEST_F (RackLanes, ALabelCutInsideACharacterShowsItsWholePart)
{
    auto& bus = addInstance (modeBus);
    auto& ch = addChannel();
    {
        // An older writer cut a host name at 63 bytes in the middle of "é".
        std::lock_guard<std::mutex> lock (registry->mutex);
        Registry::writeLabel (ch.getOwnSlot(), (std::string (62, 'a') + "\xc3\xa9").c_str());
        registry->bumpGeneration (0);
    }

    auto& r = makeRack (bus, LaneRack::modeTracks);
    ASSERT_EQ (r.getNumLanes(), 1);
    EXPECT_EQ (r.getLanes()[0].name, juce::String (std::string (62, 'a')));
}

TEST_F (RackLanes, AGroupWithoutABusShowsToneAlone)
{
    auto& own = addChannel();
    auto& r = makeRack (own, LaneRack::modeGroupLanes);

    // A departed Bus's last block may still write its factor after the reset: the Channels ignore it, so does
    // the rack.
    storeRelaxed (own.getOwnSlot().warmth, 0.4f);
    storeRelaxed (registry->groupState (0).busSaturation, 2.0f);
    tick (150);
    EXPECT_NEAR (r.getLanes()[0].warmth, 0.4f, 1e-4f);
}
