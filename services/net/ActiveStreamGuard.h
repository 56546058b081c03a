#pragma once

// Publishes the request being read so that another thread can cancel it, and withdraws it, under the same
// lock the canceller takes, before the request object goes away. A canceller therefore sees either the live
// stream or an empty slot, never a stream being destroyed.

#include <juce_core/juce_core.h>

namespace palven::web
{
class ActiveStreamGuard
{
public:
    ActiveStreamGuard (juce::CriticalSection& streamLock, juce::WebInputStream*& streamSlot, juce::WebInputStream& stream)
        : lock (&streamLock), slot (&streamSlot)
    {
        const juce::ScopedLock sl (*lock);
        *slot = &stream;
    }

    ~ActiveStreamGuard()
    {
        const juce::ScopedLock sl (*lock);
        *slot = nullptr;
    }

    ActiveStreamGuard (const ActiveStreamGuard&) = delete;
    ActiveStreamGuard& operator= (const ActiveStreamGuard&) = delete;

private:
    juce::CriticalSection* lock;
    juce::WebInputStream** slot;
};
} // namespace palven::web
