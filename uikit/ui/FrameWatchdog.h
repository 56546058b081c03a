#pragma once

// A fallback frame clock. The editor's frames normally come from the vertical-blank callback; when those
// stop arriving (a host hides the window without telling it, a display stops sending them) the watchdog
// drives the same frame callback from a 30 Hz timer until vertical blanks come back. Message thread only.
//
// A frame from here must also flush what it repainted: a window peer may hold repaint areas back until its own
// vertical blank (JUCE 7's Windows peer passes them to the system only from its blank callback or from
// performAnyPendingRepaintsNow), and those blanks are exactly what is missing while the watchdog runs. Where
// they never come at all (Wine, a monitor JUCE cannot match, some remote and virtual display drivers), a window
// whose owner did not flush would keep showing its first paint. The owner does it in onFrame, after its frame,
// on its own peer.

#include <juce_events/juce_events.h>

#include <functional>

namespace loom7::ui
{
class FrameWatchdog : public juce::Timer
{
public:
    /** Seconds of JUCE's high-resolution millisecond counter: the clock of every time handed in here. */
    static double nowSeconds();

    FrameWatchdog() = default;
    ~FrameWatchdog() override = default;

    /** Called from every vertical-blank callback with the time it ran (nowSeconds()). */
    void noteVBlank (double seconds) noexcept { lastVBlankSeconds = seconds; }

    /** Starts the timer at rateHz; the owner stops it before the callbacks' targets go. */
    void start() { startTimerHz (rateHz); }

    /** One timer tick at the given time; timerCallback ticks with nowSeconds(). */
    void tick (double now);

    void timerCallback() override { tick (nowSeconds()); }

    /** Runs one frame, then flushes what that frame repainted to the screen (see the note at the top). */
    std::function<void (float elapsedMs)> onFrame;
    std::function<bool()> gate;      // whether frames are wanted at all (the editor: it is showing)
    double staleSeconds = 0.25;      // vertical blanks older than this count as stopped
    int rateHz = 30;                 // the timer rate; also the assumed rate of the first fallback frame
    double lastVBlankSeconds = -1.0; // -1: none yet
    double armedSinceSeconds = -1.0; // when the gate last opened
    double lastFrameSeconds = -1.0;  // when the watchdog last delivered a frame

private:
    JUCE_DECLARE_NON_COPYABLE (FrameWatchdog)
};
} // namespace loom7::ui
