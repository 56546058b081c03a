// Kept apart from the test cases: the X headers define macros (None, Bool) that clash with GoogleTest.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/WindowPixels.h"

#include <cstdlib>
#include <cmath>

namespace loom7::test
{
PixelDifference comparePixels (const juce::Image& actual, const juce::Image& expected, int tolerance)
{
    PixelDifference difference;
    if (actual.getBounds() != expected.getBounds())
    {
        difference.count = juce::jmax (actual.getWidth() * actual.getHeight(), expected.getWidth() * expected.getHeight());
        difference.area = actual.getBounds().getUnion (expected.getBounds());
        return difference;
    }

    // Each pixel counts as different when its largest red, green or blue difference is above
    // `tolerance`; alpha is not compared. For example, with tolerance 2, expected (10,10,10)
    // against actual (13,10,9) is a step of 3 and counts, while (12,10,9) does not.
    difference.map = juce::Image (juce::Image::RGB, expected.getWidth(), expected.getHeight(), false);
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData map (difference.map, juce::Image::BitmapData::writeOnly);

    // When the sizes differ, no pixels are compared and the map stays invalid. The count is the
    // larger image's pixel count, so 10x10 against 12x8 gives 100. The area is the union of both
    // bounds.
    for (int y = 0; y < expected.getHeight(); ++y)
    {
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto want = b.getPixelColour (x, y);
            // Both images are read with the same x and y, which is only valid because the size
            // check above returned early for differing bounds.
            const auto got = a.getPixelColour (x, y);
            const auto step = juce::jmax (std::abs (got.getRed() - want.getRed()), std::abs (got.getGreen() - want.getGreen()),
                                          std::abs (got.getBlue() - want.getBlue()));
            if (step > tolerance)
            {
                ++difference.count;
                difference.largestStep = juce::jmax (difference.largestStep, step);
                // The area starts empty and grows to the bounding box of every differing pixel, so
                // it can also include matching pixels that lie between differing ones.
                difference.area = difference.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                            : difference.area.getUnion ({x, y, 1, 1});
                map.setPixelColour (x, y, juce::Colours::magenta);
            }
            else
            {
                // Matching pixels are kept at 35% brightness so the magenta differences stand out
                // in the saved map.
                map.setPixelColour (x, y, want.withMultipliedBrightness (0.35f));
            }
        }
    }
    return difference;
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
    juce::X11Symbols& x11()
    {
        return *juce::X11Symbols::getInstance();
    }

    ::Display* asDisplay (void* d)
    {
        return static_cast<::Display*> (d);
    }

    ::Window windowOf (juce::ComponentPeer& peer)
    {
        // On X11 the peer's native handle is the X window id, carried as a pointer-sized integer.
        return (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
    }
} // namespace

WindowPixels::WindowPixels()
{
    // JUCE connected to the server DISPLAY names; the functions come from the X library JUCE loaded.
    juce::XWindowSystem::getInstance();
    // This opens a connection of its own to the same server, apart from JUCE's. If DISPLAY is
    // unset or the open fails, display stays null, and read and parkPointer then do nothing.
    if (const char* name = std::getenv ("DISPLAY"))
        display = x11().xOpenDisplay (name);
}

WindowPixels::~WindowPixels()
{
    if (display != nullptr)
        x11().xCloseDisplay (asDisplay (display));
}

void WindowPixels::syncJuceDisplay()
{
    // XSync on JUCE's own connection, under JUCE's X lock, returns only once the server has
    // handled every request JUCE has sent so far.
    if (auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay())
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11().xSync (juceDisplay, False);
    }
}

void WindowPixels::paintPendingNow (juce::ComponentPeer& peer)
{
    // The peer holds a paint back while the server has not finished its last one; after a sync it has, and the
    // report of that is in JUCE's queue.
    syncJuceDisplay();
    // The order is: sync so that the report of the previous paint has arrived, let JUCE act on
    // pending paints for this window, paint, and then sync again so those pixels are on the server
    // before anyone reads them.
    juce::XWindowSystem::getInstance()->processPendingPaintsForWindow (windowOf (peer));
    peer.performAnyPendingRepaintsNow();
    syncJuceDisplay();
}

