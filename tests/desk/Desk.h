#pragma once

// A desk in one process, for looking at the editors without a host: N Channel processors and one Bus of the
// module's registry, each track named and coloured, fed with test audio block by block, and editors that are
// ticked frame by frame and written out as PNG snapshots. Used by the desk program and by the editor's tests.
// Message thread only.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "tests/support/ScopedEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velk::desk
{
/** For the desk program and the benchmarks, which run outside ctest's environment: a home folder of their
    own (HOME, XDG folders, APPDATA) and no update check, set before JUCE starts and undone at the end, so an
    editor never touches the user's settings or the network. */
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    const juce::File& getFolder() const noexcept { return folder; }

private:
    void set (const char* name, const juce::String& value);

    juce::File folder;
    std::vector<std::unique_ptr<loom7::test::ScopedEnvironment>> variables;
};

class Desk
{
public:
    static constexpr double sampleRate = 48000.0;
    /** One block per editor frame of 16.67 ms. */
    static constexpr int blockSize = 800;
    static constexpr float frameMs = 1000.0f * blockSize / static_cast<float> (sampleRate);

    /** `lanes` Channels and one Bus in group `group` (1..8), prepared and named. */
    explicit Desk (int lanes, int group = 1);
    ~Desk();

    int getNumChannels() const noexcept { return static_cast<int> (channels.size()); }
    VelkSummingAudioProcessor& channel (int index) { return *channels[static_cast<size_t> (index)]; }
    /** The Channel that holds registry slot `slot` (a lane's slot), or null when none of the desk's does. */
    VelkSummingAudioProcessor* channelInSlot (int slot);
    VelkSummingAudioProcessor& bus() { return *busProcessor; }

    /** One more Channel of the desk's group, named and coloured as the next track, prepared and fed from the
        next block on: a track that joins while editors are open. */
    VelkSummingAudioProcessor& addChannel();

    /** Deletes Channel `index` as a host deletes its track while editors are open: it leaves the group at once. */
    void removeChannel (int index);

    /** The name track `index` gets from its host. */
    static juce::String trackName (int index);

    /** One block of test audio through every Channel (silence when `silent`), then their sum through the Bus. */
    void feedBlock();

    /** Feeds every Channel silence: a desk that plays nothing, for the cost of an editor with still meters.
        Set it before the audio runs. */
    bool silent = false;

    /** An editor for a processor, at the given size (its mode's default when 0), ticked as if showing. */
    std::unique_ptr<VelkSummingAudioProcessorEditor> openEditor (VelkSummingAudioProcessor& processor, int width = 0,
                                                                 int height = 0);

    /** `frames` frames: a block of audio, then one frame tick of every editor. */
    void run (const std::vector<VelkSummingAudioProcessorEditor*>& editors, int frames);

    /** The component painted into an image as on screen (scale 1) and written as PNG. */
    static bool writeSnapshot (juce::Component& component, const juce::File& file);

private:
    void prepare (VelkSummingAudioProcessor& processor);
    /** Writes track `index`'s test audio for the next block into channelBuffer. */
    void fillTrack (size_t index);

    int group = 1;
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> channels;
    std::unique_ptr<VelkSummingAudioProcessor> busProcessor;
    juce::AudioBuffer<float> channelBuffer;
    juce::AudioBuffer<float> busBuffer;
    juce::MidiBuffer midi;
    juce::int64 samplePosition = 0;
};
} // namespace velk::desk
