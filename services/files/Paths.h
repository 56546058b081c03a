#pragma once

// Conversions between UTF-8 text and the platform's file-system paths (UTF-16 on Windows, bytes elsewhere),
// and environment variables as UTF-8. Paths take the platform form only at the edges; a text that does not
// convert is refused, never thrown. Plain C++, any thread.

#include <filesystem>
#include <string>

namespace palven::files
{
/** Converts UTF-8 text to a path. False, with path emptied, when the text is not well-formed UTF-8 or holds a
    NUL character (the operating system would cut the path there). */
bool pathFromUtf8 (const std::string& text, std::filesystem::path& path);

/** The path as UTF-8, or an empty string when it cannot be converted. */
std::string pathToUtf8 (const std::filesystem::path& path);

/** The value of an environment variable as UTF-8 (at most the first 127 characters of name are used);
    empty when it is unset, empty or unreadable. */
std::string getEnvironmentUtf8 (const char* name);
} // namespace palven::files
