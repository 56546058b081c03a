/*
 * Tests the group Registry directly, using FakeInstance as the InstanceHooks that each slot calls
 * back into. The tests cover joining and leaving slots, choosing and pinning voicing rows
 * (varSlot), join-order counters, and handles going stale after a group, mode or occupant change.
 * They also cover trim rides through beginGesture, sendTrimDb and endGesture, how leave waits for
 * a call in flight, per-group solo and Bus counts, and the sequence-guarded label in each slot.
 * Most tests leave their slots before their FakeInstances go out of scope, because the registry
 * holds raw pointers to them as hooks.
 */
#include "core/group/Registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace velk::group;

namespace
{
// Records what the registry calls on an instance; one may block a call to hold it "in flight".
struct FakeInstance : InstanceHooks
{
    // Count every beginTrimGesture, endTrimGesture and completed setTrimDb call the registry
    // makes.
    std::atomic<int> begins { 0 }, ends { 0 }, sets { 0 };
    std::atomic<float> trimDb { 0.0f };
    std::string userLabel, hostName;
    // holdSet makes setTrimDb spin before storing the value, and insideSet reports that the call
    // has entered, so a test can keep a registry call in flight.
    std::atomic<bool> holdSet { false };
    std::atomic<bool> insideSet { false };

    void beginTrimGesture() override { ++begins; }
    void setTrimDb (float dB) override
    {
        // Set before the wait, so the test sees the call has arrived even while it is held.
        insideSet = true;
        while (holdSet)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        trimDb = dB;
        ++sets;
        insideSet = false;
    }
    void endTrimGesture() override { ++ends; }
    float getTrimDb() override { return trimDb; }
    // A null text clears the user label. The effective label is the user label when it is not
    // empty and the host name otherwise, and at most labelBytes - 1 bytes of it are copied into
    // the slot buffer.
    void setLabel (const char* text, char* out) override
    {
        userLabel = text != nullptr ? text : "";
        const auto& effective = userLabel.empty() ? hostName : userLabel;
        std::strncpy (out, effective.c_str(), labelBytes - 1);
    }
};

struct RegistryTest : ::testing::Test
{
    // Heap-allocated and reached through the alias r; each test starts with an empty registry.
    std::unique_ptr<Registry> registry = std::make_unique<Registry>();
    Registry& r = *registry;
};
} // namespace

TEST_F (RegistryTest, StartsEmptyWithUnitBusSaturation)
{
    for (int g = 0; g < numGroups; ++g)
    {
        // Each group starts with bus saturation 1 and no members.
        EXPECT_EQ (loadRelaxed (r.groups[g].busSaturation), 1.0f);
        EXPECT_EQ (loadRelaxed (r.groups[g].memberCount), 0);
    }
    // groupState clamps its index: -3 gives groups[0] and 12 gives groups[7]. slot() sends an
    // out-of-range index to the spare slot.
    EXPECT_EQ (&r.groupState (-3), &r.groups[0]);
    EXPECT_EQ (&r.groupState (12), &r.groups[7]);
    EXPECT_EQ (&r.slot (500), &r.slots[spareSlot]);
}

TEST_F (RegistryTest, JoinTakesLowestFreeSlotAsChannelInGroupZero)
{
    FakeInstance a, b;
    // join returns the lowest free slot index.
    EXPECT_EQ (r.join (&a), 0);
    EXPECT_EQ (r.join (&b), 1);

    const auto& s = r.slots[1];
    EXPECT_EQ (loadRelaxed (s.inUse), 1);
    EXPECT_EQ (loadRelaxed (s.mode), modeChannel);
    EXPECT_EQ (loadRelaxed (s.group), 0);
    // joinOrder comes from a registry-wide counter, and b is the second join, so it gets 2.
    EXPECT_EQ (loadRelaxed (s.joinOrder), 2);
    EXPECT_EQ (loadRelaxed (r.groups[0].memberCount), 2);

    r.leave (0, &a);
    EXPECT_EQ (loadRelaxed (r.slots[0].inUse), 0);
    // Leaving bumps the slot's incarnation, which is what makes older handles to the slot stale.
    EXPECT_EQ (loadRelaxed (r.slots[0].incarnation), 1);
    FakeInstance c;
    EXPECT_EQ (r.join (&c), 0);
    // c reuses slot 0 but is the third join, so its order is 3 and not a's old 1.
    EXPECT_EQ (loadRelaxed (r.slots[0].joinOrder), 3);
    r.leave (0, &c);
    r.leave (1, &b);
}

