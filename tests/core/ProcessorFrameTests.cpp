/*
 * Exercises the plugin processor's frame around the shared group Registry: identity and bus
 * layouts, instance seeds, joining and leaving registry slots, the extra instance that gets no
 * slot, teardown while the registry is calling into the instance, trim clamping, group and mode
 * changes, and track labels. Each test gets a fresh Registry from the fixture. A processor built
 * by make() holds a slot after construction and gives it up on destruction, as the slot and member
 * counts after reset() show.
 */
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace velk::group;

namespace
{
// Counts the host-side gesture notifications of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    std::atomic<int> begins { 0 }, ends { 0 };

    void parameterValueChanged (int, float) override {}
    // The conditional picks the counter by reference, so a single increment covers both gesture
    // directions.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

// Processors built by make() keep a reference to this registry. Tests therefore hold them in
// locals, which are destroyed before the fixture's registry.
struct ProcessorFrame : ::testing::Test
{
    std::unique_ptr<Registry> registry = std::make_unique<Registry>();

    std::unique_ptr<VelkSummingAudioProcessor> make() { return std::make_unique<VelkSummingAudioProcessor> (*registry); }
};

// Builds a layout with exactly one input and one output bus, the shape isBusesLayoutSupported is
// asked about.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST_F (ProcessorFrame, Identity)
{
    auto p = make();
    EXPECT_EQ (p->getName(), "Velk Summing");
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
    // The host-facing bypass parameter must be the same object as the one stored under the id
    // "bypass".
    EXPECT_EQ (p->getBypassParameter(), p->getParameters().getParameter ("bypass"));
    EXPECT_EQ (p->getBusCount (true), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
}

// Program 0 is current, yet the shown preset is factoryProgram -1 with no user name, meaning
// nothing is shown.
TEST_F (ProcessorFrame, FreshInstanceShowsNoPresetOnProgramZero)
{
    auto p = make();
    EXPECT_EQ (p->getCurrentProgram(), 0);
    const auto shown = p->getShownPreset().get();
    EXPECT_EQ (shown.factoryProgram, -1);
    EXPECT_TRUE (shown.userPresetName.isEmpty());
    EXPECT_EQ (p->getMode(), modeChannel);
    // The group reads as 1 here while the registry stores index 0, because getGroup is one-based.
    EXPECT_EQ (p->getGroup(), 1);
    EXPECT_EQ (p->getStateRevision(), 0);
    EXPECT_FALSE (p->isUsingB());
    // Correlation 1 and peak 0 are the meter values before any audio has run.
    EXPECT_EQ (p->getPhaseCorrelation(), 1.0f);
    EXPECT_EQ (p->getPreMasterPeak(), 0.0f);
}

TEST_F (ProcessorFrame, AcceptsMatchingMonoOrStereoOnly)
{
    using S = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        S in, out;
        bool accepted;
    };
    // Only matching mono or matching stereo on both sides is accepted; differing, disabled and
    // multichannel layouts are refused.
    const Case cases[] = {
        { "mono", S::mono(), S::mono(), true },
        { "stereo", S::stereo(), S::stereo(), true },
        { "mono to stereo", S::mono(), S::stereo(), false },
        { "disabled", S::disabled(), S::disabled(), false },
        { "5.1", S::create5point1(), S::create5point1(), false },
    };

    auto p = make();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (p->isBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted);
    }
}

TEST_F (ProcessorFrame, IdentifiersStepByTheGoldenRatioConstant)
{
    // The counter is module-wide, so other tests' instances count too: consecutive ones differ by one step.
    auto a = make();
    auto b = make();
    auto c = make();
    // Each new instance's seed adds this step to the previous one. The unsigned subtraction still
    // yields the step if the counter wraps.
    const auto step = 0x9e3779b97f4a7c15ull;
    EXPECT_EQ (b->getInstanceSeed() - a->getInstanceSeed(), step);
    EXPECT_EQ (c->getInstanceSeed() - b->getInstanceSeed(), step);
    EXPECT_NE (a->getInstanceSeed(), 0u);
}

TEST_F (ProcessorFrame, JoinsAndLeavesTheRegistry)
{
    auto a = make();
    auto b = make();
    EXPECT_EQ (a->getSlotIndex(), 0);
    EXPECT_EQ (b->getSlotIndex(), 1);
    // A registered instance's own slot is the registry's slot, and its hooks entry is the
    // processor itself seen as InstanceHooks.
    EXPECT_EQ (&b->getOwnSlot(), &registry->slots[1]);
    EXPECT_EQ (registry->hooks[1], static_cast<InstanceHooks*> (b.get()));
    // Both processors join as members of group index 0.
    EXPECT_EQ (loadRelaxed (registry->groups[0].memberCount), 2);

    b.reset();
    // Destroying b frees its slot, clears its hook and lowers the member count again.
    EXPECT_EQ (loadRelaxed (registry->slots[1].inUse), 0);
    EXPECT_EQ (registry->hooks[1], nullptr);
    EXPECT_EQ (loadRelaxed (registry->groups[0].memberCount), 1);
}