bool WindowPixels::deliverJuceEvents (juce::ComponentPeer& peer, int timeoutMs)
{
    auto* juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    // Without JUCE's display there is nothing to wait for, which counts as success.
    if (juceDisplay == nullptr)
        return true;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        int queued = 0;
        {
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x11().xSync (juceDisplay, False);
            // This loops until, right after a sync, no events are waiting on JUCE's connection. It
            // returns false once the timeout passes with events still queued.
            queued = x11().xPending (juceDisplay);
            if (queued > 0)
            {
                // A message the window does not act on: JUCE's connection has data, and JUCE reads its whole queue.
                XEvent nudge {};
                nudge.xclient.type = ClientMessage;
                nudge.xclient.window = windowOf (peer);
                // The atom is interned by name on each pass; the server hands back the same atom
                // for the same name.
                nudge.xclient.message_type = x11().xInternAtom (juceDisplay, "VELK_TEST_NUDGE", False);
                nudge.xclient.format = 32;
                x11().xSendEvent (juceDisplay, nudge.xclient.window, False, NoEventMask, &nudge);
                x11().xFlush (juceDisplay);
            }
        }
        if (queued == 0)
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // Running the loop for 5 ms gives JUCE the chance to read and dispatch what the nudge made
        // readable before the next check.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

juce::Image WindowPixels::read (juce::ComponentPeer& peer, juce::Rectangle<int> area) const
{
    if (display == nullptr || area.isEmpty())
        return {};

    const auto window = windowOf (peer);
    // The image is taken through this class's own connection, so it sees what the server holds
    // after the syncs on JUCE's connection.
    auto* x = x11().xGetImage (asDisplay (display), window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                               (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int py = 0; py < area.getHeight(); ++py)
        {
            for (int px = 0; px < area.getWidth(); ++px)
            {
                const auto pixel = XGetPixel (x, px, py);
                // Each channel is masked and shifted as a 24-bit server lays it out, red in bits
                // 16 to 23, green in 8 to 15 and blue in 0 to 7.
                out.setPixelColour (px, py, juce::Colour ((juce::uint8) ((pixel & x->red_mask) >> 16),
                                                          (juce::uint8) ((pixel & x->green_mask) >> 8),
                                                          (juce::uint8) (pixel & x->blue_mask)));
            }
        }
    }
    // The X image is freed only after every pixel has been copied into the JUCE image.
    XDestroyImage (x);
    return image;
}

void WindowPixels::parkPointer() const
{
    if (display == nullptr)
        return;

    auto* d = asDisplay (display);
    const auto screen = x11().xDefaultScreen (d);
    // The pointer goes to the screen's last pixel, for example (1279,799) on a 1280x800 screen,
    // and the sync makes sure the warp has happened before this returns.
    x11().xWarpPointer (d, None, x11().xDefaultRootWindow (d), 0, 0, 0, 0, x11().xDisplayWidth (d, screen) - 1,
                        x11().xDisplayHeight (d, screen) - 1);
    x11().xSync (d, False);
}
#else
WindowPixels::WindowPixels() = default;
WindowPixels::~WindowPixels() = default;
void WindowPixels::syncJuceDisplay() {}
void WindowPixels::paintPendingNow (juce::ComponentPeer& peer)
{
    peer.performAnyPendingRepaintsNow();
}
bool WindowPixels::deliverJuceEvents (juce::ComponentPeer&, int)
{
    return true;
}
juce::Image WindowPixels::read (juce::ComponentPeer&, juce::Rectangle<int>) const
{
    return {};
}
void WindowPixels::parkPointer() const {}
#endif

bool takeSystemFocus (juce::Component& window, int timeoutMs)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The peer is asked for focus again every 5 ms until it reports focus. Both this loop and
    // deliverJuceEvents get the full `timeoutMs` each, so the total wait can reach twice it.
    while (! peer->isFocused())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        peer->grabFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    if (! WindowPixels::deliverJuceEvents (*peer, timeoutMs))
        return false;
    // Keyboard focus is given to the window only when neither it nor any child already has it, so
    // a child that holds it keeps it.
    if (! window.hasKeyboardFocus (true))
        window.grabKeyboardFocus();
    return true;
}

