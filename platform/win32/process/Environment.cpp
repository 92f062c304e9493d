/*
 * Expands %NAME% references in text and reads single variables from the process environment, both
 * through Lookup, which tells an unset variable from one that is set but empty.
 */
#include "platform/process/Environment.h"

#include "platform/text/TextCodec.h"
#include "platform/win32/Win32.h"

#include <optional>

namespace platform::process
{
namespace
{
// Windows' own names are case-insensitive, which is what %Temp% in a script relies on.
std::optional<std::wstring> Lookup(const std::wstring& name)
{
    ::SetLastError(ERROR_SUCCESS);
    // With no buffer the call returns the size needed, terminator included.
    DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    // Zero is also the size of a variable that is set but empty.
    if (n == 0)
        return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::wstring>(L"");
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(name.c_str(), value.data(), n);
    // The second call returns the length without the terminator, so the resize drops it.
    value.resize(n);
    return value;
}
} // namespace

// Unset names and "%%" stay as written: "a%NOPE%b" and "x%%y" come back unchanged, and a '%' with
// no closing '%' is copied along with everything after it.
std::wstring ExpandEnvironmentText(std::wstring_view text)
{
    std::wstring out;
    size_t i = 0;
    while (i < text.size())
    {
        size_t open = text.find(L'%', i);
        if (open == std::wstring_view::npos) break;
        size_t close = text.find(L'%', open + 1);
        if (close == std::wstring_view::npos) break;
        out.append(text.substr(i, open - i));
        std::wstring name(text.substr(open + 1, close - open - 1));
        std::optional<std::wstring> value;
        if (!name.empty()) value = Lookup(name);
        if (value)
            out += *value;
        else
            out.append(text.substr(open, close - open + 1));
        // Scanning resumes past the closing '%', so text from an expanded value is never expanded
        // again.
        i = close + 1;
    }
    out.append(text.substr(i < text.size() ? i : text.size()));
    return out;
}

bool GetEnvironmentValue(const char* name, std::wstring& out)
{
    if (!name) return false;
    std::optional<std::wstring> value = Lookup(text::Utf8ToWide(name));
    // An empty value counts as absent here.
    if (!value || value->empty()) return false;
    out = *value;
    return true;
}

} // namespace platform::process