TEST_F (ProcessorFrame, TheHundredAndTwentyNinthWorksAlone)
{
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> desk;
    // Takes every registry slot, so the next instance finds none free.
    for (int i = 0; i < numSlots; ++i)
        desk.push_back (make());

    auto alone = make();
    // Slot index -1 means no registry slot: the instance runs on a private Slot outside the
    // registry, not even the spare one.
    EXPECT_EQ (alone->getSlotIndex(), -1);
    auto& own = alone->getOwnSlot();
    EXPECT_NE (&own, &registry->slots[spareSlot]);
    // The private slot starts like a fresh channel: in use, Channel mode, group index 0 and bus
    // saturation 1.
    EXPECT_EQ (loadRelaxed (own.inUse), 1);
    EXPECT_EQ (loadRelaxed (own.mode), modeChannel);
    EXPECT_EQ (loadRelaxed (own.group), 0);
    EXPECT_EQ (loadRelaxed (alone->getOwnGroupState().busSaturation), 1.0f);
    // The member count stays at the number of registered slots; the slotless instance is not
    // counted.
    EXPECT_EQ (loadRelaxed (registry->groups[0].memberCount), numSlots);

    // Its membership changes stay private.
    alone->setSolo (true);
    alone->setGroup (3);
    EXPECT_EQ (alone->getGroup(), 3);
    // groups[2] is the one-based group 3: neither the solo nor the membership reached it.
    EXPECT_EQ (loadRelaxed (registry->groups[2].soloCount), 0);
    EXPECT_EQ (loadRelaxed (registry->groups[2].memberCount), 0);

    alone.reset();
    EXPECT_EQ (loadRelaxed (registry->groups[0].memberCount), numSlots);

    // Freeing slot 5 makes it the lowest free slot, so the next instance takes it.
    desk[5].reset();
    auto next = make();
    EXPECT_EQ (next->getSlotIndex(), 5);
}

