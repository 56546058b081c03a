/*
 * Implements FileOperations with Win32 calls on wide-character paths, casting FileHandle to and
 * from HANDLE, and hands them out as one table built on first use. Durability comes from
 * FlushFileBuffers and from MOVEFILE_WRITE_THROUGH, which makes each move return only once it is
 * on disk. replace and moveNoReplace differ only in MOVEFILE_REPLACE_EXISTING.
 */
#include "platform/Platform.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

namespace velk::platform
{
namespace
{
    HANDLE toHandle (FileHandle handle)
    {
        return reinterpret_cast<HANDLE> (handle);
    }

    CreateOutcome createNew (const std::filesystem::path& path, FileHandle& handle)
    {
        // Reset first, so a failed call never leaves an earlier value in the caller's variable.
        handle = invalidFileHandle;
        // Others may read the file while it is written; nobody may write or delete it meanwhile.
        const HANDLE created = ::CreateFileW (path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE)
        {
            const DWORD error = ::GetLastError();
            // CREATE_NEW fails with ERROR_FILE_EXISTS on a taken name, and ERROR_ALREADY_EXISTS is
            // accepted as well; both mean that another name may work.
            return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateOutcome::exists
                                                                               : CreateOutcome::failed;
        }

        handle = reinterpret_cast<FileHandle> (created);
        return CreateOutcome::created;
    }

    std::size_t write (FileHandle handle, const char* data, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size)
        {
            // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most
            // 0x40000000 bytes: 3 GiB takes three calls.
            const auto chunk = static_cast<DWORD> (std::min<std::size_t> (size - done, 0x40000000));
            DWORD written = 0;
            // A zero count ends the write as a failure instead of looping forever; bytes already
            // written are not reported.
            if (! ::WriteFile (toHandle (handle), data + done, chunk, &written, nullptr) || written == 0)
                return 0;
            done += written;
        }
        return done;
    }

    bool flush (FileHandle handle)
    {
        return ::FlushFileBuffers (toHandle (handle)) != 0;
    }

    bool close (FileHandle handle)
    {
        return ::CloseHandle (toHandle (handle)) != 0;
    }

    bool replace (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        return ::MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }

    bool moveNoReplace (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        // Without MOVEFILE_REPLACE_EXISTING the move fails when to exists, so it never replaces
        // anything.
        return ::MoveFileExW (from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    }

    bool remove (const std::filesystem::path& path)
    {
        return ::DeleteFileW (path.c_str()) != 0;
    }

    void sleep (int milliseconds)
    {
        ::Sleep (static_cast<DWORD> (milliseconds));
    }
} // namespace

const FileOperations& nativeFileOperations()
{
    // Built once, on the first call; function-local statics are initialised thread-safely, so any
    // thread may make that call.
    static const FileOperations operations { createNew, write, flush, close, replace, moveNoReplace, remove, sleep };
    return operations;
}
} // namespace velk::platform
