/*
 * Runs one instance of the summing processor, in Channel or Bus mode. Construction caches pointers
 * into the parameter tree and then joins the group registry. prepareToPlay sizes both chains and
 * the dry copy. processBlock takes one parameter snapshot per block, runs the host buffer in
 * sub-blocks no longer than the dry copy and crossfades each against its unprocessed input for
 * bypass. It then publishes meters into the instance's slot. A Bus writes its saturation into the
 * shared group record and Channels read it back, together with the group's solo count. Membership
 * and label setters go to the registry when a slot was obtained, else to the private fallback
 * records, and bump stateRevision.
 */
#include "core/PluginProcessor.h"

#include "core/dsp/FrameKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Counts every processor constructed in this module; the per-instance identifier is drawn from it.
std::atomic<std::uint64_t> instanceCounter { 0 };

// The step is odd, so multiplying by it is one-to-one modulo 2^64. Each counter value gets its own
// seed, and the first instance gets the step itself.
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
    // This runs in the constructor body, after parameters and registry are initialised, so every
    // lookup below finds the tree.
    finishConstruction();
}

void VelkSummingAudioProcessor::finishConstruction()
{
    // getRawParameterValue returns nullptr for an unknown ID. readRaw then substitutes its
    // fallback, so a renamed ID yields a default value instead of a crash.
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

    // The cast yields nullptr for a missing ID or a parameter that is not a BoolParam, and
    // readSwitch then uses its fallback.
    const auto boolParam = [this] (const char* id) { return dynamic_cast<palven::BoolParam*> (parameters.getParameter (id)); };
    switches.eqOn = boolParam ("eq_on");
    switches.pushOn = boolParam ("push_on");
    switches.spaceOn = boolParam ("space_on");
    switches.widthOn = boolParam ("width_on");
    switches.flood = boolParam ("flood");
    switches.mute = boolParam ("mute");
    switches.bypass = boolParam ("bypass");

    // Kept for the group hooks, which write the trim in dB through the parameter's own range.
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
        // Channel mode and group 0 match a fresh instance. Because hasRegistrySlot is false,
        // setMode, setGroup and setSolo later write these fields directly.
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
    // A negative index means the join failed; any other index goes to the registry's lookup.
    return slotIndex < 0 ? fallbackSlot : registry->slot (slotIndex);
}

const velk::group::Slot& VelkSummingAudioProcessor::getOwnSlot() const noexcept
{
    return const_cast<VelkSummingAudioProcessor*> (this)->getOwnSlot();
}

velk::group::GroupState& VelkSummingAudioProcessor::getOwnGroupState() noexcept
{
    // The group is read afresh on each call, so a setGroup takes effect at the next block.
    return slotIndex < 0 ? fallbackGroup : registry->groupState (velk::group::loadRelaxed (getOwnSlot().group));
}

//==============================================================================
const juce::String VelkSummingAudioProcessor::getName() const { return "Velk Summing"; }
double VelkSummingAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VelkSummingAudioProcessor::acceptsMidi() const { return false; }
bool VelkSummingAudioProcessor::producesMidi() const { return false; }
bool VelkSummingAudioProcessor::hasEditor() const { return true; }

// The host and processBlock see one and the same switch.
juce::AudioProcessorParameter* VelkSummingAudioProcessor::getBypassParameter() const
{
    return switches.bypass;
}

bool VelkSummingAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // A disabled bus or a mismatch such as mono in and stereo out is refused, leaving only
    // mono-to-mono and stereo-to-stereo.
    if (in.isDisabled() || out.isDisabled() || in != out)
        return false;

    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VelkSummingAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Both chains and the dry copy handle at most two channels.
    const int channels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    // The minimum of 16 keeps a usable sub-block when the host reports a tiny or zero block size.
    // Longer host blocks are split into pieces of this length.
    const int workLength = std::max (16, samplesPerBlock);

    channelChain.prepare (sampleRate, channels);
    busChain.prepare (sampleRate, channels, workLength);

    if (dryBuffer.getNumChannels() != channels || dryBuffer.getNumSamples() != workLength)
        dryBuffer.setSize (channels, workLength);

    // Per-sample bypass fade step. At 48 kHz it is 1 / (0.012 × 48000) ≈ 0.001736, so a full fade
    // takes 576 samples.
    bypassStep = (float) (1.0 / (0.012 * sampleRate));
    // On the next block the mix jumps straight to its target instead of fading from a stale value.
    bypassMix = -1.0f;
    // Forces processBlock to reapply the SPACE voicing on the first block after preparation.
    lastVoicingSeed = 0;
    // releaseResources clears this flag again.
    velk::group::storeRelaxed (getOwnSlot().prepared, 1);
}

