// Session state: the processor's saved-state block and its restore.
#include "core/SessionState.h"

#include "core/PluginProcessor.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velk::state
{
namespace
{
constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!" little-endian, JUCE's binary XML header

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

int hexDigit (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Walks the text the way JUCE's XmlDocument does, counting depth instead of building elements. Everything it
// accepts, the parser reads with the same structure and without error; anything it cannot follow exactly is
// refused, which a state written by JUCE never contains.
class XmlShapeCheck
{
public:
    XmlShapeCheck (const char* text, size_t size, int maxDepthToAllow) noexcept
        : p (text), end (text + size), maxDepth (maxDepthToAllow)
    {
    }

    bool run() noexcept
    {
        if (! skipMisc (true) || atEnd() || *p != '<' || startsWith ("<!"))
            return false; // no element, or a document type declaration

        if (! openTag())
            return false;

        while (depth > 0)
        {
            if (! skipMisc (false) || atEnd())
                return false; // the parser reports unmatched tags, or would hang on an instruction

            if (*p != '<')
            {
                if (! characterData())
                    return false;
                continue;
            }

            if (startsWith ("</"))
            {
                // The parser skips to the next '>' whatever the name; without one, every open element ends here.
                const auto* gt = find (">");
                if (gt == nullptr)
                    return true;
                p = gt + 1;
                --depth;
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;
                if (! skipPast ("]]>"))
                    return false;
            }
            else if (startsWith ("<!") || ! openTag())
            {
                return false;
            }
        }

        return true; // the parser never reads past the root element
    }

private:
    bool atEnd() const noexcept { return p >= end; }

    bool startsWith (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    bool startsWithIgnoringCase (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        if ((size_t) (end - p) < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) p[i]) != (juce::juce_wchar) s[i])
                return false;
        return true;
    }

    const char* find (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        for (const auto* q = p; (size_t) (end - q) >= n; ++q)
            if (std::memcmp (q, s, n) == 0)
                return q;
        return nullptr;
    }

    bool skipPast (const char* s) noexcept
    {
        const auto* q = find (s);
        if (q == nullptr)
            return false;
        p = q + std::strlen (s);
        return true;
    }

    void skipSpaces() noexcept
    {
        while (! atEnd() && isSpace (*p))
            ++p;
    }

    // Blanks, comments and processing instructions, as the parser skips them between elements. Inside an element
    // an instruction is refused: where text follows it, the parser goes back to the instruction's '<' to read
    // that text, stops there at once and starts again, forever. JUCE writes none there.
    bool skipMisc (bool instructionsAllowed) noexcept
    {
        for (;;)
        {
            skipSpaces();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! instructionsAllowed)
                    return false;
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    // At '<' of a start tag: the name, then quoted attributes, then "/>" or '>' (one level deeper).
    bool openTag() noexcept
    {
        ++p;
        if (atEnd() || ! isNameChar (*p))
            return false;
        while (! atEnd() && isNameChar (*p))
            ++p;

        for (;;)
        {
            skipSpaces();
            if (atEnd())
                return false;

            if (*p == '>')
            {
                ++p;
                return ++depth <= maxDepth;
            }

            if (*p == '/')
            {
                if (! startsWith ("/>"))
                    return false;
                p += 2;
                return true;
            }

            if (! isNameChar (*p))
                return false;
            while (! atEnd() && isNameChar (*p))
                ++p;

            skipSpaces();
            if (atEnd() || *p != '=')
                return false;
            ++p;
            skipSpaces();
            if (atEnd() || (*p != '"' && *p != '\''))
                return false;

            const char quote = *p++;
            while (! atEnd() && *p != quote)
                if (! (*p == '&' ? reference() : (++p, true)))
                    return false;
            if (atEnd())
                return false;
            ++p;
        }
    }

    // Text between elements, up to the next '<'.
    bool characterData() noexcept
    {
        while (! atEnd() && *p != '<')
            if (! (*p == '&' ? reference() : (++p, true)))
                return false;
        return true;
    }

    // At '&': one of the five named references or a numeric one for a code point; the parser would take any
    // other name up to the next ';' anywhere in the text.
    bool reference() noexcept
    {
        ++p;
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoringCase (named))
            {
                p += std::strlen (named);
                return true;
            }
        }

        if (atEnd() || *p != '#')
            return false;
        ++p;

        const bool hex = ! atEnd() && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        const int maxDigits = hex ? 8 : 12;
        std::int64_t value = 0;
        int digits = 0;
        for (; ! atEnd() && *p != ';'; ++p)
        {
            const int d = hex ? hexDigit (*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (d < 0 || ++digits > maxDigits)
                return false;
            value = value * (hex ? 16 : 10) + d;
        }

        if (atEnd() || digits == 0 || value > 0x10ffff)
            return false;
        ++p;
        return true;
    }

    const char* p;
    const char* end;
    int maxDepth;
    int depth = 0;
};
} // namespace

bool isStrictUtf8 (const char* text, size_t size) noexcept
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    size_t i = 0;
    while (i < size)
    {
        const unsigned c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        std::uint32_t cp = 0, minimum = 0;
        if ((c & 0xe0) == 0xc0)
            extra = 1, cp = c & 0x1f, minimum = 0x80;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, cp = c & 0x0f, minimum = 0x800;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, cp = c & 0x07, minimum = 0x10000;
        else
            return false;

        if (size - i <= (size_t) extra)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            if ((s[i + (size_t) k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + (size_t) k] & 0x3f);
        }

        if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

bool hasSafeXmlShape (const char* text, size_t size, int maxDepth) noexcept
{
    return XmlShapeCheck (text, size, maxDepth).run();
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 9)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return {};

    const auto length = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // The text ends at its length, at the end of the data, or at a zero byte, whichever comes first: JUCE's
    // strings end at a zero byte too.
    const auto* text = bytes + 8;
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, length);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, available));
    const auto size = zero != nullptr ? (size_t) (zero - text) : available;

    // JUCE's XML parser walks malformed UTF-8 past the end of its text and expands a document type's entities
    // and nested elements recursively: only text that passes both checks reaches it.
    if (size > maxStateTextBytes || ! isStrictUtf8 (text, size) || ! hasSafeXmlShape (text, size))
        return {};

    return juce::parseXML (juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + size)));
}

