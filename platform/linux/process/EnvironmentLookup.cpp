/*
 * Looks up and sets environment variables by wide name, converting names and values to UTF-8 for
 * the C library.
 */
#include "platform/process/EnvironmentLookup.h"

#include "platform/text/TextCodec.h"

#include <cstdlib>

extern char** environ;

namespace platform::process
{

std::optional<std::wstring> LookupEnvironment(std::wstring_view name, bool anyCase)
{
    std::string narrow = text::WideToUtf8(name);
    // An exact match through getenv wins; only when it fails and anyCase is set is environ
    // scanned.
    if (const char* v = std::getenv(narrow.c_str())) return text::Utf8ToWide(v);
    if (!anyCase) return std::nullopt;
    for (char** e = environ; e && *e; ++e)
    {
        std::string_view entry(*e);
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        // The first entry in environ order whose name matches without regard to case is returned;
        // entries without '=' are skipped.
        if (text::CompareNoCase(text::Utf8ToWide(entry.substr(0, eq)), name) == 0)
            return text::Utf8ToWide(entry.substr(eq + 1));
    }
    return std::nullopt;
}

bool StoreEnvironment(std::wstring_view name, const std::wstring* value)
{
    std::string narrow = text::WideToUtf8(name);
    // A null value removes the variable; otherwise setenv replaces any value already set.
    if (!value) return ::unsetenv(narrow.c_str()) == 0;
    return ::setenv(narrow.c_str(), text::WideToUtf8(*value).c_str(), 1) == 0;
}

} // namespace platform::process
