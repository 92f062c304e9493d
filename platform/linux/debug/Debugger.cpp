#include "platform/debug/Debugger.h"

namespace platform::debug
{

// Debuggers on Linux read the program itself; there is nowhere to send the text.
void WriteToDebugger(std::wstring_view) {}

} // namespace platform::debug
