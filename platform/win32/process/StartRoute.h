#pragma once
// Which of the system's two ways to start a program a start takes, and with which verb. The shell
// (ShellExecuteExW) reads a program's manifest and shows the elevation prompt for one that needs an
// administrator's rights, where CreateProcessW fails with error 740; but the shell picks what to run
// by the file's extension, so a program file under another name (the launcher's clone
// "VelmoraLauncher.cln") means nothing to it and must be created directly.
#include <string_view>

namespace platform::win32
{

enum class eStartKind
{
    Program,  // the process starter: this very program file, with the rights of the caller
    Open,     // the shell's open: packages, installers, the clone, documents and web pages
    Elevated, // the restart through the elevation prompt
};

enum class eStarter
{
    CreateProcess,
    ShellExecute,
};

struct sStartRoute
{
    eStarter starter;
    // The shell's verb; null with CreateProcess.
    const wchar_t* verb;
};

// target is a path or a URL; programFile tells whether it is a local file holding a program (its
// content, not its name: see fs::IsProgramFile).
sStartRoute ChooseStartRoute(eStartKind kind, std::wstring_view target, bool programFile);
// The same for target as it is now: a local file is looked into.
sStartRoute StartRouteOf(eStartKind kind, std::wstring_view target);

} // namespace platform::win32
