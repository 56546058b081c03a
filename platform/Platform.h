#pragma once

// The operating-system services the product needs, behind one small interface. The Windows build calls
// Win32 (platform/win32), the Linux build a POSIX stand-in with the same behaviour (platform/posix).
// Plain C++; callable from any thread unless a function says otherwise.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace velk::platform
{
/** The value of an environment variable as UTF-8 (an empty text when set to an empty value), or nothing when
    it is not set. */
std::optional<std::string> getEnvironmentVariable (const char* name);

/** The calling process's identifier. */
std::uint32_t currentProcessId();

/** Lowers the calling thread to the lowest priority of the platform's normal scheduling class, for background
    work that must never compete with audio or the user interface: Windows THREAD_PRIORITY_LOWEST, Linux the
    thread's nice value 19. The thread never gets its old priority back, so call it only on a thread of your
    own. False when the system refused. */
bool setCurrentThreadToLowestPriority();

/** An open file: a descriptor on POSIX, a HANDLE on Windows (where INVALID_HANDLE_VALUE is also -1). */
using FileHandle = std::intptr_t;
inline constexpr FileHandle invalidFileHandle = -1;

enum class CreateOutcome
{
    created,
    exists,   // something of that name is there already: another name may work
    failed    // any other error: another name will not help
};

/** The file operations under crash-safe replacement, as a table of calls so that tests can put faults between
    the replacement logic and the operating system. nativeFileOperations() is the real thing; every entry may be
    called from any thread.
    - createNew: creates the file exclusively (never opens an existing one) for writing; others may read it.
    - write: writes up to size bytes, retrying interrupted and short writes; answers how many were written
      (0 on failure).
    - flush: makes what was written durable (POSIX fsync, Windows FlushFileBuffers); until it has succeeded, a
      power cut after the rename can leave the new name pointing at missing data.
    - close: closes the handle; false when the system reports a failure. The handle is closed in every case.
    - replace: renames from onto to in one step, replacing an existing to, and makes the rename durable.
    - moveNoReplace: the same, but fails when to exists; it never replaces anything.
    - remove: deletes a file.
    - sleep: blocks the calling thread. */
struct FileOperations
{
    std::function<CreateOutcome (const std::filesystem::path& path, FileHandle& handle)> createNew;
    std::function<std::size_t (FileHandle handle, const char* data, std::size_t size)> write;
    std::function<bool (FileHandle handle)> flush;
    std::function<bool (FileHandle handle)> close;
    std::function<bool (const std::filesystem::path& from, const std::filesystem::path& to)> replace;
    std::function<bool (const std::filesystem::path& from, const std::filesystem::path& to)> moveNoReplace;
    std::function<bool (const std::filesystem::path& path)> remove;
    std::function<void (int milliseconds)> sleep;
};

/** The operating system's own file operations. */
const FileOperations& nativeFileOperations();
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
    explicit FileLock (std::string utf8Path) : path (std::move (utf8Path)) {}
    ~FileLock() { unlock(); }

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
