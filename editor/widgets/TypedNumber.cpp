#include "editor/widgets/TypedNumber.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <locale.h>
#include <stdlib.h>
#include <string>

namespace velk::widgets
{
namespace
{
    // Hosts and their other plug-ins may set a process locale with a decimal comma; typed values must not
    // change meaning with it, so the conversion runs in a C locale of its own, made once and never freed.
#if JUCE_WINDOWS
    _locale_t cLocale()
    {
        static const _locale_t locale = _create_locale (LC_NUMERIC, "C");
        return locale;
    }

    double readCNumber (const char* text, char** end) { return _strtod_l (text, end, cLocale()); }
#else
    locale_t cLocale()
    {
        static const locale_t locale = newlocale (LC_NUMERIC_MASK, "C", (locale_t) 0);
        return locale;
    }

    double readCNumber (const char* text, char** end) { return strtod_l (text, end, cLocale()); }
#endif
} // namespace

std::optional<float> parseTypedNumber (const juce::String& text, const juce::String& suffix)
{
    auto t = text.trim();

    if (suffix.isNotEmpty() && t.endsWithIgnoreCase (suffix))
        t = t.dropLastCharacters (suffix.length()).trimEnd();

    if (t.isEmpty())
        return std::nullopt;

    const std::string utf8 = t.toStdString();
    char* end = nullptr;
    errno = 0;
    const double parsed = readCNumber (utf8.c_str(), &end);
    const bool rangeError = errno == ERANGE;

    if (end == utf8.c_str() || *end != '\0' || rangeError || ! std::isfinite (parsed) || std::abs (parsed) > FLT_MAX)
        return std::nullopt;

    return (float) parsed;
}
} // namespace velk::widgets
