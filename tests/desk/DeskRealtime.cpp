#include "tests/desk/DeskRealtime.h"

#include "tests/desk/DeskXDisplay.h"
#include "tests/support/TestXServer.h"

#include <cstdlib>

#include <ctime>
#if JUCE_LINUX
 #include <time.h>
#endif
#include <algorithm>
#include <cxxabi.h>
#include <map>
#include <optional>
#include <typeinfo>

namespace juce
{
// JUCE's own step of the message loop (juce_events): dispatches one event, waiting for one when none is queued.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velk::desk
{
namespace
{
/** Feeds the desk one block per block period, as a sound card would call the host. */
class AudioPacer : public juce::Thread
{
public:
    explicit AudioPacer (Desk& d) : juce::Thread ("desk audio"), desk (d) {}
    ~AudioPacer() override { stopThread (2000); }

    void run() override
    {
        const double periodMs = 1000.0 * Desk::blockSize / Desk::sampleRate;
        double next = juce::Time::getMillisecondCounterHiRes();
        while (! threadShouldExit())
        {
            desk.feedBlock();
            next += periodMs;
            const double remainingMs = next - juce::Time::getMillisecondCounterHiRes();
            if (remainingMs > 0.0)
                wait (juce::jmax (1, (int) remainingMs));
        }
    }

private:
    Desk& desk;
};


#if JUCE_LINUX
double cpuSeconds (clockid_t clock)
{
    timespec t {};
    ::clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Runs the message loop for `seconds`, waiting for events as a host's loop does. (runDispatchLoopUntil polls:
    it sleeps a millisecond whenever the queue is empty, a thousand wake-ups a second that no host pays.) */
void runMessageLoopAsAHostWould (double seconds)
{
    struct EndOfRun : juce::Timer
    {
        bool reached = false;
        void timerCallback() override { reached = true; stopTimer(); }
    } end;
    end.startTimer (juce::jmax (1, (int) (seconds * 1000.0)));
    while (! end.reached)
        juce::dispatchNextMessageOnSystemQueue (false);
}

std::string partName (const juce::Component& part)
{
    if (part.getName().isNotEmpty())
        return part.getName().toStdString();
    int status = 0;
    std::unique_ptr<char, void (*) (void*)> readable (abi::__cxa_demangle (typeid (part).name(), nullptr, nullptr, &status),
                                                      std::free);
    return status == 0 && readable != nullptr ? std::string (readable.get()) : std::string (typeid (part).name());
}

/** Where the drawn pixels fell: over which of the main view's children (those that cover less than the whole
    view), and the rest over the view itself. */
std::vector<std::pair<std::string, double>> pixelsByPart (VelkSummingAudioProcessorEditor& editor,
                                                          const std::vector<DamageCounter::Area>& areas)
{
    std::map<std::string, double> byPart;
    auto* view = editor.getMainView();
    for (const auto& a : areas)
    {
        const juce::Rectangle<int> drawn (a.x, a.y, a.width, a.height);
        double overParts = 0.0;
        if (view != nullptr)
            for (auto* child : view->getChildren())
            {
                const auto bounds = child->getBoundsInParent() + view->getPosition();
                if (! child->isVisible() || bounds.contains (view->getBounds()))
                    continue;
                const auto overlap = (double) drawn.getIntersection (bounds).getWidth()
                                   * (double) drawn.getIntersection (bounds).getHeight();
                byPart[partName (*child)] += overlap;
                overParts += overlap;
            }
        byPart["(view)"] += juce::jmax (0.0, (double) a.width * (double) a.height - overParts);
    }
    std::vector<std::pair<std::string, double>> sorted (byPart.begin(), byPart.end());
    std::sort (sorted.begin(), sorted.end(), [] (const auto& x, const auto& y) { return x.second > y.second; });
    return sorted;
}

/** The desk's audio for `seconds` while the message loop runs: CPU seconds of the process, this thread and the
    X server, the editor's frames (when one is open) and the pixels drawn into its window. */
RunFigures runFor (Desk& desk, double seconds, const RealtimeDisplay& display,
                   VelkSummingAudioProcessorEditor* editor = nullptr)
{
    AudioPacer audio (desk);
    DamageCounter damage;
    if (auto* peer = editor != nullptr ? editor->getPeer() : nullptr)
        damage.start (display.name, (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));

    const int framesBefore = editor != nullptr ? editor->getFrameCount() : 0;
    const double serverBefore = processCpuSeconds (display.serverPid);
    const double processBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double threadBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    audio.startThread (juce::Thread::Priority::highest);
    runMessageLoopAsAHostWould (seconds);

    RunFigures figures;
    figures.messageThread = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - threadBefore;
    const double serverAfter = processCpuSeconds (display.serverPid);
    figures.frames = editor != nullptr ? editor->getFrameCount() - framesBefore : 0;
    const auto drawn = damage.stop();
    figures.pixels = drawn.pixels;
    figures.rectangles = drawn.rectangles;
    audio.stopThread (2000);
    figures.process = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    if (serverBefore >= 0.0 && serverAfter >= 0.0)
        figures.xServer = serverAfter - serverBefore;
    if (editor != nullptr)
        figures.pixelsByPart = pixelsByPart (*editor, drawn.areas);
    return figures;
}
#endif
} // namespace

double CpuFigures::editorMsPerSecond() const
{
    const auto server = open.xServer >= 0.0 && closed.xServer >= 0.0 ? open.xServer - closed.xServer : 0.0;
    return 1000.0 * ((open.messageThread - closed.messageThread) + server) / seconds;
}

double CpuFigures::editorMsPerSecondAt60Frames() const
{
    return open.frames > 0 ? editorMsPerSecond() / framesPerSecond() * 60.0 : 0.0;
}

std::optional<RealtimeDisplay> openDisplayForRealtime()
{
#if JUCE_LINUX
    static loom7::test::TestXServer server;
    if (! server.start())
        return std::nullopt;

    RealtimeDisplay display;
    display.name = server.display();
    display.serverPid = server.processId();
    display.monitorLike = makeDisplayLikeAMonitor (display.name, RealtimeDisplay::width, RealtimeDisplay::height,
                                                   RealtimeDisplay::refreshHz);
    ::setenv ("DISPLAY", display.name.c_str(), 1);
    return display;
#else
    return std::nullopt;
#endif
}

std::optional<CpuFigures> measureEditorCpu (Desk& desk, VelkSummingAudioProcessor& processor, double seconds,
                                            const RealtimeDisplay& display)
{
#if JUCE_LINUX
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return std::nullopt;
    // A bare server has no window manager; its complaints about the window's properties are harmless.
    loom7::test::tolerateXErrors();
    CpuFigures figures;
    figures.seconds = seconds;
    figures.closed = runFor (desk, seconds, display);

    auto editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    // Let the window appear and the entrance reveal finish before the clock starts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    figures.open = runFor (desk, seconds, display, editor.get());
    editor.reset();
    return figures;
#else
    juce::ignoreUnused (desk, processor, seconds, display);
    return std::nullopt;
#endif
}
} // namespace velk::desk
