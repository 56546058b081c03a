// Kept apart from the test cases: the X headers define macros (None, Bool) that clash with GoogleTest.
#include "tests/support/EmbeddingHost.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace loom7::test
{
namespace
{
    ::Display* asDisplay (void* d)
    {
        // The display is held untyped, so the class header needs no X types; this converts it
        // back.
        return static_cast<::Display*> (d);
    }
} // namespace

EmbeddingHost::EmbeddingHost()
{
    // Without DISPLAY the constructor returns early and no display is opened.
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr)
        return;

    auto* d = XOpenDisplay (name);
    if (d == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // XTest is needed for the faked pointer events; without it the connection is closed and
    // display is not set.
    if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        return;
    }
    display = d;

    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // The starting pointer position is recorded so the first moveTo moves from where the pointer
    // really is.
    if (XQueryPointer (d, DefaultRootWindow (d), &root, &child, &x, &y, &wx, &wy, &mask))
        pointer = { x, y };
}

EmbeddingHost::~EmbeddingHost()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

unsigned long EmbeddingHost::openWindow (juce::Rectangle<int> screenArea)
{
    auto* d = asDisplay (display);
    // Border width 0 and a black background.
    const auto window = XCreateSimpleWindow (d, DefaultRootWindow (d), screenArea.getX(), screenArea.getY(),
                                             (unsigned) screenArea.getWidth(), (unsigned) screenArea.getHeight(), 0,
                                             0, BlackPixel (d, DefaultScreen (d)));
    XMapWindow (d, window);
    // XSync waits until the server has processed the map request before the window id is returned.
    sync();
    return window;
}

void EmbeddingHost::moveWindow (unsigned long window, juce::Point<int> screenTopLeft)
{
    XMoveWindow (asDisplay (display), window, screenTopLeft.x, screenTopLeft.y);
    sync();
}

void EmbeddingHost::raiseWindow (unsigned long window)
{
    XRaiseWindow (asDisplay (display), window);
    sync();
}

unsigned long EmbeddingHost::openFocusWindow (unsigned long hostWindow)
{
    auto* d = asDisplay (display);
    XSetWindowAttributes attributes {};
    // A 1×1 InputOnly child at (-1,-1) draws nothing and serves as a focus target inside the host
    // window.
    const auto window = XCreateWindow (d, hostWindow, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &attributes);
    XMapWindow (d, window);
    sync();
    return window;
}

void EmbeddingHost::focus (unsigned long window)
{
    // With RevertToParent, focus passes to the parent if this window becomes unviewable.
    XSetInputFocus (asDisplay (display), window, RevertToParent, CurrentTime);
    sync();
}

unsigned long EmbeddingHost::focusedWindow()
{
    ::Window window = 0;
    int revertTo = 0;
    XGetInputFocus (asDisplay (display), &window, &revertTo);
    return window;
}

bool EmbeddingHost::focusIsInside (unsigned long window)
{
    auto* d = asDisplay (display);
    // Walks up from the focused window through its parents; 0 (no focus) and PointerRoot end the
    // search as outside.
    for (auto w = (::Window) focusedWindow(); w != 0 && w != PointerRoot;)
    {
        if (w == window)
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (! XQueryTree (d, w, &root, &parent, &children, &count))
            return false;
        // XQueryTree allocates the child list, which must be freed even though only the parent is
        // used.
        if (children != nullptr)
            XFree (children);
        // Reaching a child of the root means the requested window was not an ancestor.
        if (parent == root)
            return false;
        w = parent;
    }
    return false;
}

void EmbeddingHost::tellEmbeddedEditors (unsigned long hostWindow, bool haveTheKeyboard)
{
    auto* d = asDisplay (display);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (! XQueryTree (d, hostWindow, &root, &parent, &children, &count))
        return;

    // XEMBED_FOCUS_IN, XEMBED_FOCUS_OUT and the XEMBED_FOCUS_CURRENT detail from the XEmbed
    // protocol.
    constexpr long xembedFocusIn = 4, xembedFocusOut = 5, xembedFocusCurrent = 0;
    // Each direct child of the host window gets the message; deeper descendants are not addressed.
    for (unsigned int i = 0; i < count; ++i)
    {
        XEvent message {};
        message.xclient.type = ClientMessage;
        message.xclient.window = children[i];
        message.xclient.message_type = XInternAtom (d, "_XEMBED", False);
        message.xclient.format = 32;
        // In an XEmbed message, l[0] is the time, l[1] the message and l[2] its detail.
        message.xclient.data.l[0] = CurrentTime;
        message.xclient.data.l[1] = haveTheKeyboard ? xembedFocusIn : xembedFocusOut;
        message.xclient.data.l[2] = xembedFocusCurrent;
        XSendEvent (d, children[i], False, NoEventMask, &message);
    }
    if (children != nullptr)
        XFree (children);
    sync();
}

void EmbeddingHost::moveTo (juce::Point<int> screenPoint)
{
    auto* d = asDisplay (display);
    const auto from = pointer;
    // About one step per 20 px: a 100 px move takes 5 motion events, and a zero distance still
    // takes 1.
    const auto steps = juce::jmax (1, juce::roundToInt (from.getDistanceFrom (screenPoint) / 20.0f));
    for (int i = 1; i <= steps; ++i)
    {
        // Integer interpolation, so the last step, with i equal to steps, lands exactly on the
        // target.
        const auto p = from + (screenPoint - from) * i / steps;
        // A screen number of -1 means the current screen.
        XTestFakeMotionEvent (d, -1, p.x, p.y, CurrentTime);
    }
    // The position is tracked here, not queried, so it goes stale if the pointer moves by other
    // means.
    pointer = screenPoint;
    sync();
}

void EmbeddingHost::press (int button)
{
    XTestFakeButtonEvent (asDisplay (display), (unsigned) button, True, CurrentTime);
    sync();
}

void EmbeddingHost::release (int button)
{
    XTestFakeButtonEvent (asDisplay (display), (unsigned) button, False, CurrentTime);
    sync();
}

void EmbeddingHost::wheel (int notches)
{
    // X reports the wheel as presses of buttons 4 (up) and 5 (down).
    const auto button = notches > 0 ? 4 : 5;
    // Zero notches send nothing; a negative count presses button 5 that many times.
    for (int i = 0; i < std::abs (notches); ++i)
    {
        press (button);
        release (button);
    }
}

void EmbeddingHost::sync()
{
    // False keeps queued events instead of discarding them.
    XSync (asDisplay (display), False);
}
} // namespace loom7::test
