// libFuzzer target: any bytes as a preset file.

#include "tests/fuzz/PresetReaderProperties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    if (const auto broken = palven::presets::fuzz::checkPresetReaders (bytes); ! broken.empty())
    {
        std::fprintf (stderr, "%s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
