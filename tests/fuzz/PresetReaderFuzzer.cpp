// libFuzzer target: any bytes as a preset file, as they come and with their checksum made right, so that mutations
// also reach files the reader accepts.

#include "tests/fuzz/PresetReaderProperties.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void check (std::string_view bytes)
{
    if (const auto broken = palven::presets::fuzz::checkPresetReaders (bytes); ! broken.empty())
    {
        std::fprintf (stderr, "%s\n", broken.c_str());
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    check (bytes);

    const auto endLine = bytes.rfind ("\nend ");
    if (endLine != std::string_view::npos)
    {
        std::string fixed (bytes.substr (0, endLine + 1));
        fixed += "end " + palven::presets::toHex (palven::presets::computeChecksum (fixed), 16) + "\n";
        check (fixed);
    }
    return 0;
}