//==============================================================================
HostWindow::HostWindow (juce::Component& c) : content (c)
{
    setOpaque (true);
    addAndMakeVisible (content);
    content.setTopLeftPosition (0, 0);
    // The content sits at the top-left, with a strip of stripHeight pixels below it that this
    // window paints itself.
    setSize (content.getWidth(), content.getHeight() + stripHeight);
}

HostWindow::~HostWindow()
{
    removeFromDesktop();
    // The content is only a reference and belongs elsewhere, so it is detached here rather than
    // left as a child.
    removeChildComponent (&content);
}

bool HostWindow::open()
{
    // The pointer is parked before the window appears, so the window opens with no pointer over
    // the content.
    pixels.parkPointer();
    addToDesktop (0);
    setTopLeftPosition (0, 0);
    setVisible (true);

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    // This waits, up to 5 s, until the content is showing and the window has painted at least
    // once.
    while (! content.isShowing() || paintCount == 0)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return takeSystemFocus (*this) && flush();
}

juce::Rectangle<int> HostWindow::stripArea() const
{
    return getLocalBounds().removeFromBottom (stripHeight);
}

void HostWindow::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillRect (stripArea());
}

void HostWindow::paintOverChildren (juce::Graphics&)
{
    // paintCount rises once per paint of this window; flush and checkAgainstFullRepaint use it as
    // proof that a paint actually ran.
    ++paintCount;
}

bool HostWindow::flush()
{
    const auto before = paintCount;
    // Repainting only the black strip is enough to force a paint pass, which also paints any area
    // already pending, without asking the content to repaint.
    repaint (stripArea());

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (paintCount == before)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    WindowPixels::syncJuceDisplay();
    return true;
}

juce::Image HostWindow::readContent()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return {};

    const auto scale = (float) peer->getPlatformScaleFactor();
    // The content's logical bounds are scaled to physical pixels and rounded outward. For example,
    // at scale 1.5, bounds 0,0,101x50 become 151.5x75, which reads as 152x75.
    return pixels.read (*peer, (content.getBounds().toFloat() * scale).getSmallestIntegerContainer());
}

std::string HostWindow::checkAgainstFullRepaint (const juce::File& folder, const juce::String& name)
{
    if (! flush())
        return "the window did not paint what was pending";
    auto& peer = *getPeer();
    WindowPixels::paintPendingNow (peer);
    // partial is what the earlier, partial repaints left on screen; it is compared with a repaint
    // of the whole content at the same place.
    const auto partial = readContent();

    const auto paintsBefore = paintCount;
    content.repaint();
    WindowPixels::paintPendingNow (peer);
    // An unchanged paintCount means the full repaint never reached the window, so comparing would
    // prove nothing.
    if (paintCount == paintsBefore)
        return "the window did not paint the full repaint";
    const auto full = readContent();

    if (! partial.isValid() || ! full.isValid())
        return "the window's pixels could not be read";

    const auto difference = comparePixels (partial, full, renderingTolerance);
    if (difference.count == 0)
        return {};

    const auto out = folder.getChildFile ("window-pixels");
    out.createDirectory();
    const std::pair<const char*, const juce::Image*> files[] = {
        {"-partial.png", &partial}, {"-full.png", &full}, {"-diff.png", &difference.map}};
    for (const auto& [suffix, image] : files)
    {
        if (! image->isValid())
            continue;
        const auto file = out.getChildFile (name + suffix);
        // The old file is deleted first, because FileOutputStream writes at the end of an existing
        // file.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (*image, stream);
    }

    const auto& box = difference.area;
    // The bounds are printed inclusive. For example, an area at x 3 with width 4 prints "3..6".
    return (juce::String (difference.count) + " pixels differ from a full repaint (by up to "
            + juce::String (difference.largestStep) + " levels), within x " + juce::String (box.getX())
            + ".." + juce::String (box.getRight() - 1) + ", y " + juce::String (box.getY()) + ".."
            + juce::String (box.getBottom() - 1) + " (" + juce::String (box.getWidth()) + "x"
            + juce::String (box.getHeight()) + "); see " + out.getChildFile (name + "-diff.png").getFullPathName())
        .toStdString();
}
} // namespace loom7::test
