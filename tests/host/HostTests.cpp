// What a host sees of the built VST3: identity, parameters, layouts, several instances from one bundle.
#include "tests/host/HostFixture.h"

namespace
{
// One row of the host's expected view of a parameter: its name and the text it shows at its
// default, at normalised 0 and at normalised 1.
struct HostParameter
{
    const char* name;
    const char* defaultText;
    const char* minText;
    const char* maxText;
};

// Host order; JUCE's VST3 wrapper adds no bypass of its own because the processor names its bypass. It does
// add one last parameter, "Program", through which hosts choose a factory program.
const HostParameter hostParameters[] = {
    { "Tone", "25.0", "0.0", "100.0" },
    { "Mute", "Off", "Off", "On" },
    { "Output Trim", "0.0", "-12.0", "12.0" },
    { "Comp", "0.0", "0.0", "100.0" },
    { "All Saturation", "100", "0", "200" },
    { "Mix", "100.0", "0.0", "100.0" },
    { "EQ Low 45 Hz", "0.00", "-6.00", "6.00" },
    { "EQ Low Mids 550 Hz", "0.00", "-6.00", "6.00" },
    { "EQ High Mids 3 kHz", "0.00", "-6.00", "6.00" },
    { "EQ Air 22 kHz", "0.00", "-6.00", "6.00" },
    { "Push", "0.0", "0.0", "100.0" },
    { "Flood", "Off", "Off", "On" },
    { "Space", "0.0", "0.0", "100.0" },
    { "Width", "0.0", "0.0", "100.0" },
    { "Bus Output", "0.0", "-12.0", "12.0" },
    { "EQ On", "On", "Off", "On" },
    { "Push On", "On", "Off", "On" },
    { "Space On", "On", "Off", "On" },
    { "Width On", "On", "Off", "On" },
    { "Bypass", "Off", "Off", "On" },
};
} // namespace

// Reads only the description the host gets from the bundle, without creating an instance. It
// checks the identity strings, the format, the version, that it is an effect rather than an
// instrument, and that it has two input and two output channels.
TEST_F (HostedPlugin, BundleDescribesOneStereoEffect)
{
    const auto& d = description();
    EXPECT_EQ (d.name, "Velk Summing");
    EXPECT_EQ (d.manufacturerName, "Palven Audio");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.version, "1.3.15");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

// Compares the instance's parameters with the table in host order. The count is the table's twenty
// plus the wrapper's trailing "Program", so 21.
TEST_F (HostedPlugin, ShowsTwentyParametersWithTheirDefaultsAndRanges)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Velk Summing");

    const auto& params = plugin->getParameters();
    // ASSERT rather than EXPECT, because the loop below indexes params[i] for every table row.
    ASSERT_EQ (params.size(), (int) std::size (hostParameters) + 1);
    EXPECT_EQ (params.getLast()->getName (100), "Program");
    for (int i = 0; i < (int) std::size (hostParameters); ++i)
    {
        const auto& e = hostParameters[i];
        // One loop covers all rows, so each failure is tagged with the parameter's name.
        SCOPED_TRACE (e.name);
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), e.defaultText);
        // Normalised 0.0 and 1.0 give the range ends: "Output Trim" shows -12.0 and 12.0, while
        // "All Saturation" prints whole numbers, 0 and 200.
        EXPECT_EQ (p->getText (0.0f, 100), e.minText);
        EXPECT_EQ (p->getText (1.0f, 100), e.maxText);
        // A fresh instance must already sit at its default, so its current text equals the default
        // text.
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText);
    }
}

TEST_F (HostedPlugin, ParsesTypedSwitchText)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);
    auto* mute = findParameter (*plugin, "Mute");
    ASSERT_NE (mute, nullptr);
    // Typed switch text is read without regard to surrounding blanks or case: " yes " turns the
    // switch on and "off" turns it off.
    EXPECT_EQ (mute->getValueForText (" yes "), 1.0f);
    EXPECT_EQ (mute->getValueForText ("off"), 0.0f);
}

// Each case offers one input and one output bus to the same instance. Equal mono or stereo pairs
// are taken, while mono into stereo and 5.1 are refused.
TEST_F (HostedPlugin, AcceptsMatchingMonoOrStereoLayoutsOnly)
{
    auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    using S = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        S in, out;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo", S::stereo(), S::stereo(), true },
        { "mono", S::mono(), S::mono(), true },
        { "mono to stereo", S::mono(), S::stereo(), false },
        { "5.1", S::create5point1(), S::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // setBusesLayout returns whether the processor took the layout, so a refused case must
        // report false.
        EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted);
    }
}

TEST_F (HostedPlugin, ManyInstancesFromOneBundleLiveSideBySide)
{
    // More instances than the registry has slots: the last ones work alone, and all of them load, process
    // and go away cleanly.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> desk;
    // Every instance is kept alive in desk, so all 130 exist at once, and each creation must still
    // succeed.
    for (int i = 0; i < 130; ++i)
    {
        desk.push_back (createInstance());
        ASSERT_NE (desk.back(), nullptr);
    }

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // The first and the last instance stand for both ends of the creation order. Each is prepared,
    // processes one cleared stereo block of 64 samples at 48 kHz, and is released.
    for (auto& instance : { desk.front().get(), desk.back().get() })
    {
        instance->prepareToPlay (48000.0, 64);
        buffer.clear();
        instance->processBlock (buffer, midi);
        instance->releaseResources();
    }

    // Destroying every instance and then making one more checks that teardown leaves the bundle
    // able to create instances again.
    desk.clear();
    auto again = createInstance();
    EXPECT_NE (again, nullptr);
}