void VelkSummingAudioProcessor::releaseResources()
{
    velk::group::storeRelaxed (getOwnSlot().prepared, 0);
}

namespace
{
float readRaw (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

bool readSwitch (const palven::BoolParam* param, bool fallback) noexcept
{
    return param != nullptr ? param->get() : fallback;
}

bool isFinite (float x) noexcept
{
    return std::isfinite (x);
}
} // namespace

velk::dsp::ChannelBlockParams VelkSummingAudioProcessor::readChannelParams (const velk::group::Slot& own,
                                                                            const velk::group::GroupState& group) const noexcept
{
    using velk::group::loadRelaxed;
    velk::dsp::ChannelBlockParams p;
    // Percent to factor: tone 25 % gives 0.25.
    p.toneFactor = readRaw (raw.tone, 0.0f) * 0.01f;
    // A departed Bus's last block may land after the group's reset to 1.0: only a group that has a Bus
    // passes its saturation on.
    p.groupSaturation = loadRelaxed (group.busCount) > 0 ? loadRelaxed (group.busSaturation) : 1.0f;
    p.muted = readSwitch (switches.mute, false);
    // Ducked when anyone in the group is soloed but not this instance: with soloCount 2 and
    // own.solo 0, the result is true.
    p.ducked = loadRelaxed (group.soloCount) > 0 && loadRelaxed (own.solo) == 0;
    p.trimDb = readRaw (raw.trim, 0.0f);
    p.compFactor = readRaw (raw.comp, 0.0f) * 0.01f;
    return p;
}

velk::dsp::BusBlockParams VelkSummingAudioProcessor::readBusParams() const noexcept
{
    velk::dsp::BusBlockParams p;
    // allsat 140 % gives 1.4. The fallback of 100 matches the parameter's default.
    p.saturationFactor = readRaw (raw.allsat, 100.0f) * 0.01f;
    p.eqDb[0] = readRaw (raw.eqLow, 0.0f);
    p.eqDb[1] = readRaw (raw.eqLowMid, 0.0f);
    p.eqDb[2] = readRaw (raw.eqHighMid, 0.0f);
    p.eqDb[3] = readRaw (raw.eqAir, 0.0f);
    p.eqOn = readSwitch (switches.eqOn, true);
    p.pushFactor = readRaw (raw.push, 0.0f) * 0.01f;
    p.pushOn = readSwitch (switches.pushOn, true);
    p.flood = readSwitch (switches.flood, false);
    p.widthFactor = readRaw (raw.width, 0.0f) * 0.01f;
    p.widthOn = readSwitch (switches.widthOn, true);
    p.spaceFactor = readRaw (raw.space, 0.0f) * 0.01f;
    p.spaceOn = readSwitch (switches.spaceOn, true);
    p.mixFactor = readRaw (raw.mix, 100.0f) * 0.01f;
    p.busoutDb = readRaw (raw.busout, 0.0f);
    return p;
}

void VelkSummingAudioProcessor::crossfadeAndMeasure (float* const* channels, int numChannels, int offset, int length,
                                                     float bypassTarget, float* blockPeak) noexcept
{
    // Exact equality is reliable here because the fade loop clamps bypassMix onto the target when
    // it arrives.
    if (bypassMix == bypassTarget)
    {
        // No fade running: the same formula with one share for the whole sub-block.
        for (int c = 0; c < numChannels; ++c)
            blockPeak[c] = velk::dsp::crossfadeSteady (dryBuffer.getReadPointer (c), channels[c] + offset, length,
                                                       1.0f - bypassMix, blockPeak[c]);
        return;
    }

    for (int s = 0; s < length; ++s)
    {
        // Moves one step toward the target and lands exactly on it. Once the fade ends, the next
        // sub-block takes the steady branch.
        if (bypassMix < bypassTarget)
            bypassMix = std::min (bypassTarget, bypassMix + bypassStep);
        else if (bypassMix > bypassTarget)
            bypassMix = std::max (bypassTarget, bypassMix - bypassStep);

        const float wetShare = 1.0f - bypassMix;
        for (int c = 0; c < numChannels; ++c)
        {
            const float dry = dryBuffer.getSample (c, s);
            const float wet = channels[c][offset + s];
            // A linear blend: with dry 0.2, wet 1.0 and wetShare 0.25 the output is 0.4.
            float out = dry + (wet - dry) * wetShare;
            // A NaN or infinite result is written as silence and kept out of the peak.
            if (! isFinite (out))
                out = 0.0f;
            channels[c][offset + s] = out;
            // The peaks accumulate over all sub-blocks of the host block.
            blockPeak[c] = std::max (blockPeak[c], std::abs (out));
        }
    }
}

void VelkSummingAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    using velk::group::loadRelaxed;
    using velk::group::storeRelaxed;

