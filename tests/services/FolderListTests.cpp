/*
 * Tests that check how FolderList finds, lists, looks up, resolves and loads preset files for one
 * product across one or more folders. Each fixture test writes files into a temporary
 * PresetTestFolder and builds a FolderList for product "Vlk1" over it. It then checks the results
 * of listUserPresets, findPresetByName(Except), resolvePresetPath, loadPresetFile and readFileHead
 * against that folder. The helpers serialise a real preset so that file contents match what
 * serialisePreset produces.
 */
#include "services/presets/FolderList.h"

#include "services/presets/PresetFiles.h"
#include "tests/services/PresetTestFolder.h"

#include <gtest/gtest.h>

#include <cctype>

namespace palven::presets
{
namespace
{
    using testsupport::PresetTestFolder;
    namespace fs = std::filesystem;

    // Returns the names in list order, so comparing with a vector checks both which entries appear
    // and their sort order.
    std::vector<std::string> namesOf (const std::vector<UserPresetEntry>& entries)
    {
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back (entry.name);
        return names;
    }

    // Serialises a preset with two parameters (allsat 0.25, mix 0.75) under the given product. A
    // serialising failure is recorded by EXPECT_TRUE, but the text is still returned so the test
    // goes on.
    std::string presetText (const std::string& name, const std::string& product = "Vlk1")
    {
        Preset preset { product, name, { { "allsat", 0.25f }, { "mix", 0.75f } }, {} };
        std::string text;
        EXPECT_TRUE (serialisePreset (preset, text).wasOk());
        return text;
    }

