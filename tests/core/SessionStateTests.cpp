/*
 * Tests saving and restoring the processor's state block and the text checks that sit beside it in
 * velk::state. A block is the "VC2!" magic, a 32-bit length field, XML text and a final zero byte.
 * The helpers build such blocks with any length field or magic, take the text back out, or
 * round-trip a ValueTree through JUCE's binary XML form. The tests cover property order and
 * escaping, per-property fallbacks and saturation, blocks that must be rejected without effect,
 * tolerated extra or missing text, parameter clamping, the A/B other slot, and instances without a
 * registry slot. They also test hasSafeXmlShape, isStrictUtf8, readInt and readInt64 on their own.
 */
#include "core/SessionState.h"

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace velk::group;

namespace
{
// Writes the magic, then a length field that is independent of the text, so a test can make it
// lie, then the text and a zero byte. MemoryOutputStream writes the int little-endian.
juce::MemoryBlock blockOf (const std::string& text, std::int32_t lengthField, const char* magic = "VC2!")
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt (lengthField);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// This length counts the trailing zero byte, one more than the size - 9 that saved blocks carry.
juce::MemoryBlock blockOf (const std::string& text) { return blockOf (text, (std::int32_t) text.size() + 1); }

juce::MemoryBlock blockOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

// Skips the 8-byte header and drops the final zero byte; the block must be at least 9 bytes.
std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

juce::ValueTree treeOf (const juce::MemoryBlock& block)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    // An unparsable block yields an invalid ValueTree instead of a null dereference.
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

std::string xmlOf (const std::string& rootAndContent)
{
    // The same declaration prefix, with its trailing space, that saved text begins with.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + rootAndContent;
}

struct SessionState : ::testing::Test
{
    std::unique_ptr<Registry> registry = std::make_unique<Registry>();

    std::unique_ptr<VelkSummingAudioProcessor> make() { return std::make_unique<VelkSummingAudioProcessor> (*registry); }

