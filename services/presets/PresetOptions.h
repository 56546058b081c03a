#pragma once

// The preset store's configuration for this plug-in's processor.

#include "services/presets/PresetManager.h"

class VelkSummingAudioProcessor;

namespace palven::presets
{
/** Options for the Bus's user presets: product "Vlk1", folder "Velk Summing", the Channel controls and the bypass
    left out, the processor's shown preset mirrored, and a load raising the processor's state revision. */
PresetManager::Options makePresetOptions (VelkSummingAudioProcessor& processor);
} // namespace palven::presets
