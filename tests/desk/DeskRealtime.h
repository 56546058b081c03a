#pragma once

// The desk in real time: its audio runs on a thread of its own at the pace of a sound card while an editor sits in
// a window of its own and runs on its own clock, as in a host. For the cost of an open editor: the CPU of the
// message thread plus that of the X server that draws what the editor sends, the frames it ran and the pixels
// it painted.

#include "tests/desk/Desk.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk::desk
{
/** The X server of a real-time run: an Xvfb of the desk's own, so that its CPU time can be read. */
struct RealtimeDisplay
{
    static constexpr int width = 1280, height = 800, refreshHz = 60;

    std::string name;        // the DISPLAY value
    int serverPid = -1;
    bool monitorLike = false; // the screen has a 60 Hz mode and a work area (see makeDisplayLikeAMonitor)
};

/** What one run measured over its wall time. */
struct RunFigures
{
    double messageThread = 0.0; // CPU seconds of the message thread, where the editor does all its work
    double xServer = -1.0;      // CPU seconds of the X server; negative when unknown
    double process = 0.0;       // CPU seconds of the whole desk process, audio included
    int frames = 0;             // editor frames run
    double pixels = 0.0;        // pixels drawn into the editor's window
    long rectangles = 0;        // drawing requests that carried them
    /** Pixels drawn over each part of the view (a child's name, else its class), most first; a pixel over two
        overlapping parts counts for both. */
    std::vector<std::pair<std::string, double>> pixelsByPart;
};

struct CpuFigures
{
    double seconds = 0.0; // wall time of each run
    RunFigures closed;    // the audio alone
    RunFigures open;      // the audio and the open editor

    double framesPerSecond() const { return open.frames / seconds; }
    double megapixelsPerSecond() const { return open.pixels / seconds / 1.0e6; }
    /** The open editor's cost in CPU milliseconds a second: message thread plus X server, each less its share
        with the editor closed. */
    double editorMsPerSecond() const;
    /** The same for 60 frames a second, from the cost of one frame (JUCE's vertical-blank timer ticks in whole
        milliseconds, so a 60 Hz screen gets 62.5 frames a second). */
    double editorMsPerSecondAt60Frames() const;
};

/** Starts the desk's own Xvfb, makes it look like a 60 Hz monitor and points DISPLAY at it. Call it before JUCE
    starts, which reads the displays once. Nothing off Linux or when Xvfb cannot start; the server stops (by its
    process id) when the program ends. */
std::optional<RealtimeDisplay> openDisplayForRealtime();

/** Runs the desk's audio in real time for `seconds`, first alone, then with an editor of `processor` in a
    window of `display`, and measures both runs. Nothing off Linux or without displays. */
std::optional<CpuFigures> measureEditorCpu (Desk& desk, VelkSummingAudioProcessor& processor, double seconds,
                                            const RealtimeDisplay& display);
} // namespace velk::desk
