#include "services/presets/PresetOptions.h"

#include "core/PluginProcessor.h"

namespace palven::presets
{
PresetManager::Options makePresetOptions (VelkSummingAudioProcessor& processor)
{
    PresetManager::Options options;
    options.processor = &processor;
    options.productCode = "Vlk1";
    options.productFolderName = "Velk Summing";
    // A Bus preset never carries the Channel controls, nor the bypass.
    options.excludedParameterIds = { "tone", "mute", "trim", "comp", "bypass" };
    options.afterLoad = [&processor] { processor.raiseStateRevision(); };
    options.shownPreset = &processor.getShownPreset();
    return options;
}
} // namespace palven::presets