int readInt (const juce::String& text) noexcept
{
    auto t = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *t == '-';
    if (negative)
        ++t;

    std::int64_t v = 0;
    for (auto c = *t; c >= '0' && c <= '9'; c = *++t)
        v = juce::jmin (v * 10 + (c - '0'), (std::int64_t) INT_MAX + 1);

    return (int) juce::jlimit ((std::int64_t) INT_MIN, (std::int64_t) INT_MAX, negative ? -v : v);
}

std::uint64_t readHex64 (const juce::String& text) noexcept
{
    std::uint64_t v = 0;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (const int digit = juce::CharacterFunctions::getHexDigitValue (t.getAndAdvance()); digit >= 0)
            v = (v << 4) | (std::uint64_t) digit;
    return v;
}

std::int64_t readInt64 (const juce::String& text) noexcept
{
    // strtoll is atoll with a defined result for out-of-range text: the nearest limit.
    const auto saved = errno;
    const auto v = std::strtoll (text.toRawUTF8(), nullptr, 10);
    errno = saved;
    return (std::int64_t) v;
}
} // namespace velk::state

//==============================================================================
namespace
{
const juce::Identifier stateType ("VelkSummingState");
const juce::Identifier parametersType ("PARAMETERS");
const juce::Identifier abOtherType ("AB_OTHER");

const juce::Identifier modeKey ("mode");
const juce::Identifier groupKey ("group");
const juce::Identifier labelKey ("label");
const juce::Identifier varSlotKey ("varSlot");
const juce::Identifier spaceSeedKey ("spaceSeed");
const juce::Identifier laneOrderKey ("laneOrder");
const juce::Identifier shownPresetKey ("plvnShownPreset");
const juce::Identifier shownUserPresetKey ("plvnShownUserPreset");
const juce::Identifier usingBKey ("usingB");

// Lane orders are kept within +-2^62 so that no number of later joins can overflow the registry's counter.
constexpr std::int64_t laneOrderLimit = std::int64_t (1) << 62;

// A deep copy of a parameter tree in which a value that is not a finite number is dropped: applied, it would put
// NaN or infinity into a parameter and from there into the audio path. Without a value the parameter takes its
// default, as it does when the tree lacks its entry altogether.
juce::ValueTree finiteParameterCopy (const juce::ValueTree& tree)
{
    static const juce::Identifier valueKey ("value");
    auto copy = tree.createCopy();
    for (auto child : copy)
        if (child.hasProperty (valueKey) && ! std::isfinite ((double) child.getProperty (valueKey)))
            child.removeProperty (valueKey, nullptr);
    return copy;
}

// The tree with each property once: an element may repeat an attribute, the tree keeps every copy, and reading
// sees the first. Keeping only that one means the next save writes what this restore read.
void dropRepeatedProperties (juce::ValueTree tree)
{
    juce::NamedValueSet unique;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (! unique.contains (name))
            unique.set (name, tree.getProperty (name));
    }

    if (unique.size() != tree.getNumProperties())
    {
        tree.removeAllProperties (nullptr);
        for (const auto& property : unique)
            tree.setProperty (property.name, property.value, nullptr);
    }

    for (auto child : tree)
        dropRepeatedProperties (child);
}

