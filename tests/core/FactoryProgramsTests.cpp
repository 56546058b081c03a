/*
 * Tests the processor's nine factory programs and its A/B slot switching through a fixture that
 * owns a Registry and a processor built on it. The helpers read a parameter's raw value, set a
 * value in plain units by first mapping it to the normalised range, and decode the saved binary
 * state into a ValueTree so the stored other slot can be inspected. Most tests read the program
 * change count and the state revision before a call and compare them afterwards. This pins down
 * which calls count as state changes and which leave both counters alone.
 */
#include "core/FactoryPrograms.h"

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velk::group;

namespace
{
struct FactoryPrograms : ::testing::Test
{
    // The registry is declared first, so it is constructed before the processor that takes a
    // reference to it and destroyed after that processor.
    std::unique_ptr<Registry> registry = std::make_unique<Registry>();
    std::unique_ptr<VelkSummingAudioProcessor> p = std::make_unique<VelkSummingAudioProcessor> (*registry);

    // The raw value is in the parameter's own units, such as dB or percent, not in the normalised
    // 0..1 range.
    float value (const char* id) const { return p->getParameters().getRawParameterValue (id)->load(); }

    void set (const char* id, float v)
    {
        auto* param = p->getParameters().getParameter (id);
        // The host call takes a normalised value, so the plain value is mapped through the range
        // first. For example, trim -3.5 in -12..12 becomes 8.5 / 24, about 0.354.
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    }

    juce::ValueTree savedTree()
    {
        juce::MemoryBlock block;
        p->getStateInformation (block);
        // getStateInformation writes JUCE's binary XML form, which is decoded here before being
        // turned into a tree.
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return juce::ValueTree::fromXml (*xml);
    }
};

// Channel parameters a program never touches, each set away from its default.
struct Untouched
{
    const char* id;
    float value;
};
constexpr Untouched channelValues[] = { { "tone", 61.5f }, { "mute", 1.0f }, { "trim", -3.5f }, { "comp", 42.0f },
                                        { "bypass", 1.0f } };
} // namespace

