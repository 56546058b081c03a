// The saved state, the factory programs and the A/B slots as a VST3 host sees them, and the one registry that
// the instances of one bundle share.
#include "tests/host/HostFixture.h"

#include "core/FactoryPrograms.h"

using namespace hoststate;

namespace
{
float savedValue (const juce::ValueTree& parametersTree, const char* id)
{
    return (float) parametersTree.getChildWithProperty ("id", id).getProperty ("value");
}

} // namespace

TEST_F (HostedPlugin, SavedStateRestoresIntoAFreshInstanceAndSavesTheSame)
{
    auto a = createInstance();
    ASSERT_NE (a, nullptr);
    setByText (*a, "Tone", "60");
    setByText (*a, "All Saturation", "150");
    const auto saved = hostState (*a);
    ASSERT_TRUE (pluginTree (saved).hasType ("VelkSummingState"));

    auto b = createInstance();
    ASSERT_NE (b, nullptr);
    restore (*b, saved);
    EXPECT_EQ (findParameter (*b, "Tone")->getCurrentValueAsText(), "60.0");
    EXPECT_EQ (findParameter (*b, "All Saturation")->getCurrentValueAsText(), "150");
    EXPECT_EQ (hostState (*b), saved);
}

TEST_F (HostedPlugin, MembershipIdentityAndShownPresetSurviveTheHost)
{
    auto a = createInstance();
    ASSERT_NE (a, nullptr);
    const auto blob = hostState (*a);
    auto tree = pluginTree (blob);
    ASSERT_TRUE (tree.isValid());

    const std::pair<const char*, const char*> properties[] = {
        { "mode", "bus" },        { "group", "3" },          { "label", "Kick & <Snare>" },
        { "varSlot", "7" },       { "spaceSeed", "123abc" }, { "laneOrder", "-42" },
        { "plvnShownPreset", "6" }, { "plvnShownUserPreset", "Glue" },
    };
    for (const auto& [key, text] : properties)
        tree.setProperty (key, text, nullptr);

    auto b = createInstance();
    ASSERT_NE (b, nullptr);
    restore (*b, withPluginTree (blob, tree));
    const auto once = hostState (*b);

    // A second generation: what one session saved, the next restores and saves unchanged.
    auto c = createInstance();
    ASSERT_NE (c, nullptr);
    restore (*c, once);
    const auto twice = hostState (*c);

    for (const auto* saved : { &once, &twice })
    {
        const auto restored = pluginTree (*saved);
        for (const auto& [key, text] : properties)
            EXPECT_EQ (restored.getProperty (key).toString(), text) << key;
    }
}

TEST_F (HostedPlugin, ProgramsAreTheHostsProgramList)
{
    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getNumPrograms(), velk::numFactoryPrograms);
    for (int i = 0; i < velk::numFactoryPrograms; ++i)
        EXPECT_EQ (p->getProgramName (i), velk::factoryProgramTable[i].name);
    EXPECT_EQ (p->getProgramName (2), "Drum Bus Weight");
}

TEST_F (HostedPlugin, AProgramSetsTheBusAndLeavesTheChannelAlone)
{
    // What a program sets is read from the state the host saves: JUCE's VST3 host refreshes its own parameter
    // cache only when the plug-in restarts its component, which a program chosen by the host does not need.
    struct Channel
    {
        const char* name;
        const char* id;
        const char* text;
        float value;
    };
    const Channel channel[] = {
        { "Tone", "tone", "61.5", 61.5f },          { "Comp", "comp", "42.0", 42.0f }, { "Output Trim", "trim", "-3.5", -3.5f },
        { "Mute", "mute", "On", 1.0f },             { "Bypass", "bypass", "Off", 0.0f },
    };

    auto p = createInstance();
    ASSERT_NE (p, nullptr);
    for (const auto& c : channel)
        setByText (*p, c.name, c.text);

    for (int program = velk::numFactoryPrograms; --program >= 0;)
    {
        const auto& row = velk::factoryProgramTable[program];
        SCOPED_TRACE (row.name);
        setByText (*p, "Flood", "On");
        setByText (*p, "EQ On", "Off");
        setByText (*p, "Space On", "Off");
        setByText (*p, "EQ Low Mids 550 Hz", "4");

        p->setCurrentProgram (program);
        EXPECT_EQ (p->getCurrentProgram(), program);

        const auto saved = pluginTree (hostState (*p));
        EXPECT_EQ ((int) saved.getProperty ("plvnShownPreset"), program);
        const auto params = saved.getChildWithName ("PARAMETERS");
        for (int column = 0; column < velk::numFactoryColumns; ++column)
            EXPECT_EQ (savedValue (params, velk::factoryProgramColumns[column]), row.values[column])
                << velk::factoryProgramColumns[column];
        for (const char* on : { "eq_on", "push_on", "space_on", "width_on" })
            EXPECT_EQ (savedValue (params, on), 1.0f) << on;
        EXPECT_EQ (savedValue (params, "flood"), 0.0f);
        for (const auto& c : channel)
        {
            EXPECT_EQ (savedValue (params, c.id), c.value) << c.id;
            EXPECT_EQ (findParameter (*p, c.name)->getCurrentValueAsText(), c.text) << c.name;
        }
    }
}

