#pragma once

// Preset file names and folders: safe file names from preset names, the preset extension, path conversions and
// where the preset folder is. Pure functions apart from defaultPresetFolders, which reads the environment.
// Plain C++, any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace palven::presets
{
/** The extension of every preset file. */
inline constexpr const char* presetExtension = ".pvpreset";

/** text with the ASCII letters A-Z lower-cased; every other byte kept. */
std::string asciiLowerCase (std::string_view text);

/** The file stem (without extension) for a preset name: at most 96 bytes, never empty, never a reserved device
    name, no separators, control or reserved characters, no leading full stop and no trailing full stop or blank.
    The same on every platform; names too long are cut and tagged with a hash of the whole name. */
std::string fileNameForPreset (const std::string& name);

/** True when fileName is at least 10 bytes and ends in the preset extension, ignoring ASCII letter case. */
bool hasPresetExtension (const std::string& fileName);

/** UTF-8 text to a path; false when the text is not well-formed UTF-8 (or holds a NUL). */
bool pathFromUtf8 (const std::string& text, std::filesystem::path& path);

/** A path as UTF-8; empty when it cannot be converted. */
std::string pathToUtf8 (const std::filesystem::path& path);

/** folder joined with fileName. False when fileName does not convert or is not one plain file name (empty, "."
    "..", or holding a slash, backslash or colon), so the result never leaves folder. */
bool joinPath (const std::filesystem::path& folder, const std::string& fileName, std::filesystem::path& result);

/** The candidate preset folders for a product folder name under a base folder (APPDATA on Windows): none when
    the product folder name is unusable or the base is empty, else exactly one. */
std::vector<std::string> presetFolderCandidates (const std::string& productFolderName, const std::string& baseFolder);

/** The base folder outside Windows: XDG_DATA_HOME when it is absolute, else HOME's ".local/share" when HOME is
    absolute, else empty. */
std::string dataHomeFolder (const std::string& xdgDataHome, const std::string& home);

/** presetFolderCandidates under this platform's base folder read from the environment. */
std::vector<std::string> defaultPresetFolders (const std::string& productFolderName);
} // namespace palven::presets
