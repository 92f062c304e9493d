/*
 * Expands %NAME% references and gets or sets single variables, leaving the system lookup and store
 * to EnvironmentLookup.
 */
#include "platform/process/Environment.h"

#include "platform/process/EnvironmentLookup.h"
#include "platform/text/TextCodec.h"

namespace platform::process
{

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
        std::wstring_view name = text.substr(open + 1, close - open - 1);
        std::optional<std::wstring> value;
        // An empty name ("%%") is never looked up and so is kept.
        if (!name.empty()) value = LookupEnvironment(name, true);
        if (value)
            out += *value;
        else
            out.append(text.substr(open, close - open + 1));
        i = close + 1;
    }
    out.append(text.substr(i < text.size() ? i : text.size()));
    return out;
}

bool GetEnvironmentValue(const char* name, std::wstring& out)
{
    if (!name) return false;
    std::optional<std::wstring> value = LookupEnvironment(text::Utf8ToWide(name), false);
    if (!value || value->empty()) return false;
    out = *value;
    return true;
}

bool SetEnvironmentValue(const char* name, const wchar_t* value)
{
    if (!name || !*name) return false;
    const std::wstring text = value ? std::wstring(value) : std::wstring();
    // A null value passes a null pointer, which removes the variable; text lives until the call
    // returns.
    return StoreEnvironment(text::Utf8ToWide(name), value ? &text : nullptr);
}

} // namespace platform::process
