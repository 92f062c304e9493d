/*
 * Implements the control's services with the platform layer. The launcher folder comes from the
 * registered location, or else from this program's own path. A launcher counts as present only
 * when it is a regular file that opens for reading. A start's errno result is turned into the
 * shell's failure numbers. Error boxes add the error icon, the window check looks for a top-level
 * window by title, and machine facts are read with the platform's disk space query.
 */
#include "control/SystemServices.h"

#include "control/ControlIdentity.h"
#include "platform/desktop/WindowList.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/SystemMessageBox.h"

#include <cerrno>

namespace control
{
namespace
{

// The shell's numbers for the failures a start can meet.
constexpr int kShellFileNotFound = 2;
constexpr int kShellAccessDenied = 5;
constexpr int kShellOutOfMemory = 8;
constexpr int kShellBadFormat = 11;
constexpr int kShellNoAssociation = 31;
// The number reported for a start that succeeded. All the failure numbers above are smaller, and
// CVelmoraControl::Run tells success by comparing the number with its start limit.
constexpr int kShellStarted = 42;
constexpr unsigned kStyleIconError = 0x10;

std::wstring FolderOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"/\\");
    // The slash is kept so a file name can be appended directly, e.g. "/opt/v/VelmoraLx" gives
    // "/opt/v/"; a path without any separator gives an empty folder.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

} // namespace

std::wstring RegisteredLocation()
{
    using namespace platform::registry;
    // The user's registration is tried first; a missing key or an empty default value falls
    // through to the machine's.
    for (eRoot root : {eRoot::CurrentUser, eRoot::LocalMachine})
    {
        Key key;
        sValue value;
        if (key.Open(root, kLocationKey) && key.GetValue(L"", value) && !value.AsText().empty())
            return value.AsText();
    }
    return {};
}

std::wstring CSystemServices::LauncherFolder()
{
    std::wstring registered = RegisteredLocation();
    return FolderOf(registered.empty() ? platform::fs::ExecutablePath() : registered);
}

bool CSystemServices::CanOpenForReading(const std::wstring& path)
{
    platform::fs::File file;
    return platform::fs::IsRegularFile(path) && file.Open(path, platform::fs::eOpenMode::Read);
}

int CSystemServices::ShellOpen(const std::wstring& path, const std::wstring& parameters)
{
    // Started directly, never through a document opener: the control only ever starts the launcher.
    platform::process::Process process;
    // Start gives 0 or an errno value. Run shows the mapped number in its failure box, and any
    // errno not listed becomes the no-association number.
    int error = process.Start(path, platform::process::SplitArguments(parameters));
    switch (error)
    {
    case 0:
        return kShellStarted;
    case ENOENT:
        return kShellFileNotFound;
    case EACCES:
    case EPERM:
        return kShellAccessDenied;
    case ENOMEM:
        return kShellOutOfMemory;
    case ENOEXEC:
        return kShellBadFormat;
    default:
        return kShellNoAssociation;
    }
}

void CSystemServices::ShowError(const std::wstring& text, const std::wstring& caption)
{
    platform::ui::SystemMessageBox(text, caption, platform::ui::kStyleOk | kStyleIconError);
}

bool CSystemServices::HasTopLevelWindow(const std::wstring& title)
{
    return platform::desktop::FindTopLevelWindow(title) == platform::desktop::eWindowSearch::Found;
}

bool CSystemServices::ReadMachineFacts(platform::sysinfo::sMachineFacts& out)
{
    return platform::sysinfo::ReadMachineFacts(L"", platform::sysinfo::QueryDiskSpace, out);
}

} // namespace control
