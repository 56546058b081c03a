// The built VST3 driven through its plain VST3 interfaces the way Ardour 7.3 drives it on a mono track with
// strict I/O: it asks for stereo in and mono out, the plug-in turns that down (and settles on mono in and out),
// and the host then passes two channels a side all the same, with undefined content on the right input. The
// track's one channel must come out exactly as a mono instance renders it, and what the host passes beyond the
// plug-in's layout must be left silent. Hosts that pass what they asked for must hear no change.
#include "tests/host/HostFixture.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>
#include <vector>

namespace
{
namespace vst = Steinberg::Vst;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 16;
constexpr int numSamples = blockSize * numBlocks;

/** The track's channel: a 1 kHz tone at -12 dBFS under a decaying burst every 2400 samples. */
std::vector<float> trackSignal()
{
    std::vector<float> s ((size_t) numSamples);
    juce::Random noise (7);
    for (int i = 0; i < numSamples; ++i)
    {
        const float burst = std::exp (-(float) (i % 2400) / 300.0f) * (noise.nextFloat() * 2.0f - 1.0f);
        s[(size_t) i] = 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate)
                        + 0.5f * burst;
    }
    return s;
}

/** What a strict mono track leaves on the unconnected right input: nothing the plug-in may hear. */
std::vector<float> strayRightInput()
{
    std::vector<float> s ((size_t) numSamples);
    juce::Random noise (11);
    for (auto& x : s)
        x = 0.25f * (noise.nextFloat() * 2.0f - 1.0f);
    return s;
}

/** The plug-in's processor and component behind a JUCE-hosted instance, driven as a host of its own. */
class RawVst3
{
public:
    explicit RawVst3 (juce::AudioPluginInstance& instance)
    {
        struct Finder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            vst::IComponent* component = nullptr;
        } finder;
        instance.getExtensions (finder);
        component = finder.component;
        if (component != nullptr)
            component->queryInterface (vst::IAudioProcessor_iid, reinterpret_cast<void**> (&processor));
    }

    ~RawVst3()
    {
        if (processor != nullptr)
            processor->release();
    }

    RawVst3 (const RawVst3&) = delete;
    RawVst3& operator= (const RawVst3&) = delete;

    bool isValid() const noexcept { return processor != nullptr; }

    /** Asks for the arrangement and answers the plug-in's reply. */
    Steinberg::tresult arrange (vst::SpeakerArrangement in, vst::SpeakerArrangement out)
    {
        component->activateBus (vst::kAudio, vst::kInput, 0, true);
        component->activateBus (vst::kAudio, vst::kOutput, 0, true);
        return processor->setBusArrangements (&in, 1, &out, 1);
    }

    /** Sets up and activates, then processes `inputs` (one vector per host channel) in blocks, with `numOutputs`
        host output channels prefilled with garbage; answers the host's outputs. */
    std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& inputs, int numOutputs)
    {
        vst::ProcessSetup setup { vst::kRealtime, vst::kSample32, blockSize, sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);

        auto in = inputs;
        std::vector<std::vector<float>> out ((size_t) numOutputs, std::vector<float> ((size_t) numSamples, 0.75f));
        std::vector<float*> inPointers (in.size()), outPointers (out.size());

        for (int start = 0; start < numSamples; start += blockSize)
        {
            for (size_t c = 0; c < in.size(); ++c)
                inPointers[c] = in[c].data() + start;
            for (size_t c = 0; c < out.size(); ++c)
                outPointers[c] = out[c].data() + start;

            vst::AudioBusBuffers inBus {};
            inBus.numChannels = (Steinberg::int32) in.size();
            inBus.channelBuffers32 = inPointers.data();
            vst::AudioBusBuffers outBus {};
            outBus.numChannels = (Steinberg::int32) out.size();
            outBus.channelBuffers32 = outPointers.data();

            vst::ProcessData data {};
            data.processMode = vst::kRealtime;
            data.symbolicSampleSize = vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            processor->process (data);
        }

        processor->setProcessing (false);
        component->setActive (false);
        return out;
    }

private:
    vst::IComponent* component = nullptr;
    vst::IAudioProcessor* processor = nullptr;
};

