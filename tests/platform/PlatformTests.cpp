/*
 * Checks the platform helpers for environment variables and the process id against the operating
 * system's own calls. ScopedVariable sets a variable with setenv or SetEnvironmentVariableW and
 * removes it when it is destroyed. The cases check that values come back as the same UTF-8 bytes,
 * that an empty value differs from an absent one, and that the process id is the same from any
 * thread.
 */
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#ifdef _WIN32
    #define WIN32_LEAN_AND_MEAN
    #include <process.h>
    #include <windows.h>
#else
    #include <cstdlib>
    #include <unistd.h>
#endif

namespace
{
// Sets (or removes, for nullptr) one variable of this process for the test's duration, through the calls the
// operating system's own programs use, not through the code under test.
class ScopedVariable
{
public:
    ScopedVariable (const char* nameToSet, const char* utf8Value) : name (nameToSet)
    {
        set (utf8Value);
    }

    ~ScopedVariable() { set (nullptr); }

private:
    // nullptr means remove the variable; any other value, including "", sets it.
    void set (const char* utf8Value)
    {
#ifdef _WIN32
        ::SetEnvironmentVariableW (widen (name).c_str(), utf8Value != nullptr ? widen (utf8Value).c_str() : nullptr);
#else
        if (utf8Value != nullptr)
            ::setenv (name.c_str(), utf8Value, 1);
        else
            ::unsetenv (name.c_str());
#endif
    }

#ifdef _WIN32
    // Converts UTF-8 to UTF-16 into a buffer sized by the byte count. That is enough because each
    // UTF-8 byte yields at most one UTF-16 unit; a 4-byte character, for example, gives 2 units.
    // With MB_ERR_INVALID_CHARS, malformed input makes the call return 0 and gives an empty
    // string.
    static std::wstring widen (const std::string& utf8)
    {
        std::wstring wide (utf8.size(), L'\0');
        const int length = ::MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int> (utf8.size()),
                                                  wide.data(), static_cast<int> (wide.size()));
        wide.resize (static_cast<size_t> (length > 0 ? length : 0));
        return wide;
    }
#endif

    std::string name;
};

constexpr const char* testVariable = "VELK_PLATFORM_TEST_VARIABLE";

struct ValueCase
{
    const char* label;
    std::string value;
};

TEST (PlatformEnvironment, ValueComesBackAsItsUtf8Bytes)
{
    const ValueCase cases[] = {
        { "ascii", "1" },
        { "blanks and separators", " C:\\Users\\u\\AppData\\Roaming; =x " },
        { "non-ASCII", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x8e\x9a" },   // Grüße € and a character outside the BMP
        { "longer than a first guess", std::string (5000, 'v') },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const ScopedVariable variable (testVariable, c.value.c_str());
        // The getter must return exactly the bytes that were set, wrapped in an optional.
        EXPECT_EQ (velk::platform::getEnvironmentVariable (testVariable), std::optional<std::string> (c.value));
    }
}

TEST (PlatformEnvironment, EmptyValueIsSetAndUnsetIsNothing)
{
    {
        // A variable set to "" must come back as an empty string, not as nullopt. Once the scope
        // ends it is unset, and nullopt is expected.
        const ScopedVariable variable (testVariable, "");
        EXPECT_EQ (velk::platform::getEnvironmentVariable (testVariable), std::optional<std::string> (std::string()));
    }

    EXPECT_EQ (velk::platform::getEnvironmentVariable (testVariable), std::nullopt);
    // Empty and null names give nullopt rather than failing.
    EXPECT_EQ (velk::platform::getEnvironmentVariable (""), std::nullopt);
    EXPECT_EQ (velk::platform::getEnvironmentVariable (nullptr), std::nullopt);
}

TEST (PlatformProcess, IdIsTheOperatingSystemsOnAnyThread)
{
#ifdef _WIN32
    const auto expected = static_cast<std::uint32_t> (::_getpid());
#else
    const auto expected = static_cast<std::uint32_t> (::getpid());
#endif
    EXPECT_NE (expected, 0u);
    EXPECT_EQ (velk::platform::currentProcessId(), expected);

    std::uint32_t seenByOtherThread = 0;
    // All threads of a process share its id, so a second thread must see the same value.
    std::thread ([&] { seenByOtherThread = velk::platform::currentProcessId(); }).join();
    EXPECT_EQ (seenByOtherThread, expected);
}
} // namespace