    static juce::MemoryBlock save (VelkSummingAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    static void restore (VelkSummingAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Reads the atomic raw value, which is in the parameter's own units.
    static float value (VelkSummingAudioProcessor& p, const char* id)
    {
        return p.getParameters().getRawParameterValue (id)->load();
    }

    // Converts a value in parameter units to the normalised range and notifies the host, as a user
    // edit would.
    static void set (VelkSummingAudioProcessor& p, const char* id, float v)
    {
        auto* param = p.getParameters().getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    }

    static void setShownUserPreset (VelkSummingAudioProcessor& p, const juce::String& name)
    {
        auto& shown = p.getShownPreset();
        // The shown-preset record is guarded by its spin lock.
        const juce::SpinLock::ScopedLockType sl (shown.lock);
        shown.userPresetName = name;
    }

    /** An instance that is as far from a fresh one as the state can take it. */
    std::unique_ptr<VelkSummingAudioProcessor> makeConfigured()
    {
        auto p = make();
        p->setMode (modeBus);
        p->setGroup (5);
        p->setLabel ("Old", nullptr);
        registry->pinVarSlot (p->getSlotIndex(), 9);
        registry->restoreJoinOrder (p->getSlotIndex(), 77);
        p->setCurrentProgram (4);
        setShownUserPreset (*p, "Old preset");
        set (*p, "tone", 60.0f);
        // Copies the live parameters to the A/B other slot, so the saved state contains an
        // AB_OTHER child.
        p->copyToOtherSlot();
        return p;
    }
};
} // namespace

TEST_F (SessionState, FreshStateRestoresIntoAFreshInstance)
{
    auto a = make();
    set (*a, "tone", 60.0f);
    set (*a, "eq_air", -2.5f);
    const auto saved = save (*a);

    auto b = make();
    const auto ownSeed = b->getInstanceSeed();
    const int revision = b->getStateRevision();
    restore (*b, saved);

    EXPECT_EQ (value (*b, "tone"), 60.0f);
    EXPECT_EQ (value (*b, "eq_air"), -2.5f);
    EXPECT_EQ (b->getMode(), modeChannel);
    EXPECT_EQ (b->getGroup(), 1);
    EXPECT_EQ (b->getUserLabel(), "");
    EXPECT_NE (ownSeed, a->getInstanceSeed());
    // The restored instance takes the saved seed in place of its own.
    EXPECT_EQ (b->getInstanceSeed(), a->getInstanceSeed());
    EXPECT_FALSE (b->isUsingB());
    // a never used A/B, so its block has no other slot.
    EXPECT_FALSE (treeOf (saved).getChildWithName ("AB_OTHER").isValid());
    // Restoring raises the revision at least three times.
    EXPECT_GE (b->getStateRevision() - revision, 3);
    EXPECT_EQ (b->getShownPresetRevision(), 1);

    // Row and lane order came along too, so the second instance now saves the very same block.
    EXPECT_EQ (save (*b), saved);
}

TEST_F (SessionState, WritesTheBlockLayoutAndThePropertiesInOrder)
{
    auto p = make();
    p->setMode (modeBus);
    p->setGroup (3);
    p->setLabel ("Kick & <Snare>", nullptr);
    registry->pinVarSlot (p->getSlotIndex(), 7);
    registry->restoreJoinOrder (p->getSlotIndex(), 42);
    p->setCurrentProgram (2);
    setShownUserPreset (*p, "Mine");
    p->copyToOtherSlot();

    const auto block = save (*p);
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length field equals the text length without the trailing zero byte, which is the block
    // size minus the 8-byte header and the zero.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = textOf (block);
    // The text is written on a single line.
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos);
    const auto seed = juce::String::toHexString ((juce::int64) p->getInstanceSeed()).toStdString();
    // The properties come in a fixed order, with the label XML-escaped, the seed in hex and the
    // group one-based. The factory program 2 and the user preset name are written as the shown
    // preset.
    EXPECT_EQ (text.substr (0, text.find ("<PARAMETERS>")),
               xmlOf ("<VelkSummingState mode=\"bus\" group=\"3\" label=\"Kick &amp; &lt;Snare&gt;\" varSlot=\"7\" "
                      "spaceSeed=\"" + seed + "\" laneOrder=\"42\" plvnShownPreset=\"2\" plvnShownUserPreset=\"Mine\">"));

    const auto tree = treeOf (block);
    ASSERT_EQ (tree.getNumChildren(), 2);
    const auto live = tree.getChild (0);
    EXPECT_TRUE (live.hasType ("PARAMETERS"));
    // The live parameter tree holds 20 parameters.
    EXPECT_EQ (live.getNumChildren(), 20);
    const auto allsat = live.getChildWithProperty ("id", "allsat");
    EXPECT_EQ ((float) allsat.getProperty ("value"), 140.0f); // the parameter's own units

