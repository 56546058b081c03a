// The processor's program interface and its A/B slots. Every writing operation holds the state lock, so a
// program change, an A/B switch, COPY, a save and a restore never interleave.
#include "core/FactoryPrograms.h"

#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"

namespace
{
bool isFactoryProgram (int index) noexcept
{
    return index >= 0 && index < velk::numFactoryPrograms;
}

// Writes a value in the parameter's own units, as a host would see it written by the plug-in. A parameter
// missing from the layout is skipped.
void setInOwnUnits (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value)
{
    if (auto* p = parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (value)));
}
} // namespace

int VelkSummingAudioProcessor::getNumPrograms() { return velk::numFactoryPrograms; }
int VelkSummingAudioProcessor::getCurrentProgram() { return currentProgram.load(); }

const juce::String VelkSummingAudioProcessor::getProgramName (int index)
{
    return isFactoryProgram (index) ? juce::String (velk::factoryProgramTable[index].name) : juce::String();
}

// Factory program names are fixed.
void VelkSummingAudioProcessor::changeProgramName (int, const juce::String&) {}

void VelkSummingAudioProcessor::setCurrentProgram (int index)
{
    if (! isFactoryProgram (index))
        return;

    const juce::ScopedLock sl (stateLock);
    currentProgram = index;

    {
        // The old name is released after the spin lock: nothing but a swap happens while it is held.
        juce::String previousName;
        const juce::SpinLock::ScopedLockType shown (shownPreset.lock);
        shownPreset.factoryProgram = index;
        previousName.swapWith (shownPreset.userPresetName);
    }

    ++programChangeCount;

    const auto& row = velk::factoryProgramTable[index];
    for (int column = 0; column < velk::numFactoryColumns; ++column)
        setInOwnUnits (parameters, velk::factoryProgramColumns[column], row.values[column]);

    // Every module in, FLOOD out: a program always sounds the same whatever switches it found.
    for (const auto& module : velk::moduleSwitchTable)
        setInOwnUnits (parameters, velk::moduleSwitchId (module), 1.0f);
    setInOwnUnits (parameters, "flood", 0.0f);

    ++stateRevision;
}

//============================================================================== A/B slots
void VelkSummingAudioProcessor::setUsingB (bool useB)
{
    const juce::ScopedLock sl (stateLock);
    if (useB == usingB.load())
        return;

    // copyState flushes the parameters into the tree and copies it under the tree's lock.
    auto live = parameters.copyState();

    // The other slot only ever holds a "PARAMETERS" tree (a restore refuses anything else), so the live
    // state keeps its type and the next save still finds the parameters.
    if (otherSlotState.isValid())
        parameters.replaceState (otherSlotState);

    otherSlotState = live;
    usingB = useB;
    ++stateRevision;
}

void VelkSummingAudioProcessor::copyToOtherSlot()
{
    const juce::ScopedLock sl (stateLock);
    otherSlotState = parameters.copyState();
}
