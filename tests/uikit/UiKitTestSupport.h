#pragma once

// Helpers shared by the kit's tests: a scratch folder, a scoped environment variable, pixel reads and
// running one disabled helper case of this test program in a child process.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace loom7::test
{
/** A fresh folder under the temporary directory, deleted with everything in it. Its name is unique across
    processes: test programs run in parallel, and "the first free name" could go to two of them at once. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("loom7-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};

inline juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

/** Runs one (disabled) case of this test program in a child process; returns its exit code, or -1 when it
    could not start or did not finish within a minute. Its output goes to `output`. */
inline int runHelperCase (const juce::String& testName, juce::String& output)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::ChildProcess child;

    if (!child.start (
            juce::StringArray{self.getFullPathName(), "--gtest_filter=" + testName, "--gtest_also_run_disabled_tests"}))
        return -1;

    output = child.readAllProcessOutput();

    if (!child.waitForProcessToFinish (60000))
    {
        child.kill();
        return -1;
    }

    return (int)child.getExitCode();
}
} // namespace loom7::test
