#pragma once

// What the desk's real-time run needs from its X server beyond what JUCE does with it: a screen that looks like
// a 60 Hz monitor under a window manager (so that JUCE paces its vertical blanks as on a real desktop), the
// server's own CPU time (it draws every pixel the editor sends), and a count of the pixels that reach the
// editor's window. Kept apart from the JUCE code: the X headers define macros that clash with it. Linux only;
// elsewhere every answer is "unknown".

#include <memory>
#include <string>
#include <vector>

namespace velk::desk
{
/** Gives the first screen of `display` a mode of `width` x `height` at `hz` vertical blanks a second and the
    work area a window manager would announce. JUCE reads the blank rate from the mode, and only for screens
    that have a work area: on a bare server it falls back to 100 blanks a second. Call it before JUCE
    connects. False when the server refused either. */
bool makeDisplayLikeAMonitor (const std::string& display, int width, int height, int hz);

/** CPU seconds (user and system) that process `pid` has used so far; negative when unknown. */
double processCpuSeconds (int pid);

/** Counts the pixels drawn into one window, from the X server's damage reports (one raw rectangle per drawing
    request), on an X connection and a thread of its own. */
class DamageCounter
{
public:
    struct Area
    {
        int x, y, width, height;
    };

    struct Totals
    {
        double pixels = 0.0;
        long rectangles = 0;
        std::vector<Area> areas; // every rectangle drawn, in the window's coordinates
    };

    DamageCounter();
    ~DamageCounter();

    DamageCounter (const DamageCounter&) = delete;
    DamageCounter& operator= (const DamageCounter&) = delete;

    /** Starts counting what is drawn into `window` (an X window id) from now on; false without the DAMAGE
        extension or a connection. */
    bool start (const std::string& display, unsigned long window);

    /** Stops counting and answers what was drawn since start. */
    Totals stop();

private:
    struct Session;
    std::unique_ptr<Session> session;
};
} // namespace velk::desk
