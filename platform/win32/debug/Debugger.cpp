/*
 * Sends text to the debugger output. The copy gives the wide API its terminating null.
 */
#include "platform/debug/Debugger.h"

#include "platform/win32/Win32.h"

#include <string>

namespace platform::debug
{

void WriteToDebugger(std::wstring_view text)
{
    std::wstring line(text);
    ::OutputDebugStringW(line.c_str());
}

} // namespace platform::debug
