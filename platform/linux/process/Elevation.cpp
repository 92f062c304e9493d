#include "platform/process/Elevation.h"

#include "platform/process/Process.h"

namespace platform::process
{

bool ReadElevationFacts(sElevationFacts& out)
{
    out = sElevationFacts();
    return false;
}

bool ShellRunAs(std::wstring_view path, std::wstring_view parameters)
{
    // Nothing to ask for here: the program is started as it would be opened.
    Process process;
    return ShellOpen(path, parameters, process) == 0;
}

} // namespace platform::process
