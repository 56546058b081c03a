#include "services/files/AtomicFile.h"

#include "services/files/Paths.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>

namespace palven::files
{
namespace platform = velk::platform;

namespace
{
    // Process-wide, so no two names a process tries are ever the same, across threads and calls.
    std::atomic<std::uint64_t> nextSequenceNumber { 0 };

    constexpr int maxNameAttempts = 64;
    constexpr std::size_t writeChunkSize = 0x100000;
    constexpr int replaceAttempts = 6;
    constexpr int firstPauseMs = 15;
} // namespace

TempFile::TempFile (const platform::FileOperations& ops, std::filesystem::path filePath,
                    platform::FileHandle fileHandle)
    : path (std::move (filePath)), handle (fileHandle), operations (&ops)
{
}

TempFile::TempFile (TempFile&& other) noexcept
    : path (std::move (other.path)), handle (other.handle), operations (other.operations)
{
    other.path.clear();
    other.handle = platform::invalidFileHandle;
}

TempFile& TempFile::operator= (TempFile&& other) noexcept
{
    if (this != &other)
    {
        release();
        path = std::move (other.path);
        handle = other.handle;
        operations = other.operations;
        other.path.clear();
        other.handle = platform::invalidFileHandle;
    }
    return *this;
}

TempFile::~TempFile()
{
    release();
}

bool TempFile::closeHandle()
{
    if (handle == platform::invalidFileHandle || operations == nullptr)
        return false;

    const auto open = handle;
    handle = platform::invalidFileHandle;
    return operations->close (open);
}

void TempFile::removeFile()
{
    if (! path.empty() && operations != nullptr)
        operations->remove (path);
    path.clear();
}

void TempFile::release() noexcept
{
    try
    {
        closeHandle();
        removeFile();
    }
    catch (...)
    {
    }
}

TempFile createUniqueTempFile (const std::filesystem::path& target, std::string_view suffix,
                               const platform::FileOperations& operations)
{
    const auto processId = platform::currentProcessId();
    const auto targetName = pathToUtf8 (target.filename());
    if (targetName.empty())
        return {};

    const auto folder = target.parent_path();

    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        const auto sequence = nextSequenceNumber.fetch_add (1);
        std::string name = targetName;
        name += suffix;
        name += '-';
        name += std::to_string (processId);
        name += '-';
        name += std::to_string (sequence);

        std::filesystem::path namePath;
        if (! pathFromUtf8 (name, namePath))
            return {};

        const auto candidate = folder / namePath;
        platform::FileHandle handle = platform::invalidFileHandle;
        const auto outcome = operations.createNew (candidate, handle);
        if (outcome == platform::CreateOutcome::created)
            return TempFile (operations, candidate, handle);
        if (outcome != platform::CreateOutcome::exists)
            return {};
    }
    return {};
}

bool writeAtomically (const std::string& path, const std::string& data, const platform::FileOperations& operations)
{
    try
    {
        std::filesystem::path target;
        if (! pathFromUtf8 (path, target))
            return false;

        std::error_code error;
        if (std::filesystem::is_directory (std::filesystem::status (target, error)))
            return false;

        // A failure here shows up as a failure to create the temporary file.
        if (const auto folder = target.parent_path(); ! folder.empty())
            std::filesystem::create_directories (folder, error);

        auto tmp = createUniqueTempFile (target, ".tmp", operations);
        if (tmp.path.empty())
            return false;

        for (std::size_t offset = 0; offset < data.size();)
        {
            const auto chunk = std::min (data.size() - offset, writeChunkSize);
            const auto written = operations.write (tmp.handle, data.data() + offset, chunk);
            if (written == 0)
                return false;
            offset += std::min (written, chunk);
        }

        // The data must reach the disk before the rename does: otherwise a power cut can leave the target
        // naming an empty or partial file, the very thing this replacement exists to prevent.
        if (! operations.flush (tmp.handle))
            return false;
        if (! tmp.closeHandle())
            return false;

        int pauseMs = firstPauseMs;
        for (int attempt = 1; attempt <= replaceAttempts; ++attempt)
        {
            if (operations.replace (tmp.path, target))
            {
                tmp.path.clear();
                return true;
            }
            if (attempt < replaceAttempts)
            {
                operations.sleep (pauseMs);
                pauseMs *= 2;
            }
        }

        // The target stays locked against replacement (typically another program holds it open): move it aside
        // first, then move the new file in, and put the old one back when that fails.
        auto bak = createUniqueTempFile (target, ".bak", operations);
        if (bak.path.empty())
            return false;
        if (! bak.closeHandle())
            return false;

        if (! operations.replace (target, bak.path))
            return false;

        if (operations.replace (tmp.path, target))
        {
            tmp.path.clear();
            bak.removeFile();
            return true;
        }

        // The backup is never removed here: when the move back fails, it holds the only copy of the old content.
        operations.moveNoReplace (bak.path, target);
        bak.path.clear();
        return false;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace palven::files
