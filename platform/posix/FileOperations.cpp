/*
 * Implements the POSIX FileOperations with plain system calls, retrying each call that fails with
 * EINTR, and hands them out as one table built on first use. Both renames sync the target's folder
 * afterwards so that the new name survives a power cut. Where the file system cannot rename
 * without replacing, moveNoReplace falls back to link and unlink.
 */
#include "platform/Platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velk::platform
{
namespace
{
    CreateOutcome createNew (const std::filesystem::path& path, FileHandle& handle)
    {
        handle = invalidFileHandle;
        int fd = -1;
        // O_EXCL makes creation fail with EEXIST when the name is taken, even by a symbolic link,
        // so an existing file is never opened; mode 0666 is still narrowed by the umask.
        do
            fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);

        // Only EEXIST maps to exists, so the caller tries another name; every other error is
        // final.
        if (fd < 0)
            return errno == EEXIST ? CreateOutcome::exists : CreateOutcome::failed;

        handle = fd;
        return CreateOutcome::created;
    }

    std::size_t write (FileHandle handle, const char* data, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size)
        {
            // A short count is not an error: the loop writes the remainder from done onwards.
            const ssize_t written = ::write (static_cast<int> (handle), data + done, size - done);
            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                // A real error reports 0 even when some bytes were already written, so the caller
                // treats the whole file as failed.
                return 0;
            }
            // A zero count for a non-zero request would loop forever, so it counts as failure.
            if (written == 0)
                return 0;
            done += static_cast<std::size_t> (written);
        }
        return done;
    }

    bool flush (FileHandle handle)
    {
        for (;;)
        {
            if (::fsync (static_cast<int> (handle)) == 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }

    bool close (FileHandle handle)
    {
        // Linux releases the descriptor even when close reports EINTR, so it is never retried.
        return ::close (static_cast<int> (handle)) == 0 || errno == EINTR;
    }

    // A rename is durable only once its folder's entry list is on disk.
    void syncFolderOf (const std::filesystem::path& path)
    {
        // A bare file name lives in the current folder, so "." is the folder synced.
        const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path (".");
        const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Failing to open or sync the folder is not reported, because the rename itself has
        // already succeeded.
        if (fd < 0)
            return;
        while (::fsync (fd) != 0 && errno == EINTR)
        {
        }
        ::close (fd);
    }

    bool replace (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        if (::rename (from.c_str(), to.c_str()) != 0)
            return false;
        syncFolderOf (to);
        return true;
    }

    bool moveNoReplace (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        // RENAME_NOREPLACE makes the kernel fail with EEXIST rather than replace an existing to.
        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        {
            // Some file systems cannot rename without replacing; a hard link fails just the same on an existing
            // name, so the move stays exclusive there too.
            if (errno != EINVAL && errno != ENOSYS)
                return false;
            // Once linked, the data is reachable under to. A failed unlink of from is ignored and
            // leaves the old name as a second link.
            if (::link (from.c_str(), to.c_str()) != 0)
                return false;
            ::unlink (from.c_str());
        }
        syncFolderOf (to);
        return true;
    }

    bool remove (const std::filesystem::path& path)
    {
        return ::unlink (path.c_str()) == 0;
    }

    void sleep (int milliseconds)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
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
