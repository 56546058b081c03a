#pragma once

// Windows for the preset store's tests: an X server of the tests' own (Xvfb, Linux only), the message loop pumped
// until something happened, and the alert windows found and answered through their components.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace palven::presets::testsupport
{
/** A test that opens real windows. The first such test of a process starts an Xvfb of its own; DISPLAY points
    there while these tests run, and X errors that a server without a window manager raises are tolerated. The
    server is stopped by its process id after the program has shut JUCE down. Skips where no display can be had,
    and on Windows unless the fixture says it runs there too (the Windows tests run on the display of their Wine
    session). */
class WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    /** Set by a fixture's constructor whose tests run on Windows as well. */
    bool runsOnWindows = false;
};

/** Runs the message loop until done() holds or timeoutMs passed; answers done(). */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000);

/** Runs the message loop until every posted message so far has been handled. */
void pumpPending();

/** The alert window that is modal now, or null. */
juce::AlertWindow* findOpenAlert();

/** What an alert shows: title, message and button texts in order. */
struct AlertContent
{
    juce::String title, message;
    std::vector<juce::String> buttons;
};
AlertContent describeAlert (juce::AlertWindow& alert);

/** Clicks the button of that text in the open alert and waits until the alert is gone. False when there was no
    such alert or button. */
bool pressAlertButton (const juce::String& buttonText);

/** Sends a key to the open alert and waits until it is gone. */
bool pressAlertKey (const juce::KeyPress& key);
} // namespace palven::presets::testsupport
