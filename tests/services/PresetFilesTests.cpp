/*
 * Checks the helpers that turn preset names into file names and paths. fileNameForPreset must map
 * any byte string to a stem that is non-empty and at most 96 bytes long. The stem must also be
 * well-formed UTF-8, free of control and path characters, and not a reserved device name, and a
 * second call must give the same stem. Fixed tables pin exact stems, and a seeded random run
 * pushes hostile names through the same expectSafeStem checks. Further tables cover the extension
 * test, UTF-8 path conversion, joinPath refusals, per-product folder candidates and the choice of
 * data home outside Windows.
 */
#include "services/presets/PresetFiles.h"

#include "services/files/Utf8.h"
#include "services/presets/Preset.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>

namespace palven::presets
{
namespace
{
    // The test's own reading of the device-name rule, so stems are judged apart from the code that
    // makes them. It takes the part before the first dot, drops trailing spaces and lower-cases
    // it. It then compares the result with the fixed names, or with com/lpt followed by one ASCII
    // digit or one of the three listed two-byte sequences. Example: "Com1 .x.y" gives "Com1 ",
    // then "com1", which matches.
    bool isReservedDeviceBase (std::string stem)
    {
        // With no dot, find gives npos and substr keeps the whole stem.
        auto base = stem.substr (0, stem.find ('.'));
        // For an all-space base, find_last_not_of gives npos, and npos + 1 wraps to 0, so the base
        // becomes empty and matches nothing.
        base.erase (base.find_last_not_of (' ') + 1);
        for (auto& c : base)
            c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" || base == "conout$")
            return true;
        if (! base.starts_with ("com") && ! base.starts_with ("lpt"))
            return false;
        // rest is what follows the three-letter prefix: "COM10" leaves "10", two characters, so it
        // is not a device, and "COM" leaves "", which is not one either.
        const auto rest = base.substr (3);
        return (rest.size() == 1 && std::isdigit (static_cast<unsigned char> (rest[0]))) || rest == "\xc2\xb9"
            || rest == "\xc2\xb2" || rest == "\xc2\xb3";
    }

    /** Everything a stem promises, whatever the name it came from. */
    void expectSafeStem (const std::string& name)
    {
        const auto stem = fileNameForPreset (name);
        SCOPED_TRACE ("stem \"" + stem + "\"");
        ASSERT_FALSE (stem.empty());
        // The limit counts bytes, not characters, so multi-byte names are cut sooner in
        // characters.
        EXPECT_LE (stem.size(), 96u);
        EXPECT_TRUE (files::isWellFormedUtf8 (stem));
        EXPECT_NE (stem.front(), '.');
        EXPECT_NE (stem.back(), '.');
        EXPECT_NE (stem.back(), ' ');
        EXPECT_FALSE (isReservedDeviceBase (stem));
        for (const char c : stem)
        {
            // The unsigned cast lets bytes of 0x80 and up through, so only ASCII control bytes
            // fail here.
            EXPECT_GE (static_cast<unsigned char> (c), 0x20u);
            EXPECT_NE (c, 0x7f);
            EXPECT_EQ (std::string ("\"*/:<>?\\|").find (c), std::string::npos);
        }
        // Calling again must give the same stem, so the mapping depends on the name alone.
        EXPECT_EQ (fileNameForPreset (name), stem);

        // Joining stem plus extension to a relative folder must stay exactly one level below it.
        // If a separator or ".." were left in the stem, it would break this.
        const std::filesystem::path folder ("presets");
        std::filesystem::path joined;
        ASSERT_TRUE (joinPath (folder, stem + presetExtension, joined));
        EXPECT_EQ (joined.parent_path(), folder);
        EXPECT_TRUE (hasPresetExtension (pathToUtf8 (joined.filename())));
    }

    std::string repeated (const std::string& text, int times)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    }