    const auto other = tree.getChild (1);
    EXPECT_TRUE (other.hasType ("AB_OTHER"));
    EXPECT_EQ (other.getProperty ("usingB").toString(), "0");
    ASSERT_EQ (other.getNumChildren(), 1);
    // The other slot was just copied from the live parameters, so the two trees are equivalent.
    EXPECT_TRUE (other.getChild (0).isEquivalentTo (live));
}

TEST_F (SessionState, ShownPresetIsWrittenOnlyWhenThereIsOne)
{
    auto p = make();
    auto tree = treeOf (save (*p));
    EXPECT_FALSE (tree.hasProperty ("plvnShownPreset"));
    EXPECT_FALSE (tree.hasProperty ("plvnShownUserPreset"));
    // With no shown preset only six properties remain: mode, group, label, varSlot, spaceSeed and
    // laneOrder.
    EXPECT_EQ (tree.getNumProperties(), 6);
}

//==============================================================================
namespace
{
// The values a fresh instance had before restoring, so a check can confirm a property left them
// alone.
struct Before
{
    std::uint64_t seed;
    std::int64_t joinOrder;
    int row;
};

using Check = std::function<void (VelkSummingAudioProcessor&, Registry&, const Before&)>;

// One property edit with its expected outcome; a null text removes the property.
struct ReadCase
{
    const char* name;
    const char* key;
    const char* text; // null: the property is missing
    Check check;
};

Check modeIs (int mode)
{
    return [mode] (VelkSummingAudioProcessor& p, Registry&, const Before&) { EXPECT_EQ (p.getMode(), mode); };
}

Check groupIs (int group)
{
    return [group] (VelkSummingAudioProcessor& p, Registry&, const Before&) { EXPECT_EQ (p.getGroup(), group); };
}

Check rowPinnedAt (int row)
{
    // A pinned row also clears the slot's varSlotAuto flag in the registry.
    return [row] (VelkSummingAudioProcessor& p, Registry& r, const Before&)
    {
        EXPECT_EQ (loadRelaxed (p.getOwnSlot().varSlot), row);
        EXPECT_EQ (r.calls[p.getSlotIndex()].varSlotAuto, 0);
    };
}

Check rowStaysAutomatic()
{
    // Without a usable row the slot keeps choosing its row automatically.
    return [] (VelkSummingAudioProcessor& p, Registry& r, const Before&)
    { EXPECT_EQ (r.calls[p.getSlotIndex()].varSlotAuto, 1); };
}

Check seedIs (std::uint64_t seed)
{
    return [seed] (VelkSummingAudioProcessor& p, Registry&, const Before&) { EXPECT_EQ (p.getInstanceSeed(), seed); };
}

Check seedStays()
{
    return [] (VelkSummingAudioProcessor& p, Registry&, const Before& b) { EXPECT_EQ (p.getInstanceSeed(), b.seed); };
}

Check laneOrderIs (std::int64_t order)
{
    return [order] (VelkSummingAudioProcessor& p, Registry&, const Before&)
    { EXPECT_EQ (loadRelaxed (p.getOwnSlot().joinOrder), order); };
}

Check laneOrderStays()
{
    return [] (VelkSummingAudioProcessor& p, Registry&, const Before& b)
    { EXPECT_EQ (loadRelaxed (p.getOwnSlot().joinOrder), b.joinOrder); };
}

Check shownProgramIs (int program)
{
    return [program] (VelkSummingAudioProcessor& p, Registry&, const Before&)
    { EXPECT_EQ (p.getShownPreset().get().factoryProgram, program); };
}

Check labelIs (const char* label)
{
    return [label] (VelkSummingAudioProcessor& p, Registry&, const Before&)
    {
        EXPECT_EQ (p.getUserLabel(), label);
        EXPECT_EQ (Registry::readLabel (p.getOwnSlot()).str(), label);
    };
}

Check shownUserPresetIs (const char* name)
{
    return [name] (VelkSummingAudioProcessor& p, Registry&, const Before&)
    { EXPECT_EQ (p.getShownPreset().get().userPresetName, name); };
}

// laneOrder is clamped to ±2^62 instead of wrapping.
constexpr std::int64_t laneOrderLimit = std::int64_t (1) << 62;
} // namespace

TEST_F (SessionState, ReadsEachPropertyWithItsFallbackAndItsLimits)
{
    // Group and varSlot go through the saturating integer reader and are then clamped; spaceSeed
    // reads only hex digits and saturates at 64 bits. laneOrder 0 or empty keeps the current
    // order, and a negative shown program becomes -1.
    const ReadCase cases[] = {
        { "mode bus", "mode", "bus", modeIs (modeBus) },
        { "mode Bus with a capital", "mode", "Bus", modeIs (modeChannel) },
        { "mode channel", "mode", "channel", modeIs (modeChannel) },
        { "mode missing", "mode", nullptr, modeIs (modeChannel) },
        { "group 3", "group", "3", groupIs (3) },
        { "group 0", "group", "0", groupIs (1) },
        { "group 9", "group", "9", groupIs (8) },
        { "group -4", "group", "-4", groupIs (1) },
        { "group text", "group", "abc", groupIs (1) },
        { "group with blanks and a tail", "group", " 7x", groupIs (7) },
        { "group beyond int", "group", "99999999999", groupIs (8) },
        { "group below int", "group", "-99999999999", groupIs (1) },
        { "group missing", "group", nullptr, groupIs (1) },
        { "label", "label", "Kick", labelIs ("Kick") },
        { "label missing", "label", nullptr, labelIs ("") },
        { "varSlot 12", "varSlot", "12", rowPinnedAt (12) },
        { "varSlot 40", "varSlot", "40", rowPinnedAt (31) },
        { "varSlot beyond int", "varSlot", "99999999999", rowPinnedAt (31) },
        { "varSlot -3", "varSlot", "-3", rowStaysAutomatic() },
        { "varSlot missing", "varSlot", nullptr, rowStaysAutomatic() },
        { "spaceSeed 0", "spaceSeed", "0", seedIs (0) },
        { "spaceSeed mixed case", "spaceSeed", "DEADbeef", seedIs (0xdeadbeefu) },
        { "spaceSeed other characters skipped", "spaceSeed", "g-1h2", seedIs (0x12u) },
        { "spaceSeed longer than 64 bits", "spaceSeed", "1ffffffffffffffff", seedIs (~std::uint64_t (0)) },
        { "spaceSeed empty", "spaceSeed", "", seedStays() },
        { "spaceSeed missing", "spaceSeed", nullptr, seedStays() },
        { "laneOrder 42", "laneOrder", "42", laneOrderIs (42) },
        { "laneOrder -7", "laneOrder", "-7", laneOrderIs (-7) },
        { "laneOrder as atoll reads it", "laneOrder", " +15x", laneOrderIs (15) },
        { "laneOrder beyond 2^62", "laneOrder", "99999999999999999999", laneOrderIs (laneOrderLimit) },
        { "laneOrder below -2^62", "laneOrder", "-99999999999999999999", laneOrderIs (-laneOrderLimit) },
        { "laneOrder 0", "laneOrder", "0", laneOrderStays() },
        { "laneOrder empty", "laneOrder", "", laneOrderStays() },
        { "laneOrder missing", "laneOrder", nullptr, laneOrderStays() },
        { "shown preset 3", "plvnShownPreset", "3", shownProgramIs (3) },
        { "shown preset 12", "plvnShownPreset", "12", shownProgramIs (12) },
        { "shown preset -5", "plvnShownPreset", "-5", shownProgramIs (-1) },
        { "shown preset beyond int", "plvnShownPreset", "99999999999", shownProgramIs (INT_MAX) },
        { "shown preset missing", "plvnShownPreset", nullptr, shownProgramIs (-1) },
        { "shown user preset", "plvnShownUserPreset", "Mine", shownUserPresetIs ("Mine") },
        { "shown user preset missing", "plvnShownUserPreset", nullptr, shownUserPresetIs ("") },
    };

    // Starts every case from a fully configured state and changes one property of a copy.
    const auto base = treeOf (save (*makeConfigured()));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tree = base.createCopy();
        if (c.text == nullptr)
            tree.removeProperty (c.key, nullptr);
        else
            tree.setProperty (c.key, c.text, nullptr);

        auto p = make();
        // tone is 10 before the restore, so reading 60 afterwards shows the rest of the block was
        // applied.
        set (*p, "tone", 10.0f);
        const Before before { p->getInstanceSeed(), loadRelaxed (p->getOwnSlot().joinOrder),
                              loadRelaxed (p->getOwnSlot().varSlot) };
        restore (*p, blockOf (tree));
        c.check (*p, *registry, before);
        EXPECT_EQ (value (*p, "tone"), 60.0f); // the rest of the state came along
    }
}

