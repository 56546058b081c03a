#include "tests/desk/DeskRealtime.h"

#include "tests/support/TestXServer.h"

#include <cstdlib>

#include <ctime>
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


double processCpuSeconds()
{
    // On Linux (glibc) clock() counts the CPU time of every thread of the process.
    return (double) std::clock() / CLOCKS_PER_SEC;
}

double runFor (Desk& desk, double seconds)
{
    AudioPacer audio (desk);
    const double before = processCpuSeconds();
    audio.startThread (juce::Thread::Priority::highest);
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
    audio.stopThread (2000);
    return processCpuSeconds() - before;
}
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
    figures.cpuWithoutEditor = runFor (desk, seconds);

    auto editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    // Let the window appear and the entrance reveal finish before the clock starts.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    figures.cpuWithEditor = runFor (desk, seconds);
    editor.reset();
    return figures;
#else
    juce::ignoreUnused (desk, processor, seconds);
    return std::nullopt;
#endif
}
} // namespace velk::desk