    // Flushes denormal inputs and results for this call and restores the caller's control word on every path.
    const juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    // Never past the dry copy: a host that changed the layout without preparing again gets the prepared channels.
    const int ch = std::min ({ buffer.getNumChannels(), 2, dryBuffer.getNumChannels() });
    // dryBuffer's length, set by prepareToPlay, bounds every sub-block.
    const int subBlock = dryBuffer.getNumSamples();
    // Before prepareToPlay, dryBuffer has no channels or samples, so the buffer passes through
    // untouched. The same happens for an empty block.
    if (n < 1 || ch < 1 || subBlock < 1)
        return;

    auto& own = getOwnSlot();
    auto& group = getOwnGroupState();
    // The mode is read once, so a setMode during the block cannot split it between the chains.
    const bool isBus = getMode() == velk::group::modeBus;
    const bool bypass = readSwitch (switches.bypass, false);

    // instanceSeed is fixed after construction, so this branch runs once after each prepareToPlay.
    if (instanceSeed != lastVoicingSeed)
    {
        busChain.space.setVoicing (velk::dsp::SpaceStage::voicingFromSeed (instanceSeed));
        lastVoicingSeed = instanceSeed;
    }

    velk::dsp::ChannelBlockParams channelParams;
    velk::dsp::BusBlockParams busParams;
    if (isBus)
    {
        busParams = readBusParams();
        // Channels in the same group read this value through readChannelParams.
        storeRelaxed (group.busSaturation, busParams.saturationFactor);
    }
    else
    {
        channelParams = readChannelParams (own, group);
        // The transformer character is set only when the slot's row changes. An out-of-range row
        // is clamped to the table's ends.
        const int row = loadRelaxed (own.varSlot);
        if (row != lastVarSlot)
        {
            lastVarSlot = row;
            channelChain.stage.setCharacter (velk::dsp::laneCharacterTable[juce::jlimit (0, velk::dsp::laneCharacterCount - 1, row)]);
        }
    }

    const float bypassTarget = bypass ? 1.0f : 0.0f;
    // Only on the first block after prepareToPlay: an instance prepared while bypassed starts
    // fully dry, with no fade.
    if (bypassMix < 0.0f)
        bypassMix = bypassTarget;

    float* const* channels = buffer.getArrayOfWritePointers();
    float blockPeak[2] {};

    for (int offset = 0; offset < n;)
    {
        // For example, with n = 1000 and subBlock 512, the passes have lengths 512 and 488.
        const int len = std::min (n - offset, subBlock);

        for (int c = 0; c < ch; ++c)
            velk::dsp::zeroBeyondAndCopy (channels[c] + offset, dryBuffer.getWritePointer (c), len,
                                          std::numeric_limits<float>::infinity(), 0.0f);

        if (isBus)
            busChain.process (channels, offset, len, ch, busParams);
        else
            channelChain.process (channels, offset, len, ch, channelParams);

        crossfadeAndMeasure (channels, ch, offset, len, bypassTarget, blockPeak);
        offset += len;
    }

