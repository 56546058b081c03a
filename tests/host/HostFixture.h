#pragma once

// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a host would: no DISPLAY, no event loop.
// Hosted parameters carry VST3's numeric IDs, so they are found by name.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <memory>

class HostedPlugin : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    /** A new instance from the bundle, with all buses enabled; null (and a test failure) if it cannot be made. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

    /** The hosted parameter whose name is `name`, or null. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

    /** Sets a hosted parameter from its display text, as a host's generic editor would. */
    static void setByText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text);

    /** `signal` (two channels) run through a prepared instance block by block, as a host plays it. */
    static juce::AudioBuffer<float> process (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& signal,
                                             int blockSize = 512);

    static const juce::PluginDescription& description();

private:
    static std::unique_ptr<juce::AudioPluginFormatManager> formats;
    static std::unique_ptr<juce::PluginDescription> found;
};

// JUCE's VST3 host saves an instance as XML holding the component's state in base64 ("IComponent"); the
// component's state is the plug-in's own block followed by JUCE's private data.
namespace hoststate
{
/** The host's saved blob of an instance. */
juce::MemoryBlock hostState (juce::AudioPluginInstance& instance);
juce::XmlElement* componentElement (juce::XmlElement& hostXml);
/** The plug-in's own state inside a host's saved blob, as a tree; invalid when it cannot be read. */
juce::ValueTree pluginTree (const juce::MemoryBlock& hostBlob);
/** The host's blob with the plug-in's own state replaced by `tree`. */
juce::MemoryBlock withPluginTree (const juce::MemoryBlock& hostBlob, const juce::ValueTree& tree);
void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block);
} // namespace hoststate