    // The tail that long names end in: a dash and the low 32 bits of the whole name's checksum as
    // 8 hex digits, 9 bytes in all, so 87 bytes of name remain under the 96-byte limit.
    std::string hashSuffixOf (const std::string& name)
    {
        return "-" + toHex (computeChecksum (name) & 0xffffffffu, 8);
    }
} // namespace

TEST (PresetFileNames, Stems)
{
    struct Case
    {
        std::string name;
        std::string stem;
    };
    // Long names: 96 bytes pass unchanged, while 97 give 87 bytes plus the 9-byte suffix. If the
    // cut would split "é", or would leave trailing dots and spaces, the kept part ends sooner (86
    // or 82 bytes). A name starting with 200 spaces keeps only the suffix. 29 three-byte
    // characters make 87 bytes.
    const Case cases[] = {
        { "My Mix", "My Mix" },
        { "a:b?c*d", "a_b_c_d" },
        { "<|>\"", "____" },
        { ".hidden", "_hidden" },
        { "Mix...", "Mix" },
        { "Mix. . ", "Mix" },
        { "...", "_" },
        { "", "preset" },
        { "...", "_" },
        { "../../x", "_._.._x" },
        { "a/b", "a_b" },
        { "a\\b", "a_b" },
        { "/etc/passwd", "_etc_passwd" },
        { "C:\\Windows", "C__Windows" },
        { "tab\there", "tab_here" },
        { std::string ("a\0b", 3), "a_b" },
        { "del\x7f", "del_" },
        { "next\xc2\x85line", "next_line" },        // U+0085
        { "Grüße 混音", "Grüße 混音" },
        { "bidi\xe2\x80\xae", "bidi\xe2\x80\xae" }, // refused as a name, harmless as a file name
        { "lone\xc3", "lone_" },
        { "cut\xe2\x82", "cut__" },
        { "\x80stray", "_stray" },
        { "\xc0\xaf", "__" },                       // overlong '/'
        { "\xed\xa0\x80", "___" },                  // surrogate
        { "\xf4\x90\x80\x80", "____" },             // above U+10FFFF
        { "\xf8x", "_x" },
        { "CON", "_CON" },
        { "con", "_con" },
        { "Con.Anything", "_Con.Anything" },
        { "nul.", "_nul" },
        { "aux", "_aux" },
        { "PRN.x.y", "_PRN.x.y" },
        { "lpt1", "_lpt1" },
        { "COM9", "_COM9" },
        { "COM\xc2\xb2", "_COM\xc2\xb2" },
        { "LPT\xc2\xb9.txt", "_LPT\xc2\xb9.txt" },
        { "COM", "COM" },
        { "COM10", "COM10" },
        { "CONSOLE", "CONSOLE" },
        { "COMa", "COMa" },
        { "CON .txt", "_CON .txt" },
        { "con  . x", "_con  . x" },
        { "Com1 .x.y", "_Com1 .x.y" },
        { "LPT\xc2\xb3 .txt", "_LPT\xc2\xb3 .txt" },
        { "PRN .", "_PRN" },
        { "CONIN$", "_CONIN$" },
        { "conout$", "_conout$" },
        { "CoNoUt$ .log", "_CoNoUt$ .log" },
        { "CONIN$.txt", "_CONIN$.txt" },
        { "CONIN", "CONIN" },
        { "CONOUT$X", "CONOUT$X" },
        { "CON$", "CON$" },
        { "CON x.txt", "CON x.txt" },
        { std::string (96, 'x'), std::string (96, 'x') },
        { std::string (97, 'x'), std::string (87, 'x') + hashSuffixOf (std::string (97, 'x')) },
        { std::string (86, 'x') + "é" + std::string (20, 'y'), std::string (86, 'x') + hashSuffixOf (std::string (86, 'x') + "é" + std::string (20, 'y')) },
        { std::string (82, 'x') + "  . ." + std::string (20, 'y'), std::string (82, 'x') + hashSuffixOf (std::string (82, 'x') + "  . ." + std::string (20, 'y')) },
        { std::string (200, ' ') + "x", hashSuffixOf (std::string (200, ' ') + "x") },
        { repeated ("混", 100), repeated ("混", 29) + hashSuffixOf (repeated ("混", 100)) },
    };
    // Each case is checked for its exact stem and again for every general promise.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("name \"" + c.name + "\"");
        EXPECT_EQ (fileNameForPreset (c.name), c.stem);
        expectSafeStem (c.name);
    }
}

