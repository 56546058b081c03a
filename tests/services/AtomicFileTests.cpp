/*
 * Tests writeAtomically and createUniqueTempFile. writeAtomically creates a uniquely named
 * temporary file beside the target, writes it in chunks, flushes, closes and moves it over the
 * target. The fixture's FileOperations table calls the native functions but records every call,
 * created path, write size, move back and pause, and fails any step on request, so tests can check
 * both step order and failure branches. If moving into the target keeps failing, the code retries
 * with doubling pauses. It then moves the old target aside into a backup, moves the new file in
 * and removes the backup; if the new file still cannot go in, it moves the old one back.
 */
#include "services/files/AtomicFile.h"

#include "services/files/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <random>
#include <regex>

#ifdef __linux__
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace palven::files
{
namespace fs = std::filesystem;
namespace platform = velk::platform;

namespace
{
    std::string readWholeFile (const fs::path& path)
    {
        // Binary mode keeps the bytes exact; a missing file reads as an empty string.
        std::ifstream in (path, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    }

    void writeWholeFile (const fs::path& path, const std::string& data)
    {
        // The temporary stream closes at the end of the statement, so the file holds the data
        // before the code under test runs.
        std::ofstream (path, std::ios::binary) << data;
    }

    bool nameContains (const fs::path& path, const char* text)
    {
        // Matches against the last path component only.
        return pathToUtf8 (path.filename()).find (text) != std::string::npos;
    }
} // namespace

/** A folder of its own per test, and a table of file operations that passes through to the real ones while it
    records every call and fails the ones a test asks to fail. */
class AtomicFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static counter gives each test in this process its own folder, and the process id
        // keeps parallel test processes apart.
        static std::atomic<int> counter { 0 };
        folder = fs::temp_directory_path()
               / ("velk-atomic-" + std::to_string (platform::currentProcessId()) + "-" + std::to_string (counter++));
        // Clears any leftovers with the same name before creating the folder fresh.
        fs::remove_all (folder);
        fs::create_directories (folder);
        target = folder / "Mix.pvpreset";
        targetUtf8 = pathToUtf8 (target);

        const auto& native = platform::nativeFileOperations();
        // Each lambda captures the native table by value, so it holds its own copy of the real
        // operations.
        operations.createNew = [this, native] (const fs::path& path, platform::FileHandle& handle)
        {
            calls.push_back ("createNew");
            created.push_back (path);
            // A forced outcome is returned without creating any file. It applies to every name
            // when createFailsFor is null, or only to names holding that text. With ".bak-", for
            // example, the temporary file is still created but the backup fails.
            if (forcedCreate && (createFailsFor == nullptr || nameContains (path, createFailsFor)))
                return *forcedCreate;
            return native.createNew (path, handle);
        };
        operations.write = [this, native] (platform::FileHandle handle, const char* data, std::size_t size)
        {
            calls.push_back ("write");
            writes.push_back (size);
            // A return of 0 bytes stands for a failed write, and the native write is skipped.
            return failWrite ? 0 : native.write (handle, data, size);
        };
        operations.flush = [this, native] (platform::FileHandle handle)
        {
            calls.push_back ("flush");
            // flush and close still run the native call before reporting failure, so the handle is
            // really closed and the temporary file can be removed.
            const bool flushed = native.flush (handle);
            return flushed && ! failFlush;
        };
        operations.close = [this, native] (platform::FileHandle handle)
        {
            calls.push_back ("close");
            const bool closed = native.close (handle);
            return closed && ! failClose;
        };
        operations.replace = [this, native] (const fs::path& from, const fs::path& to)
        {
            calls.push_back ("replace");
            // Only moves of a ".tmp-" file onto the target count against
            // replaceIntoTargetFailures; with 6, for example, the first six moves in are refused.
            // Moving the target aside is failed separately, so each step of the backup route can
            // be hit on its own.
            const bool intoTarget = to == target && nameContains (from, ".tmp-");
            const bool asideFromTarget = from == target;
            if (intoTarget && replaceIntoTargetFailures > 0)
            {
                --replaceIntoTargetFailures;
                return false;
            }
            if (asideFromTarget && failMoveAside)
                return false;
            return native.replace (from, to);
        };
        operations.moveNoReplace = [this, native] (const fs::path& from, const fs::path& to)
        {
            calls.push_back ("moveNoReplace");
            movesBack.push_back (to);
            // The destination is recorded even on a forced failure, so tests can count attempts to
            // put the old file back.
            return ! failMoveBack && native.moveNoReplace (from, to);
        };
        operations.remove = [this, native] (const fs::path& path)
        {
            calls.push_back ("remove");
            return native.remove (path);
        };
        // Pauses are recorded rather than slept, so retry tests run at once and can check the
        // delays.
        operations.sleep = [this] (int milliseconds) { pauses.push_back (milliseconds); };
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all (folder, ignored);
    }

    // Clears the logs only; failure switches stay as set, so each case sets its own.
    void forgetCalls()
    {
        calls.clear();
        created.clear();
        movesBack.clear();
        writes.clear();
        pauses.clear();
    }

    std::vector<std::string> filesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (folder))
            names.push_back (pathToUtf8 (entry.path().filename()));
        // Sorting makes comparisons independent of directory order.
        std::sort (names.begin(), names.end());
        return names;
    }

    fs::path folder, target;
    std::string targetUtf8;
    platform::FileOperations operations;

    std::optional<platform::CreateOutcome> forcedCreate;
    const char* createFailsFor = nullptr;   // only names holding this text, or all when null
    bool failWrite = false, failFlush = false, failClose = false, failMoveAside = false, failMoveBack = false;
    int replaceIntoTargetFailures = 0;

    std::vector<std::string> calls; // every operation, in order
    // created holds every path passed to createNew, including forced failures; movesBack holds
    // every moveNoReplace destination.
    std::vector<fs::path> created, movesBack;
    std::vector<std::size_t> writes;
    std::vector<int> pauses;
};