    // A mono instance reports its single peak on both sides.
    storeRelaxed (own.peakL, blockPeak[0]);
    storeRelaxed (own.peakR, ch > 1 ? blockPeak[1] : blockPeak[0]);
    storeRelaxed (own.bypassed, bypass ? 1 : 0);

    if (isBus)
    {
        // A Bus has no mute, so it never reports itself silenced.
        storeRelaxed (own.silenced, 0);
        storeRelaxed (own.outputDb, busParams.busoutDb);
        // A Bus's warmth meter is half its saturation factor: allsat 140 % gives 0.7.
        storeRelaxed (own.warmth, busParams.saturationFactor * 0.5f);
        storeRelaxed (own.gainReduction, busChain.pushMeterDb);
        storeRelaxed (phaseCorrelation, busChain.correlation);
        storeRelaxed (preMasterPeak, busChain.preMasterPeak);
    }
    else
    {
        storeRelaxed (own.silenced, channelParams.muted ? 1 : 0);
        storeRelaxed (own.outputDb, channelParams.trimDb);
        storeRelaxed (own.warmth, channelParams.toneFactor);
        storeRelaxed (own.gainReduction, channelChain.reductionMeter);
    }
}

//============================================================================== group hooks
void VelkSummingAudioProcessor::beginTrimGesture()
{
    // The editor hears of a remote ride before the host sees the gesture begin.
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
    // Clamped to the trim's ±12 dB range, then snapped to its 0.1 dB grid: 7.04 becomes 7.0.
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
    // A null text clears the user label, so the effective label falls back to the host track name.
    userLabel = juce::String::fromUTF8 (utf8Text != nullptr ? utf8Text : "");
    if (out64 != nullptr)
        getEffectiveLabel().copyToUTF8 (out64, velk::group::labelBytes);
    ++stateRevision;
}

//============================================================================== membership
void VelkSummingAudioProcessor::setMode (int newMode)
{
    // Any value other than modeBus means Channel, so 5 and -1 both select Channel.
    const int m = newMode == velk::group::modeBus ? velk::group::modeBus : velk::group::modeChannel;
    if (m == getMode())
        return;

    velk::group::storeRelaxed (mode, m);

    if (hasRegistrySlot())
        registry->changeMode (slotIndex, m);
    else
    {
        velk::group::storeRelaxed (fallbackSlot.mode, m);
        // A Bus cannot stay soloed on the private record.
        if (m == velk::group::modeBus)
            velk::group::storeRelaxed (fallbackSlot.solo, 0);
    }

    ++stateRevision;
}

void VelkSummingAudioProcessor::setGroup (int groupNumber)
{
    // Group numbers are 1-based outside and 0-based in the slot: setGroup(3) stores 2, and
    // setGroup(0) clamps to group 1 and stores 0.
    const int g = juce::jlimit (1, velk::group::numGroups, groupNumber) - 1;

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
    // A non-empty user label always wins over the host's track name.
    return userLabel.isNotEmpty() ? userLabel : hostTrackName;
}

void VelkSummingAudioProcessor::publishLabel()
{
    // The label lock is released before the registry mutex is taken: the only nesting allowed is the reverse.
    char utf8[velk::group::labelBytes] {};
    // The label is truncated to labelBytes including the terminator, and this copy is taken under
    // the label lock.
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

    // Runs even when the host gave neither a name nor a colour, and republishes the current label.
    publishLabel();
}

int VelkSummingAudioProcessor::getGroup() const noexcept
{
    // Converts the slot's 0-based group back to 1..8 after clamping any stray value.
    return velk::group::Registry::clampGroup (velk::group::loadRelaxed (getOwnSlot().group)) + 1;
}

bool VelkSummingAudioProcessor::isSoloed() const noexcept
{
    return velk::group::loadRelaxed (getOwnSlot().solo) != 0;
}

juce::String VelkSummingAudioProcessor::getUserLabel() const
{
    const juce::ScopedLock sl (labelLock);
    return userLabel;
}
