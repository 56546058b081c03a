#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// Loads the built VST3 module the way a host does: by its path, through JUCE's VST3 hosting.
// On Windows the path names the DLL inside the bundle, elsewhere the bundle folder.
class BuiltBundle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.addFormat (new juce::VST3PluginFormat());
        formats.getFormat (0)->findAllTypesForFile (descriptions, VELK_VST3_PATH);
        ASSERT_EQ (descriptions.size(), 1) << "no plug-in found in " << VELK_VST3_PATH;
    }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = formats.createPluginInstance (*descriptions[0], sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName (64) == name)
                return parameter;
        return nullptr;
    }

    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

TEST_F (BuiltBundle, DescribesTheProduct)
{
    const auto& description = *descriptions[0];
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Velk Summing");
    EXPECT_EQ (description.manufacturerName, "Palven Audio");
    EXPECT_EQ (description.version, "1.3.15");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (BuiltBundle, ProcessesAudioAndRestoresItsStateInAnotherInstance)
{
    auto first = createInstance();
    ASSERT_NE (first, nullptr);
    first->enableAllBuses();
    first->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * float (i) / float (sampleRate)));
    juce::MidiBuffer midi;
    first->processBlock (buffer, midi);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "channel " << channel << ", sample " << i;

    auto* trim = findParameter (*first, "Output Trim");
    ASSERT_NE (trim, nullptr);
    const float trimValue = trim->getValueForText ("6");
    ASSERT_NE (trimValue, trim->getValue());
    trim->setValueNotifyingHost (trimValue);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    first->releaseResources();

    auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    auto* restoredTrim = findParameter (*second, "Output Trim");
    ASSERT_NE (restoredTrim, nullptr);
    EXPECT_NEAR (restoredTrim->getValue(), trimValue, 1.0e-6f);
}
} // namespace
