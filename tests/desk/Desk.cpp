/*
 * Runs summing processors as a small desk so their editors can be looked at without a host. Each
 * Channel gets a track name, a colour and staggered settings, and is prepared at 48 kHz in
 * 800-sample blocks. feedBlock fills one shared stereo buffer with a pulsed sine per track and
 * runs it through that Channel. It adds each result at a quarter gain into the bus buffer, which
 * the Bus then processes, and samplePosition moves on so the next block continues each waveform.
 * PrivateHome points home and config variables at a temporary folder for its lifetime.
 */
#include "tests/desk/Desk.h"

#include <cmath>

namespace velk::desk
{
namespace
{
    const char* const trackNames[] = {"Kick", "Snare", "Hats", "Bass", "Keys", "Guitar L", "Guitar R", "Lead Vocal",
                                      "Backing Vox", "Pad", "Strings", "Brass", "Organ", "Room Mics", "FX Return",
                                      "Percussion"};
    const juce::uint32 trackColours[] = {0xffe0524a, 0xffe69a3c, 0xffd9c94a, 0xff6cc06a, 0xff4ab5c9,
                                         0xff5a7fe0, 0xff9a6ae0, 0xffd865b8};

    // Converts a value in the parameter's own range to the 0..1 form the host call takes; an
    // unknown id is skipped without error.
    void setParameter (VelkSummingAudioProcessor& processor, const char* id, float value)
    {
        if (auto* parameter = processor.getParameters().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
} // namespace

// A fresh UUID in the folder name gives every run a home of its own.
PrivateHome::PrivateHome()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velk-desk-" + juce::Uuid().toString()))
{
    folder.createDirectory();
    set ("HOME", folder.getFullPathName());
    set ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName());
    set ("XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName());
    set ("XDG_CACHE_HOME", folder.getChildFile (".cache").getFullPathName());
    set ("APPDATA", folder.getChildFile ("AppData").getChildFile ("Roaming").getFullPathName());
    set ("PALVEN_NO_UPDATE_CHECK", "1");
}

PrivateHome::~PrivateHome()
{
    while (!variables.empty())
        variables.pop_back(); // the last set is the first restored
    // The folder is removed only after every variable has been restored.
    folder.deleteRecursively();
}

void PrivateHome::set (const char* name, const juce::String& value)
{
    variables.push_back (std::make_unique<loom7::test::ScopedEnvironment> (name, value.toStdString()));
}

Desk::Desk (int lanes, int groupNumber) : group (groupNumber)
{
    // A negative lane count gives no Channels.
    for (int i = 0; i < juce::jmax (0, lanes); ++i)
        addChannel();

    busProcessor = std::make_unique<VelkSummingAudioProcessor>();
    busProcessor->setGroup (group);
    busProcessor->setMode (1);
    prepare (*busProcessor);

    channelBuffer.setSize (2, blockSize);
    busBuffer.setSize (2, blockSize);
}

Desk::~Desk()
{
    for (auto& p : channels)
        p->releaseResources();
    busProcessor->releaseResources();
    channels.clear();
    busProcessor.reset();
}

VelkSummingAudioProcessor* Desk::channelInSlot (int slot)
{
    for (auto& p : channels)
        if (p->getSlotIndex() == slot)
            return p.get();
    return nullptr;
}

VelkSummingAudioProcessor& Desk::addChannel()
{
    const auto i = static_cast<int> (channels.size());
    auto& p = *channels.emplace_back (std::make_unique<VelkSummingAudioProcessor>());
    p.setGroup (group);
    juce::AudioProcessor::TrackProperties track;
    track.name = trackName (i);
    // The colours repeat every eight tracks, so track 9 gets the same colour as track 1.
    track.colour = juce::Colour (trackColours[static_cast<size_t> (i) % std::size (trackColours)]);
    p.updateTrackProperties (track);
    // Staggers the settings per track: for i = 3, tone is (15 + 69) % 100 = 84, comp is 30 and
    // trim is 3 % 5 - 2 = 1, so trim stays within -2..2.
    setParameter (p, "tone", static_cast<float> ((15 + 23 * i) % 100));
    setParameter (p, "comp", static_cast<float> ((10 * i) % 60));
    setParameter (p, "trim", static_cast<float> ((i % 5) - 2));
    prepare (p);
    return p;
}

void Desk::removeChannel (int index)
{
    // `index` must name an existing Channel; it is released before erase destroys it.
    const auto at = channels.begin() + index;
    (*at)->releaseResources();
    channels.erase (at);
}

juce::String Desk::trackName (int index)
{
    const auto n = static_cast<int> (std::size (trackNames));
    const auto base = juce::String (trackNames[index % n]);
    // The names repeat with a number once the list runs out: with 16 names, index 17 gives "Snare
    // 2".
    return index < n ? base : base + " " + juce::String (index / n + 1);
}

void Desk::prepare (VelkSummingAudioProcessor& processor)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

void Desk::feedBlock()
{
    busBuffer.clear();

    for (size_t i = 0; i < channels.size(); ++i)
    {
        // One buffer serves every track and is processed in place, so it is refilled or cleared
        // before each Channel.
        if (silent)
            channelBuffer.clear();
        else
            fillTrack (i);

        channels[i]->processBlock (channelBuffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            busBuffer.addFrom (ch, 0, channelBuffer, ch, 0, blockSize, 0.25f);
    }

    busProcessor->processBlock (busBuffer, midi);
    // Advancing by a whole block keeps the next block's sine and pulse phase continuous.
    samplePosition += blockSize;
}

void Desk::fillTrack (size_t index)
{
    // Each track its own pitch, level and pulse, so the meters differ and move.
    const auto frequency = 55.0 * (1.0 + 0.37 * static_cast<double> (index));
    // Track 0 is 55 Hz at level 0.7 pulsing once a second; track 2 is about 95.7 Hz at 0.7 / 1.5 ≈
    // 0.47 pulsing twice a second.
    const auto level = 0.7f / (1.0f + 0.25f * static_cast<float> (index % 7));
    const auto pulseHz = 1.0 + 0.5 * static_cast<double> (index % 4);

    for (int s = 0; s < blockSize; ++s)
    {
        const auto t = static_cast<double> (samplePosition + s) / sampleRate;
        // The envelope starts each pulse at 1.0 and decays towards 0.35 until the next one.
        const auto pulse = static_cast<float> (0.35 + 0.65 * std::exp (-6.0 * std::fmod (t * pulseHz, 1.0)));
        const auto sample = level * pulse * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t));
        channelBuffer.setSample (0, s, sample);
        channelBuffer.setSample (1, s, sample * 0.9f);
    }
}

std::unique_ptr<VelkSummingAudioProcessorEditor> Desk::openEditor (VelkSummingAudioProcessor& processor, int width,
                                                                   int height)
{
    auto editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
    // The probe always reports true, so frame ticks update the editor as if it were on screen.
    editor->setShowingProbe ([] { return true; });
    if (width > 0 && height > 0)
        editor->setSize (width, height);
    return editor;
}

void Desk::run (const std::vector<VelkSummingAudioProcessorEditor*>& editors, int frames)
{
    for (int f = 0; f < frames; ++f)
    {
        feedBlock();
        for (auto* editor : editors)
            editor->frameTick (frameMs);
    }
}

bool Desk::writeSnapshot (juce::Component& component, const juce::File& file)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    file.getParentDirectory().createDirectory();
    // The old file is deleted first because a FileOutputStream appends to an existing file.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace velk::desk
