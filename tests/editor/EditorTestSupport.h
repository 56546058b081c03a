#pragma once

// Editors without a window: a processor of the module's registry and an editor that counts as showing when the
// test says so, so frames, rebuilds and the accent can be driven with injected times.

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "tests/uikit/UiKitTestSupport.h"
#include "uikit/ui/SharedSettingsFile.h"

#include <gtest/gtest.h>

#include <memory>

namespace velk::test
{
class EditorTest : public ::testing::Test
{
protected:
    // A settings file of this test's own: ctest runs test processes side by side in one test home, and the
    // options tests write the file that every editor reads. (The module's settings object is made anew on the
    // next use after the last holder let go, from the folder the environment names then.)
    loom7::test::ScratchFolder configHome;
    loom7::test::ScopedEnvironment xdgConfig{"XDG_CONFIG_HOME", configHome.get().getFullPathName().toStdString()};

    void SetUp() override
    {
        // Where the folder is not taken from the environment (Windows), the test programs run their cases one
        // after another in one process: start each from a file without the options.
        auto settings = loom7::ui::detail::SharedSettingsFile::get();
        settings->removeValue ("showTooltips");
        settings->removeValue ("checkForUpdates");
    }

    std::unique_ptr<VelkSummingAudioProcessorEditor> openEditor (VelkSummingAudioProcessor& p)
    {
        auto editor = std::make_unique<VelkSummingAudioProcessorEditor> (p);
        editor->setShowingProbe ([this] { return showing; });
        return editor;
    }

    /** A vertical blank `ms` after the previous one (the first at 100 s). */
    void blank (VelkSummingAudioProcessorEditor& editor, double ms)
    {
        now += ms / 1000.0;
        editor.onVBlank (now);
    }

    VelkSummingAudioProcessor processor;
    bool showing = true;
    double now = 100.0;
};
} // namespace velk::test
