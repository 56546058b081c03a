/*
 * Converts between UTF-8 text and std::filesystem::path by hand, using the strict decoder and
 * encoder from Utf8.h, so malformed text in either direction ends as false or an empty string. On
 * Windows the native form is UTF-16, so surrogate pairs are built and taken apart here. Elsewhere
 * the native bytes pass through unchanged after a UTF-8 check.
 */
#include "services/files/Paths.h"

#include "platform/Platform.h"
#include "services/files/Utf8.h"

namespace palven::files
{
bool pathFromUtf8 (const std::string& text, std::filesystem::path& path)
{
    // Cleared first so that a refused text never leaves an earlier path behind.
    path.clear();
    // Validating the whole text first matters because the decode loop below simply stops at the
    // first bad byte and would otherwise keep a cut-off path.
    if (text.find ('\0') != std::string::npos || ! isWellFormedUtf8 (text))
        return false;

#ifdef _WIN32
    std::wstring wide;
    wide.reserve (text.size());
    std::size_t position = 0;
    char32_t codePoint = 0;
    while (decodeUtf8 (text, position, codePoint))
    {
        // Above U+FFFF the code point becomes a surrogate pair: for U+1F600, 0xF600 remains after
        // the subtraction, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            wide += static_cast<wchar_t> (0xD800 + (codePoint >> 10));
            wide += static_cast<wchar_t> (0xDC00 + (codePoint & 0x3FF));
        }
        else
        {
            wide += static_cast<wchar_t> (codePoint);
        }
    }
    path = std::filesystem::path (std::move (wide));
#else
    path = std::filesystem::path (text);
#endif
    return true;
}

std::string pathToUtf8 (const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::wstring& wide = path.native();
    std::string text;
    text.reserve (wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i)
    {
        char32_t unit = static_cast<char32_t> (wide[i]);
        // A high surrogate must be followed by a low one. A lone or reversed surrogate makes the
        // whole path unconvertible, so the answer is empty rather than partial.
        if (unit >= 0xD800 && unit <= 0xDBFF)
        {
            if (i + 1 >= wide.size())
                return {};
            const auto low = static_cast<char32_t> (wide[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF)
                return {};
            // Reverses the split above: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
        {
            return {};
        }
        appendUtf8 (text, unit);
    }
    return text;
#else
    const std::string& bytes = path.native();
    return isWellFormedUtf8 (bytes) ? bytes : std::string();
#endif
}

std::string getEnvironmentUtf8 (const char* name)
{
    if (name == nullptr)
        return {};

    // A longer name is cut rather than refused, so it reads the variable named by its first 127
    // characters.
    const std::string shortName = std::string (name).substr (0, 127);
    return velk::platform::getEnvironmentVariable (shortName.c_str()).value_or (std::string());
}
} // namespace palven::files
