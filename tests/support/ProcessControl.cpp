/*
 * Answers whether a process is alive, kills it, and detects Wine, with one Windows and one POSIX
 * body for each.
 */
#include "tests/support/ProcessControl.h"
#include "tests/support/Wine.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/types.h>
#endif

namespace testsupport
{

#ifdef _WIN32
bool UnderWine()
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports wine_get_version, so finding it means the tests run under Wine.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool ProcessIsAlive(uint32_t pid)
{
    HANDLE h = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return false;
    // With a zero timeout, WAIT_TIMEOUT means the process handle is not yet signalled, so it still
    // runs. A failed open counts as not alive.
    bool alive = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return alive;
}

bool KillProcess(uint32_t pid)
{
    HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!h) return false;
    // 137 is what a shell reports for a program ended by SIGKILL.
    bool ok = ::TerminateProcess(h, 137) != 0;
    ::CloseHandle(h);
    return ok;
}
#else
bool UnderWine()
{
    return false;
}

bool ProcessIsAlive(uint32_t pid)
{
    // Signal 0 only checks the process. A missing process or a refusal (EPERM) both give false.
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

bool KillProcess(uint32_t pid)
{
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}
#endif

} // namespace testsupport
