// Kept apart from the test cases: the X headers define macros (None, Bool) that clash with GoogleTest.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/TestXServer.h"

#if JUCE_LINUX || JUCE_BSD
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace loom7::test
{
#if JUCE_LINUX || JUCE_BSD
bool TestXServer::start()
{
    int fds[2];
    if (::pipe (fds) != 0)
        return false;

    // Everything the child needs is prepared before the fork.
    const auto fdText = std::to_string (fds[1]);
    const auto parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0)
    {
        // Never outlive the test program, even when it crashes.
        ::prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit (1);
        ::close (fds[0]);
        if (const int devNull = ::open ("/dev/null", O_WRONLY); devNull >= 0)
        {
            ::dup2 (devNull, 1);
            ::dup2 (devNull, 2);
        }
        ::execlp ("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                  static_cast<char*> (nullptr));
        ::_exit (127);
    }
    ::close (fds[1]);
    if (child < 0)
    {
        ::close (fds[0]);
        return false;
    }
    pid = child;

    // Xvfb writes the display number it took once it accepts connections.
    std::string number;
    pollfd readable { fds[0], POLLIN, 0 };
    while (::poll (&readable, 1, 10000) > 0)
    {
        char c = 0;
        if (::read (fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close (fds[0]);

    if (number.empty())
        return false;

    displayName = ":" + number;
    return true;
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
