/*
 * Checks that the guard puts the stream's address in the shared slot while it lives and sets the
 * slot back to null when it ends. The slot is read under the same lock the guard gets.
 */
#include "services/net/ActiveStreamGuard.h"

#include <gtest/gtest.h>

namespace
{
TEST (ActiveStreamGuard, SlotHoldsTheStreamExactlyWhileGuarded)
{
    juce::CriticalSection lock;
    juce::WebInputStream* slot = nullptr;

    // Never connected: the stream only needs to exist.
    juce::WebInputStream stream (juce::URL ("http://127.0.0.1:9/"), false);
    {
        const palven::web::ActiveStreamGuard guard (lock, slot, stream);
        const juce::ScopedLock sl (lock);
        EXPECT_EQ (slot, &stream);
    }

    const juce::ScopedLock sl (lock);
    EXPECT_EQ (slot, nullptr);
}
} // namespace
