#include "platform/Platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

namespace velk::platform
{
namespace
{
    std::wstring widen (const char* text)
    {
        const int length = ::MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
        if (length <= 0)
            return {};
        std::wstring wide (static_cast<size_t> (length), L'\0');
        ::MultiByteToWideChar (CP_UTF8, 0, text, -1, wide.data(), length);
        wide.resize (static_cast<size_t> (length - 1));
        return wide;
    }

    std::string narrow (const wchar_t* text, int length)
    {
        const int bytes = ::WideCharToMultiByte (CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0)
            return {};
        std::string utf8 (static_cast<size_t> (bytes), '\0');
        ::WideCharToMultiByte (CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
        return utf8;
    }
} // namespace

std::optional<std::string> getEnvironmentVariable (const char* name)
{
    if (name == nullptr)
        return std::nullopt;

    const auto wideName = widen (name);

    // A variable set to an empty value is set: some switches are read by presence alone. Its value can come
    // back as 0 characters, which only the last error tells apart from "not set", so that is cleared before
    // each call. The value may also grow between the two calls; then the size is asked again.
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        ::SetLastError (ERROR_SUCCESS);
        const DWORD needed = ::GetEnvironmentVariableW (wideName.c_str(), nullptr, 0);
        if (needed == 0)
            return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string> (std::string());

        std::vector<wchar_t> buffer (needed);
        ::SetLastError (ERROR_SUCCESS);
        const DWORD written = ::GetEnvironmentVariableW (wideName.c_str(), buffer.data(), needed);
        if (written == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
            return std::nullopt;
        if (written < needed)
            return narrow (buffer.data(), static_cast<int> (written));
    }

    return std::nullopt;
}

std::uint32_t currentProcessId()
{
    return static_cast<std::uint32_t> (::GetCurrentProcessId());
}

bool setCurrentThreadToLowestPriority()
{
    return ::SetThreadPriority (::GetCurrentThread(), THREAD_PRIORITY_LOWEST) != 0;
}
} // namespace velk::platform