struct StrictMonoCase
{
    const char* name;
    const char* mode;
    const char* parameter; // set in the saved state before any audio
    float value;
};

void PrintTo (const StrictMonoCase& c, std::ostream* os)
{
    *os << c.name;
}

class StrictMonoTrack : public HostedPlugin, public ::testing::WithParamInterface<StrictMonoCase>
{
protected:
    /** An instance in the case's mode, with the case's parameter set, by its saved state. Each instance of a test
        takes a group of its own, so that no Bus rides another instance. */
    std::unique_ptr<juce::AudioPluginInstance> configured (int group)
    {
        auto instance = createInstance (sampleRate, blockSize);
        if (instance == nullptr)
            return {};

        const auto& c = GetParam();
        const auto blob = hoststate::hostState (*instance);
        auto tree = hoststate::pluginTree (blob);
        tree.setProperty ("mode", c.mode, nullptr);
        tree.setProperty ("group", group, nullptr);
        tree.setProperty ("varSlot", "3", nullptr);
        auto parameter = tree.getChildWithName ("PARAMETERS").getChildWithProperty ("id", c.parameter);
        EXPECT_TRUE (parameter.isValid()) << "no saved value of " << c.parameter;
        parameter.setProperty ("value", c.value, nullptr);
        hoststate::restore (*instance, hoststate::withPluginTree (blob, tree));
        return instance;
    }
};

TEST_P (StrictMonoTrack, TheTracksChannelComesOutAsAMonoInstanceRendersIt)
{
    auto plugin = configured (1);
    auto monoReference = configured (2);
    ASSERT_TRUE (plugin != nullptr && monoReference != nullptr);
    RawVst3 track (*plugin), mono (*monoReference);
    ASSERT_TRUE (track.isValid() && mono.isValid());

    // Stereo in, mono out is not a layout the plug-in takes; it says so, and the host goes on regardless.
    EXPECT_EQ (track.arrange (vst::SpeakerArr::kStereo, vst::SpeakerArr::kMono), Steinberg::kResultFalse);
    ASSERT_EQ (mono.arrange (vst::SpeakerArr::kMono, vst::SpeakerArr::kMono), Steinberg::kResultTrue);

    const auto left = trackSignal();
    const auto out = track.render ({ left, strayRightInput() }, 2);
    const auto expected = mono.render ({ left }, 1)[0];

    float largest = 0.0f, outputLevel = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        largest = std::max (largest, std::abs (out[0][i] - expected[i]));
        outputLevel = std::max (outputLevel, std::abs (out[0][i]));
    }
    EXPECT_GT (outputLevel, 0.1f) << "the track's channel came out silent";
    EXPECT_LE (largest, 1e-6f) << "the track's channel differs from a mono instance's output";

    for (size_t i = 0; i < out[1].size(); ++i)
        ASSERT_EQ (out[1][i], 0.0f) << "the output beyond the plug-in's layout was not cleared, sample " << i;
}

TEST_P (StrictMonoTrack, AStereoTrackSoundsAsThroughJucesOwnHost)
{
    auto plugin = configured (1);
    auto reference = configured (2);
    ASSERT_TRUE (plugin != nullptr && reference != nullptr);
    RawVst3 track (*plugin);
    ASSERT_TRUE (track.isValid());
    ASSERT_EQ (track.arrange (vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo), Steinberg::kResultTrue);

    const std::vector<std::vector<float>> in { trackSignal(), strayRightInput() };
    const auto out = track.render (in, 2);

    reference->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> signal (2, numSamples);
    for (int c = 0; c < 2; ++c)
        signal.copyFrom (c, 0, in[(size_t) c].data(), numSamples);
    const auto expected = process (*reference, signal, blockSize);
    reference->releaseResources();

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            ASSERT_EQ (out[(size_t) c][(size_t) i], expected.getSample (c, i)) << "channel " << c << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (HostedPlugin, StrictMonoTrack,
                          ::testing::Values (StrictMonoCase { "ChannelWithComp", "channel", "comp", 50.0f },
                                             StrictMonoCase { "BusWithWidth", "bus", "width", 100.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
