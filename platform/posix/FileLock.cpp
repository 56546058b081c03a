#include "platform/Platform.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velk::platform
{
bool FileLock::lock (int timeoutMs)
{
    if (isLocked())
        return true;

    int fd = -1;
    do
        fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return false;

    // flock, not fcntl: fcntl locks belong to the process, so two objects in one process would not exclude
    // each other, and closing any descriptor of the file would drop the other's lock.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            handle = fd;
            return true;
        }

        if (errno != EWOULDBLOCK && errno != EINTR)
            break;

        if (std::chrono::steady_clock::now() >= deadline)
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    ::close (fd);
    return false;
}

void FileLock::unlock()
{
    if (!isLocked())
        return;

    const auto fd = static_cast<int> (handle);
    handle = invalidHandle;
    ::flock (fd, LOCK_UN);
    ::close (fd);
}
} // namespace velk::platform