    // Turns each '\n' into "\r\n" and copies every other byte, e.g. "a\nb" becomes "a\r\nb".
    std::string withCrLf (const std::string& text)
    {
        std::string out;
        for (const char c : text)
            out += c == '\n' ? std::string ("\r\n") : std::string (1, c);
        return out;
    }
} // namespace

// The folder member is declared before folders, so folder.utf8 already holds a value when the
// FolderList is built from it.
class FolderListTest : public ::testing::Test
{
protected:
    PresetTestFolder folder;
    FolderList folders { "Vlk1", { folder.utf8 } };
};

// Only five files are expected in the listing. "gamma" shows that an upper-case extension is
// accepted. "Damaged body" and "Huge" are still listed although their bodies are cut or far too
// long, so listing goes by the stored name in each file's head. The expected order alpha, Beta,
// Damaged body, gamma, Huge ignores letter case.
TEST_F (FolderListTest, ListsOnlyReadablePresetsOfThisProductSortedByName)
{
    const auto valid = presetText ("Damaged body");
    folder.writeFile ("gamma.PVPRESET", presetText ("gamma"));
    folder.writeFile ("Beta.pvpreset", presetText ("Beta"));
    folder.writeFile ("alpha.pvpreset", presetText ("alpha"));
    // Cutting the last 30 bytes leaves the header lines whole but removes part of the parameter
    // body.
    folder.writeFile ("body.pvpreset", valid.substr (0, valid.size() - 30));   // header fine, body cut
    folder.writeFile ("huge.pvpreset", presetText ("Huge") + std::string (2 * maxPresetBytes, 'x'));

    // Outside input that must be passed over without breaking the list.
    folder.writeFile ("other.pvpreset", presetText ("Other", "Othr"));
    folder.writeFile ("crlf.pvpreset", withCrLf (presetText ("Windows")));
    folder.writeFile ("empty.pvpreset", "");
    folder.writeFile ("junk.pvpreset", std::string ("\xff\xfe\x00garbage", 10));
    folder.writeFile ("newer.pvpreset", "PALVEN-PRESET 2\nproduct Vlk1\nname Newer\n");
    folder.writeFile ("notes.txt", presetText ("Notes"));
    folder.writeFile (".pvpreset", presetText ("Extension only"));
    // A directory with a preset extension, and a preset file inside it, must both stay out of the
    // list, so listing neither treats directories as files nor descends into them.
    fs::create_directory (folder.path / "Folder.pvpreset");
    folder.writeFile ("Folder.pvpreset/inner.pvpreset", presetText ("Inner"));

    const auto entries = listUserPresets (folders);
    EXPECT_EQ (namesOf (entries), (std::vector<std::string> { "alpha", "Beta", "Damaged body", "gamma", "Huge" }));
    // Every listed path has the test folder as its direct parent, which rules out the file inside
    // Folder.pvpreset.
    for (const auto& entry : entries)
        EXPECT_EQ (fs::path (entry.path).parent_path(), folder.path) << entry.name;
}

// "Mix", "MIX" and "mix" collapse to one entry, and that entry comes from the first folder, so
// earlier folders win over later ones. The missing folder and the path that is not valid UTF-8 are
// passed over without ending the listing. The test does not fix which of "Mix" or "MIX" is kept.
TEST_F (FolderListTest, NamesThatDifferOnlyInLetterCaseAreListedOnce)
{
    PresetTestFolder second;
    folder.writeFile ("a.pvpreset", presetText ("Mix"));
    folder.writeFile ("b.pvpreset", presetText ("MIX"));
    second.writeFile ("c.pvpreset", presetText ("mix"));
    second.writeFile ("d.pvpreset", presetText ("Other"));

    const FolderList both { "Vlk1", { folder.utf8, pathToUtf8 (folder.path / "missing"), std::string ("\xff"),
                                      second.utf8 } };
    const auto entries = listUserPresets (both);
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (asciiLowerCase (entries[0].name), "mix");
    EXPECT_EQ (fs::path (entries[0].path).parent_path(), folder.path);
    EXPECT_EQ (entries[1].name, "Other");
}

// With 1001 readable presets the result is cut to maxListedPresets entries.
TEST_F (FolderListTest, ListsAtMostOneThousandPresets)
{
    for (int i = 0; i < 1001; ++i)
        folder.writeFile ("p" + std::to_string (i) + ".pvpreset", presetText ("Preset " + std::to_string (i)));
    EXPECT_EQ (listUserPresets (folders).size(), maxListedPresets);
}

TEST (FolderList, MissingFoldersListNothing)
{
    // An empty folder list and a folder that does not exist both give an empty list rather than a
    // failure.
    EXPECT_TRUE (listUserPresets ({ "Vlk1", {} }).empty());
    EXPECT_TRUE (listUserPresets ({ "Vlk1", { "/no/such/folder/anywhere" } }).empty());
}

// compareEntriesByName is a strict less-than: it compares ignoring case first and breaks ties by
// exact bytes. So "Mix" sorts before "mix" ('M' is below 'm'), a prefix sorts first ("Mix" before
// "Mix 2"), and equal names give false.
TEST (FolderList, EntriesSortIgnoringCaseThenExactly)
{
    const struct
    {
        std::string a, b;
        bool aFirst;
    } cases[] = {
        { "A", "b", true },           { "b", "A", false },    { "Mix", "Mix 2", true },
        { "Mix 2", "Mix", false },    { "Mix", "mix", true }, { "mix", "Mix", false },
        { "z", "\xc3\xa9t\xc3\xa9", true },                    // bytes compare unsigned
        { "same", "same", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a + " / " + c.b);
        EXPECT_EQ (compareEntriesByName ({ c.a, "" }, { c.b, "" }), c.aFirst);
    }
}

// Lookup matches the file name's stem ignoring case and surrounding blanks. It finds files that
// listing would skip (the unreadable "Broken" and the other product's "Foreign"), so their names
// still count as taken. A directory, an absent name and a blank name all find nothing.
TEST_F (FolderListTest, FindsPresetsByTheirFileNameAndReportsTheStoredName)
{
    folder.writeFile ("Mix.pvpreset", presetText ("Mix"));
    folder.writeFile ("Broken.pvpreset", "not a preset at all");
    folder.writeFile ("Foreign.pvpreset", presetText ("Foreign", "Othr"));
    fs::create_directory (folder.path / "Dir.pvpreset");

    const struct
    {
        const char* lookedUp;
        bool found;
        const char* name;
        const char* fileName;
    } cases[] = {
        { "Mix", true, "Mix", "Mix.pvpreset" },
        { "  Mix  ", true, "Mix", "Mix.pvpreset" },
        { "MIX", true, "Mix", "Mix.pvpreset" },   // letter case never tells two presets apart
        { "Broken", true, "Broken", "Broken.pvpreset" },
        { "Foreign", true, "Foreign", "Foreign.pvpreset" },
        { "Dir", false, "", "" },
        { "Absent", false, "", "" },
        { "", false, "", "" },
        { "   ", false, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lookedUp);
        UserPresetEntry entry;
        ASSERT_EQ (findPresetByName (folders, c.lookedUp, entry), c.found);
        if (! c.found)
            continue;
        EXPECT_EQ (entry.name, c.name);
#ifdef _WIN32
        // The file system ignores letter case: the entry may spell the looked-up name, naming the same file.
        EXPECT_TRUE (fs::equivalent (fs::path (entry.path), folder.path / c.fileName)) << entry.path;
#else
        // On a case-sensitive file system the reported path must be exactly the file's own
        // spelling, not the looked-up one.
        EXPECT_EQ (fs::path (entry.path), folder.path / c.fileName);
#endif
    }
}

#ifndef _WIN32
// This runs only where files differing only in case can coexist. With no exact match, the
// byte-wise smallest variant wins: "mIx" beats "miX" because 'I' is below 'i'. Once "MIX.pvpreset"
// exists, the exact spelling wins. Excepting that path falls back to "mIx".
TEST_F (FolderListTest, LookupPrefersTheExactFileNameThenTheSmallestVariant)
{
    folder.writeFile ("mIx.pvpreset", presetText ("mIx"));
    folder.writeFile ("miX.pvpreset", presetText ("miX"));
    UserPresetEntry entry;
    ASSERT_TRUE (findPresetByName (folders, "MIX", entry));
    EXPECT_EQ (entry.name, "mIx");

    folder.writeFile ("MIX.pvpreset", presetText ("MIX"));
    ASSERT_TRUE (findPresetByName (folders, "MIX", entry));
    EXPECT_EQ (entry.name, "MIX");

    ASSERT_TRUE (findPresetByNameExcept (folders, "MIX", folder.path / "MIX.pvpreset", entry));
    EXPECT_EQ (entry.name, "mIx");
}
#endif

// Excepting the preset's own path lets a rename to another letter case of the same name succeed.
// Excepting an unrelated path still finds the existing file.
TEST_F (FolderListTest, LookupCanPassOverThePresetItRenames)
{
    folder.writeFile ("Mix.pvpreset", presetText ("Mix"));
    UserPresetEntry entry;
    EXPECT_FALSE (findPresetByNameExcept (folders, "MIX", folder.path / "Mix.pvpreset", entry));
    EXPECT_TRUE (findPresetByNameExcept (folders, "MIX", folder.path / "Other.pvpreset", entry));
}

// A path resolves only if it names an existing regular .pvpreset file directly inside a listed
// folder. The folder part is compared as spelled, so the upper-cased folder string is refused on
// every platform. On success the resolved path is the given string unchanged, even with "//./" in
// it; otherwise it stays empty.
TEST_F (FolderListTest, ResolvesOnlyPresetFilesDirectlyInsideAFolder)
{
    folder.writeFile ("Mix.pvpreset", presetText ("Mix"));
    folder.writeFile ("Mix.txt", presetText ("Mix"));
    fs::create_directory (folder.path / "Dir.pvpreset");
    PresetTestFolder elsewhere;
    elsewhere.writeFile ("Mix.pvpreset", presetText ("Mix"));

    const auto inside = folder.utf8 + "/Mix.pvpreset";
    const auto folderName = pathToUtf8 (folder.path.filename());
    std::string upperCaseFolder = folder.utf8;
    // The cast to unsigned char keeps bytes above 0x7F from reaching std::toupper as negative
    // values.
    for (auto& c : upperCaseFolder)
        c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));

    const struct
    {
        std::string path;
        bool resolves;
    } cases[] = {
        { inside, true },
        { folder.utf8 + "//./Mix.pvpreset", true },
        { folder.utf8 + "/../" + folderName + "/Mix.pvpreset", false },   // ".." is refused before normalising
        { folder.utf8 + "/Dir.pvpreset/../Mix.pvpreset", false },
        { upperCaseFolder + "/Mix.pvpreset", false },
        { elsewhere.utf8 + "/Mix.pvpreset", false },
        { folder.utf8 + "/Mix.txt", false },
        { folder.utf8 + "/Dir.pvpreset", false },
        { folder.utf8 + "/Gone.pvpreset", false },
        { folder.utf8 + "/.pvpreset", false },
        { "Mix.pvpreset", false },
        { "", false },
        { folder.utf8 + "/\xff.pvpreset", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        fs::path resolved;
        EXPECT_EQ (resolvePresetPath (folders, c.path, resolved), c.resolves);
        EXPECT_EQ (resolved, c.resolves ? fs::path (c.path) : fs::path());
    }
}

