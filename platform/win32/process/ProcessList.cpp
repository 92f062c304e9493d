/*
 * Lists running processes by id and executable name from a toolhelp snapshot, and gives the
 * current process's id.
 */
#include "platform/process/ProcessList.h"

#include "platform/win32/Win32.h"

#include <tlhelp32.h>

namespace platform::process
{

bool ListProcesses(std::vector<sProcessEntry>& out)
{
    out.clear();
    win32::CHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // False only when no snapshot can be taken; otherwise out holds every entry with a nonzero id
    // and a name.
    if (!snapshot.Valid()) return false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry))
    {
        // The system's idle process has no executable.
        if (entry.th32ProcessID == 0 || entry.szExeFile[0] == L'\0') continue;
        out.push_back({entry.th32ProcessID, entry.szExeFile});
    }
    return true;
}

uint32_t CurrentProcessId()
{
    return ::GetCurrentProcessId();
}

} // namespace platform::process