TEST_F (FactoryPrograms, NineNamedProgramsInOrder)
{
    const char* names[] = { "Default",          "Mix Bus Glue", "Drum Bus Weight", "Analog Touch Master",
                            "Push Forward Rock", "Warm Low End", "Open Air",        "Subtle Sum",
                            "Clean Console Off" };
    ASSERT_EQ (p->getNumPrograms(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (p->getProgramName (i), names[i]);

    EXPECT_EQ (p->getProgramName (4), "Push Forward Rock");
    // Indices past the last program and negative indices give an empty name rather than failing.
    EXPECT_EQ (p->getProgramName (9), "");
    EXPECT_EQ (p->getProgramName (12), "");
    EXPECT_EQ (p->getProgramName (-1), "");

    p->changeProgramName (0, "Mine");
    // Renaming is ignored, so factory names stay fixed.
    EXPECT_EQ (p->getProgramName (0), "Default");
}

TEST_F (FactoryPrograms, EveryProgramSetsItsBusValuesAndLeavesTheChannelAlone)
{
    for (int program = 0; program < velk::numFactoryPrograms; ++program)
    {
        const auto& row = velk::factoryProgramTable[program];
        SCOPED_TRACE (row.name);

        for (const auto& u : channelValues)
            set (u.id, u.value);
        // Flood and two section switches are moved away from what every program sets, so the
        // checks below catch a program that leaves them as they were.
        set ("flood", 1.0f);
        set ("eq_on", 0.0f);
        set ("width_on", 0.0f);
        set ("eq_lowmid", 4.0f);
        {
            auto& shown = p->getShownPreset();
            // The shown preset is guarded by a spin lock, so its name is written while the lock is
            // held.
            const juce::SpinLock::ScopedLockType sl (shown.lock);
            // Loading a factory program must clear this user preset name.
            shown.userPresetName = "A user preset";
        }

        // The counters are read just before the load, so each program must raise both of them by
        // exactly one.
        const int changes = p->getProgramChangeCount();
        const int revision = p->getStateRevision();
        p->setCurrentProgram (program);

        for (int column = 0; column < velk::numFactoryColumns; ++column)
        {
            SCOPED_TRACE (velk::factoryProgramColumns[column]);
            // Each column names a parameter ID, and the value must match the table exactly, which
            // relies on the grid test that follows.
            EXPECT_EQ (value (velk::factoryProgramColumns[column]), row.values[column]);
        }
        for (const char* id : { "eq_on", "push_on", "space_on", "width_on" })
            EXPECT_EQ (value (id), 1.0f) << id;
        EXPECT_EQ (value ("flood"), 0.0f);
        for (const auto& u : channelValues)
            EXPECT_EQ (value (u.id), u.value) << u.id;

        EXPECT_EQ (p->getCurrentProgram(), program);
        // A snapshot of the shown preset, taken after the load.
        const auto shown = p->getShownPreset().get();
        EXPECT_EQ (shown.factoryProgram, program);
        EXPECT_TRUE (shown.userPresetName.isEmpty());
        EXPECT_EQ (p->getProgramChangeCount(), changes + 1);
        EXPECT_EQ (p->getStateRevision(), revision + 1);
    }
}

TEST_F (FactoryPrograms, TableValuesLieOnTheParameterGrids)
{
    for (const auto& row : velk::factoryProgramTable)
    {
        for (int column = 0; column < velk::numFactoryColumns; ++column)
        {
            auto* param = p->getParameters().getParameter (velk::factoryProgramColumns[column]);
            ASSERT_NE (param, nullptr);
            // Exact equality above depends on this check, because a value off the parameter's
            // interval would be snapped when set. For example, 12.34 on a 0.1 grid would read back
            // as 12.3.
            EXPECT_EQ (param->getNormalisableRange().snapToLegalValue (row.values[column]), row.values[column])
                << row.name << " " << velk::factoryProgramColumns[column];
        }
    }
}

TEST_F (FactoryPrograms, AnIndexOutsideTheTableChangesNothing)
{
    p->setCurrentProgram (3);
    // allsat is moved after program 3 loads, so any reload would show up as a changed value.
    set ("allsat", 33.0f);
    for (int index : { 9, -1, 1000 })
    {
        SCOPED_TRACE (index);
        const int changes = p->getProgramChangeCount();
        const int revision = p->getStateRevision();
        // Indices 9, -1 and 1000 must leave the program, the shown preset, the parameters and both
        // counters untouched.
        p->setCurrentProgram (index);
        EXPECT_EQ (p->getCurrentProgram(), 3);
        EXPECT_EQ (p->getShownPreset().get().factoryProgram, 3);
        EXPECT_EQ (value ("allsat"), 33.0f);
        EXPECT_EQ (p->getProgramChangeCount(), changes);
        EXPECT_EQ (p->getStateRevision(), revision);
    }
}

//==============================================================================
TEST_F (FactoryPrograms, SwitchingSlotsSwapsTheValues)
{
    set ("push", 20.0f);
    const int revision = p->getStateRevision();

    // The first switch finds no other slot: the values stay and both slots hold them.
    p->setUsingB (true);
    EXPECT_TRUE (p->isUsingB());
    EXPECT_EQ (value ("push"), 20.0f);
    // Each slot switch counts as one state revision.
    EXPECT_EQ (p->getStateRevision(), revision + 1);
    // The saved state holds the inactive slot as an AB_OTHER child. Its usingB property records
    // the live slot, and its first child holds the parameter entries, looked up by id.
    auto other = savedTree().getChildWithName ("AB_OTHER");
    ASSERT_TRUE (other.isValid());
    EXPECT_EQ (other.getProperty ("usingB").toString(), "1");
    EXPECT_EQ ((float) other.getChild (0).getChildWithProperty ("id", "push").getProperty ("value"), 20.0f);

    set ("push", 80.0f);
    p->setUsingB (false);
    EXPECT_FALSE (p->isUsingB());
    // Going back to A restores A's 20, and the stored slot now holds B's 80.
    EXPECT_EQ (value ("push"), 20.0f);
    other = savedTree().getChildWithName ("AB_OTHER");
    EXPECT_EQ (other.getProperty ("usingB").toString(), "0");
    EXPECT_EQ ((float) other.getChild (0).getChildWithProperty ("id", "push").getProperty ("value"), 80.0f);

    p->setUsingB (true);
    EXPECT_EQ (value ("push"), 80.0f);
    // Three switches give three revisions.
    EXPECT_EQ (p->getStateRevision(), revision + 3);
}

TEST_F (FactoryPrograms, SwitchingToTheLiveSlotDoesNothing)
{
    const int revision = p->getStateRevision();
    p->setUsingB (false);
    EXPECT_FALSE (p->isUsingB());
    EXPECT_EQ (p->getStateRevision(), revision);
    // Switching to the slot that is already live counts as no change and adds no other slot to the
    // saved state.
    EXPECT_FALSE (savedTree().getChildWithName ("AB_OTHER").isValid());
}

TEST_F (FactoryPrograms, CopyThenSwitchKeepsTheValuesAndFlipsTheLabel)
{
    set ("width", 10.0f);
    p->setUsingB (true);
    set ("width", 70.0f);

    const int revision = p->getStateRevision();
    const int changes = p->getProgramChangeCount();
    // The copy writes the live width of 70 into the other slot. It raises neither counter and
    // leaves B live.
    p->copyToOtherSlot();
    EXPECT_EQ (p->getStateRevision(), revision);
    EXPECT_EQ (p->getProgramChangeCount(), changes);
    EXPECT_TRUE (p->isUsingB());

    p->setUsingB (! p->isUsingB());
    EXPECT_FALSE (p->isUsingB());
    EXPECT_EQ (value ("width"), 70.0f);
    p->setUsingB (true);
    // Both slots now hold 70, so switching in either direction keeps 70.
    EXPECT_EQ (value ("width"), 70.0f);
}

TEST_F (FactoryPrograms, CopyOnAFreshInstanceFillsTheOtherSlot)
{
    set ("space", 12.0f);
    // On a fresh instance the copy creates the other slot holding 12. The switch after space is
    // set to 90 therefore brings back 12.
    p->copyToOtherSlot();
    EXPECT_FALSE (p->isUsingB());
    set ("space", 90.0f);
    p->setUsingB (true);
    EXPECT_EQ (value ("space"), 12.0f);
}