// Names that share 150 leading bytes keep the same 87-byte head but differ in the suffix, because
// it hashes the whole name, so long names don't collide.
TEST (PresetFileNames, LongNamesKeepTheirWholeNameInTheSuffix)
{
    const std::string common (150, 'n');
    const auto a = fileNameForPreset (common + "a");
    const auto b = fileNameForPreset (common + "b");
    EXPECT_EQ (a.substr (0, 87), b.substr (0, 87));
    EXPECT_NE (a, b);
    EXPECT_EQ (a.size(), 96u);
}

TEST (PresetFileNames, HostileNamesStayInsideTheFolder)
{
    // A fixed seed makes the 2000 rounds the same on every run, so a failure can be reproduced.
    std::mt19937 random (20240611);
    std::uniform_int_distribution<int> length (0, 130);
    const char pieces[][8] = { ".", "..", "/", "\\", " ", ":", "\x01", "\xc3", "\xa9", "\xe2\x80\xae", "CON", "com",
                               "1", "\xc2\xb2", "a", "\xf0\x9f\x8e\x9a", "\x7f", "\xff", "\xed\xa0\x80", "CON ",
                               "conin$", "CONOUT$" };
    std::uniform_int_distribution<std::size_t> piece (0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> byte (0, 255);
    for (int round = 0; round < 2000; ++round)
    {
        std::string name;
        const int parts = length (random);
        for (int i = 0; i < parts; ++i)
            name += round % 2 == 0 ? std::string (pieces[piece (random)]) : std::string (1, static_cast<char> (byte (random)));
        expectSafeStem (name);
        // Stops at the first failing name, so one defect reports once and not up to 2000 times.
        if (HasFailure())
            return;
    }
}

TEST (PresetFileNames, Extension)
{
    struct Case
    {
        const char* fileName;
        bool isPreset;
    };
    // The extension must end the name and follow a non-empty stem, in any letter case. Temp and
    // backup tails after it make the name not a preset.
    const Case cases[] = {
        { "Mix.pvpreset", true },       { "a.PVPRESET", true },    { "a.PvPreset", true },
        { ".pvpreset", false },         { "pvpreset", false },     { "Mix.pvpreset.tmp-42-0", false },
        { "Mix.pvpreset.bak-42-1", false }, { "Mix.pvpresex", false }, { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        EXPECT_EQ (hasPresetExtension (c.fileName), c.isPreset);
    }
}

TEST (PresetPaths, Conversions)
{
    std::filesystem::path path;
    ASSERT_TRUE (pathFromUtf8 ("Müsli/混音 🎚.pvpreset", path));
    EXPECT_EQ (pathToUtf8 (path), "Müsli/混音 🎚.pvpreset");
    EXPECT_EQ (pathToUtf8 (path.filename()), "混音 🎚.pvpreset");

    // A failed conversion leaves the output empty, not holding the previous path.
    EXPECT_FALSE (pathFromUtf8 ("bad\xc3", path));
    EXPECT_TRUE (path.empty());
    EXPECT_FALSE (pathFromUtf8 (std::string ("a\0b", 3), path));
    // The empty string converts successfully.
    EXPECT_TRUE (pathFromUtf8 ("", path));

    const std::filesystem::path folder ("folder");
    std::filesystem::path joined;
    ASSERT_TRUE (joinPath (folder, "Mix.pvpreset", joined));
    EXPECT_EQ (joined, folder / "Mix.pvpreset");
    // Only a plain single file name may be joined. Empty and dot names, either separator, a drive
    // prefix, an absolute path or bad UTF-8 are refused, and each refusal leaves the output empty.
    for (const std::string bad : { "", ".", "..", "../x.pvpreset", "a/b", "a\\b", "C:x", "/abs", "bad\xc3" })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (joinPath (folder, bad, joined));
        EXPECT_TRUE (joined.empty());
    }
}

TEST (PresetFolders, Candidates)
{
#ifdef _WIN32
    const std::string base = "C:\\Users\\u\\AppData\\Roaming";
    const std::string folder = "C:\\Users\\u\\AppData\\Roaming\\Palven Audio\\Presets\\";
#else
    const std::string base = "/home/u/.local/share";
    const std::string folder = "/home/u/.local/share/Palven Audio/Presets/";
#endif
    struct Case
    {
        std::string productFolderName;
        std::string base;
        bool found;
    };
    // Product folder names are refused, not repaired, when they are empty, longer than 120 bytes,
    // end in a space or dot, are dot names, or hold separators, a colon or control bytes. An empty
    // base also gives no candidate.
    const Case cases[] = {
        { "Velk Summing", base, true },
        { std::string (120, 'v'), base, true },
        { "Grüße", base, true },
        { "Velk Summing", "", false },
        { "", base, false },
        { std::string (121, 'v'), base, false },
        { "Velk Summing ", base, false },
        { "Velk.", base, false },
        { ".", base, false },
        { "..", base, false },
        { "Velk:Summing", base, false },
        { "a/b", base, false },
        { "a\\b", base, false },
        { "tab\t", base, false },
        { "del\x7f", base, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("\"" + c.productFolderName + "\" under \"" + c.base + "\"");
        const auto folders = presetFolderCandidates (c.productFolderName, c.base);
        if (c.found)
        {
            ASSERT_EQ (folders.size(), 1u);
            EXPECT_EQ (folders[0], folder + c.productFolderName);
        }
        else
        {
            EXPECT_TRUE (folders.empty());
        }
    }
}

TEST (PresetFolders, DataHomeOutsideWindows)
{
    struct Case
    {
        const char* xdgDataHome;
        const char* home;
        const char* base;
    };
    // XDG_DATA_HOME counts only when absolute, and its trailing slashes are dropped. Otherwise an
    // absolute HOME plus ".local/share" is used, and with neither the result is empty.
    const Case cases[] = {
        { "/x/data", "/home/u", "/x/data" },
        { "/x/data//", "/home/u", "/x/data" },
        { "", "/home/u", "/home/u/.local/share" },
        { "relative", "/home/u/", "/home/u/.local/share" },
        { "", "/", "/.local/share" },
        { "", "", "" },
        { "relative", "relative", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.xdgDataHome) + " | " + c.home);
        EXPECT_EQ (dataHomeFolder (c.xdgDataHome, c.home), c.base);
    }
}

TEST (PresetFolders, DefaultFolderFollowsTheEnvironment)
{
#ifdef _WIN32
    const char* appData = std::getenv ("APPDATA");
    if (appData == nullptr || *appData == 0)
        GTEST_SKIP() << "APPDATA is not set";
    const std::string expected = std::string (appData) + "\\Palven Audio\\Presets\\Velk Summing";
#else
    const char* dataHome = std::getenv ("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME fixes the expected folder on its own, so anything else skips
    // the test.
    if (dataHome == nullptr || *dataHome != '/')
        GTEST_SKIP() << "the test environment sets XDG_DATA_HOME";
    const std::string expected = dataHomeFolder (dataHome, "") + "/Palven Audio/Presets/Velk Summing";
#endif
    const auto folders = defaultPresetFolders ("Velk Summing");
    ASSERT_EQ (folders.size(), 1u);
    EXPECT_EQ (folders[0], expected);
    // An invalid product name gives no default folder.
    EXPECT_TRUE (defaultPresetFolders ("Velk:Summing").empty());
}
} // namespace palven::presets
