// The test programs' own ground: JUCE messages must reach the message thread, or every test of a timer,
// an async update or a dialog callback would wait in vain.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

#ifdef _WIN32
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>

TEST (MessageDelivery, AsyncCallReachesTheMessageThread)
{
    // Under Wine this needs an X display (cmake/wine-session.sh): without one, JUCE's hidden message window
    // cannot be created and posted messages are dropped.
    // Shared: a message dropped now and dispatched later must not write to a finished test's stack.
    const auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    for (int attempt = 0; attempt < 200 && ! *delivered; ++attempt)
    {
        MSG message;
        while (::PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage (&message);
            ::DispatchMessageW (&message);
        }
        if (! *delivered)
            ::Sleep (5);
    }

    EXPECT_TRUE (*delivered);
}
#endif
