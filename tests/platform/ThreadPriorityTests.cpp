/*
 * Checks that lowering priority from a worker thread reports success and changes only that thread.
 * The worker reads its own priority back through GetThreadPriority, or through getpriority on its
 * kernel thread id, and the main thread's priority must differ.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <thread>

#ifdef _WIN32
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>
#else
    #include <cerrno>
    #include <sys/resource.h>
    #include <sys/syscall.h>
    #include <unistd.h>
#endif

namespace
{
TEST (PlatformThreadPriority, LowestAppliesToTheCallingThreadOnly)
{
    int seen = 0;
    bool changed = false;

    std::thread (
        [&]
        {
            changed = velk::platform::setCurrentThreadToLowestPriority();
#ifdef _WIN32
            seen = ::GetThreadPriority (::GetCurrentThread());
#else
            // On Linux, getpriority with PRIO_PROCESS and a SYS_gettid id reads one thread's nice
            // value. 19 is the highest nice value, which means the lowest priority.
            seen = ::getpriority (PRIO_PROCESS, static_cast<id_t> (::syscall (SYS_gettid)));
#endif
        })
        .join();

    EXPECT_TRUE (changed);
#ifdef _WIN32
    EXPECT_EQ (seen, THREAD_PRIORITY_LOWEST);
    EXPECT_NE (::GetThreadPriority (::GetCurrentThread()), THREAD_PRIORITY_LOWEST);
#else
    EXPECT_EQ (seen, 19);
    EXPECT_NE (::getpriority (PRIO_PROCESS, static_cast<id_t> (::syscall (SYS_gettid))), 19);
#endif
}
} // namespace
