/*
 * Lists, finds and loads preset files held in an ordered list of folders given as UTF-8 text.
 * Paths cross pathFromUtf8 and pathToUtf8 at the edges, and file-system calls here take an
 * error_code. listUserPresets walks each folder in turn, reads only the head of each preset file
 * to get its header name, and keeps one file per name ignoring ASCII case. The path-based
 * functions accept only a preset file lying directly inside one of the folders. loadPresetFile
 * chains the path check, an existence check and a size limit before handing the bytes to
 * parsePreset.
 */
#include "services/presets/FolderList.h"

#include "services/presets/PresetFiles.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace palven::presets
{
namespace fs = std::filesystem;

namespace
{
    bool isRegularFile (const fs::path& path)
    {
        // fs::status follows links, so a link to a regular file counts. Any error counts as not a
        // file.
        std::error_code error;
        const auto status = fs::status (path, error);
        return ! error && fs::is_regular_file (status);
    }

    bool isSameFile (const fs::path& a, const fs::path& b)
    {
        std::error_code error;
        // A missing file or any error counts as a different file.
        return fs::equivalent (a, b, error) && ! error;
    }

    /** Reads at most limit bytes from the start of a file; false when it cannot be opened. */
    bool readAtMost (const fs::path& path, std::size_t limit, std::string& bytes)
    {
        bytes.clear();
        std::ifstream stream (path, std::ios::binary);
        if (! stream.is_open())
            return false;

        // The buffer is sized for the limit, then shrunk to what was actually read: a 10-byte file
        // read with a larger limit ends as 10 bytes.
        bytes.resize (limit);
        stream.read (bytes.data(), static_cast<std::streamsize> (limit));
        bytes.resize (static_cast<std::size_t> (std::max<std::streamsize> (0, stream.gcount())));
        return true;
    }

    /** The header's name when the file starts with a readable header, whatever product it names. */
    bool readHeaderName (const fs::path& path, std::string& product, std::string& name)
    {
        std::string head;
        std::size_t position = 0;
        // readFileHead already refuses an unreadable or empty file, so the parser only sees bytes
        // that were read.
        return readFileHead (path, head) && parsePresetHeader (head, position, product, name).wasOk();
    }

    /** A folder in the form the path check compares: lexically normal, ending in one separator, as UTF-8. */
    std::string comparableFolder (const fs::path& folder)
    {
        // Appending an empty component adds a trailing separator, so "/p/x/../y" and "/p/y/" both
        // compare as "/p/y/".
        return pathToUtf8 ((folder.lexically_normal() / "").lexically_normal());
    }

    bool hasDotDotComponent (std::string_view path)
    {
        // The loop runs while start <= size so a final component is visited even when it is empty.
        // In "a/..", "a" is seen first and ".." then answers true.
        std::size_t start = 0;
        while (start <= path.size())
        {
            // Both separators are split on whatever the platform, so "a\..\b" is refused on POSIX
            // as well.
            const auto end = std::min (path.find_first_of ("/\\", start), path.size());
            if (path.substr (start, end - start) == "..")
                return true;
            start = end + 1;
        }
        return false;
    }

    void listFolder (const fs::path& folder, const std::string& product, std::unordered_set<std::string>& takenNames,
                     std::vector<UserPresetEntry>& result)
    {
        std::error_code error;
        fs::directory_iterator iterator (folder, error);
        if (error)
            return;

        std::size_t seen = 0;
        for (const fs::directory_iterator end; iterator != end; iterator.increment (error))
        {
            // seen counts every entry, skipped ones included, so a folder full of other files
            // still stops at maxListedEntriesPerFolder. The result limit spans all folders
            // together.
            if (error || ++seen > maxListedEntriesPerFolder || result.size() >= maxListedPresets)
                return;

            const auto& path = iterator->path();
            const auto fileName = pathToUtf8 (path.filename());
            // The cheap name checks come first, so only likely preset files are opened.
            if (fileName.empty() || ! hasPresetExtension (fileName) || ! isRegularFile (path))
                continue;

            std::string fileProduct, name;
            // A readable header that names another product is skipped.
            if (! readHeaderName (path, fileProduct, name) || fileProduct != product)
                continue;

            // Folders are walked in order, so a name in an earlier folder hides the same name in
            // any ASCII case later. Within one folder the directory's iteration order decides.
            if (! takenNames.insert (asciiLowerCase (name)).second)
                continue;

            result.push_back ({ std::move (name), pathToUtf8 (path) });
        }
    }
} // namespace

std::vector<UserPresetEntry> listUserPresets (const FolderList& folders)
{
    std::vector<UserPresetEntry> result;
    std::unordered_set<std::string> takenNames;

    for (const auto& folderText : folders.folders)
    {
        fs::path folder;
        // A folder whose text is not well-formed UTF-8 is skipped.
        if (! pathFromUtf8 (folderText, folder))
            continue;

        try
        {
            listFolder (folder, folders.product, takenNames, result);
        }
        catch (...)
        {
            // An error while walking a folder ends that folder only; what was taken stays.
        }
    }

    // Sorting happens after all folders, so the result is ordered by name, not by folder.
    std::sort (result.begin(), result.end(), compareEntriesByName);
    return result;
}

bool compareEntriesByName (const UserPresetEntry& a, const UserPresetEntry& b)
{
    // std::char_traits<char> compares as unsigned char, and a proper prefix sorts first.
    if (const auto folded = asciiLowerCase (a.name).compare (asciiLowerCase (b.name)); folded != 0)
        return folded < 0;
    // Names equal when folded fall back to exact bytes, so "ABC" ('A' is 0x41) sorts before "abc"
    // ('a' is 0x61), and names that differ never tie.
    return a.name.compare (b.name) < 0;
}

bool findFileIgnoringCase (const fs::path& folder, const std::string& fileName, fs::path& found,
                           const fs::path* ignored)
{
    found.clear();
    // ignored lets a caller skip one particular file, compared by file identity rather than by
    // name.
    const auto isCandidate = [ignored] (const fs::path& path)
    { return isRegularFile (path) && (ignored == nullptr || ! isSameFile (path, *ignored)); };

    fs::path exact;
    if (! joinPath (folder, fileName, exact))
        return false;
    // An exact match wins without reading the folder.
    if (isCandidate (exact))
    {
        found = exact;
        return true;
    }

    // A case-sensitive file system can hold the same name in other letter case; Windows could not tell them
    // apart, so neither do presets.
    const auto wanted = asciiLowerCase (fileName);
    std::string bestName;
    std::error_code error;
    fs::directory_iterator iterator (folder, error);
    // An iteration error ends the search but keeps any match already found.
    for (const fs::directory_iterator end; ! error && iterator != end; iterator.increment (error))
    {
        const auto& path = iterator->path();
        const auto name = pathToUtf8 (path.filename());
        if (name.size() != wanted.size() || asciiLowerCase (name) != wanted || ! isCandidate (path))
            continue;
        // Among several case variants the byte-wise smallest name wins, so "Preset" beats "preset"
        // whatever order the folder lists them in.
        if (found.empty() || name < bestName)
        {
            bestName = name;
            found = path;
        }
    }
    return ! found.empty();
}

bool findPresetByNameExcept (const FolderList& folders, const std::string& name, const fs::path& ignored,
                             UserPresetEntry& entry)
{
    std::string normalised;
    if (! validatePresetName (name, normalised).wasOk())
        return false;

    // The file name is built from the normalised name, not from the caller's text.
    const auto fileName = fileNameForPreset (normalised) + presetExtension;
    for (const auto& folderText : folders.folders)
    {
        fs::path folder, found;
        // Folders are searched in order; the first folder holding a matching file wins.
        if (! pathFromUtf8 (folderText, folder)
            || ! findFileIgnoringCase (folder, fileName, found, ignored.empty() ? nullptr : &ignored))
            continue;

        entry.path = pathToUtf8 (found);
        // The normalised name is used when the header cannot be read. The header's product is not
        // compared here.
        entry.name = normalised;
        std::string product, headerName;
        if (readHeaderName (found, product, headerName))
            entry.name = headerName;
        return true;
    }
    return false;
}

bool findPresetByName (const FolderList& folders, const std::string& name, UserPresetEntry& entry)
{
    // An empty path means no file is skipped.
    return findPresetByNameExcept (folders, name, {}, entry);
}

bool isPresetPathInsideFolders (const FolderList& folders, const std::string& path, fs::path& candidate)
{
    candidate.clear();
    // ".." is refused on the raw text before any normalising, so "p/../q/x" is refused even when
    // it would land inside a folder.
    if (path.empty() || hasDotDotComponent (path))
        return false;

    if (! pathFromUtf8 (path, candidate))
        return false;

    const auto fileName = pathToUtf8 (candidate.filename());
    if (fileName.empty() || fileName == "." || fileName == ".." || ! hasPresetExtension (fileName))
        return false;

    // Only the immediate parent is compared: with folder "/p", "/p/sub/a" has parent "/p/sub/" and
    // is outside. The comparison is lexical and resolves neither links nor the current directory.
    const auto parent = comparableFolder (candidate.parent_path());
    const bool insideAFolder = std::any_of (folders.folders.begin(), folders.folders.end(),
                                            [&parent] (const std::string& folderText)
                                            {
                                                fs::path folder;
                                                return pathFromUtf8 (folderText, folder)
                                                    && comparableFolder (folder) == parent;
                                            });
    // A bare file name has an empty parent, which is refused even when a folder entry is itself
    // empty.
    return ! parent.empty() && insideAFolder;
}

bool resolvePresetPath (const FolderList& folders, const std::string& path, fs::path& resolved)
{
    resolved.clear();
    fs::path candidate;
    if (! isPresetPathInsideFolders (folders, path, candidate) || ! isRegularFile (candidate))
        return false;

    resolved = candidate;
    return true;
}

bool readFileHead (const fs::path& path, std::string& head)
{
    head.clear();
    // A folder or device never reaches the read, and an empty file counts as having no head.
    return isRegularFile (path) && readAtMost (path, presetHeadBytes, head) && ! head.empty();
}

Result loadPresetFile (const FolderList& folders, const std::string& path, Preset& preset)
{
    // Reset first, so every failure leaves a default preset.
    preset = Preset();

    // A path inside the folder whose file has gone is reported as missing, not as foreign.
    fs::path resolved;
    if (! isPresetPathInsideFolders (folders, path, resolved))
        return { ResultCode::notInPresetFolder, "That is not one of this plugin's presets." };

    if (! isRegularFile (resolved))
        return { ResultCode::fileMissing, "The preset file is missing." };

    std::error_code error;
    const auto size = fs::file_size (resolved, error);
    if (error)
        return { ResultCode::readFailed, "Could not read the preset." };
    // The size is checked before reading, so a huge file is never loaded into memory.
    if (size > maxPresetBytes)
        return { ResultCode::tooLarge, "That file is too large to be a preset." };

    std::string bytes;
    // Reading one byte past the limit catches a file that grew after file_size was taken.
    if (! readAtMost (resolved, maxPresetBytes + 1, bytes))
        return { ResultCode::readFailed, "Could not read the preset." };
    if (bytes.size() > maxPresetBytes)
        return { ResultCode::tooLarge, "That file is too large to be a preset." };

    // The folders' product is passed on so that parsePreset can check the file against it.
    return parsePreset (bytes, folders.product, preset);
}

std::string alreadyExistsMessage (const std::string& existingName)
{
    return "A preset called \"" + existingName + "\" already exists.";
}
} // namespace palven::presets