TEST_F (HostedPlugin, TheOtherSlotTravelsWithTheState)
{
    auto a = createInstance();
    ASSERT_NE (a, nullptr);
    setByText (*a, "Push", "25");
    const auto blob = hostState (*a);
    auto tree = pluginTree (blob);
    EXPECT_FALSE (tree.getChildWithName ("AB_OTHER").isValid());

    // Slot B live with Push 25, slot A waiting with Push 80.
    auto otherSlot = tree.getChildWithName ("PARAMETERS").createCopy();
    otherSlot.getChildWithProperty ("id", "push").setProperty ("value", 80.0f, nullptr);
    juce::ValueTree ab ("AB_OTHER");
    ab.setProperty ("usingB", 1, nullptr);
    ab.appendChild (otherSlot, nullptr);
    tree.appendChild (ab, nullptr);

    auto b = createInstance();
    ASSERT_NE (b, nullptr);
    restore (*b, withPluginTree (blob, tree));
    auto saved = pluginTree (hostState (*b));
    EXPECT_TRUE (saved.isEquivalentTo (tree));
    EXPECT_EQ (findParameter (*b, "Push")->getCurrentValueAsText(), "25.0");

    // A foreign tree in the other slot is ignored: slot A, no other slot, the parameters untouched.
    ab.removeAllChildren (nullptr);
    ab.appendChild (juce::ValueTree ("NOT_PARAMETERS"), nullptr);
    restore (*b, withPluginTree (blob, tree));
    saved = pluginTree (hostState (*b));
    EXPECT_FALSE (saved.getChildWithName ("AB_OTHER").isValid());
    EXPECT_EQ (savedValue (saved.getChildWithName ("PARAMETERS"), "push"), 25.0f);

    // A state without the other slot selects A and empties it.
    restore (*b, withPluginTree (blob, pluginTree (blob)));
    EXPECT_FALSE (pluginTree (hostState (*b)).getChildWithName ("AB_OTHER").isValid());
}

TEST_F (HostedPlugin, InstancesOfOneBundleShareOneRegistry)
{
    auto a = createInstance();
    ASSERT_NE (a, nullptr);
    const auto blob = hostState (*a);
    auto tree = pluginTree (blob);

    // A's restored lane order raises the join counter that every instance of the bundle draws from.
    const auto order = tree.getProperty ("laneOrder").toString().getLargeIntValue() + 1000;
    tree.setProperty ("laneOrder", juce::String (order), nullptr);
    tree.setProperty ("group", 6, nullptr);
    tree.setProperty ("varSlot", 0, nullptr);
    restore (*a, withPluginTree (blob, tree));

    auto b = createInstance();
    ASSERT_NE (b, nullptr);
    auto bTree = pluginTree (hostState (*b));
    EXPECT_EQ (bTree.getProperty ("laneOrder").toString().getLargeIntValue(), order + 1);

    // Moved into A's group, B picks a voicing row that A does not use: it sees A's pinned row 0.
    const auto bBlob = hostState (*b);
    bTree.setProperty ("group", 6, nullptr);
    bTree.removeProperty ("varSlot", nullptr);
    restore (*b, withPluginTree (bBlob, bTree));
    const auto bSaved = pluginTree (hostState (*b));
    EXPECT_EQ (bSaved.getProperty ("group").toString(), "6");
    EXPECT_NE (bSaved.getProperty ("varSlot").toString(), "0");
}

TEST_F (HostedPlugin, AChannelFollowsTheAllSaturationOfItsBus)
{
    // Three instances of one bundle: a Bus in group 1, a Channel in group 1 and a Channel alone in group 2, both
    // Channels on the same voicing row. Only the Bus's ALL SATURATION tells the two Channels apart.
    const auto configure = [this] (const char* mode, const char* group)
    {
        auto instance = createInstance();
        auto tree = pluginTree (hostState (*instance));
        tree.setProperty ("mode", mode, nullptr);
        tree.setProperty ("group", group, nullptr);
        tree.setProperty ("varSlot", "5", nullptr);
        restore (*instance, withPluginTree (hostState (*instance), tree));
        instance->prepareToPlay (48000.0, 512);
        return instance;
    };

    auto bus = configure ("bus", "1");
    auto follower = configure ("channel", "1");
    auto loner = configure ("channel", "2");
    ASSERT_TRUE (bus != nullptr && follower != nullptr && loner != nullptr);
    setByText (*follower, "Tone", "100");
    setByText (*loner, "Tone", "100");

    juce::AudioBuffer<float> signal (2, 2048);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (c, i, 0.7f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / 48000.0));

    const auto render = [&] (juce::AudioPluginInstance& instance) { return process (instance, signal); };
    const auto maxDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float d = 0.0f;
        for (int i = 0; i < a.getNumSamples(); ++i)
            d = std::max (d, std::abs (a.getSample (0, i) - b.getSample (0, i)));
        return d;
    };

    // At 100 % the Bus hands on a factor of 1: the two Channels sound the same.
    render (*bus);
    EXPECT_EQ (maxDifference (render (*follower), render (*loner)), 0.0f);

    // At 200 % the follower drives twice as hard.
    setByText (*bus, "All Saturation", "200");
    render (*bus);
    EXPECT_GT (maxDifference (render (*follower), render (*loner)), 1e-4f);
}
