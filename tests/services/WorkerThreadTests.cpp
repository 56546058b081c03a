#include "services/net/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace
{
TEST (WorkerThread, StartsOnceAndJoins)
{
    std::atomic<int> runs{0};
    palven::WorkerThread worker ("Palven update check");
    EXPECT_FALSE (worker.isJoinable());

    EXPECT_TRUE (worker.start ([&] { ++runs; }));
    EXPECT_FALSE (worker.start ([&] { ++runs; }));

    worker.join();
    EXPECT_FALSE (worker.isJoinable());
    worker.join(); // nothing left to wait for
    EXPECT_EQ (runs.load(), 1);
}

TEST (WorkerThread, StopRequestIsSeenByTheWork)
{
    palven::WorkerThread worker ("Palven update check");
    EXPECT_FALSE (worker.isStopRequested());
    worker.requestStop();
    EXPECT_TRUE (worker.isStopRequested());
}

TEST (WorkerThread, JoinFromItsOwnThreadIsRefused)
{
    palven::WorkerThread worker ("Palven update check");
    std::error_code refused;
    std::atomic<bool> startReturned{false}, tried{false};

    ASSERT_TRUE (worker.start (
        [&]
        {
            // The worker holds its thread only once start has returned.
            for (int i = 0; i < 20000 && !startReturned.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            try
            {
                worker.join();
            }
            catch (const std::system_error& e)
            {
                refused = e.code();
            }
            tried = true;
        }));
    startReturned = true;

    // Only the owner joins, and only after the work's own attempt: join is not meant to race with itself.
    for (int i = 0; i < 20000 && !tried.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    worker.join();
    EXPECT_TRUE (tried.load());
    EXPECT_EQ (refused, std::make_error_code (std::errc::resource_deadlock_would_occur));
}
} // namespace
