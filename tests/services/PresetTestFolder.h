#pragma once

// A preset folder of its own for one test, under the test home that ctest hands every test (never the user's
// files), removed again when the test ends. JUCE-free, shared by the plain and the JUCE test programs.

#include "platform/Platform.h"
#include "services/presets/Preset.h"
#include "services/presets/PresetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace palven::presets::testsupport
{
namespace fs = std::filesystem;

class PresetTestFolder
{
public:
    PresetTestFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info != nullptr ? std::string (info->test_suite_name()) + "." + info->name() : "preset";
        for (auto& c : name)
            if (c == '/')
                c = '_';
        static int counter = 0;
        path = fs::path (VELK_TEST_HOME) / "presets"
             / (name + "-" + std::to_string (velk::platform::currentProcessId()) + "-" + std::to_string (counter++));
        fs::remove_all (path);
        fs::create_directories (path);
        utf8 = pathToUtf8 (path);
    }

    ~PresetTestFolder()
    {
        std::error_code ignored;
        fs::remove_all (path, ignored);
    }

    PresetTestFolder (const PresetTestFolder&) = delete;
    PresetTestFolder& operator= (const PresetTestFolder&) = delete;

    /** Writes bytes as a file of this folder and answers its UTF-8 path. */
    std::string writeFile (const std::string& fileName, const std::string& bytes) const
    {
        std::ofstream (path / fileName, std::ios::binary) << bytes;
        return pathToUtf8 (path / fileName);
    }

    /** Writes a well-formed preset file. */
    std::string writePreset (const std::string& fileName, const std::string& name, const std::string& product = "Vlk1",
                             std::vector<ParameterValue> params = {}) const
    {
        Preset preset;
        preset.product = product;
        preset.name = name;
        preset.params = std::move (params);
        std::string text;
        EXPECT_TRUE (serialisePreset (preset, text).wasOk()) << name;
        return writeFile (fileName, text);
    }

    /** The names of the files in the folder, sorted. */
    std::vector<std::string> fileNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator (path))
            names.push_back (pathToUtf8 (entry.path().filename()));
        std::sort (names.begin(), names.end());
        return names;
    }

    fs::path path;
    std::string utf8;
};
} // namespace palven::presets::testsupport
