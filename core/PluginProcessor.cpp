#include "core/PluginProcessor.h"

namespace
{
// Counts every processor constructed in this module; the per-instance identifier is drawn from it.
std::atomic<std::uint64_t> instanceCounter { 0 };

constexpr std::uint64_t identifierStep = 0x9e3779b97f4a7c15ull;
} // namespace

//==============================================================================
VelkSummingAudioProcessor::VelkSummingAudioProcessor()
    : VelkSummingAudioProcessor (velk::group::globalRegistry())
{
}

VelkSummingAudioProcessor::VelkSummingAudioProcessor (velk::group::Registry& registryToJoin)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      registry (&registryToJoin)
{
    finishConstruction();
}

void VelkSummingAudioProcessor::finishConstruction()
{
    raw.tone = parameters.getRawParameterValue ("tone");
    raw.trim = parameters.getRawParameterValue ("trim");
    raw.allsat = parameters.getRawParameterValue ("allsat");
    raw.mix = parameters.getRawParameterValue ("mix");
    raw.push = parameters.getRawParameterValue ("push");
    raw.space = parameters.getRawParameterValue ("space");
    raw.busout = parameters.getRawParameterValue ("busout");
    raw.comp = parameters.getRawParameterValue ("comp");
    raw.width = parameters.getRawParameterValue ("width");
    raw.eqLow = parameters.getRawParameterValue ("eq_low");
    raw.eqLowMid = parameters.getRawParameterValue ("eq_lowmid");
    raw.eqHighMid = parameters.getRawParameterValue ("eq_highmid");
    raw.eqAir = parameters.getRawParameterValue ("eq_air");

    const auto boolParam = [this] (const char* id) { return dynamic_cast<palven::BoolParam*> (parameters.getParameter (id)); };
    switches.eqOn = boolParam ("eq_on");
    switches.pushOn = boolParam ("push_on");
    switches.spaceOn = boolParam ("space_on");
    switches.widthOn = boolParam ("width_on");
    switches.flood = boolParam ("flood");
    switches.mute = boolParam ("mute");
    switches.bypass = boolParam ("bypass");

    trimParameter = parameters.getParameter ("trim");

    instanceSeed = (instanceCounter.fetch_add (1) + 1) * identifierStep;

    joinRegistry();
}

void VelkSummingAudioProcessor::joinRegistry()
{
    // Last step of construction: every member a hook touches (trim, labels, the gesture callback) exists.
    slotIndex = registry->join (this);

    if (slotIndex < 0)
    {
        // All 128 slots are taken: this instance works alone on a private record that nobody else sees.
        velk::group::storeRelaxed (fallbackSlot.inUse, 1);
        velk::group::storeRelaxed (fallbackSlot.mode, velk::group::modeChannel);
        velk::group::storeRelaxed (fallbackSlot.group, 0);
    }
}

VelkSummingAudioProcessor::~VelkSummingAudioProcessor()
{
    // Leave while every member still exists: the leave may deliver a pending gesture end to this instance,
    // and waits until any call into it from another thread has returned.
    if (slotIndex >= 0 && slotIndex < velk::group::numSlots)
        registry->leave (slotIndex, this);
}

velk::group::Slot& VelkSummingAudioProcessor::getOwnSlot() noexcept
{
    return slotIndex < 0 ? fallbackSlot : registry->slot (slotIndex);
}

velk::group::GroupState& VelkSummingAudioProcessor::getOwnGroupState() noexcept
{
    return slotIndex < 0 ? fallbackGroup : registry->groupState (velk::group::loadRelaxed (getOwnSlot().group));
}

//==============================================================================
const juce::String VelkSummingAudioProcessor::getName() const { return "Velk Summing"; }
double VelkSummingAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VelkSummingAudioProcessor::acceptsMidi() const { return false; }
bool VelkSummingAudioProcessor::producesMidi() const { return false; }
bool VelkSummingAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorParameter* VelkSummingAudioProcessor::getBypassParameter() const
{
    return switches.bypass;
}

bool VelkSummingAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in.isDisabled() || out.isDisabled() || in != out)
        return false;

    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VelkSummingAudioProcessor::prepareToPlay (double, int)
{
}

void VelkSummingAudioProcessor::releaseResources()
{
}

void VelkSummingAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

