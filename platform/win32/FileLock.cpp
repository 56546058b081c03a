/*
 * Implements FileLock on Windows. The UTF-8 path is converted to UTF-16 and the lock file is
 * opened or created with every kind of sharing allowed. An exclusive lock on its first byte is
 * then tried every 2 ms until it succeeds or the deadline passes. The open handle stands for the
 * held lock; unlock releases the byte and closes the handle.
 */
#include "platform/Platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>

namespace velk::platform
{
namespace
{
std::wstring widenPath (const std::string& text)
{
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail with 0, which turns into an empty path and a
    // failed lock instead of a file under a mangled name.
    const int length = ::MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide (static_cast<size_t> (length), L'\0');
    ::MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, wide.data(), length);
    // The count includes the terminating null, which the string already supplies: "abc" gives 4,
    // trimmed to 3.
    wide.resize (static_cast<size_t> (length - 1));
    return wide;
}
} // namespace

bool FileLock::lock (int timeoutMs)
{
    if (isLocked())
        return true;

    const auto widePath = widenPath (path);
    if (widePath.empty())
        return false;

    // Sharing every access lets other processes open the same file and wait for the lock;
    // OPEN_ALWAYS creates the file when it is missing.
    const HANDLE file = ::CreateFileW (widePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;

    // Byte-range locks belong to the handle, so a second handle in this process is kept out as well.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        OVERLAPPED overlapped{};
        // One byte at offset 0 serves as the lock; LOCKFILE_FAIL_IMMEDIATELY keeps each try from
        // blocking, so this loop controls the wait.
        if (::LockFileEx (file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped))
        {
            handle = reinterpret_cast<std::intptr_t> (file);
            return true;
        }

        // Only ERROR_LOCK_VIOLATION means another holder, and any other error ends at once. With
        // timeoutMs 0 the deadline has already passed after the first try.
        if (::GetLastError() != ERROR_LOCK_VIOLATION || std::chrono::steady_clock::now() >= deadline)
            break;

        ::Sleep (2);
    }

    ::CloseHandle (file);
    return false;
}

void FileLock::unlock()
{
    if (!isLocked())
        return;

    const auto file = reinterpret_cast<HANDLE> (handle);
    handle = invalidHandle;
    OVERLAPPED overlapped{};
    ::UnlockFileEx (file, 0, 1, 0, &overlapped);
    ::CloseHandle (file);
}
} // namespace velk::platform
