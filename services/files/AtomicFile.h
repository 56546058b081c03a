#pragma once

// Crash-safe file replacement: new bytes go to a fresh temporary file beside the target, which is then moved
// over the target in one step, so the target holds either its old or its complete new content. Runs on the
// caller's thread and blocks it (up to 465 ms of pauses while another process holds the target).

#include "platform/Platform.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace palven::files
{
/** Owns one temporary file while it is written. Destruction closes the handle when it is open and then removes
    the file when path is not empty; clearing path hands the file over. */
class TempFile
{
public:
    TempFile() = default;
    TempFile (const velk::platform::FileOperations& operations, std::filesystem::path path,
              velk::platform::FileHandle handle);
    TempFile (TempFile&& other) noexcept;
    TempFile& operator= (TempFile&& other) noexcept;
    TempFile (const TempFile&) = delete;
    TempFile& operator= (const TempFile&) = delete;
    ~TempFile();

    /** Marks the handle closed first, then closes it; false when closing failed or there was nothing open. */
    bool closeHandle();

    /** Removes the file now (errors ignored) and clears path. */
    void removeFile();

    std::filesystem::path path;
    velk::platform::FileHandle handle = velk::platform::invalidFileHandle;

private:
    void release() noexcept;

    const velk::platform::FileOperations* operations = nullptr;
};

/** Creates a new, uniquely named file beside target: the target's file name, suffix (".tmp" or ".bak"), a hyphen,
    the process ID, a hyphen and a process-wide sequence number. Tries up to 64 names and skips names that exist;
    any other error ends it at once. On failure the result has an empty path and no handle. */
TempFile createUniqueTempFile (const std::filesystem::path& target, std::string_view suffix,
                               const velk::platform::FileOperations& operations
                               = velk::platform::nativeFileOperations());

/** Replaces the file at path (UTF-8) with data, creating missing folders. True when the target now holds exactly
    data. Retries a refused replacement with pauses of 15, 30, 60, 120 and 240 ms, then moves the old file aside
    to a backup name first and puts it back when the new file cannot be moved in. */
bool writeAtomically (const std::string& path, const std::string& data,
                      const velk::platform::FileOperations& operations = velk::platform::nativeFileOperations());
} // namespace palven::files
