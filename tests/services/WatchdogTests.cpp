/*
 * Tests for Watchdog, which runs a callback on its own thread once a timeout passes unless stop
 * comes first. The tests check that stop can be repeated and wakes the wait early, that a callback
 * fires once, and that non-positive timeouts fire at once. They also check that the largest int
 * timeout does not wrap and that destruction waits for a callback already running. Finally, stop
 * called from the callback's thread must throw resource_deadlock_would_occur.
 */
#include "services/net/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

namespace
{
using palven::web::Watchdog;
using Clock = std::chrono::steady_clock;

/** Waits (bounded) until the flag is set. */
bool waitFor (const std::atomic<bool>& flag, int timeoutMs = 20000)
{
    // Polls every millisecond; the 20 s bound makes a callback that never fires fail the test
    // instead of hanging it.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    while (!flag.load())
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

TEST (WebWatchdog, StoppedInTimeNeverFires)
{
    std::atomic<int> calls{0};
    const auto started = Clock::now();
    {
        // A 60 s timeout that stop must cut short; the elapsed-time check below proves the wait
        // was interrupted.
        Watchdog watchdog (60'000, [&] { ++calls; });
        watchdog.stop();
        watchdog.stop(); // harmless
    }
    EXPECT_EQ (calls.load(), 0);
    EXPECT_LT (Clock::now() - started, std::chrono::seconds (30)); // stop wakes the thread, it does not time out
}

TEST (WebWatchdog, LeftAloneFiresOnceAfterTheTimeout)
{
    std::atomic<int> calls{0};
    std::atomic<bool> fired{false};
    const auto started = Clock::now();

    // A 30 ms timeout, checked below as the earliest moment the callback may run.
    Watchdog watchdog (30, [&] { ++calls; fired = true; });
    ASSERT_TRUE (waitFor (fired));
    EXPECT_GE (Clock::now() - started, std::chrono::milliseconds (30));

    // The extra 50 ms give a second firing the chance to show up before calls is counted.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    watchdog.stop(); // just joins the finished thread
    EXPECT_EQ (calls.load(), 1);
}

TEST (WebWatchdog, ZeroOrNegativeTimeoutFiresAtOnce)
{
    // -2'000'000'000 lies near the lowest int value.
    for (const int timeoutMs : {0, -1, -2'000'000'000})
    {
        SCOPED_TRACE (timeoutMs);
        std::atomic<bool> fired{false};
        Watchdog watchdog (timeoutMs, [&] { fired = true; });
        EXPECT_TRUE (waitFor (fired));
    }
}

TEST (WebWatchdog, LongestTimeoutDoesNotOverflow)
{
    std::atomic<int> calls{0};
    // A deadline that wrapped into the past would fire within the 20 ms wait, so calls staying 0
    // shows it did not.
    Watchdog watchdog (std::numeric_limits<int>::max(), [&] { ++calls; });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    watchdog.stop();
    EXPECT_EQ (calls.load(), 0);
}

TEST (WebWatchdog, DestructionWaitsForARunningTimeout)
{
    std::atomic<bool> entered{false}, release{false}, finished{false};

    // A timeout of 0 starts the callback at once, and it then blocks until release is set.
    auto watchdog = std::make_unique<Watchdog> (0,
                                                [&]
                                                {
                                                    entered = true;
                                                    waitFor (release);
                                                    finished = true;
                                                });
    ASSERT_TRUE (waitFor (entered));

    // release is set 30 ms later, while the main thread sits in reset; finished being true
    // afterwards shows the destructor waited for the callback.
    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            release = true;
        });
    watchdog.reset();
    EXPECT_TRUE (finished.load());
    releaser.join();
}

TEST (WebWatchdog, StopFromItsOwnThreadIsRefused)
{
    // The callback can start before make_unique returns, so it waits for published before using
    // self.
    std::atomic<Watchdog*> self{nullptr};
    std::atomic<bool> published{false}, done{false};
    std::error_code refused;

    auto watchdog = std::make_unique<Watchdog> (0,
                                                [&]
                                                {
                                                    if (waitFor (published))
                                                    {
                                                        try
                                                        {
                                                            self.load()->stop();
                                                        }
                                                        catch (const std::system_error& e)
                                                        {
                                                            refused = e.code();
                                                        }
                                                    }
                                                    done = true;
                                                });
    self = watchdog.get();
    published = true;

    ASSERT_TRUE (waitFor (done));
    // refused is written on the watchdog thread and read here only after done, an atomic, was seen
    // set.
    EXPECT_EQ (refused, std::make_error_code (std::errc::resource_deadlock_would_occur));
}
} // namespace