// The XML element tree without text content, which a value tree cannot hold (JUCE's conversion asserts on it).
void dropTextElements (juce::XmlElement& xml)
{
    xml.deleteAllTextElements();
    for (auto* child : xml.getChildIterator())
        dropTextElements (*child);
}
} // namespace

void VelkSummingAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);

    // The own slot's fields change only on the message thread and are word-sized: no registry mutex here.
    const auto& own = getOwnSlot();

    juce::ValueTree state (stateType);
    state.setProperty (modeKey, getMode() == velk::group::modeBus ? "bus" : "channel", nullptr);
    state.setProperty (groupKey, getGroup(), nullptr);
    state.setProperty (labelKey, getUserLabel(), nullptr);
    state.setProperty (varSlotKey, (int) velk::group::loadRelaxed (own.varSlot), nullptr);
    state.setProperty (spaceSeedKey, juce::String::toHexString ((juce::int64) instanceSeed), nullptr);
    state.setProperty (laneOrderKey, juce::String ((juce::int64) velk::group::loadRelaxed (own.joinOrder)), nullptr);

    const auto shown = shownPreset.get();
    if (shown.factoryProgram >= 0)
        state.setProperty (shownPresetKey, shown.factoryProgram, nullptr);
    if (shown.userPresetName.isNotEmpty())
        state.setProperty (shownUserPresetKey, shown.userPresetName, nullptr);

    state.appendChild (parameters.copyState(), nullptr);

    if (otherSlotState.isValid())
    {
        juce::ValueTree other (abOtherType);
        other.setProperty (usingBKey, usingB.load() ? 1 : 0, nullptr);
        other.appendChild (otherSlotState.createCopy(), nullptr);
        state.appendChild (other, nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VelkSummingAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    using namespace velk::state;
    const juce::ScopedLock sl (stateLock);

    auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || xml->getTagName() != stateType.toString())
        return;

    dropTextElements (*xml);
    const auto state = juce::ValueTree::fromXml (*xml);
    xml.reset();
    dropRepeatedProperties (state);

    // Membership first, so that the parameters change on an instance already in its place.
    setMode (state.getProperty (modeKey).toString() == "bus" ? velk::group::modeBus : velk::group::modeChannel);

    // Saturated and clamped here already: setGroup's own clamp works on the number minus one.
    setGroup (state.hasProperty (groupKey) ? juce::jlimit (1, velk::group::numGroups, readInt (state[groupKey])) : 1);

    {
        const juce::ScopedLock labelSl (labelLock);
        userLabel = state.getProperty (labelKey).toString();
    }
    publishLabel();

    const int row = state.hasProperty (varSlotKey) ? readInt (state[varSlotKey]) : -1;
    if (row >= 0)
    {
        const int pinned = juce::jmin (row, velk::group::numVoicingRows - 1);
        if (hasRegistrySlot())
            registry->pinVarSlot (slotIndex, pinned);
        else
            velk::group::storeRelaxed (fallbackSlot.varSlot, pinned);
    }

    const auto seedText = state.getProperty (spaceSeedKey).toString();
    if (seedText.isNotEmpty())
        instanceSeed = readHex64 (seedText);

    const auto orderText = state.getProperty (laneOrderKey).toString();
    if (orderText.isNotEmpty())
    {
        const auto order = juce::jlimit (-laneOrderLimit, laneOrderLimit, readInt64 (orderText));
        if (hasRegistrySlot())
            registry->restoreJoinOrder (slotIndex, order);
        else
            velk::group::storeRelaxed (fallbackSlot.joinOrder, order);
    }

    const auto parametersTree = state.getChildWithName (parametersType);
    if (parametersTree.isValid())
        parameters.replaceState (finiteParameterCopy (parametersTree));

    // The other slot only ever holds a parameter tree: a later switch replaces the live parameters with it, and
    // a foreign tree there would take the parameters' place and be saved instead of them.
    const auto other = state.getChildWithName (abOtherType);
    const auto otherSlot = other.isValid() ? other.getChild (0) : juce::ValueTree();
    if (otherSlot.hasType (parametersType))
    {
        otherSlotState = finiteParameterCopy (otherSlot);
        usingB = (bool) other.getProperty (usingBKey, false);
    }
    else
    {
        otherSlotState = juce::ValueTree();
        usingB = false;
    }

    const int program = state.hasProperty (shownPresetKey) ? readInt (state[shownPresetKey]) : -1;
    {
        auto name = state.getProperty (shownUserPresetKey).toString();
        const juce::SpinLock::ScopedLockType shownSl (shownPreset.lock);
        shownPreset.factoryProgram = juce::jmax (-1, program);
        shownPreset.userPresetName.swapWith (name);
    }

    ++shownPresetRevision;
    ++stateRevision;
}
