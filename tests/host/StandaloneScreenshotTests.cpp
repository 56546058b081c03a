// The standalone program as a user starts it: on the tests' own X server it opens its window with the Channel
// editor inside; a screenshot of the window is kept in the build folder, and the accent colour must show where
// the mode switch's lit CHANNEL half is.
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestXServer.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #include <string>
#endif

namespace
{
#if JUCE_LINUX
/** A connection of our own to the test X server, closed with this object. */
class XConnection
{
public:
    explicit XConnection (const std::string& name) : display (XOpenDisplay (name.c_str())) {}
    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    XConnection (const XConnection&) = delete;
    XConnection& operator= (const XConnection&) = delete;

    Display* get() const noexcept { return display; }

    /** The mapped top-level window whose name is `title`, or 0. */
    Window findWindow (const char* title) const
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return 0;

        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            // JUCE names its windows in UTF-8 (type UTF8_STRING), which XFetchName does not read.
            XTextProperty name;
            XWindowAttributes attributes;
            if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                const std::string text (reinterpret_cast<const char*> (name.value), name.nitems);
                if (text == title && XGetWindowAttributes (display, children[i], &attributes) != 0
                    && attributes.map_state == IsViewable)
                    found = children[i];
                XFree (name.value);
            }
        }

        if (children != nullptr)
            XFree (children);
        return found;
    }

    /** The window's pixels as an image; invalid when it cannot be read. */
    juce::Image capture (Window window) const
    {
        XWindowAttributes a;
        if (XGetWindowAttributes (display, window, &a) == 0 || a.width <= 0 || a.height <= 0)
            return {};

        auto* x = XGetImage (display, window, 0, 0, (unsigned) a.width, (unsigned) a.height, AllPlanes, ZPixmap);
        if (x == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, a.width, a.height, false);
        for (int py = 0; py < a.height; ++py)
        {
            for (int px = 0; px < a.width; ++px)
            {
                const auto pixel = XGetPixel (x, px, py);
                image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel & x->red_mask) >> 16),
                                                        (juce::uint8) ((pixel & x->green_mask) >> 8),
                                                        (juce::uint8) (pixel & x->blue_mask)));
            }
        }
        XDestroyImage (x);
        return image;
    }

private:
    Display* display;
};

/** How many pixels of an area are close to a colour in hue and clearly saturated and lit. */
int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            auto hueDistance = std::abs (c.getHue() - colour.getHue());
            hueDistance = juce::jmin (hueDistance, 1.0f - hueDistance);
            if (hueDistance < 0.035f && c.getSaturation() > 0.45f && c.getBrightness() > 0.45f)
                ++n;
        }
    }
    return n;
}
#endif

TEST (StandaloneWindow, ShowsTheChannelEditorWithTheAccentOnTheLitHalfOfTheModeSwitch)
{
#if JUCE_LINUX
    loom7::test::TestXServer server;
    if (! server.start())
        GTEST_SKIP() << "no Xvfb could be started";

    juce::ChildProcess program;
    {
        // Only the child sees the test server; the test home and PALVEN_NO_UPDATE_CHECK come from ctest.
        const loom7::test::ScopedEnvironment display ("DISPLAY", server.display());
        ASSERT_TRUE (program.start (juce::StringArray{VELK_STANDALONE_PATH})) << VELK_STANDALONE_PATH;
    }

    XConnection x (server.display());
    ASSERT_NE (x.get(), nullptr);
    Window window = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (window == 0 && juce::Time::getMillisecondCounter() < deadline && program.isRunning())
    {
        juce::Thread::sleep (100);
        window = x.findWindow ("Velk Summing");
    }
    ASSERT_NE (window, 0u) << "no window on " << server.display() << "; the program "
                           << (program.isRunning() ? "runs" : "ended: " + program.readAllProcessOutput().toStdString());

    // Past the entrance reveal (520 ms of frames) and a few meter frames.
    juce::Thread::sleep (2000);
    const auto shot = x.capture (window);
    program.kill();
    ASSERT_TRUE (shot.isValid());

    const auto file = juce::File (VELK_SNAPSHOT_DIR).getChildFile ("standalone-window.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }

    // JUCE's window: the editor (540 x 430) under its own title bar, inside a resizable border of equal
    // width on the left, right and bottom.
    const auto border = (shot.getWidth() - 540) / 2;
    EXPECT_GE (border, 0) << shot.getWidth();
    EXPECT_LE (border, 4) << shot.getWidth();
    EXPECT_EQ (shot.getWidth(), 540 + 2 * border);
    EXPECT_GE (shot.getHeight(), 430 + 2 * border + 20) << shot.getHeight();
    const juce::Point<int> editor (border, shot.getHeight() - border - 430);

    // The mode switch: 132 x 24 at (394, 7) of the editor; its lit thumb on the CHANNEL half.
    const auto switchArea = juce::Rectangle<int> (394, 7, 132, 24) + editor;
    const auto channelHalf = switchArea.withWidth (66).reduced (6, 5);
    const auto busHalf = switchArea.withTrimmedLeft (66).reduced (6, 5);
    const juce::Colour accent (0xffff6a3a);
    const auto lit = pixelsNear (shot, channelHalf, accent);
    EXPECT_GT (lit, channelHalf.getWidth() * channelHalf.getHeight() / 3) << file.getFullPathName();
    EXPECT_LT (pixelsNear (shot, busHalf, accent), lit / 4) << file.getFullPathName();
#else
    GTEST_SKIP() << "the standalone window test runs under Xvfb on Linux";
#endif
}
} // namespace
