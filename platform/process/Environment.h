#pragma once
// Environment strings.
#include <string>
#include <string_view>

namespace platform::process
{

// Replaces each %NAME% by the value of the environment variable NAME. The name is looked up as
// written first, then without regard to case (scripts written for a platform whose names are
// case-insensitive say %Temp% or %ProgramFiles%). A reference to a variable that does not exist, a
// lone "%" and "%%" stay as they are.
std::wstring ExpandEnvironmentText(std::wstring_view text);

// The value of the variable name exactly as written; false when it is not set or empty.
bool GetEnvironmentValue(const char* name, std::wstring& out);

// Sets the variable for this process and the programs it starts from now on; null removes it.
// False when the system refuses. The C library's environment is not guarded against a reader on
// another thread: change it where no other thread looks it up at the same moment.
bool SetEnvironmentValue(const char* name, const wchar_t* value);

} // namespace platform::process
