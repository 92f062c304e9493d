#pragma once
// Programs that arrive as downloads (installers, packages) carry no execute permission; the launcher
// marks them before it starts them, as the platform it was designed for runs any downloaded program.
#include <string>
#include <string_view>

namespace platform::fs
{

// What a program's file name ends with on this system: ".exe" on Windows, nothing on Linux.
#ifdef _WIN32
inline constexpr std::wstring_view kProgramSuffix = L".exe";
#else
inline constexpr std::wstring_view kProgramSuffix = L"";
#endif

// Adds execute permission for whoever may read the file. False when the file cannot be changed or
// path is a symbolic link (the link is left as it is, and so is what it points to).
bool MarkExecutable(std::wstring_view path);

// True when the file starts as a program this system runs: an ELF image or a "#!" script. A game's
// own programs arrive from the patch server as plain data and need their permission back.
bool IsProgramFile(std::wstring_view path);

// The file name of the program called `name` on this system: the name itself on Linux, the name with
// ".exe" on Windows (where the launcher replaces and looks for "VelmoraLauncher.exe").
inline std::wstring ProgramFileName(std::wstring_view name)
{
    return std::wstring(name) + std::wstring(kProgramSuffix);
}

} // namespace platform::fs
