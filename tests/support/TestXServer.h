#pragma once

// A private X server for the few tests that need a real window: an Xvfb on a display number it picks itself
// (-displayfd, so test programs started together never race for one), stopped by its process id. Linux only.

#include <string>

namespace loom7::test
{
class TestXServer
{
public:
    TestXServer() = default;
    ~TestXServer();

    TestXServer (const TestXServer&) = delete;
    TestXServer& operator= (const TestXServer&) = delete;

    /** Starts Xvfb; false when it is missing or did not come up within 10 s. */
    bool start();

    /** The DISPLAY value of the running server, e.g. ":90". */
    const std::string& display() const noexcept { return displayName; }

    /** The server's process id, for reading its CPU time; -1 before start(). */
    int processId() const noexcept { return pid; }

private:
    int pid = -1;
    std::string displayName;
};

/** A bare X server without a window manager lacks atoms such as WM_PROTOCOLS that JUCE sets on a new
    window, and Xlib's default handler ends the process on that error; hosts install a handler of their
    own, and so does a test that opens a window. Does nothing off Linux. */
void tolerateXErrors();
} // namespace loom7::test
