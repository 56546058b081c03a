#include "platform/Platform.h"

#include <cstdlib>
#include <unistd.h>

namespace velk::platform
{
std::optional<std::string> getEnvironmentVariable (const char* name)
{
    if (name == nullptr)
        return std::nullopt;

    if (const char* value = std::getenv (name))
        return std::string (value);

    return std::nullopt;
}

std::uint32_t currentProcessId()
{
    return static_cast<std::uint32_t> (::getpid());
}
} // namespace velk::platform
