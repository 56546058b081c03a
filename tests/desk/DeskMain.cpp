// velk_desk: builds a desk in one process (N Channels and one Bus of one group), runs it for a number of
// frames and writes PNG snapshots of the editors asked for. Not shipped; see tests/README.md.
//
//   velk_desk [--editor channel|bus|both] [--lanes N] [--size WxH] [--solo K] [--frames F] [--channel I]
//             [--out DIR] [--cpu SECONDS] [--silent 1]
//
// With --cpu the desk also runs its audio in real time for that many seconds, first alone and then with the
// editor asked for (bus unless --editor channel) in a window of an X server of its own, and prints the open
// editor's cost: CPU of the message thread and the X server, frames a second and pixels painted.
#include "tests/desk/Desk.h"
#include "tests/desk/DeskRealtime.h"

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

namespace
{
struct Options
{
    juce::String editor = "both";
    int lanes = 8;
    int width = 0, height = 0;
    int solo = 0;     // 1-based Channel to solo; 0 none
    int frames = 60;
    int channel = 1;  // 1-based Channel whose editor is shown
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile ("desk-snapshots");
    double cpuSeconds = 0.0;   // 0: no real-time CPU run
    bool silent = false;       // every Channel fed silence
};

int usage (const juce::String& problem)
{
    std::cerr << problem << "\n"
              << "usage: velk_desk [--editor channel|bus|both] [--lanes N] [--size WxH] [--solo K] [--frames F]"
                 " [--channel I] [--out DIR] [--cpu SECONDS] [--silent 1]\n";
    return 2;
}

bool parse (int argc, char** argv, Options& o, juce::String& problem)
{
    for (int i = 1; i < argc; ++i)
    {
        const juce::String name (argv[i]);
        if (name == "--help" || name == "-h")
            return problem = "", false;
        if (i + 1 >= argc)
            return problem = "missing value after " + name, false;

        const juce::String value (argv[++i]);
        if (name == "--editor" || name == "--mode")
            o.editor = value.toLowerCase();
        else if (name == "--lanes")
            o.lanes = value.getIntValue();
        else if (name == "--size")
        {
            o.width = value.upToFirstOccurrenceOf ("x", false, true).getIntValue();
            o.height = value.fromFirstOccurrenceOf ("x", false, true).getIntValue();
            if (o.width <= 0 || o.height <= 0)
                return problem = "--size wants WxH, e.g. 540x430", false;
        }
        else if (name == "--solo")
            o.solo = value.getIntValue();
        else if (name == "--frames")
            o.frames = juce::jmax (1, value.getIntValue());
        else if (name == "--channel")
            o.channel = value.getIntValue();
        else if (name == "--cpu")
            o.cpuSeconds = juce::jmax (0.0, value.getDoubleValue());
        else if (name == "--silent")
            o.silent = value.getIntValue() != 0;
        else if (name == "--out")
            o.out = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else
            return problem = "unknown option " + name, false;
    }

    if (o.editor != "channel" && o.editor != "bus" && o.editor != "both")
        return problem = "--editor is channel, bus or both", false;
    if (o.lanes < 0 || o.lanes > 120)
        return problem = "--lanes is 0..120", false;
    if ((o.editor != "bus") && (o.channel < 1 || o.channel > o.lanes))
        return problem = "--channel names one of the lanes (1..N)", false;
    if (o.solo < 0 || o.solo > o.lanes)
        return problem = "--solo names one of the lanes (1..N) or 0", false;
    return true;
}

std::string fixed (double value, int decimals)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (decimals) << value;
    return text.str();
}

void printCpuFigures (const velk::desk::CpuFigures& f, const Options& o)
{
    const auto perSecond = [&f] (double cpuSeconds) { return cpuSeconds < 0.0 ? std::string ("?") : fixed (1000.0 * cpuSeconds / f.seconds, 1); };
    std::cout << "cpu: " << (o.editor == "channel" ? "Channel" : "Bus") << " editor, " << o.lanes << " lanes, "
              << (o.silent ? "silent" : "live") << ", " << f.seconds << " s closed then " << f.seconds << " s open\n"
              << "  frames " << fixed (f.framesPerSecond(), 1) << "/s; painted " << fixed (f.megapixelsPerSecond(), 2)
              << " Mpixel/s in " << fixed (f.open.rectangles / f.seconds, 0) << " rectangles/s\n"
              << "  message thread " << perSecond (f.open.messageThread) << " ms/s (closed " << perSecond (f.closed.messageThread)
              << "), X server " << perSecond (f.open.xServer) << " ms/s (closed " << perSecond (f.closed.xServer)
              << "), whole process " << perSecond (f.open.process) << " ms/s (closed " << perSecond (f.closed.process) << ")\n"
              << "  open editor: " << fixed (f.editorMsPerSecond(), 1) << " ms/s of CPU; "
              << fixed (f.editorMsPerSecondAt60Frames(), 1) << " ms/s at 60 frames/s\n"
              << "  painted over (Mpixel/s):";
    for (const auto& [part, pixels] : f.open.pixelsByPart)
        if (pixels / f.seconds >= 5000.0)
            std::cout << " " << part << " " << fixed (pixels / f.seconds / 1.0e6, 2) << ";";
    std::cout << "\n";
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    juce::String problem;
    if (!parse (argc, argv, options, problem))
        return usage (problem);

    // Before JUCE starts: the desk never touches the user's files or the network.
    const velk::desk::PrivateHome home;
    std::optional<velk::desk::RealtimeDisplay> display;
    if (options.cpuSeconds > 0.0)
    {
        display = velk::desk::openDisplayForRealtime();
        if (! display)
            std::cout << "cpu: no X server for the real-time run\n";
        else if (! display->monitorLike)
            std::cout << "cpu: the X server refused a 60 Hz mode; JUCE runs its 100 Hz fallback\n";
    }
    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        velk::desk::Desk desk (options.lanes);
        desk.silent = options.silent;
        if (options.solo > 0)
            desk.channel (options.solo - 1).setSolo (true);

        struct Shown
        {
            juce::String name;
            std::unique_ptr<VelkSummingAudioProcessorEditor> editor;
        };
        std::vector<Shown> shown;
        if (options.editor != "bus")
            shown.push_back ({"channel", desk.openEditor (desk.channel (options.channel - 1), options.width, options.height)});
        if (options.editor != "channel")
            shown.push_back ({"bus", desk.openEditor (desk.bus(), options.width, options.height)});

        std::vector<VelkSummingAudioProcessorEditor*> editors;
        for (auto& s : shown)
            editors.push_back (s.editor.get());
        desk.run (editors, options.frames);

        for (auto& s : shown)
        {
            const auto file = options.out.getChildFile ("desk-" + s.name + "-" + juce::String (s.editor->getWidth()) + "x"
                                                        + juce::String (s.editor->getHeight()) + ".png");
            const auto ok = velk::desk::Desk::writeSnapshot (*s.editor, file);
            std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
            failures += ok ? 0 : 1;
        }

        shown.clear();

        if (display)
        {
            auto& measured = options.editor == "channel" ? desk.channel (options.channel - 1) : desk.bus();
            if (const auto figures = velk::desk::measureEditorCpu (desk, measured, options.cpuSeconds, *display))
                printCpuFigures (*figures, options);
            else
                std::cout << "cpu: not measured on this platform\n";
        }
    }

    return failures == 0 ? 0 : 1;
}