TEST_F (RegistryTest, FullRegistryRefusesTheHundredAndTwentyNinth)
{
    std::vector<FakeInstance> instances (numSlots + 1);
    for (int i = 0; i < numSlots; ++i)
        ASSERT_EQ (r.join (&instances[(size_t) i]), i);

    // When every slot is taken, join returns -1 and the member count does not change.
    EXPECT_EQ (r.join (&instances[numSlots]), -1);
    EXPECT_EQ (loadRelaxed (r.groups[0].memberCount), numSlots);

    // Slot 37 becomes the only free slot, so the refused instance now gets it.
    r.leave (37, &instances[37]);
    EXPECT_EQ (r.join (&instances[numSlots]), 37);

    for (int i = 0; i < numSlots; ++i)
        r.leave (i, &instances[(size_t) (i == 37 ? numSlots : i)]);
    EXPECT_EQ (loadRelaxed (r.groups[0].memberCount), 0);
}

TEST_F (RegistryTest, LeaveByAnotherInstanceChangesNothing)
{
    FakeInstance a, stranger;
    r.join (&a);
    // leave compares the given pointer with the slot's hook; a mismatch leaves the slot joined.
    r.leave (0, &stranger);
    EXPECT_EQ (loadRelaxed (r.slots[0].inUse), 1);
    r.leave (0, &a);
}

TEST_F (RegistryTest, VoicingRowsSpreadAcrossTheGroup)
{
    std::vector<FakeInstance> instances (33);
    for (int i = 0; i < 8; ++i)
    {
        r.join (&instances[(size_t) i]);
        // The first eight members of the group take rows 0 to 7 in join order.
        EXPECT_EQ (loadRelaxed (r.slots[i].varSlot), i);
    }
    // With 32 members every row from 0 to 31 is in use.
    for (int i = 8; i < 32; ++i)
        r.join (&instances[(size_t) i]);

    // Every row is used once: the 33rd member takes the lowest row.
    r.join (&instances[32]);
    EXPECT_EQ (loadRelaxed (r.slots[32].varSlot), 0);

    for (int i = 0; i < 33; ++i)
        r.leave (i, &instances[(size_t) i]);
}

TEST_F (RegistryTest, PickKeepsThePreferredRowWhileItIsAsGoodAsAny)
{
    FakeInstance a, b, c;
    r.join (&a);   // row 0
    r.join (&b);   // row 1
    r.join (&c);   // row 2
    // pickVarSlot is called with the registry mutex held, as the registry's own callers hold it.
    std::lock_guard<std::mutex> lock (r.mutex);
    EXPECT_EQ (r.pickVarSlot (0, 2, 2), 2);   // row 2 is unused by the others: as good as row 3
    EXPECT_EQ (r.pickVarSlot (0, 2, 1), 2);   // row 1 is taken by b: the best row wins
    // A preferred row out of range is replaced by the best row, 2, because a and b hold rows 0 and
    // 1.
    EXPECT_EQ (r.pickVarSlot (0, 2, 40), 2);
}

TEST_F (RegistryTest, PinnedRowSurvivesGroupChangesAndAutoRowIsRepicked)
{
    FakeInstance a, b, c;
    r.join (&a);
    r.join (&b);
    r.join (&c);
    r.changeGroup (0, 3);
    r.changeGroup (1, 3);   // b had row 1; in group 3, row 0 is taken by a, row 1 is free: it stays
    EXPECT_EQ (loadRelaxed (r.slots[1].varSlot), 1);

    // Pinning clamps the requested row 40 to the top row, 31.
    r.pinVarSlot (2, 40);
    EXPECT_EQ (loadRelaxed (r.slots[2].varSlot), 31);
    // A pinned row stays through a group change and a round trip to Bus and back.
    r.changeGroup (2, 3);
    r.changeMode (2, modeBus);
    r.changeMode (2, modeChannel);
    EXPECT_EQ (loadRelaxed (r.slots[2].varSlot), 31);

    r.leave (0, &a);
    r.leave (1, &b);
    r.leave (2, &c);
}

