/*
 * Starts child processes directly or through the shell and tracks one child by its process handle,
 * kept in m_pidfd (-1 when none). Start builds a quoted command line and gives the child this
 * process's standard handles; StartFromPath first resolves a bare name on the search path;
 * ShellOpen uses StartRouteOf to choose CreateProcessW or ShellExecuteExW. Reap and Wait collect
 * the exit code, and Release lets the child go on untracked.
 */
#include "platform/process/Process.h"

#include "platform/fs/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/win32/Win32.h"
#include "platform/win32/process/StartRoute.h"

#include <shellapi.h>

#include <cerrno>

namespace platform::process
{
namespace
{
HANDLE H(intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}
} // namespace

Process::~Process()
{
    Release();
}

// Returns 0 or an errno value; any earlier child handle is released first.
int Process::Start(std::wstring_view path, const std::vector<std::wstring>& arguments)
{
    if (path.empty()) return ENOENT;
    Release();
    std::wstring program = win32::WidePath(path);
    std::wstring line;
    // The program itself is quoted as the first argument of the line.
    AppendQuotedArgument(line, program);
    for (const std::wstring& a : arguments)
        AppendQuotedArgument(line, a);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // The child writes where this process writes (a log, a test's pipe); no other handle of ours is
    // inheritable.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info = {};
    // Handle inheritance is on so the standard handles set above reach the child.
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                          &info))
        return win32::ErrnoFromError(::GetLastError());
    ::CloseHandle(info.hThread);
    m_pid = static_cast<int>(info.dwProcessId);
    m_pidfd = reinterpret_cast<intptr_t>(info.hProcess);
    m_lastId = info.dwProcessId;
    m_exited = false;
    m_exitCode = 0;
    return 0;
}

int Process::StartFromPath(std::wstring_view name, const std::vector<std::wstring>& arguments)
{
    if (name.empty()) return ENOENT;
    // A name containing a slash or backslash is treated as a path and not searched.
    if (name.find_first_of(L"\\/") != std::wstring_view::npos) return Start(name, arguments);
    std::wstring wanted(name);
    // ".exe" is added only when the name has no extension; with no buffer the call returns the
    // length needed, terminator included.
    DWORD n = ::SearchPathW(nullptr, wanted.c_str(), L".exe", 0, nullptr, nullptr);
    if (n == 0) return ENOENT;
    std::wstring found(n, L'\0');
    n = ::SearchPathW(nullptr, wanted.c_str(), L".exe", n, found.data(), nullptr);
    // The second call returns the length without the terminator.
    found.resize(n);
    return Start(found, arguments);
}

// Returns true when no child is tracked or it has exited, then storing the exit code and closing
// the handle; without block it returns false while the child still runs.
bool Process::Reap(bool block)
{
    if (m_pidfd == -1) return true;
    if (::WaitForSingleObject(H(m_pidfd), block ? INFINITE : 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    ::GetExitCodeProcess(H(m_pidfd), &code);
    m_exited = true;
    m_exitCode = code;
    ::CloseHandle(H(m_pidfd));
    m_pidfd = -1;
    m_pid = 0;
    return true;
}

eWait Process::Wait(int timeoutMs)
{
    // With no handle the answer depends on whether Reap recorded an exit, so a released child
    // reports Failed.
    if (m_pid <= 0 || m_pidfd == -1) return m_exited ? eWait::Ended : eWait::Failed;
    // A negative timeout waits without limit.
    DWORD r = ::WaitForSingleObject(H(m_pidfd), timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (r == WAIT_TIMEOUT) return eWait::Timeout;
    if (r != WAIT_OBJECT_0) return eWait::Failed;
    Reap(true);
    return eWait::Ended;
}

// Nothing is left behind on Windows: closing the handle lets the child go on alone.
void Process::Release()
{
    if (m_pidfd != -1) ::CloseHandle(H(m_pidfd));
    m_pidfd = -1;
    m_pid = 0;
}

int ShellOpen(std::wstring_view target, std::wstring_view parameters, Process& out)
{
    if (target.empty()) return ENOENT;
    const win32::sStartRoute route = win32::StartRouteOf(win32::eStartKind::Open, target);
    if (route.starter == win32::eStarter::CreateProcess) return out.Start(target, SplitArguments(parameters));
    // Any earlier child is released; when the shell returns no process handle, out tracks nothing.
    out.Release();
    // A URL goes to the shell as given; only paths pass through WidePath.
    std::wstring file =
        target.find(L"://") == std::wstring_view::npos ? win32::WidePath(target) : std::wstring(target);
    std::wstring params(parameters);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // No error box: the caller reports a failed start itself. The elevation prompt is no error box
    // and still shows.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = route.verb;
    info.lpFile = file.c_str();
    info.lpParameters = params.empty() ? nullptr : params.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) return win32::ErrnoFromError(::GetLastError());
    // A document handed to a running program gives no process to wait for.
    if (info.hProcess)
    {
        out.m_pidfd = reinterpret_cast<intptr_t>(info.hProcess);
        out.m_lastId = ::GetProcessId(info.hProcess);
        out.m_pid = static_cast<int>(out.m_lastId);
        out.m_exited = false;
        out.m_exitCode = 0;
    }
    return 0;
}

} // namespace platform::process
