/*
 * Sets up an X server for the desk's real-time runs, and measures what it draws and how much CPU
 * it uses. makeDisplayLikeAMonitor opens its own connection and installs a silent error handler.
 * It then announces a work area on the root window, and creates and applies a RandR mode whose dot
 * clock yields the requested rate, keeping that mode after the connection closes.
 * processCpuSeconds reads a process's user and system ticks from /proc. DamageCounter::start opens
 * a second connection, watches one window for raw damage and hands the connection to a reader
 * thread that sums each report into the Session's totals; stop signals, joins and releases it, and
 * the destructor calls stop.
 */
#include "tests/desk/DeskXDisplay.h"

#if defined(__linux__)
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
 #include <X11/extensions/Xdamage.h>
 #include <X11/extensions/Xrandr.h>
 #include <poll.h>
 #include <unistd.h>

 #include <atomic>
 #include <cstring>
 #include <fstream>
 #include <sstream>
 #include <thread>
#endif

namespace velk::desk
{
#if defined(__linux__)
namespace
{
    // Errors from a bare server's extensions end the process under Xlib's default handler; the callers here
    // check each step's answer instead.
    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    bool announceWorkArea (Display* x, Window root, int width, int height)
    {
        // The four cardinals are x, y, width and height of the usable area, anchored at the root's
        // top-left corner.
        const long area[4] = { 0, 0, width, height };
        // Passing False for only_if_exists makes the server create the atom when it is missing, so
        // None comes back only on failure.
        const auto atom = XInternAtom (x, "_NET_WORKAREA", False);
        XChangeProperty (x, root, atom, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (area), 4);
        return atom != None;
    }

    bool setModeAt (Display* x, Window root, int width, int height, int hz)
    {
        int eventBase = 0, errorBase = 0;
        // Without RandR no mode can be made; the event and error bases are not used further.
        if (! XRRQueryExtension (x, &eventBase, &errorBase))
            return false;

        auto* screen = XRRGetScreenResources (x, root);
        if (screen == nullptr)
            return false;

        auto ok = false;
        // Only the first output is configured, and a screen with no output or no CRTC leaves ok
        // false.
        if (screen->noutput > 0 && screen->ncrtc > 0)
        {
            auto output = screen->outputs[0];
            auto* info = XRRGetOutputInfo (x, screen, output);
            // Drives the CRTC the output already uses, or the screen's first CRTC when the output
            // has none or its info could not be read.
            const auto crtc = info != nullptr && info->crtc != None ? info->crtc : screen->crtcs[0];
            if (info != nullptr)
                XRRFreeOutputInfo (info);

            // No blanking intervals: the rate is the dot clock over the visible pixels.
            const auto name = std::to_string (width) + "x" + std::to_string (height) + "@" + std::to_string (hz);
            XRRModeInfo mode {};
            mode.width = (unsigned int) width;
            mode.height = (unsigned int) height;
            mode.hTotal = (unsigned int) width;
            mode.vTotal = (unsigned int) height;
            // The refresh rate is dotClock / (hTotal * vTotal): for 1920x1080 at 60 this sets
            // 124416000, and 124416000 / 2073600 gives exactly 60.
            mode.dotClock = (unsigned long) width * (unsigned long) height * (unsigned long) hz;
            // `name` stays in scope until after XRRCreateMode has sent it, so the borrowed pointer
            // remains valid for that call.
            mode.name = const_cast<char*> (name.c_str());
            mode.nameLength = (unsigned int) name.size();

            const auto id = XRRCreateMode (x, root, &mode);
            if (id != None)
            {
                // The mode joins the output's list first, so the CRTC can then be set to it on
                // that output.
                XRRAddOutputMode (x, output, id);
                ok = XRRSetCrtcConfig (x, screen, crtc, CurrentTime, 0, 0, id, RR_Rotate_0, &output, 1) == RRSetConfigSuccess;
            }
        }
        // Freed on every path past the null check, whether or not a mode was made.
        XRRFreeScreenResources (screen);
        return ok;
    }
} // namespace

bool makeDisplayLikeAMonitor (const std::string& display, int width, int height, int hz)
{
    auto* x = XOpenDisplay (display.c_str());
    if (x == nullptr)
        return false;

    // The previous handler is restored only after XCloseDisplay, so errors that arrive while
    // closing still go to ignoreXError.
    const auto previous = XSetErrorHandler (ignoreXError);
    const auto root = DefaultRootWindow (x);
    // Short-circuits: when announcing the work area fails, no mode is attempted.
    const auto ok = announceWorkArea (x, root, width, height) && setModeAt (x, root, width, height, hz);
    // The mode is this connection's resource: without this it would go, and the screen revert, when it closes.
    XSetCloseDownMode (x, RetainPermanent);
    // Waits for the server to process everything sent, so its errors arrive while ignoreXError is
    // installed.
    XSync (x, False);
    XCloseDisplay (x);
    XSetErrorHandler (previous);
    return ok;
}

double processCpuSeconds (int pid)
{
    if (pid <= 0)
        return -1.0;

    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    if (! std::getline (file, line))
        return -1.0;

    // The command name (field 2) is in parentheses and may hold spaces: count fields after its closing one.
    const auto close = line.rfind (')');
    if (close == std::string::npos)
        return -1.0;
    // Skips the ')' and the space after it, so for "12 (a b) S 1 ..." the stream starts at S,
    // which is field 3.
    std::istringstream fields (line.substr (close + 2));
    std::string field;
    unsigned long long userTicks = 0, systemTicks = 0;
    // Stops after field 15, or earlier if the line runs short, which leaves the missing ticks at
    // zero.
    for (int index = 3; index <= 15 && fields >> field; ++index)
    {
        if (index == 14)
            userTicks = std::stoull (field);
        else if (index == 15)
            systemTicks = std::stoull (field);
    }
    // Ticks convert to seconds by the clock rate: at 100 ticks a second, 250 user plus 50 system
    // ticks give 3.0.
    return (double) (userTicks + systemTicks) / (double) ::sysconf (_SC_CLK_TCK);
}

// Holds one start's state. The connection and damage handle are set before the reader thread
// starts and released only after it joins, and the totals are read only after that join, so the
// flag `stopping` is the one field both threads touch at once.
struct DamageCounter::Session
{
    Display* x = nullptr;
    Damage damage = 0;
    int damageEventBase = 0;
    std::atomic<bool> stopping { false };
    Totals totals;
    std::thread reader;

