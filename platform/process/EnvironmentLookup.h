#pragma once
// The system's part of the environment strings: finding one variable.
#include <optional>
#include <string>
#include <string_view>

namespace platform::process
{

// The value of the variable name (set but empty gives ""). With anyCase, a name that is not set as
// written is also looked for without regard to case; Windows' names never depend on case.
std::optional<std::wstring> LookupEnvironment(std::wstring_view name, bool anyCase);

// Sets the variable, or removes it when value is null; false when the system refuses.
bool StoreEnvironment(std::wstring_view name, const std::wstring* value);

} // namespace platform::process
