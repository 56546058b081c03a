#include "tests/fuzz/PresetReaderProperties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace palven::presets
{
// The fuzzer's seed corpus is replayed here, so every checked-in input (real presets and any crash found later)
// is held to the readers' promises in the normal test run.
TEST (PresetCorpus, EveryFileKeepsTheReadersPromises)
{
    const std::filesystem::path corpus (VELK_PRESET_CORPUS_DIR);
    int files = 0, validOnes = 0;
    for (const auto& entry : std::filesystem::directory_iterator (corpus))
    {
        const auto name = entry.path().filename().string();
        SCOPED_TRACE (name);
        std::ifstream in (entry.path(), std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        EXPECT_EQ (fuzz::checkPresetReaders (bytes), "");

        if (name.starts_with ("valid-"))
        {
            Preset preset;
            const auto result = parsePreset (bytes, fuzz::expectedProduct, preset);
            EXPECT_TRUE (result.wasOk()) << result.message;
            ++validOnes;
        }
        ++files;
    }
    EXPECT_GT (validOnes, 0);
    EXPECT_GT (files, validOnes);
}
} // namespace palven::presets