//==============================================================================
namespace
{
// nullData passes a null pointer, and a size other than -1 overrides the length handed to
// setStateInformation.
struct BadBlock
{
    const char* name;
    juce::MemoryBlock block;
    bool nullData = false;
    int size = -1; // -1: the block's size
};

std::string repeat (const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}
} // namespace

TEST_F (SessionState, RejectedBlocksChangeNothing)
{
    const auto good = textOf (save (*makeConfigured()));
    // The saved text from the parameter tree's opening tag to its end.
    const std::string parametersRoot = good.substr (good.find ("<PARAMETERS>"));

    // Headers that are too short or wrong, text that is not well-formed XML, roots of another type
    // or case, depth beyond 32 levels, bad UTF-8, unknown entities, out-of-range references and
    // more than 1 MiB of text must all be refused.
    std::vector<BadBlock> cases = {
        { "no data", {}, true, 100 },
        { "empty", blockOf (good), false, 0 },
        { "negative size", blockOf (good), false, -5 },
        { "eight bytes", blockOf (good), false, 8 },
        { "another magic", blockOf (good, (std::int32_t) good.size() + 1, "VC3!") },
        { "length 0", blockOf (good, 0) },
        { "negative length", blockOf (good, -1) },
        { "not XML", blockOf ("hello, host") },
        { "root of another type", blockOf (xmlOf (parametersRoot.substr (0, parametersRoot.find ("</PARAMETERS>") + 13))) },
        { "root in other case", blockOf (xmlOf ("<velksummingstate mode=\"bus\"/>")) },
        { "cut after a child", blockOf (good.substr (0, good.find ("</PARAMETERS>") + 13), (std::int32_t) good.size()) },
        { "cut inside a tag", blockOf (good.substr (0, good.find ("<PARAM ") + 12), (std::int32_t) good.size()) },
        { "unterminated attribute", blockOf (xmlOf ("<VelkSummingState mode=\"bus/>")) },
        { "document type with a recursive entity",
          blockOf ("<?xml version=\"1.0\"?><!DOCTYPE VelkSummingState [<!ENTITY a \"&a;&a;\">]>"
                   "<VelkSummingState mode=\"bus\" label=\"&a;\"/>") },
        { "nested far too deep", blockOf (xmlOf ("<VelkSummingState mode=\"bus\">" + repeat ("<a>", 200000))) },
        { "nested just too deep",
          blockOf (xmlOf ("<VelkSummingState mode=\"bus\">" + repeat ("<a>", 32) + repeat ("</a>", 32)
                          + "</VelkSummingState>")) },
        { "malformed UTF-8", blockOf (xmlOf ("<VelkSummingState mode=\"bus\" label=\"\xc3(\"/>")) },
        { "lead byte at the very end", blockOf (xmlOf ("<VelkSummingState mode=\"bus\" label=\"\xf0"), 4096) },
        { "markup in an overlong encoding", blockOf (xmlOf ("<VelkSummingState mode=\"bus\">\xc0\xbc" "a>")) },
        { "unknown entity", blockOf (xmlOf ("<VelkSummingState mode=\"bus\" label=\"&foo;\"/>")) },
        { "character reference beyond Unicode", blockOf (xmlOf ("<VelkSummingState label=\"&#1114112;\"/>")) },
        { "text beyond 1 MiB",
          blockOf (xmlOf ("<VelkSummingState mode=\"bus\" label=\"" + std::string (1 << 20, 'x') + "\"/>")) },
    };

    auto p = makeConfigured();
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The same configured instance takes every bad block in turn; each must leave the saved
        // bytes, both revisions and the Bus mode exactly as they were.
        const auto before = save (*p);
        const int revision = p->getStateRevision();
        const int shownRevision = p->getShownPresetRevision();
        p->setStateInformation (c.nullData ? nullptr : c.block.getData(),
                                c.size != -1 ? c.size : (int) c.block.getSize());
        EXPECT_EQ (save (*p), before);
        EXPECT_EQ (p->getStateRevision(), revision);
        EXPECT_EQ (p->getShownPresetRevision(), shownRevision);
        EXPECT_EQ (p->getMode(), modeBus);
    }
}

