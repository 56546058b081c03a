#pragma once

// The user presets in a product's preset folders: listing, lookup by name, checking paths handed back by the menu
// and guarded reading. Files in these folders are outside input: anything unreadable, foreign, oversized or not a
// regular file is left out or refused, never thrown. Plain C++; the preset store calls it on the message thread.

#include "services/presets/Preset.h"
#include "services/presets/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace palven::presets
{
/** The folders a preset store searches, in order, and the product code its files must carry. */
struct FolderList
{
    FolderList() = default;
    FolderList (std::string productCode, std::vector<std::string> presetFolders)
        : product (std::move (productCode)), folders (std::move (presetFolders))
    {
    }

    std::string product;
    std::vector<std::string> folders;   // UTF-8 paths
};

/** One listed or found preset. */
struct UserPresetEntry
{
    std::string name;   // display name, normally the name line of the file's header
    std::string path;   // UTF-8 path of the file
};

constexpr std::size_t maxListedEntriesPerFolder = 2000;
constexpr std::size_t maxListedPresets = 1000;
constexpr std::size_t presetHeadBytes = 4096;

/** The presets of every folder whose header names the list's product, one per name ignoring ASCII case (the
    first met wins), sorted with compareEntriesByName. At most 2000 directory entries per folder are looked at
    and at most 1000 presets returned. */
std::vector<UserPresetEntry> listUserPresets (const FolderList& folders);

/** Names compared with ASCII letters lower-cased, then exactly; bytes unsigned, a proper prefix first. */
bool compareEntriesByName (const UserPresetEntry& a, const UserPresetEntry& b);

/** Finds the file a preset of this name is kept in. The file name is compared without regard to ASCII letter case
    within each folder, as on Windows, so a case-sensitive file system never holds two files for one name. The
    entry's name is the one in the file's header, or the normalised name when the header cannot be read. */
bool findPresetByName (const FolderList& folders, const std::string& name, UserPresetEntry& entry);

/** findPresetByName that passes over the file at ignored (the same file on disk), for a rename that must not
    find the preset it renames. */
bool findPresetByNameExcept (const FolderList& folders, const std::string& name,
                             const std::filesystem::path& ignored, UserPresetEntry& entry);

/** The regular file in folder whose name equals fileName ignoring ASCII letter case: the exact name when it
    exists, else the bytewise smallest match. False when there is none. */
bool findFileIgnoringCase (const std::filesystem::path& folder, const std::string& fileName,
                           std::filesystem::path& found, const std::filesystem::path* ignored = nullptr);

/** True when path (UTF-8, as the menu hands it back) names an existing regular preset file directly inside one of
    the folders; resolved then receives it. Refuses any ".." component, compared before normalising. */
bool resolvePresetPath (const FolderList& folders, const std::string& path, std::filesystem::path& resolved);

/** The checks of resolvePresetPath that need no file system: true when path names a preset file (by its
    extension) directly inside one of the folders; candidate then receives it. */
bool isPresetPathInsideFolders (const FolderList& folders, const std::string& path, std::filesystem::path& candidate);

/** The first 4096 bytes of a regular file; false when nothing could be read. */
bool readFileHead (const std::filesystem::path& path, std::string& head);

/** Reads and parses a preset file handed back by the menu. Code 0, 4, 5 (gone, or not a regular file), 6 (not
    inside a preset folder), 7, or what parsePreset gives. */
Result loadPresetFile (const FolderList& folders, const std::string& path, Preset& preset);

/** The already-exists message that names an existing preset. */
std::string alreadyExistsMessage (const std::string& existingName);
} // namespace palven::presets
