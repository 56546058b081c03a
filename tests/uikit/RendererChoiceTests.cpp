/*
 * Tests of RendererChoice, in three parts. First, the decision wantsNativeRenderer, made from two
 * optional environment texts. Second, chooseEngine, which turns that decision into an index into a
 * list of engine names. Third, apply, which does nothing until the component has a peer and then
 * picks an engine once. The real-window case runs in a child process with DISPLAY pointing at an
 * Xvfb of its own, and the parent passes only if the child reports one passing test.
 */
#include "uikit/ui/RendererChoice.h"

#include "tests/support/TestXServer.h"
#include "tests/uikit/UiKitTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using loom7::ui::RendererChoice;
using Text = std::optional<std::string>;

TEST (RendererChoice, NativeOnlyWhenEnabledAndNotForcedToSoftware)
{
    // By the table, native needs enable's leading integer to be nonzero: "2abc", " 3" and "-1"
    // count, while "abc", "" and "0" do not. A nonzero leading integer in force ("1", "-2") falls
    // back to software; "no", "0" and "" do not.
    const struct
    {
        // nullopt stands for an unset variable, which is kept apart from an empty one.
        Text enable, force;
        bool native;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {"", "", false},
        {"0", std::nullopt, false},
        {"1", std::nullopt, true},
        {"1", "", true},
        {"1", "0", true},
        {"1", "1", false},
        {"2abc", std::nullopt, true},
        {"abc", std::nullopt, false},
        {" 3", "no", true},
        {"-1", "0", true},
        {std::nullopt, "1", false},
        {"1", "-2", false},
    };

    for (const auto& c : cases)
    {
        // Unset values show as "<unset>" in the trace.
        SCOPED_TRACE ("enable=" + c.enable.value_or ("<unset>") + " force=" + c.force.value_or ("<unset>"));
        EXPECT_EQ (RendererChoice::wantsNativeRenderer (c.enable, c.force), c.native);
    }
}

TEST (RendererChoice, ReadsBothVariablesFromTheEnvironment)
{
    {
        const loom7::test::ScopedEnvironment enable ("LOOM7_ENABLE_NATIVE_RENDERER", std::string ("1"));
        // nullopt unsets the variable, so only the enable flag decides here.
        const loom7::test::ScopedEnvironment force ("LOOM7_FORCE_SOFTWARE_RENDERER", std::nullopt);
        EXPECT_TRUE (RendererChoice::wantsNativeRenderer());
        {
            // Forcing software overrides the enable flag.
            const loom7::test::ScopedEnvironment forced ("LOOM7_FORCE_SOFTWARE_RENDERER", std::string ("1"));
            EXPECT_FALSE (RendererChoice::wantsNativeRenderer());
        }
    }
    const loom7::test::ScopedEnvironment enable ("LOOM7_ENABLE_NATIVE_RENDERER", std::nullopt);
    EXPECT_FALSE (RendererChoice::wantsNativeRenderer());
}

TEST (RendererChoice, PicksTheEngineByName)
{
    const juce::StringArray linux{"Software Renderer"};
    const juce::StringArray windows{"Software Renderer", "Direct2D"};
    const juce::StringArray mac{"CoreGraphics Renderer", "Software Renderer"};
    const juce::StringArray both{"CoreGraphics Renderer", "Direct2D", "Software Renderer"};

    // expected is an index into offered, or -1 when nothing fits. Software picks "Software
    // Renderer". Native picks Direct2D or CoreGraphics, and Direct2D wins when both are offered.
    const struct
    {
        const char* name;
        juce::StringArray offered;
        bool native;
        int expected;
    } cases[] = {
        {"linux, native asked", linux, true, -1},
        {"linux, software", linux, false, 0},
        {"windows, native", windows, true, 1},
        {"windows, software", windows, false, 0},
        {"mac, native", mac, true, 0},
        {"mac, software", mac, false, 1},
        {"Direct2D first", both, true, 1},
        {"nothing offered", {}, false, -1},
        {"nothing offered, native", {}, true, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (RendererChoice::chooseEngine (c.offered, c.native), c.expected);
    }
}

TEST (RendererChoice, WaitsForAPeer)
{
    juce::Component editor;
    RendererChoice choice;
    // Without a peer, apply returns false and done stays false, so a later call can try again.
    EXPECT_FALSE (choice.apply (editor));
    EXPECT_FALSE (choice.done);
}

// A real window needs a display: the case below runs in a child process on an Xvfb of its own.
TEST (RendererChoiceWindow, ChoosesOnceWhenTheWindowHasAPeer)
{
#if JUCE_LINUX
    loom7::test::TestXServer server;
    if (!server.start())
        GTEST_SKIP() << "no Xvfb could be started";

    juce::String output;
    int exitCode = -1;
    {
        const loom7::test::ScopedEnvironment env ("DISPLAY", server.display());
        // Runs the disabled case by name in a child process; the DISABLED_ prefix keeps it out of
        // normal runs.
        exitCode = loom7::test::runHelperCase ("RendererChoiceWindow.DISABLED_OnARealWindow", output);
    }

    EXPECT_EQ (exitCode, 0) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
#else
    GTEST_SKIP() << "the window case runs on Linux only";
#endif
}

TEST (RendererChoiceWindow, DISABLED_OnARealWindow)
{
    juce::Component editor;
    editor.setSize (200, 100);
    RendererChoice choice;
    EXPECT_FALSE (choice.apply (editor));

    loom7::test::tolerateXErrors();

    const loom7::test::ScopedEnvironment enable ("LOOM7_ENABLE_NATIVE_RENDERER", std::string ("1"));
    editor.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);

    EXPECT_TRUE (choice.apply (editor));
    EXPECT_TRUE (choice.done);
    const auto engines = peer->getAvailableRenderingEngines();
    // Native was asked for, but a Linux peer offers only "Software Renderer", so that engine is
    // the current one.
    EXPECT_EQ (engines[peer->getCurrentRenderingEngine()], "Software Renderer");
    // Once done, further calls return false.
    EXPECT_FALSE (choice.apply (editor));

    editor.removeFromDesktop();
}

} // namespace