TEST_F (AtomicFileTest, CreatesMissingFoldersAndLeavesOnlyTheTarget)
{
    const auto deep = folder / "a" / "b" / "Mix.pvpreset";
    // Folders a and b do not exist beforehand. The write must create them and leave only the
    // target behind.
    ASSERT_TRUE (writeAtomically (pathToUtf8 (deep), "new", operations));
    EXPECT_EQ (readWholeFile (deep), "new");
    EXPECT_EQ (std::distance (fs::directory_iterator (deep.parent_path()), fs::directory_iterator()), 1);
}

TEST_F (AtomicFileTest, ReplacesContentAndWritesEmptyData)
{
    writeWholeFile (target, "old content");
    ASSERT_TRUE (writeAtomically (targetUtf8, "new", operations));
    EXPECT_EQ (readWholeFile (target), "new");
    ASSERT_TRUE (writeAtomically (targetUtf8, "", operations));
    EXPECT_TRUE (fs::is_regular_file (target));
    EXPECT_EQ (fs::file_size (target), 0u);
    // Across both writes there was one write call, of 3 bytes: empty data skips write entirely but
    // still produces an empty file.
    EXPECT_TRUE (writes.size() == 1 && writes[0] == 3) << "empty data writes nothing";
    EXPECT_EQ (filesInFolder(), std::vector<std::string> { "Mix.pvpreset" });
    EXPECT_TRUE (pauses.empty());
}

TEST_F (AtomicFileTest, TemporaryNamesCarryProcessAndSequence)
{
    ASSERT_TRUE (writeAtomically (targetUtf8, "1", operations));
    ASSERT_TRUE (writeAtomically (targetUtf8, "2", operations));
    ASSERT_EQ (created.size(), 2u);

    // The temporary name is the target's name, ".tmp-", the process id, "-" and a decimal sequence
    // without leading zeros. The second write's sequence must be larger than the first's.
    const std::regex pattern ("Mix\\.pvpreset\\.tmp-" + std::to_string (platform::currentProcessId()) + "-(0|[1-9][0-9]*)");
    std::smatch first, second;
    const auto firstName = pathToUtf8 (created[0].filename()), secondName = pathToUtf8 (created[1].filename());
    ASSERT_TRUE (std::regex_match (firstName, first, pattern)) << firstName;
    ASSERT_TRUE (std::regex_match (secondName, second, pattern)) << secondName;
    EXPECT_LT (std::stoull (first[1]), std::stoull (second[1]));
    // The temporary file lies in the target's own folder, so the final move stays within one
    // folder.
    EXPECT_EQ (created[0].parent_path(), folder);
}

