#include "platform/win32/process/StartRoute.h"

#include "platform/fs/Executable.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathRoot.h"
#include "platform/text/TextCodec.h"

namespace platform::win32
{

sStartRoute ChooseStartRoute(eStartKind kind, std::wstring_view target, bool programFile)
{
    if (kind == eStartKind::Program) return {eStarter::CreateProcess, nullptr};
    // Without an association for its extension the shell cannot run a program at all, prompt or
    // not: such a file is started with the caller's own rights.
    if (programFile && text::ToUpper(fs::ExtensionOf(target)) != text::ToUpper(fs::kProgramSuffix))
        return {eStarter::CreateProcess, nullptr};
    return {eStarter::ShellExecute, kind == eStartKind::Elevated ? L"runas" : L"open"};
}

sStartRoute StartRouteOf(eStartKind kind, std::wstring_view target)
{
    const bool url = target.find(L"://") != std::wstring_view::npos;
    const bool program = !url && fs::IsRegularFile(target) && fs::IsProgramFile(target);
    return ChooseStartRoute(kind, target, program);
}

} // namespace platform::win32