TEST_F (SessionState, ReadsOnlyTheTextThatIsThere)
{
    auto source = makeConfigured();
    const auto saved = save (*source);
    const auto good = textOf (saved);
    const auto closing = good.rfind ("</VelkSummingState>");

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case cases[] = {
        { "length beyond the data", blockOf (good, 1 << 30) },
        { "cut inside the root's end tag", blockOf (good.substr (0, closing + 10), (std::int32_t) good.size()) },
        { "text after the root", blockOf (good + "<trailing") },
        { "comments and instructions", blockOf ("<!-- saved --><?pi x?>" + good.substr (good.find ("<Velk"))) },
        { "a long label", blockOf (good.substr (0, good.find ("label=\"") + 7) + std::string (500000, 'x')
                                   + good.substr (good.find ("\" varSlot"))) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = make();
        restore (*p, c.block);
        EXPECT_EQ (p->getMode(), modeBus);
        EXPECT_EQ (p->getGroup(), 5);
        EXPECT_EQ (p->getInstanceSeed(), source->getInstanceSeed());
        EXPECT_EQ (value (*p, "tone"), 60.0f);
    }
}

TEST_F (SessionState, ParameterValuesAreClampedAndNonNumbersTakeTheDefault)
{
    auto p = make();
    set (*p, "tone", 40.0f);
    set (*p, "comp", 30.0f);
    auto tree = treeOf (save (*p));
    auto live = tree.getChildWithName ("PARAMETERS");
    // NaN takes tone's default of 25 and -inf gives comp 0; trim's 1e9 is clamped to 12 and push's
    // -3 to 0, while an in-range value is kept.
    live.getChildWithProperty ("id", "tone").setProperty ("value", "nan", nullptr);
    live.getChildWithProperty ("id", "comp").setProperty ("value", "-inf", nullptr);
    live.getChildWithProperty ("id", "trim").setProperty ("value", "1e9", nullptr);
    live.getChildWithProperty ("id", "push").setProperty ("value", "-3", nullptr);
    live.getChildWithProperty ("id", "space").setProperty ("value", "33.3", nullptr);

    restore (*p, blockOf (tree));
    EXPECT_EQ (value (*p, "tone"), 25.0f);
    EXPECT_EQ (value (*p, "comp"), 0.0f);
    EXPECT_EQ (value (*p, "trim"), 12.0f);
    EXPECT_EQ (value (*p, "push"), 0.0f);
    EXPECT_NEAR (value (*p, "space"), 33.3f, 1e-4f);

    // Without a parameter tree the parameters stay as they are.
    tree.removeChild (tree.getChildWithName ("PARAMETERS"), nullptr);
    set (*p, "space", 70.0f);
    restore (*p, blockOf (tree));
    EXPECT_EQ (value (*p, "space"), 70.0f);
}

TEST_F (SessionState, ARepeatedAttributeCountsOnceAsItsFirstCopy)
{
    auto source = make();
    auto text = textOf (save (*source));
    // The replaced span is the 14 characters of mode="channel", so the root now has two mode
    // attributes and the first, bus, counts.
    text.replace (text.find ("mode=\"channel\""), 14, "mode=\"bus\" mode=\"channel\"");
    const auto trim = text.find ("<PARAM id=\"trim\" value=\"0.0\"/>");
    text.replace (trim, 31, "<PARAM id=\"trim\" value=\"5.0\" id=\"tone\" value=\"9.0\"/>");

    auto p = make();
    restore (*p, blockOf (text));
    EXPECT_EQ (p->getMode(), modeBus);
    EXPECT_EQ (value (*p, "trim"), 5.0f);
    // tone stays at its default of 25 because the repeated id on the trim element is ignored.
    EXPECT_EQ (value (*p, "tone"), 25.0f);

    // Saving and restoring again gives the same bytes, so the repeat does not survive a round
    // trip.
    const auto saved = save (*p);
    restore (*p, saved);
    EXPECT_EQ (save (*p), saved);
}

TEST_F (SessionState, RestoresTheOtherSlotAndClearsItWhenAbsent)
{
    auto source = make();
    set (*source, "allsat", 50.0f);
    source->setUsingB (true);
    // Setting allsat after switching to B leaves the A copy at 50.
    set (*source, "allsat", 150.0f);
    const auto withB = save (*source);

    auto p = make();
    restore (*p, withB);
    EXPECT_TRUE (p->isUsingB());
    EXPECT_EQ (value (*p, "allsat"), 150.0f);
    EXPECT_EQ (save (*p), withB);

    p->setUsingB (false);
    EXPECT_EQ (value (*p, "allsat"), 50.0f);

    auto withoutOther = treeOf (withB);
    withoutOther.removeChild (withoutOther.getChildWithName ("AB_OTHER"), nullptr);
    // A block without AB_OTHER clears the other slot and returns to A.
    restore (*p, blockOf (withoutOther));
    EXPECT_FALSE (p->isUsingB());
    EXPECT_FALSE (treeOf (save (*p)).getChildWithName ("AB_OTHER").isValid());

    auto emptyOther = treeOf (withB);
    emptyOther.getChildWithName ("AB_OTHER").removeAllChildren (nullptr);
    // Restoring withB first ensures the empty-other case starts from a populated other slot.
    restore (*p, withB);
    restore (*p, blockOf (emptyOther));
    EXPECT_FALSE (p->isUsingB());
    EXPECT_FALSE (treeOf (save (*p)).getChildWithName ("AB_OTHER").isValid());
}

TEST_F (SessionState, AForeignOtherSlotIsIgnoredSoASwitchKeepsTheParameters)
{
    auto p = make();
    set (*p, "push", 45.0f);
    auto tree = treeOf (save (*p));
    juce::ValueTree other ("AB_OTHER");
    other.setProperty ("usingB", 1, nullptr);
    // The other slot holds a foreign child instead of a PARAMETERS tree, so it is ignored and
    // usingB is not applied.
    other.appendChild (juce::ValueTree ("SOMETHING_ELSE").setProperty ("value", 1, nullptr), nullptr);
    tree.appendChild (other, nullptr);

    restore (*p, blockOf (tree));
    EXPECT_FALSE (p->isUsingB());

    for (bool useB : { true, false })
    {
        p->setUsingB (useB);
        const auto saved = treeOf (save (*p));
        const auto live = saved.getChild (0);
        EXPECT_TRUE (live.hasType ("PARAMETERS"));
        EXPECT_EQ (live.getNumChildren(), 20);
        // Switching either way keeps push at 45, because no foreign tree was swapped in.
        EXPECT_EQ ((float) live.getChildWithProperty ("id", "push").getProperty ("value"), 45.0f);
    }
}

TEST_F (SessionState, AnInstanceWithoutASlotSavesAndRestoresItsPrivateRecord)
{
    std::vector<std::unique_ptr<VelkSummingAudioProcessor>> desk;
    for (int i = 0; i < numSlots; ++i)
        desk.push_back (make());
    auto alone = make();
    ASSERT_EQ (alone->getSlotIndex(), -1);

    auto tree = treeOf (save (*desk.front()));
    tree.setProperty ("group", 4, nullptr);
    tree.setProperty ("varSlot", 9, nullptr);
    tree.setProperty ("laneOrder", "0", nullptr);
    restore (*alone, blockOf (tree));
    EXPECT_EQ (loadRelaxed (alone->getOwnSlot().joinOrder), 0); // stored as it is, 0 included
    EXPECT_EQ (loadRelaxed (alone->getOwnSlot().varSlot), 9);

    tree.setProperty ("laneOrder", "55", nullptr);
    restore (*alone, blockOf (tree));
    const auto saved = treeOf (save (*alone));
    EXPECT_EQ (saved.getProperty ("group").toString(), "4");
    EXPECT_EQ (saved.getProperty ("varSlot").toString(), "9");
    EXPECT_EQ (saved.getProperty ("laneOrder").toString(), "55");
    // The slotless instance's group 4 is kept in its private record and is not counted in
    // groups[3].
    EXPECT_EQ (loadRelaxed (registry->groups[3].memberCount), 0);

    desk[3].reset();
    auto registered = make();
    ASSERT_EQ (registered->getSlotIndex(), 3);
    // Restoring that record into a registered instance moves it into group 4 and counts it there.
    restore (*registered, blockOf (saved));
    EXPECT_EQ (registered->getGroup(), 4);
    EXPECT_EQ (loadRelaxed (registry->slots[3].varSlot), 9);
    EXPECT_EQ (loadRelaxed (registry->slots[3].joinOrder), 55);
    EXPECT_EQ (loadRelaxed (registry->groups[3].memberCount), 1);
}

//==============================================================================
TEST (StateXmlShape, AcceptsWhatJuceWritesAndRefusesWhatItsParserCannotTakeSafely)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool safe;
    };
    const Case cases[] = {
        { "written state", xmlOf ("<R a=\"1\" b='x &amp; &lt;&#10;&#x1F600;'><P id=\"t\"/><P/></R>"), true },
        { "blanks, comment, instruction, CDATA, text", "\n<!-- c --><?p?> <R>text<![CDATA[<x>]]><!--<y>--></R>", true },
        { "attributes without blanks between", "<R a=\"1\"b=\"2\"/>", true },
        { "anything after the root", "<R/><<<&&", true },
        { "end tag without '>' ends every element", "<R><S></S", true },
        { "depth 32", repeat ("<a>", 32), false }, // never closed: the parser fails on it anyway
        { "depth 32 closed", repeat ("<a>", 32) + repeat ("</a>", 32), true },
        { "depth 33", repeat ("<a>", 33) + repeat ("</a>", 33), false },
        { "document type", "<!DOCTYPE R><R/>", false },
        { "declaration in content", "<R><!ELEMENT x></R>", false },
        { "no element", "  just text", false },
        { "empty", "", false },
        { "blank after '<'", "< R/>", false },
        { "unquoted attribute", "<R a=1/>", false },
        { "attribute without value", "<R a/>", false },
        { "markup hidden in an attribute", "<R a=\"<b><c>\"/>", true },
        { "'/' without '>'", "<R /x>", false },
        { "unknown entity", "<R>&nbsp;</R>", false },
        { "entity without ';'", "<R a=\"&amp\"/>", false },
        { "empty character reference", "<R>&#;</R>", false },
        { "decimal reference too long", "<R>&#0000000000001;</R>", false },
        { "hex reference too long", "<R>&#x000000001;</R>", false },
        { "upper-case named reference", "<R>&AMP;</R>", true },
        { "unterminated comment", "<R><!-- </R>", false },
        { "unterminated CDATA", "<R><![CDATA[ </R>", false },
        { "unterminated instruction", "<?xml <R/>", false },
        { "instruction in content, then text", "<R><?p?>text</R>", false }, // the parser would never return
        { "instruction in content", "<R><S/><?p?></R>", false },
        { "content never closed", "<R><S/>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The length is passed explicitly, so the text needs no terminator.
        EXPECT_EQ (velk::state::hasSafeXmlShape (c.text.data(), c.text.size()), c.safe);
    }
}

