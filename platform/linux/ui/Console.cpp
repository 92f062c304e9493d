/*
 * Reports whether standard error is attached to a terminal.
 */
#include "platform/ui/Console.h"

#include <unistd.h>

namespace platform::ui
{

bool StderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace platform::ui