TEST_F (AtomicFileTest, RefusesDirectoriesAndBadPathsBeforeTouchingAnything)
{
    fs::create_directory (target);
    // A directory at the target path is refused and left in place.
    EXPECT_FALSE (writeAtomically (targetUtf8, "new", operations));
    EXPECT_TRUE (fs::is_directory (target));

    // A path with malformed UTF-8 is refused before any file is created.
    EXPECT_FALSE (writeAtomically (pathToUtf8 (folder) + "/bad\xc3.pvpreset", "new", operations));
    EXPECT_TRUE (created.empty());
}

TEST_F (AtomicFileTest, WritesInChunksOfOneMebibyte)
{
    // 5 × 0x100000 / 2 = 2621440 bytes, which splits into two full 1 MiB chunks and 0x80000 bytes
    // (512 KiB).
    const std::string data (5 * 0x100000 / 2, 'd');
    ASSERT_TRUE (writeAtomically (targetUtf8, data, operations));
    EXPECT_EQ (writes, (std::vector<std::size_t> { 0x100000, 0x100000, 0x80000 }));
    EXPECT_EQ (readWholeFile (target), data);
}

// A rename that reaches the disk before the data would leave an empty or partial file after a power cut.
TEST_F (AtomicFileTest, FlushesTheDataBeforeClosingAndMovingIt)
{
    using Calls = std::vector<std::string>;
    struct Case
    {
        const char* what;
        std::size_t size;
        int refusals;
        Calls calls;
    };
    // 0x180000 is 1.5 MiB, so two writes. With six refusals, the first move and five retries all
    // fail. The backup route then creates and closes a backup name, moves the target aside, moves
    // the temporary file in (the seventh move in, which succeeds) and removes the backup.
    const Case cases[] = {
        { "direct", 3, 0, { "createNew", "write", "flush", "close", "replace" } },
        { "empty data", 0, 0, { "createNew", "flush", "close", "replace" } },
        { "in chunks", 0x180000, 0, { "createNew", "write", "write", "flush", "close", "replace" } },
        { "through the backup", 3, 6,
          { "createNew", "write", "flush", "close", "replace", "replace", "replace", "replace", "replace", "replace",
            "createNew", "close", "replace", "replace", "remove" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeWholeFile (target, "old");
        forgetCalls();
        // The refusal count counts down inside replace, so every case sets it afresh.
        replaceIntoTargetFailures = c.refusals;
        const std::string data (c.size, 'n');
        ASSERT_TRUE (writeAtomically (targetUtf8, data, operations));
        EXPECT_EQ (calls, c.calls);
        EXPECT_EQ (readWholeFile (target), data);
    }
}

TEST_F (AtomicFileTest, FailuresBeforeTheMoveLeaveTheTargetAndNoTemporaryFile)
{
    struct Case
    {
        const char* what;
        bool failWrite, failFlush, failClose;
        std::optional<platform::CreateOutcome> forcedCreate;
    };
    const Case cases[] = {
        { "write fails", true, false, false, {} },
        { "flush fails", false, true, false, {} },
        { "close fails", false, false, true, {} },
        { "no temporary file", false, false, false, platform::CreateOutcome::failed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeWholeFile (target, "old");
        forgetCalls();
        failWrite = c.failWrite;
        failFlush = c.failFlush;
        failClose = c.failClose;
        forcedCreate = c.forcedCreate;
        // Every failure must return false, keep "old", remove the temporary file, never pause and
        // never try a move.
        EXPECT_FALSE (writeAtomically (targetUtf8, "new", operations));
        EXPECT_EQ (readWholeFile (target), "old");
        EXPECT_EQ (filesInFolder(), std::vector<std::string> { "Mix.pvpreset" });
        EXPECT_TRUE (pauses.empty());
        EXPECT_EQ (std::count (calls.begin(), calls.end(), "replace"), 0);
    }
}

TEST_F (AtomicFileTest, RetriesWithDoublingPausesThenFallsBackToABackup)
{
    struct Case
    {
        int refusals;
        std::vector<int> pauses;
        bool throughBackup;
    };
    // Pauses start at 15 ms and double after each refusal: 3 refusals give 15, 30 and 60, and the
    // fourth try succeeds. At most five retries are made, so 6 refusals stop at 240 and take the
    // backup route, adding a second createNew for a ".pvpreset.bak-" name.
    const Case cases[] = {
        { 3, { 15, 30, 60 }, false },
        { 5, { 15, 30, 60, 120, 240 }, false },
        { 6, { 15, 30, 60, 120, 240 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.refusals) + " refusals");
        writeWholeFile (target, "old");
        forgetCalls();
        replaceIntoTargetFailures = c.refusals;
        ASSERT_TRUE (writeAtomically (targetUtf8, "new", operations));
        EXPECT_EQ (pauses, c.pauses);
        EXPECT_EQ (readWholeFile (target), "new");
        EXPECT_EQ (filesInFolder(), std::vector<std::string> { "Mix.pvpreset" });
        ASSERT_EQ (created.size(), c.throughBackup ? 2u : 1u);
        EXPECT_EQ (nameContains (created.back(), ".pvpreset.bak-"), c.throughBackup);
        // A success through the backup never needs to move the old file back.
        EXPECT_TRUE (movesBack.empty());
    }
}

TEST_F (AtomicFileTest, FailedFallbackKeepsTheOldTarget)
{
    struct Case
    {
        const char* what;
        bool failMoveAside, failBackupName;
        std::size_t movesBack;
    };
    const Case cases[] = {
        { "target cannot be moved aside", true, false, 0 },
        { "no backup name", false, true, 0 },
        { "new file cannot go in, old one is put back", false, false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeWholeFile (target, "old");
        forgetCalls();
        // 1000 refusals make every move into the target fail, including the one after the target
        // is moved aside.
        replaceIntoTargetFailures = 1000;
        failMoveAside = c.failMoveAside;
        // Together with createFailsFor, this fails only the creation of the backup name; the
        // temporary file is still made.
        forcedCreate = c.failBackupName ? std::optional (platform::CreateOutcome::failed) : std::nullopt;
        createFailsFor = ".bak-";
        EXPECT_FALSE (writeAtomically (targetUtf8, "new", operations));
        // Only the third case gets far enough to move the old file back, with one moveNoReplace.
        EXPECT_EQ (movesBack.size(), c.movesBack);
        EXPECT_EQ (readWholeFile (target), "old");
        EXPECT_EQ (filesInFolder(), std::vector<std::string> { "Mix.pvpreset" });
    }
}

// When the old file cannot be put back either, the target is gone. The only file left is the
// backup holding "old", and the temporary file has been removed.
TEST_F (AtomicFileTest, OldContentSurvivesInTheBackupWhenItCannotBePutBack)
{
    writeWholeFile (target, "old");
    replaceIntoTargetFailures = 1000;
    failMoveBack = true;
    EXPECT_FALSE (writeAtomically (targetUtf8, "new", operations));
    EXPECT_FALSE (fs::exists (target));
    const auto names = filesInFolder();
    ASSERT_EQ (names.size(), 1u);
    EXPECT_TRUE (names[0].starts_with ("Mix.pvpreset.bak-")) << names[0];
    EXPECT_EQ (readWholeFile (folder / names[0]), "old");
}

TEST_F (AtomicFileTest, UniqueTempFileGivesUpAfter64TakenNames)
{
    // With every name reported as taken, the function tries 64 names, then returns an empty path
    // and an invalid handle.
    forcedCreate = platform::CreateOutcome::exists;
    auto tmp = createUniqueTempFile (target, ".tmp", operations);
    EXPECT_TRUE (tmp.path.empty());
    EXPECT_EQ (tmp.handle, platform::invalidFileHandle);
    EXPECT_EQ (created.size(), 64u);

    created.clear();
    // A plain failure stops after one attempt instead of trying further names.
    forcedCreate = platform::CreateOutcome::failed;
    EXPECT_TRUE (createUniqueTempFile (target, ".tmp", operations).path.empty());
    EXPECT_EQ (created.size(), 1u);
}

// Each returned object deletes its own file when destroyed: made and next are gone after the
// scope, while a file it did not create is left alone.
TEST_F (AtomicFileTest, UniqueTempFileSkipsExistingNamesAndCleansUp)
{
    fs::path made, skipped, next;
    {
        auto tmp = createUniqueTempFile (target, ".bak", operations);
        ASSERT_FALSE (tmp.path.empty());
        made = tmp.path;
        EXPECT_TRUE (fs::exists (made));

        // Taking the next name by hand makes the next call step past it.
        const auto name = pathToUtf8 (made.filename());
        // The sequence is the number after the last '-'. Taking sequence+1 by hand forces the next
        // call onto sequence+2.
        const auto sequence = std::stoull (name.substr (name.rfind ('-') + 1));
        skipped = folder / (name.substr (0, name.rfind ('-') + 1) + std::to_string (sequence + 1));
        writeWholeFile (skipped, "someone else's");

        auto following = createUniqueTempFile (target, ".bak", operations);
        ASSERT_FALSE (following.path.empty());
        next = following.path;
        EXPECT_EQ (pathToUtf8 (next.filename()), name.substr (0, name.rfind ('-') + 1) + std::to_string (sequence + 2));
    }
    EXPECT_FALSE (fs::exists (made));
    EXPECT_FALSE (fs::exists (next));
    EXPECT_EQ (readWholeFile (skipped), "someone else's");
}

TEST_F (AtomicFileTest, NativeMoveWithoutReplaceNeverReplaces)
{
    const auto& native = platform::nativeFileOperations();
    const auto other = folder / "other";
    writeWholeFile (target, "target");
    writeWholeFile (other, "other");
    // moveNoReplace refuses an existing destination and leaves both files unchanged. replace
    // overwrites the destination and removes the source, and moveNoReplace onto a free name
    // succeeds.
    EXPECT_FALSE (native.moveNoReplace (other, target));
    EXPECT_EQ (readWholeFile (target), "target");
    EXPECT_EQ (readWholeFile (other), "other");

    EXPECT_TRUE (native.replace (other, target));
    EXPECT_EQ (readWholeFile (target), "other");
    EXPECT_FALSE (fs::exists (other));
    EXPECT_TRUE (native.moveNoReplace (target, other));
    EXPECT_EQ (readWholeFile (other), "other");
}

#ifdef __linux__
// A writer killed at any moment leaves the target whole: the old content or the new, never a mix or a stub.
TEST_F (AtomicFileTest, KilledWriterLeavesTheTargetWhole)
{
    const std::string first (200000, 'a'), second (300000, 'b');
    // Without a table argument, the real file operations are used, here and in the child.
    ASSERT_TRUE (writeAtomically (targetUtf8, first));

    // The fixed seed makes the kill delays the same from run to run.
    std::mt19937 random (1234);
    // Each round kills the writer after 0 to 4 ms, at a different point in its write.
    std::uniform_int_distribution<int> pauseUs (0, 4000);
    // A fixed number of rounds, not a time budget: a loaded CI machine must not turn this into a failure.
    for (int rounds = 0; rounds < 40; ++rounds)
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // The child alternates between the two contents until it is killed, so it never
            // returns into the test.
            for (unsigned i = 0;; ++i)
                writeAtomically (targetUtf8, i % 2 == 0 ? second : first);
        }
        ::usleep (static_cast<useconds_t> (pauseUs (random)));
        ::kill (child, SIGKILL);
        // waitpid reaps the killed child, so no writer is left before the target is read.
        int status = 0;
        ::waitpid (child, &status, 0);

        const auto content = readWholeFile (target);
        // The target must equal one full version exactly; on failure the size is printed.
        ASSERT_TRUE (content == first || content == second) << "round " << rounds << ": " << content.size() << " bytes";
    }
}
#endif
} // namespace palven::files
