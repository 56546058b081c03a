#include "tests/desk/DeskRealtime.h"

#include "tests/support/TestXServer.h"

#include <cstdlib>

#include <ctime>
#if JUCE_LINUX
 #include <time.h>
#endif
#include <optional>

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
#endif

struct RunCpu
{
    double process = 0.0, messageThread = 0.0;
};

#if JUCE_LINUX
/** The desk's audio for `seconds` while the message loop runs; CPU seconds of the process and of this thread. */
RunCpu runFor (Desk& desk, double seconds)
{
    AudioPacer audio (desk);
    const double processBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double threadBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    audio.startThread (juce::Thread::Priority::highest);
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
    const double threadAfter = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    audio.stopThread (2000);
    return { cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processBefore, threadAfter - threadBefore };
}
#endif
} // namespace

bool openDisplayForRealtime()
{
#if JUCE_LINUX

    if (const char* given = std::getenv ("DISPLAY"); given != nullptr && *given != 0 && std::string (given) != ":-1")
        return true;
    static loom7::test::TestXServer server;
    if (! server.start())
        return false;
    ::setenv ("DISPLAY", server.display().c_str(), 1);
    return true;
#else
    return false;
#endif
}

std::optional<CpuFigures> measureEditorCpu (Desk& desk, VelkSummingAudioProcessor& processor, double seconds)
{
#if JUCE_LINUX
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return std::nullopt;
    // A bare server has no window manager; its complaints about the window's properties are harmless.
    loom7::test::tolerateXErrors();
    CpuFigures figures;
    figures.seconds = seconds;
    figures.processWithout = runFor (desk, seconds).process;

    auto editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    // Let the window appear and the entrance reveal finish before the clock starts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    const auto withEditor = runFor (desk, seconds);
    figures.processWith = withEditor.process;
    figures.messageThreadWith = withEditor.messageThread;
    editor.reset();
    return figures;
#else
    juce::ignoreUnused (desk, processor, seconds);
    return std::nullopt;
#endif
}
} // namespace velk::desk
