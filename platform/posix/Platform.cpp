#include "platform/Platform.h"

#include <cstdlib>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#if defined(__linux__)
    #include <sys/syscall.h>
#endif

namespace velk::platform
{
std::optional<std::string> getEnvironmentVariable (const char* name)
{
    if (name == nullptr)
        return std::nullopt;

    if (const char* value = std::getenv (name))
        return std::string (value);

    return std::nullopt;
}

std::uint32_t currentProcessId()
{
    return static_cast<std::uint32_t> (::getpid());
}

bool setCurrentThreadToLowestPriority()
{
#if defined(__linux__)
    // Linux keeps a nice value per thread (setpriority on a thread id touches that thread only), and nice 19
    // is the bottom of the normal time-sharing class, as THREAD_PRIORITY_LOWEST is on Windows. SCHED_IDLE
    // would go further, to the level of THREAD_PRIORITY_IDLE, and could starve the check on a busy machine.
    // Raising one's own nice value needs no privilege.
    const auto tid = static_cast<id_t> (::syscall (SYS_gettid));
    return ::setpriority (PRIO_PROCESS, tid, 19) == 0;
#else
    // Elsewhere the nice value belongs to the process: use the lowest priority of the thread's own policy.
    sched_param param{};
    int policy = 0;
    if (::pthread_getschedparam (::pthread_self(), &policy, &param) != 0)
        return false;
    param.sched_priority = ::sched_get_priority_min (policy);
    return ::pthread_setschedparam (::pthread_self(), policy, &param) == 0;
#endif
}
} // namespace velk::platform
