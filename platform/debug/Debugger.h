#pragma once
// The system's own channel to an attached debugger, beneath DebugOutput's sink.
#include <string_view>

namespace platform::debug
{

// Windows hands the text to a debugger (or a viewer of debug output); Linux has no such channel.
void WriteToDebugger(std::wstring_view text);

} // namespace platform::debug