    // Takes every event already queued without blocking, adding up the damage reports and dropping
    // all other events.
    void drain()
    {
        while (XPending (x) > 0)
        {
            XEvent event;
            XNextEvent (x, &event);
            if (event.type == damageEventBase + XDamageNotify)
            {
                const auto& area = reinterpret_cast<const XDamageNotifyEvent&> (event).area;
                // Pixels are summed per report, so overlaps count again: two 10x10 reports over
                // the same spot add 200.
                totals.pixels += (double) area.width * (double) area.height;
                ++totals.rectangles;
                totals.areas.push_back ({ area.x, area.y, area.width, area.height });
            }
        }
    }

    void read()
    {
        pollfd readable { ConnectionNumber (x), POLLIN, 0 };
        // poll wakes the thread as soon as the server writes, or after 50 ms at most, so the stop
        // flag is seen within that time.
        while (! stopping.load())
        {
            ::poll (&readable, 1, 50);
            // XPending also reads what has arrived on the socket, so drain runs after each wake-up
            // whether poll saw data or timed out.
            drain();
        }
        // What the server drew before the stop and has not yet told.
        XSync (x, False);
        // The second drain takes the reports that the XSync round trip pulled in.
        drain();
    }
};

DamageCounter::DamageCounter() = default;

// Joins a running reader before the Session is freed.
DamageCounter::~DamageCounter()
{
    stop();
}

bool DamageCounter::start (const std::string& display, unsigned long window)
{
    // A second start ends the running session first and discards its totals.
    stop();
    auto s = std::make_unique<Session>();
    s->x = XOpenDisplay (display.c_str());
    // On failure the new Session is freed by its unique_ptr and `session` stays empty, since the
    // stop above has already reset it.
    if (s->x == nullptr)
        return false;

    int errorBase = 0;
    if (! XDamageQueryExtension (s->x, &s->damageEventBase, &errorBase))
    {
        XCloseDisplay (s->x);
        return false;
    }

    // Raw rectangles: every drawing request is reported as drawn, even over an area already damaged.
    s->damage = XDamageCreate (s->x, (Drawable) window, XDamageReportRawRectangles);
    // The damage object exists on the server before start returns, so drawing done after start is
    // reported.
    XSync (s->x, False);
    // The thread holds a raw pointer: `session` keeps ownership, and stop joins the thread before
    // resetting it.
    s->reader = std::thread ([raw = s.get()] { raw->read(); });
    session = std::move (s);
    return true;
}

DamageCounter::Totals DamageCounter::stop()
{
    // Without a session this returns empty totals, so a second stop or a failed start gives zeros.
    if (session == nullptr)
        return {};

    // Set before join: the reader sees it within one 50 ms poll, then does its final sync and
    // drain.
    session->stopping = true;
    session->reader.join();
    // Damage and connection are released only after the join, so the reader never uses a closed
    // connection.
    XDamageDestroy (session->x, session->damage);
    XCloseDisplay (session->x);
    // Copied out before the reset frees the Session.
    const auto totals = session->totals;
    session.reset();
    return totals;
}
#else
// Off Linux there is no X server to use: false, -1 and empty totals, and start never counts.
bool makeDisplayLikeAMonitor (const std::string&, int, int, int) { return false; }
double processCpuSeconds (int) { return -1.0; }
struct DamageCounter::Session {};
DamageCounter::DamageCounter() = default;
DamageCounter::~DamageCounter() = default;
bool DamageCounter::start (const std::string&, unsigned long) { return false; }
DamageCounter::Totals DamageCounter::stop() { return {}; }
#endif
} // namespace velk::desk