//============================================================================== group hooks
void VelkSummingAudioProcessor::beginTrimGesture()
{
    if (onRemoteTrimGesture)
        onRemoteTrimGesture();

    if (trimParameter != nullptr)
        trimParameter->beginChangeGesture();
}

void VelkSummingAudioProcessor::setTrimDb (float dB)
{
    if (trimParameter == nullptr)
        return;

    const auto& range = trimParameter->getNormalisableRange();
    const float clamped = juce::jlimit (-12.0f, 12.0f, dB);
    trimParameter->setValueNotifyingHost (trimParameter->convertTo0to1 (range.snapToLegalValue (clamped)));
}

void VelkSummingAudioProcessor::endTrimGesture()
{
    if (trimParameter != nullptr)
        trimParameter->endChangeGesture();
}

float VelkSummingAudioProcessor::getTrimDb()
{
    return raw.trim != nullptr ? raw.trim->load() : 0.0f;
}

void VelkSummingAudioProcessor::setLabel (const char* utf8Text, char* out64)
{
    const juce::ScopedLock sl (labelLock);
    userLabel = juce::String::fromUTF8 (utf8Text != nullptr ? utf8Text : "");
    if (out64 != nullptr)
        getEffectiveLabel().copyToUTF8 (out64, velk::group::labelBytes);
    ++stateRevision;
}

//============================================================================== membership
void VelkSummingAudioProcessor::setMode (int newMode)
{
    const int m = newMode == velk::group::modeBus ? velk::group::modeBus : velk::group::modeChannel;
    if (m == getMode())
        return;

    velk::group::storeRelaxed (mode, m);

    if (hasRegistrySlot())
        registry->changeMode (slotIndex, m);
    else
    {
        velk::group::storeRelaxed (fallbackSlot.mode, m);
        if (m == velk::group::modeBus)
            velk::group::storeRelaxed (fallbackSlot.solo, 0);
    }

    ++stateRevision;
}

void VelkSummingAudioProcessor::setGroup (int groupNumber)
{
    const int g = velk::group::Registry::clampGroup (groupNumber - 1);

    if (hasRegistrySlot())
        registry->changeGroup (slotIndex, g);
    else
        velk::group::storeRelaxed (fallbackSlot.group, g);

    ++stateRevision;
}

void VelkSummingAudioProcessor::setSolo (bool on)
{
    if (hasRegistrySlot())
        registry->setOwnSolo (slotIndex, on);
    else
        velk::group::storeRelaxed (fallbackSlot.solo, on ? 1 : 0);
}

juce::String VelkSummingAudioProcessor::getEffectiveLabel() const
{
    const juce::ScopedLock sl (labelLock);
    return userLabel.isNotEmpty() ? userLabel : hostTrackName;
}

void VelkSummingAudioProcessor::publishLabel()
{
    // The label lock is released before the registry mutex is taken: the only nesting allowed is the reverse.
    char utf8[velk::group::labelBytes] {};
    getEffectiveLabel().copyToUTF8 (utf8, sizeof (utf8));

    if (hasRegistrySlot())
        registry->publishOwnLabel (slotIndex, utf8);
    else
        velk::group::Registry::writeLabel (fallbackSlot, utf8);

    ++stateRevision;
}

void VelkSummingAudioProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // JUCE 7 hands a name and a colour without optionals: an empty name or a fully transparent colour means
    // the host gave none, and the previous value stays.
    if (properties.name.isNotEmpty())
    {
        const juce::ScopedLock sl (labelLock);
        hostTrackName = properties.name;
    }

    if (! properties.colour.isTransparent())
    {
        const auto argb = properties.colour.getARGB();
        if (hasRegistrySlot())
            registry->setOwnColour (slotIndex, argb);
        else
            velk::group::storeRelaxed (fallbackSlot.colour, argb);
    }

    publishLabel();
}

int VelkSummingAudioProcessor::getGroup() const noexcept
{
    const auto& s = slotIndex < 0 ? fallbackSlot : registry->slot (slotIndex);
    return velk::group::Registry::clampGroup (velk::group::loadRelaxed (s.group)) + 1;
}

bool VelkSummingAudioProcessor::isSoloed() const noexcept
{
    const auto& s = slotIndex < 0 ? fallbackSlot : registry->slot (slotIndex);
    return velk::group::loadRelaxed (s.solo) != 0;
}

juce::String VelkSummingAudioProcessor::getUserLabel() const
{
    const juce::ScopedLock sl (labelLock);
    return userLabel;
}
