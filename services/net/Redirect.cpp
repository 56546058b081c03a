/*
 * Resolves a Location header against the address that was asked, in the usual URI reference
 * manner. split breaks both addresses into scheme, authority, path and query, dropping the
 * fragment. resolveRedirect decides which parts come from the reference and which from the base,
 * removeDotSegments cleans the path, and join puts the parts back together. isRedirectStatus
 * chooses the statuses whose Location is followed.
 */
#include "services/net/Redirect.h"

namespace palven::web
{
namespace
{
/** An address taken apart into the pieces that reference resolution works on; the fragment is left out. */
struct AddressParts
{
    juce::String scheme; // without the colon; empty when there is none
    // Kept apart from authority so that an empty "//" authority stays distinct from having none.
    bool hasAuthority = false;
    juce::String authority;
    juce::String path;
    // Likewise separates a bare "?" from having no query at all.
    bool hasQuery = false;
    juce::String query;
};

bool isAsciiLetter (juce::juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/** The length of a leading "scheme:" (letter, then letters, digits, '+', '-' or '.'), without the colon; 0
    when the text does not start with one. */
int schemeLength (const juce::String& text)
{
    // A colon reached only after scheme characters counts. "a/b:c" stops at '/' and gives 0, so a
    // colon in a later path segment keeps the text a relative path, and a leading ':' also gives
    // 0.
    for (int i = 0; i < text.length(); ++i)
    {
        const auto c = text[i];
        if (c == ':')
            return i;
        const bool allowed =
            isAsciiLetter (c) || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!allowed)
            return 0;
    }
    return 0;
}

AddressParts split (juce::String text)
{
    AddressParts parts;
    // The fragment goes first so that a '?' or '/' inside it is not taken as a query or path.
    text = text.upToFirstOccurrenceOf ("#", false, false);

    // The query is cut off before the authority is looked for, so in "//host?x/y" the slash in the
    // query does not end the authority.
    if (const auto queryStart = text.indexOfChar ('?'); queryStart >= 0)
    {
        parts.hasQuery = true;
        parts.query = text.substring (queryStart + 1);
        text = text.substring (0, queryStart);
    }

    if (const auto length = schemeLength (text); length > 0)
    {
        parts.scheme = text.substring (0, length);
        text = text.substring (length + 1);
    }

    if (text.startsWith ("//"))
    {
        // The authority runs from after "//" to the next slash: "//host:8080/a" gives "host:8080"
        // and the path "/a". With no slash the path is empty.
        const auto pathStart = text.indexOfChar (2, '/');
        parts.hasAuthority = true;
        parts.authority = pathStart < 0 ? text.substring (2) : text.substring (2, pathStart);
        text = pathStart < 0 ? juce::String() : text.substring (pathStart);
    }

    parts.path = text;
    return parts;
}

juce::String join (const AddressParts& parts)
{
    juce::String text;
    if (parts.scheme.isNotEmpty())
        text << parts.scheme << ":";
    if (parts.hasAuthority)
        text << "//" << parts.authority;
    // The path is always written, so join of split gives the input back without its fragment.
    text << parts.path;
    if (parts.hasQuery)
        text << "?" << parts.query;
    return text;
}

/** Drops the last segment of output together with the slash before it. */
void removeLastSegment (juce::String& output)
{
    // "/a/b" becomes "/a". Text with no slash becomes empty.
    const auto slash = output.lastIndexOfChar ('/');
    output = slash < 0 ? juce::String() : output.substring (0, slash);
}

/** Resolves "." and ".." segments, so "/a/b/../c/./d" becomes "/a/c/d" and ".." never climbs above the root. */
juce::String removeDotSegments (juce::String input)
{
    juce::String output;

    while (input.isNotEmpty())
    {
        if (input.startsWith ("../"))
            input = input.substring (3);
        else if (input.startsWith ("./"))
            input = input.substring (2);
        else if (input.startsWith ("/./"))
            input = input.substring (2);
        else if (input == "/.")
            input = "/";
        else if (input.startsWith ("/../"))
        {
            // substring (3) keeps the slash, so "/../c" continues as "/c" while the last output
            // segment is dropped. On empty output nothing is dropped, which is why ".." stops at
            // the root.
            input = input.substring (3);
            removeLastSegment (output);
        }
        else if (input == "/..")
        {
            input = "/";
            removeLastSegment (output);
        }
        else if (input == "." || input == "..")
            input = {};
        else
        {
            // The search starts at 1 so that each copied segment keeps its own leading slash:
            // "/a/b" copies "/a" and leaves "/b".
            const auto segmentEnd = input.indexOfChar (1, '/');
            const auto end = segmentEnd < 0 ? input.length() : segmentEnd;
            output << input.substring (0, end);
            input = input.substring (end);
        }
    }

    return output;
}

/** A relative path joined to the folder of the base path. */
juce::String merge (const AddressParts& base, const juce::String& relativePath)
{
    if (base.hasAuthority && base.path.isEmpty())
        return "/" + relativePath;
    // A base path of "/dir/page" plus "next" gives "/dir/next". When the base path has no slash,
    // lastIndexOfChar gives -1, the prefix is empty and the relative path stands alone.
    return base.path.substring (0, base.path.lastIndexOfChar ('/') + 1) + relativePath;
}
} // namespace

bool isRedirectStatus (int status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

juce::String resolveRedirect (const juce::String& current, const juce::String& location)
{
    const auto reference = location.trim();
    if (reference.isEmpty())
        return {};

    const auto base = split (current);
    const auto relative = split (reference);
    AddressParts target;

    // An absolute reference replaces the base entirely; only its path is cleaned.
    if (relative.scheme.isNotEmpty())
    {
        target = relative;
        target.path = removeDotSegments (relative.path);
        return join (target);
    }

    target.scheme = base.scheme;

    // A scheme-relative reference such as "//other/x" keeps only the base scheme.
    if (relative.hasAuthority)
    {
        target.hasAuthority = true;
        target.authority = relative.authority;
        target.path = removeDotSegments (relative.path);
        target.hasQuery = relative.hasQuery;
        target.query = relative.query;
        return join (target);
    }

    target.hasAuthority = base.hasAuthority;
    target.authority = base.authority;

    // A query-only reference such as "?page=2" keeps the base path. A reference holding only a
    // fragment splits to nothing and keeps both the base path and the base query.
    if (relative.path.isEmpty())
    {
        target.path = base.path;
        target.hasQuery = relative.hasQuery || base.hasQuery;
        target.query = relative.hasQuery ? relative.query : base.query;
    }
    else
    {
        // A path starting with '/' replaces the base path. Any other path is merged with the base
        // folder first, and in both cases the base query is dropped.
        target.path =
            removeDotSegments (relative.path.startsWithChar ('/') ? relative.path : merge (base, relative.path));
        target.hasQuery = relative.hasQuery;
        target.query = relative.query;
    }

    return join (target);
}
} // namespace palven::web
