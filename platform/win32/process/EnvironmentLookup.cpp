#include "platform/process/EnvironmentLookup.h"

#include "platform/win32/Win32.h"

namespace platform::process
{

// Windows' own names are case-insensitive, which is what %Temp% in a script relies on.
std::optional<std::wstring> LookupEnvironment(std::wstring_view name, bool)
{
    std::wstring wanted(name);
    ::SetLastError(ERROR_SUCCESS);
    DWORD n = ::GetEnvironmentVariableW(wanted.c_str(), nullptr, 0);
    // Zero is also the size of a variable that is set but empty.
    if (n == 0)
        return ::GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::wstring>(L"");
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(wanted.c_str(), value.data(), n);
    value.resize(n);
    return value;
}

bool StoreEnvironment(std::wstring_view name, const std::wstring* value)
{
    std::wstring wanted(name);
    return ::SetEnvironmentVariableW(wanted.c_str(), value ? value->c_str() : nullptr) != 0;
}

} // namespace platform::process
