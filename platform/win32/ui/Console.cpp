/*
 * Reports whether standard error is attached to a console window.
 */
#include "platform/ui/Console.h"

#include "platform/win32/Win32.h"

namespace platform::ui
{

bool StderrIsTerminal()
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

} // namespace platform::ui
