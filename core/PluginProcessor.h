#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/BoolParam.h"
#include "core/dsp/BusChain.h"
#include "core/dsp/ChannelChain.h"
#include "core/ShownPreset.h"
#include "core/group/Registry.h"

#include <atomic>
#include <cstdint>
#include <functional>

/** The plug-in's processor: one per instance, in Channel or Bus mode, a member of one group of the module's
    registry. Construction and destruction run on the thread that creates instances (the message thread);
    processBlock runs on the host's audio thread; the accessors marked lock-free may be polled from any thread. */
class alignas (64) VelkSummingAudioProcessor : public juce::AudioProcessor,
                                               public velk::group::InstanceHooks
{
public:
    VelkSummingAudioProcessor();
    explicit VelkSummingAudioProcessor (velk::group::Registry& registry);
    ~VelkSummingAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;   // defined with the deliverables' glue
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //============================================================================== group hooks
    void beginTrimGesture() override;
    void setTrimDb (float dB) override;
    void endTrimGesture() override;
    float getTrimDb() override;
    void setLabel (const char* utf8Text, char* out64) override;

    //============================================================================== membership (message thread)
    /** 1 makes the instance a Bus, anything else a Channel. */
    void setMode (int newMode);
    /** Moves the instance to group 1..8 (clamped). */
    void setGroup (int groupNumber);
    void setSolo (bool on);
    /** Writes the effective label (the user label, else the host track name) into the own slot. */
    void publishLabel();
    void updateTrackProperties (const TrackProperties& properties) override;
    /** The own slot's group, 1..8. */
    int getGroup() const noexcept;
    bool isSoloed() const noexcept;
    juce::String getUserLabel() const;

    //============================================================================== A/B slots (under the state lock)
    /** Makes slot B (true) or A (false) the live one; the other slot keeps the values just left. */
    void setUsingB (bool useB);
    /** COPY: the other slot becomes a copy of the live one. */
    void copyToOtherSlot();

    //============================================================================== lock-free accessors
    int getMode() const noexcept { return velk::group::loadRelaxed (mode); }
    int getStateRevision() const noexcept { return stateRevision.load(); }
    int getProgramChangeCount() const noexcept { return programChangeCount.load(); }
    int getShownPresetRevision() const noexcept { return shownPresetRevision.load(); }
    float getPhaseCorrelation() const noexcept { return velk::group::loadRelaxed (phaseCorrelation); }
    float getPreMasterPeak() const noexcept { return velk::group::loadRelaxed (preMasterPeak); }
    bool isUsingB() const noexcept { return usingB.load(); }
    velk::group::Registry& getRegistry() const noexcept { return *registry; }
    int getSlotIndex() const noexcept { return slotIndex; }
    /** The per-instance identifier that voices SPACE; saved with the state. */
    std::uint64_t getInstanceSeed() const noexcept { return instanceSeed; }
    /** The registry slot, the spare record for an index above 127, or the private record when the registry
        was full. */
    velk::group::Slot& getOwnSlot() noexcept;
    const velk::group::Slot& getOwnSlot() const noexcept;
    /** The group record the audio path uses: the registry's, or the private one when the registry was full. */
    velk::group::GroupState& getOwnGroupState() noexcept;

    juce::AudioProcessorValueTreeState& getParameters() noexcept { return parameters; }
    ShownPreset& getShownPreset() noexcept { return shownPreset; }
    /** Tells the views that the settings changed as a whole (a user preset was applied). Any thread. */
    void raiseStateRevision() noexcept { ++stateRevision; }

    /** Set and cleared by the editor (message thread); called when a Bus begins riding this trim. */
    std::function<void()> onRemoteTrimGesture;

private:
    void finishConstruction();
    void joinRegistry();
    bool hasRegistrySlot() const noexcept { return slotIndex >= 0; }

    velk::dsp::ChannelBlockParams readChannelParams (const velk::group::Slot& own, const velk::group::GroupState& group) const noexcept;
    velk::dsp::BusBlockParams readBusParams() const noexcept;
    void crossfadeAndMeasure (float* const* channels, int numChannels, int offset, int length, float bypassTarget,
                              float* blockPeak) noexcept;
    juce::String getEffectiveLabel() const;

    ShownPreset shownPreset;
    std::atomic<int> shownPresetRevision { 0 };
    std::atomic<int> programChangeCount { 0 };
    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int> stateRevision { 0 };
    std::atomic<float> phaseCorrelation { 1.0f };
    std::atomic<float> preMasterPeak { 0.0f };
    velk::group::Registry* registry;
    int slotIndex = -1;
    velk::group::Slot fallbackSlot;
    velk::group::GroupState fallbackGroup;
    std::atomic<int> mode { velk::group::modeChannel };
    std::uint64_t instanceSeed = 0;
    std::uint64_t lastVoicingSeed = 0;
    juce::CriticalSection labelLock;
    juce::String userLabel;
    juce::String hostTrackName;

    // Audio path. Both chains are prepared whatever the mode, so a mode change needs no re-preparation.
    velk::dsp::ChannelChain channelChain;
    velk::dsp::BusChain busChain;
    juce::AudioBuffer<float> dryBuffer;   // the sanitised input of the current sub-block
    float bypassMix = -1.0f;              // 0 processed, 1 dry; -1 jumps to the target at the next block
    float bypassStep = 0.0f;              // per sample: a 12 ms fade
    int lastVarSlot = -1;                 // the voicing row last applied to the Channel's transformer stage

    // Cached once by the constructor; the audio path never searches the parameter tree.
    struct RawValues
    {
        std::atomic<float>* tone = nullptr;
        std::atomic<float>* trim = nullptr;
        std::atomic<float>* allsat = nullptr;
        std::atomic<float>* mix = nullptr;
        std::atomic<float>* push = nullptr;
        std::atomic<float>* space = nullptr;
        std::atomic<float>* busout = nullptr;
        std::atomic<float>* comp = nullptr;
        std::atomic<float>* width = nullptr;
        std::atomic<float>* eqLow = nullptr;
        std::atomic<float>* eqLowMid = nullptr;
        std::atomic<float>* eqHighMid = nullptr;
        std::atomic<float>* eqAir = nullptr;
    } raw;

    struct Switches
    {
        palven::BoolParam* eqOn = nullptr;
        palven::BoolParam* pushOn = nullptr;
        palven::BoolParam* spaceOn = nullptr;
        palven::BoolParam* widthOn = nullptr;
        palven::BoolParam* flood = nullptr;
        palven::BoolParam* mute = nullptr;
        palven::BoolParam* bypass = nullptr;
    } switches;

    juce::RangedAudioParameter* trimParameter = nullptr;

    juce::CriticalSection stateLock;
    juce::ValueTree otherSlotState;
    std::atomic<bool> usingB { false };
    std::atomic<int> currentProgram { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkSummingAudioProcessor)
};
