#pragma once

// What a real window shows, read back from the X server: the window tests drive a component through partial
// repaints, read the screen, repaint the whole component, read it again and compare the two pixel for pixel.
// Painting little is only right when the screen after many partial repaints equals a full paint of the same
// state; this is where that is checked. Linux (X11) only: elsewhere nothing can be read. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace loom7::test
{
/** Where two readings of the same area differ. */
struct PixelDifference
{
    int count = 0;              // differing pixels
    int largestStep = 0;        // the largest difference of one colour channel among them, 0..255
    juce::Rectangle<int> area;  // their bounding box
    juce::Image map;            // `expected` darkened, with every differing pixel in magenta
};

/** Compares two images of one size pixel for pixel (RGB; the screen has no alpha): a pixel differs when one of
    its channels differs by more than `tolerance` levels. */
PixelDifference comparePixels (const juce::Image& actual, const juce::Image& expected, int tolerance = 0);

/** The levels by which the same state may differ between a partial and a full paint. JUCE's software renderer
    draws each paint into an image whose origin is the corner of the area repainted, and anti-aliased edges
    round differently for another origin: repaints of an unchanged editor over 40 random areas differed from a
    full repaint by up to 5 levels, on the corner pixels of small rounded shapes. A stale pixel differs by far
    more (an amber line, a glow fragment or a selection ring: tens of levels). */
constexpr int renderingTolerance = 8;

/** A connection of its own to the X server that JUCE draws on, for reading windows back. */
class WindowPixels
{
public:
    WindowPixels();
    ~WindowPixels();

    WindowPixels (const WindowPixels&) = delete;
    WindowPixels& operator= (const WindowPixels&) = delete;

    bool isOpen() const noexcept { return display != nullptr; }

    /** Returns once the X server has carried out every request JUCE has sent it, its drawing included. */
    static void syncJuceDisplay();

    /** Paints what `peer` has pending now, without running the message loop, and returns once it is on the
        screen. */
    static void paintPendingNow (juce::ComponentPeer& peer);

    /** Returns once JUCE has handled every event the X server has sent it for the requests made so far (false
        after the time-out), its focus events among them. JUCE reads events when its connection has data, so
        events already read into its queue are nudged through with one more of its own. Elsewhere: true. */
    static bool deliverJuceEvents (juce::ComponentPeer& peer, int timeoutMs = 10000);

    /** The pixels of `area` (in the window's physical pixels) of a peer's native window as an RGB image;
        invalid when they cannot be read. */
    juce::Image read (juce::ComponentPeer& peer, juce::Rectangle<int> area) const;

    /** Moves the X pointer to the far corner of the screen, so that no real pointer event reaches a window
        while a test sends its own. */
    void parkPointer() const;

private:
    void* display = nullptr; // ::Display*, kept out of this header with the X macros
};

/** Gives `window` (a component with a peer of its own) the system's keyboard focus and returns once its peer
    has handled the window system's report of it (false after the time-out), so that no focus event arrives in
    the middle of a test's own input. The peer puts the focus into the window when that report comes; one that
    came while the window was not showing yet left it nowhere, and then the window takes it here (when anything
    in it takes the focus at all). */
bool takeSystemFocus (juce::Component& window, int timeoutMs = 10000);

/** A top-level window that holds one component the way a plug-in host holds an editor, counts the paints its
    peer performs and reads the component's pixels from the screen. Below the component it keeps a thin strip
    of its own: repainting the strip and waiting for that paint flushes every repaint asked for before it,
    because the peer paints all areas pending at one time together. */
class HostWindow : public juce::Component
{
public:
    static constexpr int stripHeight = 2;

    explicit HostWindow (juce::Component& content);
    ~HostWindow() override;

    /** Puts the window on the desktop at the screen's top left, waits until the content is showing and gives
        the window the system's keyboard focus (takeSystemFocus). */
    bool open();

    /** Returns once every repaint asked for so far is on the screen; false when the peer did not paint within
        the time-out. */
    bool flush();

    /** The content's pixels as they are on the screen now (after a flush). */
    juce::Image readContent();

    /** Reads the content as partial repaints left it, repaints all of it, reads again and compares. No message
        is delivered between the two readings, so nothing a timer drives (a text caret's blink) changes between
        them. Empty when the two are equal; otherwise says how many pixels differ and where, and writes the two
        readings and a map of the differences as PNGs to folder/name-{partial,full,diff}.png. */
    std::string checkAgainstFullRepaint (const juce::File& folder, const juce::String& name);

    /** Peer paints so far (each covers every area that was pending when it ran). */
    int getPaintCount() const noexcept { return paintCount; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    juce::Rectangle<int> stripArea() const;

    juce::Component& content;
    WindowPixels pixels;
    int paintCount = 0;
};
} // namespace loom7::test
