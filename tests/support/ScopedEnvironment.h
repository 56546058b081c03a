#pragma once

// An environment variable set for a scope; child processes started meanwhile inherit it. Plain C++ and JUCE's
// platform macros only, so programs without GoogleTest (the desk) can use it too.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace loom7::test
{
/** Sets (or, with nullopt, removes) an environment variable for its lifetime; child processes inherit it. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const std::optional<std::string>& value) : name (variableName)
    {
        if (const char* old = std::getenv (name.c_str()))
            previous = std::string (old);

        assign (value);
    }

    ~ScopedEnvironment() { assign (previous); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void assign (const std::optional<std::string>& value)
    {
#if JUCE_WINDOWS
        ::_putenv_s (name.c_str(), value.has_value() ? value->c_str() : "");
#else
        if (value.has_value())
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
#endif
    }

    std::string name;
    std::optional<std::string> previous;
};
} // namespace loom7::test
