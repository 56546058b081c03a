/*
 * Support for tests that open real windows. On Linux, one Xvfb server is started per process, and
 * DISPLAY points at it for the length of a suite before being put back. SetUp skips a test when no
 * usable display exists. pumpUntil drives JUCE's message loop in 5 ms slices until a condition
 * holds or a deadline passes, and pumpPending builds on it to wait for a posted callback. The
 * alert helpers read the currently modal AlertWindow, or press one of its buttons or keys and then
 * pump until a SafePointer to it turns null.
 */
#include "tests/services/PresetUiSupport.h"

#include "tests/support/TestXServer.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>


namespace palven::presets::testsupport
{
namespace
{
#if JUCE_LINUX
    /** One Xvfb per test program, started on first use and stopped when the program's statics go, after JUCE
        closed its connection. */
    struct XvfbServer
    {
        static const loom7::test::TestXServer& get()
        {
            static loom7::test::TestXServer server;
            // The static local runs start() once, on the first call, and the initialisation is
            // thread-safe; later calls return the same server whether or not start succeeded.
            static const bool started [[maybe_unused]] = server.start();
            return server;
        }
    };
#endif

    // Holds DISPLAY as it was before the suite so TearDownTestSuite can restore it; an empty
    // optional makes TearDownTestSuite unset DISPLAY.
    std::optional<std::string> savedDisplay;

    juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
    {
        for (auto* child : parent.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }
} // namespace

void WindowTest::SetUpTestSuite()
{
#if JUCE_LINUX
    const auto& display = XvfbServer::get().display();
    // An empty name means the server did not start; DISPLAY is left alone here and SetUp then
    // skips every test.
    if (display.empty())
        return;
    if (const char* old = std::getenv ("DISPLAY"))
        savedDisplay = old;
    ::setenv ("DISPLAY", display.c_str(), 1);
    loom7::test::tolerateXErrors();
#endif
}

void WindowTest::TearDownTestSuite()
{
#if JUCE_LINUX
    if (savedDisplay)
        ::setenv ("DISPLAY", savedDisplay->c_str(), 1);
    else
        ::unsetenv ("DISPLAY");
    savedDisplay.reset();
#endif
}

void WindowTest::SetUp()
{
#if JUCE_LINUX
    // This repeats the suite's check, so each test is skipped individually when there is no
    // server.
    if (XvfbServer::get().display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    // JUCE connects to the display once per process; an earlier test without one leaves it without windows.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "JUCE has no display in this process; run window tests in a process of their own (ctest does)";
#elif JUCE_WINDOWS
    if (! runsOnWindows)
        GTEST_SKIP() << "this window test runs under Xvfb on Linux";
#else
    GTEST_SKIP() << "window tests run under Xvfb on Linux and under Wine";
#endif
}

void WindowTest::TearDown()
{
    // Clears menus and modal components a test left open so the next test starts with none. Up to
    // 20 rounds are tried, because closing one modal may uncover another, and pumping between
    // rounds lets deletions and callbacks run.
    juce::PopupMenu::dismissAllActiveMenus();
    for (int i = 0; i < 20; ++i)
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr)
            break;
        modal->exitModalState (0);
        pumpPending();
    }
    pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    // Absolute deadline on JUCE's millisecond counter, e.g. counter 1000 and timeoutMs 5000 give
    // end 6000.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done())
    {
        // On timeout done() is asked once more, so a condition that became true during the last
        // slice still counts as success.
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpPending()
{
    bool handled = false;
    // The callback is queued behind the messages posted so far; once it has run, they have been
    // dispatched too.
    juce::MessageManager::callAsync ([&handled] { handled = true; });
    pumpUntil ([&handled] { return handled; });
}

juce::AlertWindow* findOpenAlert()
{
    // Null both when nothing is modal and when the modal component is not an AlertWindow.
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

AlertContent describeAlert (juce::AlertWindow& alert)
{
    AlertContent content;
    content.title = alert.getName();
    // The alert keeps its message only in its accessible description, "title. message".
    content.message = alert.getDescription().fromFirstOccurrenceOf (content.title + ". ", false, false);
    std::vector<juce::TextButton*> buttons;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
    // Laid out left to right in the order they were added.
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    for (auto* button : buttons)
        content.buttons.push_back (button->getButtonText());
    return content;
}

bool pressAlertButton (const juce::String& buttonText)
{
    auto* alert = findOpenAlert();
    // Only direct children are searched, and the first exact text match wins.
    auto* button = alert != nullptr ? findButton (*alert, buttonText) : nullptr;
    if (button == nullptr)
        return false;

    // The SafePointer becomes null only when the alert is deleted, so merely hiding it does not
    // end the wait.
    juce::Component::SafePointer<juce::AlertWindow> watched (alert);
    button->triggerClick();
    return pumpUntil ([&watched] { return watched == nullptr; });
}

bool pressAlertKey (const juce::KeyPress& key)
{
    auto* alert = findOpenAlert();
    if (alert == nullptr)
        return false;

    juce::Component::SafePointer<juce::AlertWindow> watched (alert);
    // The call through Component still dispatches virtually to the alert's own key handling.
    static_cast<juce::Component*> (alert)->keyPressed (key);   // as the window receives a key
    return pumpUntil ([&watched] { return watched == nullptr; });
}
} // namespace palven::presets::testsupport
