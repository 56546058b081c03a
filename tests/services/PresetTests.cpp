/*
 * Tests for the preset text format. serialisePreset writes a fixed sequence of lines closed by an
 * end line that carries a 16-digit hex checksum of every byte before it, and parsePreset reads
 * such text back into a Preset, reporting a numeric code and a user-facing message. The helpers
 * build one baseline file from makePreset. withEndLine and bodyOf let a test edit the body and
 * then recompute a correct end line, so each reader case fails only for the reason it edits. The
 * codes used below are 0 for ok, 1 for a bad name, 7 for size and count limits, 8 for damaged or
 * foreign text, 9 for another product and 10 for a newer version.
 */
#include "services/presets/Preset.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace palven::presets
{
namespace
{
    constexpr const char* product = "Vlk1";

    // The two parameters come in this order, allsat at 0.5 and then mix at 1.0. The reader cases
    // search the text for "3f000000" (the bits of 0.5f) and for "p mix", so changing these values
    // breaks those edits.
    Preset makePreset (std::string name = "My Mix")
    {
        Preset preset;
        preset.product = product;
        preset.name = std::move (name);
        preset.params = { { "allsat", 0.5f }, { "mix", 1.0f } };
        return preset;
    }

    // A failed write only marks the test as failed through EXPECT_EQ. The caller still gets
    // whatever text holds, so later checks in the test still run.
    std::string serialised (const Preset& preset)
    {
        std::string text;
        const auto result = serialisePreset (preset, text);
        EXPECT_EQ (result.code, ResultCode::ok) << result.message;
        return text;
    }

    /** The body of a file (every line before the end line) closed with its correct end line. */
    std::string withEndLine (const std::string& body)
    {
        // The end line is "end ", then 16 lower-case hex digits, then LF, which is 21 bytes in
        // all.
        return body + "end " + toHex (computeChecksum (body), 16) + "\n";
    }

    std::string bodyOf (const std::string& text)
    {
        // This strips exactly the 21-byte end line. It expects a complete serialised file, so it
        // must not be given text without an end line.
        return text.substr (0, text.size() - 21);
    }

    // Values are compared by bit pattern, so -0.0f and 0.0f count as different and sign loss is
    // caught. ASSERT_EQ on a size mismatch returns from this helper only, not from the calling
    // test.
    void expectSameRecord (const Preset& a, const Preset& b)
    {
        EXPECT_EQ (a.product, b.product);
        EXPECT_EQ (a.name, b.name);
        ASSERT_EQ (a.params.size(), b.params.size());
        for (std::size_t i = 0; i < a.params.size(); ++i)
        {
            EXPECT_EQ (a.params[i].id, b.params[i].id);
            EXPECT_EQ (std::bit_cast<std::uint32_t> (a.params[i].value), std::bit_cast<std::uint32_t> (b.params[i].value));
        }
        ASSERT_EQ (a.extras.size(), b.extras.size());
        for (std::size_t i = 0; i < a.extras.size(); ++i)
        {
            EXPECT_EQ (a.extras[i].key, b.extras[i].key);
            EXPECT_EQ (a.extras[i].value, b.extras[i].value);
        }
    }

    // These are the reader's three shared messages, reused by many cases below.
    const std::string notAPreset = "This is not a Palven preset.";
    const std::string damaged = "The preset file is damaged.";
    const std::string newer = "This preset was saved by a newer version of the plugin.";
} // namespace

TEST (PresetText, WritesTheDocumentedLines)
{
    const auto text = serialised (makePreset());
    // 0.5f and 1.0f are written as the hex of their IEEE bits. Asserting 92 bytes pins the body
    // length, so a stray byte cannot be hidden inside a recomputed end line.
    const std::string body = "PALVEN-PRESET 1\nproduct Vlk1\nname My Mix\nparams 2\np allsat 3f000000\n"
                             "p mix 3f800000\nextras 0\n";
    ASSERT_EQ (body.size(), 92u);
    EXPECT_EQ (text, withEndLine (body));
}

TEST (PresetText, EmptyRecordRoundTrips)
{
    Preset preset;
    preset.product = product;
    preset.name = "Empty";
    const auto text = serialised (preset);
    EXPECT_EQ (text, withEndLine ("PALVEN-PRESET 1\nproduct Vlk1\nname Empty\nparams 0\nextras 0\n"));

    Preset read;
    ASSERT_TRUE (parsePreset (text, product, read).wasOk());
    expectSameRecord (read, preset);
}

TEST (PresetText, FullRecordRoundTrips)
{
    // The name mixes multi-byte UTF-8 with an interior blank and a trailing ".x", all of which
    // must survive a round trip unchanged.
    Preset preset = makePreset ("Grüße – 混音 🎚 .x");
    preset.params.push_back ({ "neg-zero", -0.0f });
    preset.params.push_back ({ "minus-one", -1.0f });
    preset.params.push_back ({ "Mix", 0.25f });   // letter case makes a different id
    preset.params.push_back ({ "tiny", std::numeric_limits<float>::denorm_min() });

    // Every byte value from 0 to 255 goes into one extra, so CR, NUL and the other control bytes
    // must be escaped. The find checks at 187 and 188 prove that no raw CR or NUL reaches the
    // text.
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char> (b);
    preset.extras.push_back ({ "all.bytes", everyByte });
    preset.extras.push_back ({ "empty_value", "" });
    preset.extras.push_back ({ "blanks-inside", " a  b " });

    const auto text = serialised (preset);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    Preset read;
    const auto result = parsePreset (text, product, read);
    ASSERT_TRUE (result.wasOk()) << result.message;
    expectSameRecord (read, preset);
}

TEST (PresetText, EscapesOnlyControlBytesBackslashAndDelete)
{
    // Only control bytes, backslash and DEL are escaped. Tab is written as \x09, not \t, while \n
    // and \r have short forms. A blank and the byte 0xff stay raw.
    EXPECT_EQ (escapeValue ("a\\b\nc\rd\te\x7f\x01\x1f \xff"), "a\\\\b\\nc\\rd\\x09e\\x7f\\x01\\x1f \xff");

    struct Case
    {
        const char* escaped;
        bool ok;
        std::string value;
    };
    // \t is refused, and \x needs exactly two lower-case hex digits, so \x4, \X41, \x4F and \xg0
    // all fail, as does a lone trailing backslash. On any failure the output is cleared to empty,
    // not left as "stale".
    const Case cases[] = {
        { "\\x41", true, "A" },       { "\\\\\\n\\r", true, "\\\n\r" }, { "raw\ttab\xc3\xa9", true, "raw\ttab\xc3\xa9" },
        { "\\t", false, "" },         { "\\x4", false, "" },            { "\\X41", false, "" },
        { "\\x4F", false, "" },       { "\\xg0", false, "" },           { "end\\", false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.escaped);
        std::string value = "stale";
        EXPECT_EQ (unescapeValue (c.escaped, value), c.ok);
        EXPECT_EQ (value, c.value);
    }

    std::string value;
    // The limit applies to the decoded value. maxExtraValueBytes raw bytes pass, but one more
    // decoded byte from \n is refused.
    EXPECT_TRUE (unescapeValue (std::string (maxExtraValueBytes, 'v'), value));
    EXPECT_FALSE (unescapeValue (std::string (maxExtraValueBytes, 'v') + "\\n", value));
}

TEST (PresetText, HexRoutines)
{
    // toHex keeps only the lowest digits asked for, so 0xabc with 2 digits gives "bc", and short
    // values are padded with zeros.
    EXPECT_EQ (toHex (0x3f000000, 8), "3f000000");
    EXPECT_EQ (toHex (0xabc, 2), "bc");
    EXPECT_EQ (toHex (0x1, 16), "0000000000000001");
    EXPECT_EQ (toHex (~0ull, 16), "ffffffffffffffff");

    std::uint64_t value = 0;
    EXPECT_TRUE (parseHex ("ffffffffffffffff", value));
    EXPECT_EQ (value, ~0ull);
    EXPECT_TRUE (parseHex ("0a", value));
    EXPECT_EQ (value, 10u);
    // parseHex accepts only 1 to 16 lower-case hex digits. Upper case, a 0x prefix, 17 digits and
    // a leading blank are all refused.
    for (const char* bad : { "", "A", "0x1", "12345678901234567", " 1" })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (parseHex (bad, value));
    }
}