TEST_F (ProcessorFrame, DestructorWaitsForACallIntoTheInstance)
{
    auto channel = make();
    const auto handle = registry->getHandle (channel->getSlotIndex());
    // beginGesture starts a trim ride on the channel; a token of 0 would mean the ride was
    // refused.
    const auto ride = registry->beginGesture (handle);
    ASSERT_NE (ride.handle.token, 0);

    // The rider is inside a call into the instance while the host deletes it.
    std::atomic<bool> inside { false }, release { false };
    // With no remote-gesture callback set, only the blocking listener runs during the ride.
    channel->onRemoteTrimGesture = nullptr;
    struct Blocking : juce::AudioProcessorParameter::Listener
    {
        std::atomic<bool>& inside;
        std::atomic<bool>& release;
        Blocking (std::atomic<bool>& i, std::atomic<bool>& r) : inside (i), release (r) {}
        // sendTrimDb reaches this listener through the instance's trim parameter. Spinning here
        // keeps the registry's call into the instance in flight until release is set.
        void parameterValueChanged (int, float) override
        {
            inside = true;
            while (! release)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        void parameterGestureChanged (int, bool) override {}
    } blocking { inside, release };
    auto* trim = channel->getParameters().getParameter ("trim");
    trim->addListener (&blocking);

    // The ride runs on its own thread so the main thread can wait until that thread is inside the
    // call.
    std::thread rider ([&] { registry->sendTrimDb (ride.handle, 3.0f); });
    while (! inside)
        std::this_thread::yield();

    std::atomic<bool> destroyed { false };
    // Deletes the processor on a separate thread, because the destructor must block until the call
    // returns.
    std::thread host ([&] {
        channel.reset();
        destroyed = true;
    });

    // A 50 ms window in which the destructor must still be waiting.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (destroyed) << "the destructor must wait while a call into the instance is in flight";
    // Releasing the listener lets sendTrimDb return; only then can the destructor finish and clear
    // the hook.
    release = true;
    rider.join();
    host.join();
    EXPECT_TRUE (destroyed);
    EXPECT_EQ (registry->hooks[handle.slot], nullptr);
}

TEST_F (ProcessorFrame, DestroyingARiddenChannelEndsTheHostGesture)
{
    auto channel = make();
    GestureCounter gestures;
    channel->getParameters().getParameter ("trim")->addListener (&gestures);

    int remoteBegins = 0;
    // The registry's beginGesture calls onRemoteTrimGesture once and opens a host gesture on the
    // trim parameter.
    channel->onRemoteTrimGesture = [&] { ++remoteBegins; };
    const auto ride = registry->beginGesture (registry->getHandle (channel->getSlotIndex()));
    EXPECT_EQ (remoteBegins, 1);
    EXPECT_EQ (gestures.begins, 1);
    // 30 dB is clamped to the trim maximum of 12 dB before it reaches the instance.
    EXPECT_TRUE (registry->sendTrimDb (ride.handle, 30.0f));
    EXPECT_FLOAT_EQ (channel->getTrimDb(), 12.0f);

    // Destruction closes the open host gesture exactly once and invalidates the ride's handle.
    channel.reset();
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_FALSE (registry->isGestureValid (ride.handle));
}

TEST_F (ProcessorFrame, TrimHookSnapsAndClamps)
{
    auto p = make();
    // -30 dB is clamped to the -12 dB minimum, and 3.04 dB is snapped to 3.0.
    p->setTrimDb (-30.0f);
    EXPECT_FLOAT_EQ (p->getTrimDb(), -12.0f);
    p->setTrimDb (3.04f);
    EXPECT_NEAR (p->getTrimDb(), 3.0f, 1e-5f);
}

TEST_F (ProcessorFrame, MembershipMovesTheSlotAndRaisesTheRevision)
{
    auto p = make();
    const int rev = p->getStateRevision();

    // Setting the current mode again does not raise the revision.
    p->setMode (modeChannel);
    EXPECT_EQ (p->getStateRevision(), rev);
    p->setMode (7);   // anything but 1 is a Channel
    EXPECT_EQ (p->getStateRevision(), rev);

    // Setting group 1, which is already the group, still raises the revision by one.
    p->setGroup (1);
    EXPECT_EQ (p->getStateRevision(), rev + 1);

    struct Case
    {
        int asked, shown;
    };
    // Requested groups are clamped to 1 to 8 (0 gives 1, 9 gives 8), and the registry slot stores
    // the zero-based index.
    for (const auto c : { Case { 0, 1 }, Case { 9, 8 }, Case { 4, 4 } })
    {
        p->setGroup (c.asked);
        EXPECT_EQ (p->getGroup(), c.shown);
        EXPECT_EQ (loadRelaxed (registry->slots[0].group), c.shown - 1);
    }

    // The group is 4 after the loop, so the new Bus is counted in groups[3].
    p->setMode (modeBus);
    EXPECT_EQ (p->getMode(), modeBus);
    EXPECT_EQ (loadRelaxed (registry->groups[3].busCount), 1);
}

TEST_F (ProcessorFrame, SoloedChannelMovingGroupsCarriesItsSolo)
{
    auto p = make();
    // Solo is set before the revision snapshot, so only the group move is counted below.
    p->setSolo (true);
    const int rev = p->getStateRevision();
    EXPECT_TRUE (p->isSoloed());
    p->setGroup (2);
    // The solo count moves from the old group to the new one instead of being lost or doubled.
    EXPECT_EQ (loadRelaxed (registry->groups[0].soloCount), 0);
    EXPECT_EQ (loadRelaxed (registry->groups[1].soloCount), 1);
    EXPECT_EQ (p->getStateRevision(), rev + 1);

    p->setMode (modeBus);   // a Bus has no solo: the group must not stay ducked
    EXPECT_FALSE (p->isSoloed());
    EXPECT_EQ (loadRelaxed (registry->groups[1].soloCount), 0);
}

TEST_F (ProcessorFrame, LabelsFollowHostNameAndRename)
{
    auto p = make();
    auto& slot = p->getOwnSlot();

    juce::AudioProcessor::TrackProperties props;
    props.name = "Overheads";
    // The host's track name becomes the slot label while no user label is set.
    p->updateTrackProperties (props);
    EXPECT_EQ (Registry::readLabel (slot).str(), "Overheads");

    // A colour without a name keeps the label text and still republishes it.
    const int rev = p->getStateRevision();
    juce::AudioProcessor::TrackProperties colourOnly;
    colourOnly.colour = juce::Colour (0xff112233);
    p->updateTrackProperties (colourOnly);
    EXPECT_EQ (loadRelaxed (slot.colour), 0xff112233u);
    EXPECT_EQ (Registry::readLabel (slot).str(), "Overheads");
    EXPECT_EQ (p->getStateRevision(), rev + 1);

    // A lane rename sets the instance's user label, which takes precedence over the host name.
    registry->renameLane (registry->getHandle (p->getSlotIndex()), "OH");
    EXPECT_EQ (Registry::readLabel (slot).str(), "OH");
    EXPECT_EQ (p->getUserLabel(), "OH");

    // An empty rename clears the user label, and the slot label falls back to the host name.
    registry->renameLane (registry->getHandle (p->getSlotIndex()), "");
    EXPECT_TRUE (p->getUserLabel().isEmpty());
    EXPECT_EQ (Registry::readLabel (slot).str(), "Overheads");
}

TEST_F (ProcessorFrame, LongHostNamesAreCutAtAWholeCharacter)
{
    auto p = make();
    juce::AudioProcessor::TrackProperties props;
    // 62 ASCII bytes, then a two-byte character that would straddle the 63-byte limit.
    props.name = juce::String (std::string (62, 'a')) + juce::String::fromUTF8 ("\xc3\xa9tude");
    p->updateTrackProperties (props);

    const auto label = Registry::readLabel (p->getOwnSlot()).str();
    // The cut falls before the two-byte character, so the label keeps only the 62 ASCII bytes and
    // stays valid UTF-8.
    EXPECT_EQ (label, std::string (62, 'a'));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (label.c_str(), (int) label.size()));
}
