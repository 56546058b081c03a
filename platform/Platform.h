#pragma once

// The operating-system services the product needs, behind one small interface. The Windows build calls
// Win32 (platform/win32), the Linux build a POSIX stand-in with the same behaviour (platform/posix).
// Plain C++; callable from any thread unless a function says otherwise.

#include <cstdint>
#include <optional>
#include <string>

namespace velk::platform
{
/** The value of an environment variable as UTF-8, or nothing when it is not set. */
std::optional<std::string> getEnvironmentVariable (const char* name);

/** The calling process's identifier. */
std::uint32_t currentProcessId();
} // namespace velk::platform

namespace velk::platform
{
/** An exclusive advisory lock on a lock file, respected by every process that uses this class on the same
    path and by every other FileLock object in the same process (the lock belongs to the open file, not to
    the process). The lock file is created when missing and never deleted: removing a lock file while
    someone waits on it would let two holders in. One object is used by one thread at a time. */
class FileLock
{
public:
    explicit FileLock (std::string utf8Path);
    ~FileLock();

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;

    /** Waits up to timeoutMs (0: a single try) for the lock. False on time-out or when the lock file cannot
        be opened. Taking a lock already held by this object succeeds at once. */
    bool lock (int timeoutMs);

    /** Releases the lock, when held. */
    void unlock();

    bool isLocked() const noexcept { return handle != invalidHandle; }
    const std::string& getPath() const noexcept { return path; }

private:
    static constexpr std::intptr_t invalidHandle = -1;

    std::string path;
    std::intptr_t handle = invalidHandle;
};
} // namespace velk::platform
