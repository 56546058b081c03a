#pragma once

// What a restore promises for any bytes a host may hand over, checked by the state fuzzer and by the replay of
// its seed corpus in velk_tests:
//   - a block that is not a saved state changes nothing: the next save is the same and no revision moves;
//   - whatever the instance holds afterwards saves as a block that it reads back, and saving again after that
//     restore gives the same bytes (nothing is lost between a save and a restore).

#include "core/PluginProcessor.h"
#include "core/SessionState.h"

#include <string>

namespace velk::state::fuzz
{
inline juce::MemoryBlock save (VelkSummingAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** An empty text when the promises hold for `size` bytes at `data`, else what broke. */
inline std::string checkRestore (VelkSummingAudioProcessor& processor, const void* data, int size)
{
    const auto before = save (processor);
    const int revision = processor.getStateRevision();
    const int shownRevision = processor.getShownPresetRevision();

    const auto xml = readStateXml (data, size);
    const bool isState = xml != nullptr && xml->getTagName() == "VelkSummingState";

    processor.setStateInformation (data, size);
    const auto after = save (processor);

    if (! isState)
    {
        if (after != before)
            return "a rejected block changed the saved state";
        if (processor.getStateRevision() != revision || processor.getShownPresetRevision() != shownRevision)
            return "a rejected block raised a revision";
    }
    else if (processor.getStateRevision() - revision < 3 || processor.getShownPresetRevision() != shownRevision + 1)
    {
        return "an accepted block did not raise the revisions";
    }

    const auto savedXml = readStateXml (after.getData(), (int) after.getSize());
    if (savedXml == nullptr || savedXml->getTagName() != "VelkSummingState")
        return "the saved state does not read back";

    processor.setStateInformation (after.getData(), (int) after.getSize());
    if (save (processor) != after)
        return "restoring a saved state and saving again changed it";

    return {};
}
} // namespace velk::state::fuzz
