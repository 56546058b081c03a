#pragma once

// The desk in real time: its audio runs on a thread of its own at the pace of a sound card while an editor sits in
// a window of its own and runs on its own clock, as in a host. For the CPU figure of an open editor.

#include "tests/desk/Desk.h"

#include <optional>

namespace velk::desk
{
struct CpuFigures
{
    double seconds = 0.0;            // wall time of each run
    double processWithout = 0.0;     // process CPU seconds, audio alone
    double processWith = 0.0;        // process CPU seconds, audio and the open editor
    double messageThreadWith = 0.0;  // CPU seconds of the message thread, where the editor does all its work

    /** The editor's share of one core in percent: its thread's CPU time over the wall time. */
    double editorPercentOfOneCore() const { return 100.0 * messageThreadWith / seconds; }
    /** The same from the whole process, with versus without the editor (noisier: the audio's cost varies). */
    double processDifferencePercent() const { return 100.0 * (processWith - processWithout) / seconds; }
};

/** Points DISPLAY at a display for the real-time run: the one given in DISPLAY, else an Xvfb of the desk's own
    (stopped by its process id when the program ends). Call it before JUCE starts, which reads the displays once.
    False when there is none or off Linux. */
bool openDisplayForRealtime();

/** Runs the desk's audio in real time for `seconds`, first alone, then with an editor of `processor` in a
    window, and measures the process's CPU time of both runs. Answers nothing off Linux or without a display
    (see openDisplayForRealtime). */
std::optional<CpuFigures> measureEditorCpu (Desk& desk, VelkSummingAudioProcessor& processor, double seconds);
} // namespace velk::desk