TEST (StateXmlShape, StrictUtf8)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        { "ASCII", "abc", true },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true },
        { "lone continuation", "\x80", false },
        { "missing continuation", "\xc3(", false },
        { "cut at the end", "a\xe2\x82", false },
        { "overlong '<'", "\xc0\xbc", false },
        { "overlong three bytes", "\xe0\x80\xbc", false },
        { "surrogate", "\xed\xa0\x80", false },
        { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Overlong forms, surrogates, code points above U+10FFFF and five-byte leads are all
        // rejected.
        EXPECT_EQ (velk::state::isStrictUtf8 (c.bytes.data(), c.bytes.size()), c.valid);
    }
}

TEST (StateNumbers, IntegersSaturateInsteadOfWrapping)
{
    using velk::state::readInt;
    using velk::state::readInt64;
    EXPECT_EQ (readInt ("42"), 42);
    EXPECT_EQ (readInt ("  -7 dB"), -7);
    EXPECT_EQ (readInt ("+3"), 0); // as JUCE reads it
    EXPECT_EQ (readInt ("abc"), 0);
    // 4294967297 is 2^32 + 1; it saturates to INT_MAX instead of wrapping to 1.
    EXPECT_EQ (readInt ("4294967297"), INT_MAX);
    EXPECT_EQ (readInt ("-2147483648"), INT_MIN);
    EXPECT_EQ (readInt ("-99999999999999999999999"), INT_MIN);
    // Unlike readInt, readInt64 accepts a leading '+' after blanks and stops at the first
    // non-digit.
    EXPECT_EQ (readInt64 (" +15x"), 15);
    EXPECT_EQ (readInt64 ("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ (readInt64 ("99999999999999999999"), INT64_MAX);
    // An empty string reads as 0.
    EXPECT_EQ (readInt64 (""), 0);
}
