#pragma once

// The operating-system services the product needs, behind one small interface. The Windows build calls
// Win32 (platform/win32), the Linux build a POSIX stand-in with the same behaviour (platform/posix).
// Plain C++; callable from any thread unless a function says otherwise.

#include <cstdint>
#include <optional>
#include <string>

namespace velk::platform
{
/** The value of an environment variable as UTF-8 (an empty text when set to an empty value), or nothing when
    it is not set. */
std::optional<std::string> getEnvironmentVariable (const char* name);

/** The calling process's identifier. */
std::uint32_t currentProcessId();
} // namespace velk::platform
