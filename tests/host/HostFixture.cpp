/*
 * Loads the VST3 bundle at VELK_VST3_PATH into two shared statics and builds the test helpers on
 * them. SetUpTestSuite fills the format manager and the found description, createInstance makes
 * instances from that description, and TearDownTestSuite resets both. Parameters are set by name
 * and display text, and buffers are played through an instance block by block. The hoststate
 * functions unpack the host's saved XML blob, decode the base64 text of its IComponent element
 * into the plug-in's own XML, and pack a replacement tree back the same way.
 */
#include "tests/host/HostFixture.h"

#include <algorithm>

std::unique_ptr<juce::AudioPluginFormatManager> HostedPlugin::formats;
std::unique_ptr<juce::PluginDescription> HostedPlugin::found;

void HostedPlugin::SetUpTestSuite()
{
    // A repeat setup keeps the loaded manager. After TearDownTestSuite has reset it, the bundle is
    // loaded again.
    if (formats != nullptr)
        return;

    formats = std::make_unique<juce::AudioPluginFormatManager>();
    // VST3 is the only format added, so getFormat (0) below is this one.
    formats->addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> descriptions;
    formats->getFormat (0)->findAllTypesForFile (descriptions, VELK_VST3_PATH);
    // Only the first description is kept. If the bundle yields none, found stays null and every
    // createInstance then fails its test.
    if (! descriptions.isEmpty())
        found = std::make_unique<juce::PluginDescription> (*descriptions[0]);
}

void HostedPlugin::TearDownTestSuite()
{
    // Before JUCE's initialiser goes at the end of main, or its leak detector reports these.
    found.reset();
    formats.reset();
}

const juce::PluginDescription& HostedPlugin::description()
{
    // With no bundle found, this gives a default-constructed description instead of a null
    // reference.
    static const juce::PluginDescription none;
    return found != nullptr ? *found : none;
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance (double sampleRate, int blockSize)
{
    if (found == nullptr)
    {
        ADD_FAILURE() << "no plug-in found in " << VELK_VST3_PATH;
        return {};
    }

    juce::String error;
    auto instance = formats->createPluginInstance (*found, sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << "could not create an instance: " << error;
        return {};
    }

    // All buses are enabled before the instance is handed out, so that the two-channel buffers
    // used by the tests fit its layout.
    instance->enableAllBuses();
    return instance;
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

void HostedPlugin::setByText (juce::AudioPluginInstance& instance, const juce::String& name, const juce::String& text)
{
    auto* p = findParameter (instance, name);
    // A missing name fails the test, but the assertion returns only from this helper, so the
    // calling test carries on.
    ASSERT_NE (p, nullptr) << name;
    // getValueForText turns display text such as "-6" into the parameter's normalised value.
    p->setValueNotifyingHost (p->getValueForText (text));
}

juce::AudioBuffer<float> HostedPlugin::process (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& signal,
                                                int blockSize)
{
    // out starts as a copy of the signal and is processed in place.
    juce::AudioBuffer<float> out (signal);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        // Each view wraps two of out's channels from `start` onward; the last block may be
        // shorter. For example, 1000 samples at 512 run as 512 and then 488.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, std::min (blockSize, out.getNumSamples() - start));
        instance.processBlock (view, midi);
    }
    return out;
}

namespace hoststate
{
juce::MemoryBlock hostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

juce::XmlElement* componentElement (juce::XmlElement& hostXml)
{
    return hostXml.getChildByName ("IComponent");
}

/** The plug-in's own state inside a host's saved blob, as a tree; invalid when it cannot be read. */
juce::ValueTree pluginTree (const juce::MemoryBlock& hostBlob)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
    // Returns an invalid tree when the blob is not XML or has no IComponent element.
    if (host == nullptr || componentElement (*host) == nullptr)
        return {};

    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (componentElement (*host)->getAllSubText()))
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

/** The host's blob with the plug-in's own state replaced by `tree`. */
juce::MemoryBlock withPluginTree (const juce::MemoryBlock& hostBlob, const juce::ValueTree& tree)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
    juce::MemoryBlock own;
    // The tree is stored as JUCE binary XML, then base64-encoded into the IComponent element in
    // place of its old text.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), own);

    auto* component = componentElement (*host);
    component->deleteAllTextElements();
    component->addTextElement (own.toBase64Encoding());

    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*host, out);
    return out;
}

void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    // The whole host blob goes back through setStateInformation, the same way a host restores a
    // session.
    instance.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace hoststate
