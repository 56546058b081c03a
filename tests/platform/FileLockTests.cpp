/*
 * Tests FileLock: lock(timeout) returns whether this object now holds the lock, isLocked reports
 * it, and unlock or the destructor give it up, while the lock file stays on disk. Each test works
 * in its own randomly named temporary folder, which TearDown removes. The cases cover a holder
 * locking again, a second object in the same process, a thread waiting for the lock, a file that
 * cannot be created, and release on destruction.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using velk::platform::FileLock;

class FileLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random number keeps runs that happen at the same time from sharing a folder.
        folder = fs::temp_directory_path() / ("velk-filelock-" + std::to_string (std::random_device{}()));
        fs::create_directories (folder);
        path = (folder / "settings.lock").string();
    }

    void TearDown() override { fs::remove_all (folder); }

    fs::path folder;
    std::string path;
};

TEST_F (FileLockTest, CreatesTheLockFileAndKeepsItAfterUnlocking)
{
    FileLock lock (path);
    EXPECT_FALSE (lock.isLocked());
    ASSERT_TRUE (lock.lock (0));
    EXPECT_TRUE (lock.isLocked());
    EXPECT_TRUE (lock.lock (0)); // already held by this object
    EXPECT_TRUE (fs::exists (path));

    lock.unlock();
    EXPECT_FALSE (lock.isLocked());
    EXPECT_TRUE (fs::exists (path));
    // A second unlock on an object that no longer holds the lock is called to check that it does
    // nothing more.
    lock.unlock();
}

TEST_F (FileLockTest, ASecondObjectInTheSameProcessIsKeptOut)
{
    FileLock first (path), second (path);
    ASSERT_TRUE (first.lock (0));

    EXPECT_FALSE (second.lock (0));
    // Even a 20 ms wait must fail while first holds the lock.
    EXPECT_FALSE (second.lock (20));
    EXPECT_FALSE (second.isLocked());

    // Opening and closing the file elsewhere must not release the holder's lock.
    EXPECT_FALSE (second.lock (0));
    EXPECT_TRUE (first.isLocked());
    EXPECT_FALSE (second.lock (0));

    first.unlock();
    EXPECT_TRUE (second.lock (0));
}

TEST_F (FileLockTest, AWaiterGetsTheLockWhenItIsReleased)
{
    FileLock holder (path);
    ASSERT_TRUE (holder.lock (0));

    std::atomic<bool> got{false};
    std::thread waiter (
        [&]
        {
            FileLock mine (path);
            // The thread may wait up to 10 s, but the holder releases after about 50 ms.
            got = mine.lock (10000);
        });

    // The pause lets the thread start waiting, so the false below shows it was blocked and not
    // merely late.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (got.load());
    holder.unlock();
    waiter.join();
    EXPECT_TRUE (got.load());
}

TEST_F (FileLockTest, FailsWhenTheLockFileCannotBeCreated)
{
    // The "missing" folder is never created, so the lock file cannot be opened.
    FileLock lock ((folder / "missing" / "settings.lock").string());
    EXPECT_FALSE (lock.lock (0));
    EXPECT_FALSE (lock.isLocked());
}

TEST_F (FileLockTest, DestructorReleases)
{
    {
        FileLock scoped (path);
        ASSERT_TRUE (scoped.lock (0));
    }
    FileLock next (path);
    EXPECT_TRUE (next.lock (0));
}
} // namespace
