#include "editor/views/GroupChange.h"

#include "core/PluginProcessor.h"

namespace velk
{
std::function<void (int)> makeGroupChangeAction (juce::Component& view, VelkSummingAudioProcessor& processor)
{
    const juce::Component::SafePointer<juce::Component> safeView (&view);
    auto* target = &processor;
    const int slot = processor.getSlotIndex();
    const auto handle = slot >= 0 ? processor.getRegistry().getHandle (slot) : velk::group::SlotHandle {};
    const int revision = processor.getStateRevision();

    return [safeView, target, slot, handle, revision] (int group)
    {
        // The processor outlives its views, so it is safe to reach while the view still exists.
        if (safeView == nullptr)
            return;
        const bool unchanged = slot >= 0 ? target->getRegistry().isValid (handle)
                                         : target->getStateRevision() == revision;
        if (unchanged)
            target->setGroup (group);
    };
}
} // namespace velk
