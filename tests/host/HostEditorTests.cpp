// The editor of the built bundle as a host opens it: in a window on the tests' own X server, sized and resized
// through the plug-in view's constraints, following a mode change while open, and opened and closed while the
// audio thread runs.
#include "tests/host/HostFixture.h"

#include "tests/services/PresetUiSupport.h"
#include "tests/support/TestXServer.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace hoststate;
using palven::presets::testsupport::pumpUntil;

namespace
{
#if JUCE_LINUX
/** One Xvfb for the program, started on first use; stopped with the program's statics after JUCE let go. */
const loom7::test::TestXServer& xServer()
{
    static loom7::test::TestXServer server;
    static const bool started [[maybe_unused]] = server.start();
    return server;
}
#endif

class HostedEditor : public HostedPlugin
{
protected:
    static void SetUpTestSuite()
    {
#if JUCE_LINUX
        // Before JUCE (the host's or the plug-in's) first connects to a display.
        if (! xServer().display().empty())
        {
            ::setenv ("DISPLAY", xServer().display().c_str(), 1);
            loom7::test::tolerateXErrors();
        }
#endif
        HostedPlugin::SetUpTestSuite();
    }

    void SetUp() override
    {
#if JUCE_LINUX
        if (xServer().display().empty())
            GTEST_SKIP() << "Xvfb could not be started";
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "JUCE has no display in this process; run window tests in a process of their own (ctest does)";
#else
        GTEST_SKIP() << "the editor window tests run under Xvfb on Linux";
#endif
    }

    /** The instance's editor in a window of its own, as a host shows it. */
    static juce::AudioProcessorEditor* show (juce::AudioPluginInstance& instance)
    {
        auto* editor = instance.createEditorIfNeeded();
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsResizable);
            editor->setVisible (true);
        }
        return editor;
    }

    static bool sizeBecomes (juce::Component& c, int w, int h)
    {
        return pumpUntil ([&] { return c.getWidth() == w && c.getHeight() == h; }, 4000);
    }

    /** A size the host asks for, and the size the plug-in view's constraints give. */
    struct Resize
    {
        const char* what;
        int asked[2];
        int got[2];
    };

    static void checkResizes (std::initializer_list<Resize> cases, juce::Component& editor)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            editor.setSize (c.asked[0], c.asked[1]);
            EXPECT_TRUE (sizeBecomes (editor, c.got[0], c.got[1])) << editor.getWidth() << "x" << editor.getHeight();
        }
    }
};

TEST_F (HostedEditor, OpensAtItsModesSizeAndKeepsToItsLimitsAlsoAfterAModeChange)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (show (*instance));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_TRUE (sizeBecomes (*editor, 540, 430)) << editor->getWidth() << "x" << editor->getHeight();

    checkResizes ({{"within the limits", {700, 500}, {700, 500}},
                   {"beyond the maximum", {2000, 1500}, {900, 720}},
                   {"below the minimum", {100, 100}, {440, 350}}},
                  *editor);

    // A restored state makes the instance a Bus while its editor is open: the editor follows on its next frame.
    auto tree = pluginTree (hostState (*instance));
    tree.setProperty ("mode", "bus", nullptr);
    restore (*instance, withPluginTree (hostState (*instance), tree));
    EXPECT_TRUE (sizeBecomes (*editor, 940, 700)) << editor->getWidth() << "x" << editor->getHeight();

    checkResizes ({{"within the limits", {1200, 900}, {1200, 900}},
                   {"beyond the maximum", {3000, 3000}, {1700, 1240}},
                   {"below the minimum", {10, 10}, {900, 660}}},
                  *editor);

    editor.reset();
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
}

TEST_F (HostedEditor, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    auto instance = createInstance (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 256);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.5f * std::sin (0.05f * static_cast<float> (i + blocks.load() * 256)));
            instance->processBlock (buffer, midi);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (cycle);
        std::unique_ptr<juce::AudioProcessorEditor> editor (show (*instance));
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (sizeBecomes (*editor, 540, 430));
        pumpUntil ([] { return false; }, 40); // a few frames with meters moving
        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 20);
    instance->releaseResources();
}
} // namespace
