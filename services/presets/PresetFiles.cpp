/*
 * Turns preset names into file stems that are valid on every platform, and works out where the
 * preset folder lies. fileNameForPreset first replaces characters one by one. It then applies the
 * leading full stop, trailing trim, device name and length rules in that order, and each rule sees
 * the result of the one before. joinPath only joins one plain name onto a folder. The folder
 * helpers build a single candidate from APPDATA or the XDG rules, and return nothing when their
 * inputs cannot be used.
 */
#include "services/presets/PresetFiles.h"

#include "services/files/Paths.h"
#include "services/files/Utf8.h"
#include "services/presets/Preset.h"

#include <string_view>

namespace palven::presets
{
namespace
{
    // A stem longer than maxStemBytes is cut back to shortenedStemCut bytes, or fewer so the cut
    // lands on a character start, before the dash and checksum tag are added.
    constexpr std::size_t maxStemBytes = 96;
    constexpr std::size_t shortenedStemCut = 87;
    constexpr std::size_t maxProductFolderBytes = 120;

#ifdef _WIN32
    constexpr char separator = '\\';
#else
    constexpr char separator = '/';
#endif

    // Characters Windows refuses in file names; refused everywhere so a name gives the same file on every platform.
    bool isReservedFileCharacter (char32_t c)
    {
        return c == U'"' || c == U'*' || c == U'/' || c == U':' || c == U'<' || c == U'>' || c == U'?' || c == U'\\'
            || c == U'|';
    }

    void trimTrailingFullStopsAndBlanks (std::string& text)
    {
        while (! text.empty() && (text.back() == '.' || text.back() == ' '))
            text.pop_back();
    }

    // Windows opens a device instead of a file for these names, whatever the extension, and it ignores blanks
    // before the extension: "CON .txt" is the console as much as "con.txt" is.
    bool isReservedDeviceName (const std::string& stem)
    {
        // Only the part before the first full stop counts, lower-cased and with trailing blanks
        // dropped: "Con .cfg" gives "con" and is reserved, while "console" is not.
        auto base = asciiLowerCase (std::string_view (stem).substr (0, stem.find ('.')));
        while (! base.empty() && base.back() == ' ')
            base.pop_back();

        if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" || base == "conout$")
            return true;
        // com and lpt count only with exactly one suffix after them: "com1" and "LPT9" are
        // reserved, but "com" alone (size 3) and "com10" are not.
        if (base.size() <= 3 || ! (base.starts_with ("com") || base.starts_with ("lpt")))
            return false;
        const auto rest = std::string_view (base).substr (3);
        return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') || rest == "\xC2\xB9" || rest == "\xC2\xB2"
            || rest == "\xC2\xB3";
    }

    bool isUsableProductFolderName (const std::string& name)
    {
        if (name.empty() || name.size() > maxProductFolderBytes || name == "." || name == ".." || name.back() == '.'
            || name.back() == ' ')
            return false;
        for (const char c : name)
        {
            const auto byte = static_cast<unsigned char> (c);
            // Raw bytes are checked, so multi-byte UTF-8 passes; only ASCII controls, DEL and the
            // reserved characters fail.
            if (byte < 0x20 || byte == 0x7F || isReservedFileCharacter (byte))
                return false;
        }
        return true;
    }

    std::string withoutTrailingSlashes (std::string path)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path;
    }
} // namespace

std::string asciiLowerCase (std::string_view text)
{
    std::string lower (text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return lower;
}

std::string fileNameForPreset (const std::string& name)
{
    std::string stem;
    stem.reserve (name.size());

    std::size_t position = 0;
    while (position < name.size())
    {
        const auto start = position;
        char32_t c = 0;
        // An undecodable byte becomes one '_' and the scan resumes at the next byte. A decoded
        // character is copied as its original bytes from start to position, or becomes a single
        // '_' when it is a C0/C1 control, DEL or reserved.
        if (! files::decodeUtf8 (name, position, c))
        {
            stem += '_';
            ++position;
        }
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isReservedFileCharacter (c))
        {
            stem += '_';
        }
        else
        {
            stem.append (name, start, position - start);
        }
    }

    // The leading stop is replaced before trimming, so ".." becomes "_." and then "_" once the
    // trailing stop goes.
    if (! stem.empty() && stem.front() == '.')
        stem.front() = '_';

    trimTrailingFullStopsAndBlanks (stem);
    if (stem.empty())
        stem = "preset";

    if (isReservedDeviceName (stem))
        stem.insert (stem.begin(), '_');

    if (stem.size() > maxStemBytes)
    {
        auto cut = shortenedStemCut;
        // Steps back while stem[cut] is a UTF-8 continuation byte, so resize keeps whole
        // characters: if a three-byte character starts at byte 86, cut moves from 87 to 86 and
        // that character is dropped entirely.
        while (cut > 0 && (static_cast<unsigned char> (stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize (cut);
        trimTrailingFullStopsAndBlanks (stem);
        stem += '-';
        // The tag comes from the whole original name, so long names that share their opening bytes
        // are told apart by the checksum of the rest.
        stem += toHex (computeChecksum (name) & 0xffffffffu, 8);
    }
    return stem;
}

bool hasPresetExtension (const std::string& fileName)
{
    const std::string_view extension (presetExtension);
    // The name must be strictly longer than the extension, so a file named only ".pvpreset" is not
    // a preset, while "A.PVPRESET" is.
    return fileName.size() > extension.size()
        && asciiLowerCase (std::string_view (fileName).substr (fileName.size() - extension.size())) == extension;
}

bool pathFromUtf8 (const std::string& text, std::filesystem::path& path)
{
    return files::pathFromUtf8 (text, path);
}

std::string pathToUtf8 (const std::filesystem::path& path)
{
    return files::pathToUtf8 (path);
}

bool joinPath (const std::filesystem::path& folder, const std::string& fileName, std::filesystem::path& result)
{
    result.clear();
    // A separator or a drive colon would let the name reach outside the folder.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find_first_of ("/\\:") != std::string::npos)
        return false;

    std::filesystem::path name;
    if (! pathFromUtf8 (fileName, name))
        return false;

    result = folder / name;
    return true;
}

std::vector<std::string> presetFolderCandidates (const std::string& productFolderName, const std::string& baseFolder)
{
    if (! isUsableProductFolderName (productFolderName) || baseFolder.empty())
        return {};

    std::string folder = baseFolder;
    folder += separator;
    folder += "Palven Audio";
    folder += separator;
    folder += "Presets";
    folder += separator;
    folder += productFolderName;
    return { folder };
}

std::string dataHomeFolder (const std::string& xdgDataHome, const std::string& home)
{
    // A relative XDG_DATA_HOME is ignored and HOME is used instead. For example, "/data//" gives
    // "/data", and HOME "/" gives "/.local/share" rather than "//.local/share".
    if (xdgDataHome.starts_with ('/'))
        return withoutTrailingSlashes (xdgDataHome);
    if (! home.starts_with ('/'))
        return {};

    const auto homeFolder = withoutTrailingSlashes (home);
    return (homeFolder == "/" ? std::string() : homeFolder) + "/.local/share";
}

std::vector<std::string> defaultPresetFolders (const std::string& productFolderName)
{
#ifdef _WIN32
    const auto base = files::getEnvironmentUtf8 ("APPDATA");
#else
    const auto base = dataHomeFolder (files::getEnvironmentUtf8 ("XDG_DATA_HOME"), files::getEnvironmentUtf8 ("HOME"));
#endif
    return presetFolderCandidates (productFolderName, base);
}
} // namespace palven::presets
