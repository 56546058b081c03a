#include "uikit/ui/FrameWatchdog.h"

namespace loom7::ui
{
double FrameWatchdog::nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void FrameWatchdog::tick (double now)
{
    if (gate && !gate())
    {
        armedSinceSeconds = -1.0;
        lastFrameSeconds = -1.0;
        return;
    }

    if (armedSinceSeconds < 0.0)
        armedSinceSeconds = now;

    // Fresh vertical blanks, or a gate opened moments ago: the real frame clock is (or may soon be) running.
    if (now - juce::jmax (lastVBlankSeconds, armedSinceSeconds) < staleSeconds)
    {
        lastFrameSeconds = -1.0;
        return;
    }

    const auto elapsedMs = lastFrameSeconds >= 0.0 ? juce::jlimit (0.0, 100.0, (now - lastFrameSeconds) * 1000.0)
                                                   : 1000.0 / juce::jmax (1, rateHz);
    lastFrameSeconds = now;

    if (onFrame)
        onFrame ((float)elapsedMs);
}
} // namespace loom7::ui
