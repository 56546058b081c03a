#pragma once

#include <juce_core/juce_core.h>

/** Which factory program or user preset the editor shows. The host's state saving, the editor and the preset
    store may use it from different threads: every access copies or swaps under a small spin lock. */
struct ShownPreset
{
    struct Value
    {
        int factoryProgram = -1;          // 0..8, -1 for none
        juce::String userPresetName;      // empty for none
    };

    /** A copy of both fields. Any thread. */
    Value get() const
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        return { factoryProgram, userPresetName };
    }

    /** Sets the user preset's name; leaves the factory program alone. The old name is released outside the lock. */
    void setUserPreset (const juce::String& name)
    {
        juce::String swapped (name);
        const juce::SpinLock::ScopedLockType sl (lock);
        userPresetName.swapWith (swapped);
    }

    void clearUserPreset() { setUserPreset ({}); }

    mutable juce::SpinLock lock;
    int factoryProgram = -1;
    juce::String userPresetName;
};
