// Kept apart from the test cases: the X headers define macros (None, Bool) that clash with GoogleTest.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/uikit/TestXServer.h"

#if JUCE_LINUX || JUCE_BSD
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
#endif

namespace loom7::test
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
bool pathExists (const std::string& path)
{
    struct stat info;
    return ::stat (path.c_str(), &info) == 0;
}
} // namespace

bool TestXServer::start()
{
    const std::string xvfb = "/usr/bin/Xvfb";
    if (!pathExists (xvfb))
        return false;

    for (int number = 90; number < 140; ++number)
    {
        const auto socket = "/tmp/.X11-unix/X" + std::to_string (number);
        if (pathExists (socket) || pathExists ("/tmp/.X" + std::to_string (number) + "-lock"))
            continue;

        auto name = ":" + std::to_string (number);
        std::string args[] = {xvfb, name, "-nolisten", "tcp", "-screen", "0", "640x480x24"};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                        args[4].data(), args[5].data(), args[6].data(), nullptr};

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        const auto spawned = ::posix_spawn (&child, xvfb.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy (&actions);

        if (spawned != 0)
            return false;

        // Up when its socket appears; gone at once when another server took the number first.
        for (int waited = 0; waited < 1000; ++waited)
        {
            if (pathExists (socket))
            {
                pid = child;
                displayName = name;
                return true;
            }

            int status = 0;
            if (::waitpid (child, &status, WNOHANG) == child)
            {
                child = -1;
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        if (child > 0)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
        }
    }

    return false;
}

TestXServer::~TestXServer()
{
    if (pid > 0)
    {
        // SIGTERM lets the server remove its socket and lock file.
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

void tolerateXErrors()
{
    // The X11 functions are looked up when JUCE first opens the display.
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}
#else
bool TestXServer::start()
{
    return false;
}

TestXServer::~TestXServer() = default;

void tolerateXErrors() {}
#endif
} // namespace loom7::test