TEST_F (RegistryTest, RestoredLaneOrderRaisesTheCounter)
{
    FakeInstance a, b;
    r.join (&a);
    // Restoring order 0 keeps the join order the slot already has, here 1.
    r.restoreJoinOrder (0, 0);
    EXPECT_EQ (loadRelaxed (r.slots[0].joinOrder), 1);
    // A larger restored order also raises the registry counter, so the next join gets 41.
    r.restoreJoinOrder (0, 40);
    EXPECT_EQ (loadRelaxed (r.slots[0].joinOrder), 40);
    r.join (&b);
    EXPECT_EQ (loadRelaxed (r.slots[1].joinOrder), 41);
    r.leave (0, &a);
    r.leave (1, &b);
}

TEST_F (RegistryTest, StaleHandlesAreRefused)
{
    FakeInstance a, b;
    r.join (&a);
    const auto fresh = r.getHandle (0);
    EXPECT_TRUE (r.isValid (fresh));
    // A handle for an out-of-range slot or an empty slot is the default SlotHandle.
    EXPECT_EQ (r.getHandle (200), SlotHandle {});
    EXPECT_EQ (r.getHandle (5), SlotHandle {});

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    // After each change, the handle taken before it must be refused by isValid, readTrimDb and
    // setSolo. In the last case b lands in slot 0 again because it is the lowest free slot.
    const Change changes[] = {
        { "group", [&] { r.changeGroup (0, 2); } },
        { "mode", [&] { r.changeMode (0, modeBus); } },
        { "replaced", [&] { r.leave (0, &a); r.join (&b); } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        const auto before = r.getHandle (0);
        change.apply();
        EXPECT_FALSE (r.isValid (before));
        float out = 0.0f;
        EXPECT_FALSE (r.readTrimDb (before, out));
        EXPECT_FALSE (r.setSolo (before, true));
    }
    // b now occupies slot 0, so it leaves from there.
    r.leave (0, &b);
}

TEST_F (RegistryTest, RideSendsClampedValuesAndEndsOnce)
{
    FakeInstance channel;
    channel.trimDb = -3.0f;
    r.join (&channel);

    const auto start = r.beginGesture (r.getHandle (0));
    ASSERT_NE (start.handle.token, 0);
    // startDb reports the instance's trim at the moment the ride begins.
    EXPECT_EQ (start.startDb, -3.0f);
    EXPECT_EQ (channel.begins, 1);

    // Values are clamped to the ±12 dB trim range, so 20 dB gives 12 dB and -inf gives -12 dB.
    EXPECT_TRUE (r.sendTrimDb (start.handle, 20.0f));
    EXPECT_EQ (channel.trimDb, 12.0f);
    EXPECT_TRUE (r.sendTrimDb (start.handle, -std::numeric_limits<float>::infinity()));
    EXPECT_EQ (channel.trimDb, -12.0f);
    // NaN is refused without calling setTrimDb, which keeps the set count at 2.
    EXPECT_FALSE (r.sendTrimDb (start.handle, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ (channel.sets, 2);

    r.endGesture (start.handle);
    EXPECT_EQ (channel.ends, 1);
    EXPECT_FALSE (r.isGestureValid (start.handle));
    // Ending a ride that has already ended is a no-op, so the instance sees only one end.
    r.endGesture (start.handle);
    EXPECT_EQ (channel.ends, 1);
    EXPECT_FALSE (r.sendTrimDb (start.handle, 1.0f));
    r.leave (0, &channel);
}

TEST_F (RegistryTest, SecondRideEndsTheFirst)
{
    FakeInstance channel;
    r.join (&channel);
    const auto first = r.beginGesture (r.getHandle (0));
    // Starting a second ride on the same slot first ends the open one: two begins, one end.
    const auto second = r.beginGesture (r.getHandle (0));
    EXPECT_EQ (channel.begins, 2);
    EXPECT_EQ (channel.ends, 1);
    EXPECT_FALSE (r.isGestureValid (first.handle));
    EXPECT_TRUE (r.isGestureValid (second.handle));
    r.leave (0, &channel);
    // Leaving ends the ride that is still open, so the instance sees a second end.
    EXPECT_EQ (channel.ends, 2);
}

TEST_F (RegistryTest, RideOnABusIsRefused)
{
    FakeInstance bus;
    r.join (&bus);
    r.changeMode (0, modeBus);
    // A Bus cannot be ridden: the token is 0 and the instance is never told a gesture began.
    EXPECT_EQ (r.beginGesture (r.getHandle (0)).handle.token, 0);
    EXPECT_EQ (bus.begins, 0);
    r.leave (0, &bus);
}

TEST_F (RegistryTest, ModeChangeMidRideEndsTheRide)
{
    FakeInstance channel;
    r.join (&channel);
    const auto ride = r.beginGesture (r.getHandle (0));
    // Switching to Bus ends the ride at once, and the later leave does not end it a second time.
    r.changeMode (0, modeBus);
    EXPECT_EQ (channel.ends, 1);
    EXPECT_FALSE (r.isGestureValid (ride.handle));
    EXPECT_FALSE (r.sendTrimDb (ride.handle, 1.0f));
    r.leave (0, &channel);
    EXPECT_EQ (channel.ends, 1);
}

TEST_F (RegistryTest, RideEndsWhenTheTargetLeaves)
{
    FakeInstance channel;
    r.join (&channel);
    const auto ride = r.beginGesture (r.getHandle (0));
    // Leaving ends the open ride on the instance before clearing the slot's hook.
    r.leave (0, &channel);
    EXPECT_EQ (channel.ends, 1);
    EXPECT_EQ (r.hooks[0], nullptr);
    EXPECT_FALSE (r.isGestureValid (ride.handle));
}

TEST_F (RegistryTest, LeaveWaitsForACallInFlight)
{
    FakeInstance channel;
    r.join (&channel);
    const auto ride = r.beginGesture (r.getHandle (0));

    // With holdSet on, the rider's sendTrimDb stays inside the instance's setTrimDb.
    channel.holdSet = true;
    std::thread rider ([&] { r.sendTrimDb (ride.handle, 6.0f); });
    while (! channel.insideSet)
        std::this_thread::yield();

    std::atomic<bool> left { false };
    std::thread leaver ([&] { r.leave (0, &channel); left = true; });

    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (left) << "leave must wait while a call into the instance is in flight";
    {
        std::lock_guard<std::mutex> lock (r.mutex);
        // While a call is in flight, the leaving instance is marked in its calls entry under the
        // mutex.
        EXPECT_EQ (r.calls[0].leaving, 1);
    }

    // Releasing the hold lets the call finish; leave then delivers the gesture end and returns.
    channel.holdSet = false;
    rider.join();
    leaver.join();
    EXPECT_TRUE (left);
    EXPECT_EQ (channel.sets, 1);
    EXPECT_EQ (channel.ends, 1);   // delivered before the slot let go of the instance
    EXPECT_EQ (r.hooks[0], nullptr);
}

TEST_F (RegistryTest, LeavingSlotIsNotJoinedUntilDrained)
{
    FakeInstance a, b;
    r.join (&a);
    {
        std::lock_guard<std::mutex> lock (r.mutex);
        r.calls[0].leaving = 1;   // as while a call into a departed instance is still in flight
        r.calls[0].busy = 1;
    }
    // The slot looks free, but its calls entry still shows a departing instance with a call in
    // flight, so join skips it and b takes slot 1.
    r.slots[0].inUse = 0;
    EXPECT_EQ (r.join (&b), 1);
    {
        // Because leave is never called for a, the bookkeeping is reset by hand before b leaves.
        std::lock_guard<std::mutex> lock (r.mutex);
        r.calls[0].busy = 0;
        r.calls[0].leaving = 0;
        r.hooks[0] = nullptr;
    }
    r.leave (1, &b);
}

TEST_F (RegistryTest, SoloCountsOnceAndNeverGoesNegative)
{
    FakeInstance a, b;
    r.join (&a);
    r.join (&b);
    const auto h = r.getHandle (0);
    const auto generation = loadRelaxed (r.groups[0].generation);

    EXPECT_TRUE (r.setSolo (h, true));
    // A second solo on the same member is not counted again, and the group's generation rises only
    // once.
    EXPECT_TRUE (r.setSolo (h, true));
    EXPECT_EQ (loadRelaxed (r.groups[0].soloCount), 1);
    EXPECT_EQ (loadRelaxed (r.groups[0].generation), generation + 1);
    // Unsoloing a member that was never soloed does not lower the count.
    EXPECT_TRUE (r.setSolo (r.getHandle (1), false));
    EXPECT_EQ (loadRelaxed (r.groups[0].soloCount), 1);
    EXPECT_TRUE (r.setSolo (h, false));
    // A repeated unsolo keeps the count at 0 instead of going negative.
    EXPECT_TRUE (r.setSolo (h, false));
    EXPECT_EQ (loadRelaxed (r.groups[0].soloCount), 0);

    r.leave (0, &a);
    r.leave (1, &b);
}

TEST_F (RegistryTest, SoloFollowsGroupChangeAndIsDroppedOnLeaveAndOnBecomingBus)
{
    FakeInstance a, b;
    r.join (&a);
    r.join (&b);
    // setOwnSolo takes the slot index instead of a handle.
    r.setOwnSolo (0, true);
    r.changeGroup (0, 1);
    EXPECT_EQ (loadRelaxed (r.groups[0].soloCount), 0);
    EXPECT_EQ (loadRelaxed (r.groups[1].soloCount), 1);

    r.changeMode (0, modeBus);
    EXPECT_EQ (loadRelaxed (r.slots[0].solo), 0);
    EXPECT_EQ (loadRelaxed (r.groups[1].soloCount), 0);

    r.setOwnSolo (1, true);
    // A soloed member that leaves takes its solo with it.
    r.leave (1, &b);
    EXPECT_EQ (loadRelaxed (r.groups[0].soloCount), 0);
    r.leave (0, &a);
}

TEST_F (RegistryTest, LastBusLeavingResetsTheSaturation)
{
    FakeInstance a, b;
    r.join (&a);
    r.join (&b);
    r.changeMode (0, modeBus);
    r.changeMode (1, modeBus);
    // The saturation is written directly; the tests below check when it is reset.
    storeRelaxed (r.groups[0].busSaturation, 1.7f);

    r.changeMode (0, modeChannel);
    // The saturation is kept while another Bus remains in the group.
    EXPECT_EQ (loadRelaxed (r.groups[0].busSaturation), 1.7f);   // another Bus remains
    r.leave (1, &b);
    // When the last Bus leaves, saturation returns to 1 and the Bus count to 0.
    EXPECT_EQ (loadRelaxed (r.groups[0].busSaturation), 1.0f);
    EXPECT_EQ (loadRelaxed (r.groups[0].busCount), 0);
    r.leave (0, &a);
}

TEST_F (RegistryTest, RenameWritesTheEffectiveLabel)
{
    FakeInstance channel;
    channel.hostName = "Kick In";
    r.join (&channel);
    const auto h = r.getHandle (0);

    // renameLane goes through the instance's setLabel, whose output becomes the slot label.
    r.renameLane (h, "Kick");
    EXPECT_EQ (Registry::readLabel (r.slots[0]).str(), "Kick");
    r.renameLane (h, "");
    EXPECT_EQ (Registry::readLabel (r.slots[0]).str(), "Kick In");
    float trim = 1.0f;
    // readTrimDb returns the instance's own trim, which is 0 dB here.
    EXPECT_TRUE (r.readTrimDb (h, trim));
    EXPECT_EQ (trim, 0.0f);
    r.leave (0, &channel);
}

TEST_F (RegistryTest, LabelsAreCutAtSixtyThreeBytes)
{
    Slot s;
    Registry::writeLabel (s, std::string (100, 'x').c_str());
    // Labels are cut to 63 bytes, and a null text writes an empty label.
    EXPECT_EQ (Registry::readLabel (s).str(), std::string (63, 'x'));
    Registry::writeLabel (s, nullptr);
    EXPECT_EQ (Registry::readLabel (s).str(), "");
}

TEST_F (RegistryTest, LabelBeingRewrittenReadsAsEmpty)
{
    Slot s;
    Registry::writeLabel (s, "Bass");
    // Advancing the sequence counter without finishing a write makes readers return an empty label
    // instead of possibly torn bytes.
    s.labelSeq.fetch_add (1);   // a writer that never finishes
    EXPECT_EQ (Registry::readLabel (s).str(), "");
}

TEST_F (RegistryTest, ConcurrentLabelReadsSeeWholeLabels)
{
    Slot s;
    Registry::writeLabel (s, "AAAAAAAA");
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; i < 20000; ++i)
            Registry::writeLabel (s, (i & 1) != 0 ? "AAAAAAAA" : "BBBBBBBBBBBB");
        stop = true;
    });

    while (! stop)
    {
        const auto label = Registry::readLabel (s).str();
        // Only a whole label, or the empty result of a read that overlapped a write, is
        // acceptable.
        EXPECT_TRUE (label.empty() || label == "AAAAAAAA" || label == "BBBBBBBBBBBB") << label;
    }
    writer.join();
}