TEST (PresetText, ChecksumIsFnv1aWithOwnBasis)
{
    // One step of FNV-1a from the empty checksum (the basis) shows the prime and the order of xor and multiply.
    const auto basis = computeChecksum ("");
    EXPECT_NE (basis, 0xcbf29ce484222325ull);   // not the published basis
    // One byte 'a' (0x61) is xor-ed into the basis first and then multiplied by the 64-bit prime,
    // wrapping modulo 2^64. The reverse order would give a different value.
    EXPECT_EQ (computeChecksum ("a"), (basis ^ 0x61u) * 0x100000001b3ull);
    // Swapping two bytes changes the result, so the checksum depends on byte order.
    EXPECT_NE (computeChecksum ("ab"), computeChecksum ("ba"));
}

// On success the code is 0 and normalised holds the name with outer blanks trimmed and inner
// blanks kept. On failure the code is 1 and normalised is cleared. The 64 limit counts characters,
// not bytes: 64 four-byte characters (256 bytes) pass, but 65 'x' fail. Format characters such as
// U+200F, U+FEFF, U+202E and U+0085 count as control characters. A 71-byte name ending in DEL gets
// the control message, so that check comes before the length check. A name made only of dots and
// blanks is refused.
TEST (PresetNames, Validation)
{
    struct Case
    {
        std::string name;
        int code;
        std::string message;
        std::string normalised;
    };
    std::string fourByteCharacters;
    for (int i = 0; i < 64; ++i)
        fourByteCharacters += "\xf0\x9f\x8e\x9a";

    const Case cases[] = {
        { "Mix", 0, "", "Mix" },
        { "  Mix  ", 0, "", "Mix" },
        { "My  Mix", 0, "", "My  Mix" },
        { ".a", 0, "", ".a" },
        { fourByteCharacters, 0, "", fourByteCharacters },
        { std::string (64, 'x'), 0, "", std::string (64, 'x') },
        { "", 1, "A preset needs a name.", "" },
        { "    ", 1, "A preset needs a name.", "" },
        { "...", 1, "Please use letters or numbers in the name.", "" },
        { " . ", 1, "Please use letters or numbers in the name.", "" },
        { std::string (65, 'x'), 1, "Preset names can be up to 64 characters.", "" },
        { "a\tb", 1, "Preset names cannot contain control characters.", "" },
        { "\tMix", 1, "Preset names cannot contain control characters.", "" },
        { "Mix\xe2\x80\x8f", 1, "Preset names cannot contain control characters.", "" },   // U+200F
        { "\xef\xbb\xbfMix", 1, "Preset names cannot contain control characters.", "" },   // U+FEFF
        { "a\xe2\x80\xae" "b", 1, "Preset names cannot contain control characters.", "" },    // U+202E
        { "a\xc2\x85", 1, "Preset names cannot contain control characters.", "" },         // U+0085
        { std::string ("a\0b", 3), 1, "Preset names cannot contain control characters.", "" },
        { std::string (70, 'x') + "\x7f", 1, "Preset names cannot contain control characters.", "" },
        { "  \xc3", 1, "That name is not valid text.", "" },
        { "\xc0\xaf", 1, "That name is not valid text.", "" },          // overlong '/'
        { "\xed\xa0\x80", 1, "That name is not valid text.", "" },      // surrogate
        { "\xf4\x90\x80\x80", 1, "That name is not valid text.", "" },  // above U+10FFFF
        { "\x80", 1, "That name is not valid text.", "" },
        { "\xf8\x88\x80\x80\x80", 1, "That name is not valid text.", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("name \"" + c.name + "\"");
        std::string normalised = "stale";
        const auto result = validatePresetName (c.name, normalised);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (normalised, c.normalised);
    }
}

// Each case makes one change to the baseline preset, and every refusal must leave the output text
// empty. The first two cases fix the order of checks. A 17-byte product together with an empty
// name reports the product error. 4097 parameters with invalid ids report the count error, so
// counts are checked before any item. Parameter faults give code 8, while extras and total size
// give code 7. Duplicate ids match by exact case, so "Mix" beside "mix" is allowed elsewhere. An
// untrimmed name is refused rather than trimmed.
TEST (PresetText, WriterRefusals)
{
    struct Case
    {
        const char* what;
        Preset preset;
        int code;
        std::string message;
    };
    auto with = [] (auto change)
    {
        auto preset = makePreset();
        change (preset);
        return preset;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    const Case cases[] = {
        { "17-byte product, bad name too", with ([] (Preset& p) { p.product = std::string (17, 'a'); p.name = ""; }), 8,
          "Bad product code." },
        { "product with a dot", with ([] (Preset& p) { p.product = "Vlk.1"; }), 8, "Bad product code." },
        { "empty product", with ([] (Preset& p) { p.product = ""; }), 8, "Bad product code." },
        { "empty name", with ([] (Preset& p) { p.name = ""; }), 1, "A preset needs a name." },
        { "untrimmed name", with ([] (Preset& p) { p.name = "  Mix  "; }), 1,
          "The name must be trimmed before saving." },
        { "4097 params, none examined",
          with ([] (Preset& p) { p.params.assign (4097, ParameterValue { "bad id", 0.0f }); }), 7,
          "Too many settings to save." },
        { "17 extras", with ([] (Preset& p) { p.extras.assign (17, Extra { "k", "" }); }), 7,
          "Too many settings to save." },
        { "id with a blank", with ([] (Preset& p) { p.params.push_back ({ "a b", 0.0f }); }), 8,
          "A parameter could not be saved: a b" },
        { "empty id", with ([] (Preset& p) { p.params.push_back ({ "", 0.0f }); }), 8,
          "A parameter could not be saved: " },
        { "129-byte id", with ([] (Preset& p) { p.params.push_back ({ std::string (129, 'i'), 0.0f }); }), 8,
          "A parameter could not be saved: " + std::string (129, 'i') },
        { "infinite value", with ([&] (Preset& p) { p.params.push_back ({ "inf", infinity }); }), 8,
          "A parameter could not be saved: inf" },
        { "NaN value", with ([&] (Preset& p) { p.params.push_back ({ "nan", nan }); }), 8,
          "A parameter could not be saved: nan" },
        { "duplicate id", with ([] (Preset& p) { p.params.push_back ({ "mix", 0.0f }); }), 8,
          "A parameter could not be saved: mix" },
        { "bad extra key", with ([] (Preset& p) { p.extras.push_back ({ "a b", "v" }); }), 7,
          "An extra could not be saved: a b" },
        { "extra value one byte too long",
          with ([] (Preset& p) { p.extras.push_back ({ "big", std::string (maxExtraValueBytes + 1, 'v') }); }), 7,
          "An extra could not be saved: big" },
        { "duplicate extra key",
          with ([] (Preset& p) { p.extras = { { "k", "1" }, { "k", "2" } }; }), 7, "An extra could not be saved: k" },
        { "too large", with ([] (Preset& p) {
              // Each value is within its own limit, but the two together push the file past
              // maxPresetBytes.
              p.extras = { { "a", std::string (maxExtraValueBytes, 'v') }, { "b", std::string (maxExtraValueBytes, 'v') } };
          }),
          7, "The preset is too large to save." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string text = "stale";
        const auto result = serialisePreset (c.preset, text);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        EXPECT_TRUE (text.empty());
    }
}

TEST (PresetText, LargestWritableFileIsReadBack)
{
    auto preset = makePreset();
    preset.extras = { { "a", "" }, { "b", "" } };
    // smallest is the body length with both extras empty. Filling them with 'v' and 'w', which
    // need no escaping, adds exactly their byte counts.
    const auto smallest = bodyOf (serialised (preset)).size();

    // The text before the end line may reach 1,048,544 bytes, one byte more is refused.
    const auto room = maxPresetBytes - 32 - smallest;
    preset.extras[0].value.assign (maxExtraValueBytes, 'v');
    preset.extras[1].value.assign (room - maxExtraValueBytes, 'w');
    const auto text = serialised (preset);
    EXPECT_EQ (text.size(), 1048565u);

    Preset read;
    const auto result = parsePreset (text, product, read);
    ASSERT_TRUE (result.wasOk()) << result.message;
    expectSameRecord (read, preset);

    // One more byte makes the body 1,048,545 bytes, which the writer refuses.
    preset.extras[1].value += 'w';
    std::string refused;
    EXPECT_EQ (serialisePreset (preset, refused).message, "The preset is too large to save.");
}

TEST (PresetText, ReaderOutcomes)
{
    // replaced edits the good body and recomputes the end line, so the checksum stays correct and
    // only the edited rule is tested. crlf inserts CR before each LF, and the step of at + 2 skips
    // both the new CR and its LF.
    const auto good = serialised (makePreset());
    const auto goodBody = bodyOf (good);
    auto replaced = [&] (const std::string& from, const std::string& to)
    {
        auto body = goodBody;
        const auto at = body.find (from);
        EXPECT_NE (at, std::string::npos) << from;
        return withEndLine (body.replace (at, from.size(), to));
    };
    auto crlf = [] (std::string text)
    {
        for (std::size_t at = text.find ('\n'); at != std::string::npos; at = text.find ('\n', at + 2))
            text.insert (at, 1, '\r');
        return text;
    };
    std::string changedDigit = good;
    // This alters the last digit of allsat's value to 0x3f000001, a valid finite float, without
    // updating the end line. Only the checksum can catch it.
    changedDigit[changedDigit.find ("3f000000") + 7] = '1';

    // padded is exactly maxPresetBytes bytes with a valid first line. It is rejected as damaged,
    // while one more byte gets the size message, so the size limit is checked before any line is
    // parsed.
    std::string padded = "PALVEN-PRESET 1\n";
    padded.resize (maxPresetBytes, 'x');

    struct Case
    {
        const char* what;
        std::string text;
        int code;
        std::string message;
    };
    // The order of checks shows in the cases. A newer version is reported even when the rest is
    // garbage. Another product is reported before the damage that follows it. Version and count
    // fields accept leading zeros up to 6 digits but not 7, version 0 is not a preset, and the
    // first line must end in LF.
    const Case cases[] = {
        { "good", good, 0, "" },
        { "empty", "", 8, notAPreset },
        { "magic without LF", "PALVEN-PRESET 1", 8, notAPreset },
        { "lower-case magic", replaced ("PALVEN-PRESET", "palven-preset"), 8, notAPreset },
        { "version 0", replaced ("PRESET 1", "PRESET 0"), 8, notAPreset },
        { "version 1a", replaced ("PRESET 1", "PRESET 1a"), 8, notAPreset },
        { "version of 7 digits", replaced ("PRESET 1", "PRESET 0000001"), 8, notAPreset },
        { "version 001", replaced ("PRESET 1", "PRESET 001"), 0, "" },
        { "version 2", replaced ("PRESET 1", "PRESET 2"), 10, newer },
        { "version 000007", replaced ("PRESET 1", "PRESET 000007"), 10, newer },
        { "newer version, rest garbage", "PALVEN-PRESET 2\ngarbage", 10, newer },
        { "CR LF line ends", crlf (good), 8, damaged },
        { "NUL byte in the name", replaced ("My Mix", std::string ("My\0Mix", 6)), 8, damaged },
        { "product line missing", "PALVEN-PRESET 1\n", 8, damaged },
        { "product with a dot", replaced ("Vlk1", "Vlk.1"), 8, damaged },
        { "another product", replaced ("Vlk1", "Vlk2"), 9, "This preset belongs to a different plugin." },
        { "another product, damaged body", "PALVEN-PRESET 1\nproduct Vlk2\nname A\nparams x\n", 9,
          "This preset belongs to a different plugin." },
        { "name with a trailing blank", replaced ("My Mix", "My Mix "), 8, damaged },
        { "invalid name", replaced ("My Mix", "..."), 8, damaged },
        { "count with leading zeros", replaced ("params 2", "params 0002"), 0, "" },
        { "count of 7 digits", replaced ("params 2", "params 0000002"), 8, damaged },
        { "count too small", replaced ("params 2", "params 1"), 8, damaged },
        { "count above limit", replaced ("params 2", "params 4097"), 8, damaged },
        { "upper-case hex", replaced ("3f000000", "3F000000"), 8, damaged },
        { "7 hex digits", replaced ("3f000000", "3f00000"), 8, damaged },
        { "9 hex digits", replaced ("3f000000", "3f0000000"), 8, damaged },
        { "infinity", replaced ("3f000000", "7f800000"), 8, damaged },
        { "NaN", replaced ("3f000000", "7fc00000"), 8, damaged },
        { "negative zero", replaced ("3f000000", "80000000"), 0, "" },
        { "minus one", replaced ("3f000000", "bf800000"), 0, "" },
        { "id without value", replaced ("p allsat 3f000000", "p allsat"), 8, damaged },
        { "duplicate id", replaced ("p mix", "p allsat"), 8, damaged },
        { "ids differing in case", replaced ("p mix", "p ALLSAT"), 0, "" },
        { "extra with unneeded escape", replaced ("extras 0\n", "extras 1\nx k \\x41\n"), 0, "" },
        { "extra with \\t", replaced ("extras 0\n", "extras 1\nx k \\t\n"), 8, damaged },
        { "extra with short \\x", replaced ("extras 0\n", "extras 1\nx k \\x4\n"), 8, damaged },
        { "extra with \\X", replaced ("extras 0\n", "extras 1\nx k \\X41\n"), 8, damaged },
        { "extra with bad key", replaced ("extras 0\n", "extras 1\nx k/ v\n"), 8, damaged },
        { "extra without blank", replaced ("extras 0\n", "extras 1\nx k\n"), 8, damaged },
        { "duplicate extra key", replaced ("extras 0\n", "extras 2\nx k 1\nx k 2\n"), 8, damaged },
        { "17 extras", replaced ("extras 0", "extras 17"), 8, damaged },
        { "changed digit", changedDigit, 8, damaged },
        { "byte after the end line", good + "\n", 8, damaged },
        { "end line without LF", good.substr (0, good.size() - 1), 8, damaged },
        { "end line missing", goodBody, 8, damaged },
        { "upper-case checksum", goodBody + "end " + std::string (16, 'F') + "\n", 8, damaged },
        { "exactly the size limit", padded, 8, damaged },
        { "one byte over the limit", padded + "x", 7, "That file is too large to be a preset." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Pre-filling read shows that every failure resets it to an empty Preset and every success
        // overwrites it.
        Preset read = makePreset ("stale");
        const auto result = parsePreset (c.text, product, read);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        if (c.code != 0)
            expectSameRecord (read, Preset());
        else
            EXPECT_EQ (read.name, "My Mix");
    }
}

// On success position is left just past the name line, at "params". On failure it stays at 0.
TEST (PresetText, HeaderReader)
{
    const auto good = serialised (makePreset());
    std::size_t position = 0;
    std::string productRead, nameRead;
    ASSERT_TRUE (parsePresetHeader (good, position, productRead, nameRead).wasOk());
    EXPECT_EQ (productRead, "Vlk1");
    EXPECT_EQ (nameRead, "My Mix");
    EXPECT_EQ (position, good.find ("params"));

    // The header reader alone does not look for CR bytes: a CR LF copy fails on its first line.
    std::string crlf = "PALVEN-PRESET 1\r\nproduct Vlk1\r\nname My Mix\r\n";
    position = 0;
    const auto result = parsePresetHeader (crlf, position, productRead, nameRead);
    EXPECT_EQ (result.code, 8);
    EXPECT_EQ (result.message, notAPreset);
    EXPECT_EQ (position, 0u);

    // It reads any product and nothing past the name line.
    const std::string other = "PALVEN-PRESET 1\nproduct Other\nname X\ngarbage";
    position = 0;
    ASSERT_TRUE (parsePresetHeader (other, position, productRead, nameRead).wasOk());
    EXPECT_EQ (productRead, "Other");
    EXPECT_EQ (other.substr (position), "garbage");
}
} // namespace palven::presets
