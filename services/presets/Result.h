#pragma once

// The outcome of every preset operation: a code and a message the user sees unchanged.

#include <string>
#include <utility>

namespace palven::presets
{
/** Plain int codes of Result; the list is complete. */
namespace ResultCode
{
    constexpr int ok = 0;
    constexpr int invalidName = 1;
    constexpr int noPresetFolder = 2;
    constexpr int writeFailed = 3;
    constexpr int readFailed = 4;
    constexpr int fileMissing = 5;
    constexpr int notInPresetFolder = 6;
    constexpr int tooLarge = 7;
    constexpr int invalidData = 8;
    constexpr int wrongProduct = 9;
    constexpr int newerVersion = 10;
    constexpr int alreadyExists = 11;
    constexpr int notOnMessageThread = 13;
} // namespace ResultCode

struct Result
{
    /** Success: code 0 and an empty message. */
    Result() = default;
    Result (int resultCode, std::string resultMessage) : code (resultCode), message (std::move (resultMessage)) {}

    static Result success() { return {}; }
    bool wasOk() const { return code == ResultCode::ok; }

    int code = ResultCode::ok;
    std::string message;   // UTF-8, shown to the user as it is; empty on success
};
} // namespace palven::presets