// The expected result codes are 0 for success, 5 for missing or not a file, 6 for outside the
// folders, 7 for too large, 8 for not a preset or damaged (two messages), 9 for another product
// and 10 for a newer format. The preset starts filled with "y" and one parameter, so the checks
// show that a failed load empties it and a successful one replaces it.
TEST_F (FolderListTest, LoadingReportsEachFaultOfAFile)
{
    const auto valid = presetText ("Mix");
    folder.writeFile ("Mix.pvpreset", valid);
    folder.writeFile ("Body.pvpreset", valid.substr (0, valid.size() - 30));
    folder.writeFile ("Empty.pvpreset", "");
    folder.writeFile ("Other.pvpreset", presetText ("Other", "Othr"));
    folder.writeFile ("Newer.pvpreset", "PALVEN-PRESET 2\nproduct Vlk1\nname Newer\n");
    // The padding makes this file exactly maxPresetBytes + 1 bytes long: one byte over the limit.
    folder.writeFile ("Huge.pvpreset", valid + std::string (maxPresetBytes + 1 - valid.size(), 'x'));
    // At exactly maxPresetBytes this file passes the size check and fails only as an unreadable
    // format, so code 8 rather than 7.
    folder.writeFile ("Limit.pvpreset", std::string (maxPresetBytes, 'x'));
    fs::create_directory (folder.path / "Dir.pvpreset");
    PresetTestFolder elsewhere;
    elsewhere.writeFile ("Mix.pvpreset", valid);

    const struct
    {
        std::string path;
        int code;
        const char* message;
    } cases[] = {
        { folder.utf8 + "/Mix.pvpreset", 0, "" },
        { elsewhere.utf8 + "/Mix.pvpreset", 6, "That is not one of this plugin's presets." },
        { folder.utf8 + "/Gone.pvpreset", 5, "The preset file is missing." },
        { folder.utf8 + "/Dir.pvpreset", 5, "The preset file is missing." },
        { folder.utf8 + "/Huge.pvpreset", 7, "That file is too large to be a preset." },
        { folder.utf8 + "/Limit.pvpreset", 8, "This is not a Palven preset." },
        { folder.utf8 + "/Empty.pvpreset", 8, "This is not a Palven preset." },
        { folder.utf8 + "/Body.pvpreset", 8, "The preset file is damaged." },
        { folder.utf8 + "/Other.pvpreset", 9, "This preset belongs to a different plugin." },
        { folder.utf8 + "/Newer.pvpreset", 10, "This preset was saved by a newer version of the plugin." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        Preset preset { "x", "y", { { "a", 1.0f } }, {} };
        const auto result = loadPresetFile (folders, c.path, preset);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        if (c.code == 0)
        {
            EXPECT_EQ (preset.name, "Mix");
            ASSERT_EQ (preset.params.size(), 2u);
            // The second parameter is mix, written as 0.75 by presetText.
            EXPECT_EQ (preset.params[1].value, 0.75f);
        }
        else
        {
            EXPECT_TRUE (preset.name.empty());
            EXPECT_TRUE (preset.params.empty());
        }
    }
}

// readFileHead returns at most presetHeadBytes bytes, even from a 10000-byte file. It returns
// false for an empty file, a directory and a missing path.
TEST_F (FolderListTest, FileHeadIsAtMost4096BytesOfARegularFile)
{
    folder.writeFile ("Big.pvpreset", std::string (10000, 'x'));
    folder.writeFile ("Empty.pvpreset", "");
    std::string head;
    EXPECT_TRUE (readFileHead (folder.path / "Big.pvpreset", head));
    EXPECT_EQ (head.size(), presetHeadBytes);
    EXPECT_FALSE (readFileHead (folder.path / "Empty.pvpreset", head));
    EXPECT_FALSE (readFileHead (folder.path, head));
    EXPECT_FALSE (readFileHead (folder.path / "Gone.pvpreset", head));
}
} // namespace palven::presets
