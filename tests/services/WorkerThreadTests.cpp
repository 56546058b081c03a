#include "services/net/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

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

    ASSERT_TRUE (worker.start (
        [&]
        {
            try
            {
                worker.join();
            }
            catch (const std::system_error& e)
            {
                refused = e.code();
            }
        }));

    worker.join();
    EXPECT_EQ (refused, std::make_error_code (std::errc::resource_deadlock_would_occur));
}

} // namespace
