/*
 * Reports the current process's token elevation type and whether the user is an administrator, and
 * starts a program on the route StartRouteOf picks for the Elevated kind: ShellExecuteExW with the
 * verb it gives, or a direct start.
 */
#include "platform/process/Elevation.h"

#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/win32/Win32.h"
#include "platform/win32/process/StartRoute.h"

#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace platform::process
{

// Always returns true; if the token cannot be opened or queried, elevationType keeps its value
// from sElevationFacts().
bool ReadElevationFacts(sElevationFacts& out)
{
    out = sElevationFacts();
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
    {
        win32::CHandle owned(token);
        TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
        DWORD size = 0;
        if (::GetTokenInformation(token, TokenElevationType, &type, sizeof(type), &size))
            out.elevationType = static_cast<uint32_t>(type);
    }
    out.administrator = ::IsUserAnAdmin() != FALSE;
    return true;
}

bool ShellRunAs(std::wstring_view path, std::wstring_view parameters)
{
    const win32::sStartRoute route = win32::StartRouteOf(win32::eStartKind::Elevated, path);
    // A program file the shell cannot run by its extension is started directly, with this
    // process's rights and no prompt.
    if (route.starter == win32::eStarter::CreateProcess)
    {
        Process process;
        return process.Start(path, SplitArguments(parameters)) == 0;
    }
    std::wstring file = win32::WidePath(path);
    std::wstring params(parameters);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = 0;
    info.lpVerb = route.verb;
    info.lpFile = file.c_str();
    info.lpParameters = params.c_str();
    info.nShow = SW_SHOW;
    // Reports only whether the shell accepted the start.
    return ::ShellExecuteExW(&info) != FALSE;
}

} // namespace platform::process
