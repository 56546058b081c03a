// Glue that needs both the processor and the editor: JUCE's wrappers enter the product here.
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessorEditor* VelkSummingAudioProcessor::createEditor()
{
    return new VelkSummingAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelkSummingAudioProcessor();
}
