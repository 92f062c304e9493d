#pragma once
// Running with an administrator's rights where the system asks the user for them (an elevation
// prompt): what the current process has, and starting a program through that prompt. Linux has no
// such prompt, so there nothing ever needs to be asked for.
#include <cstdint>
#include <string_view>

namespace platform::process
{

// The token's elevation type, numbered as the system numbers it; 0 when it could not be read.
constexpr uint32_t kElevationUnknown = 0;
constexpr uint32_t kElevationDefault = 1;
constexpr uint32_t kElevationFull = 2;
constexpr uint32_t kElevationLimited = 3;

struct sElevationFacts
{
    uint32_t elevationType = kElevationUnknown;
    // The user is an administrator (the shell's own test).
    bool administrator = false;
};

// False where the system has no elevation prompt; otherwise true with what it says (a part it
// cannot say stays at its default).
bool ReadElevationFacts(sElevationFacts& out);

// Starts path with parameters (one command-line string) through the shell's "runas" verb, shown:
// the system asks the user first. Whether it started is not reported; false only when the request
// could not be made. Where there is no prompt this is the shell's plain open; a program file the
// shell cannot run by its name (not "*.exe" on Windows) starts directly, with this process's rights.
bool ShellRunAs(std::wstring_view path, std::wstring_view parameters);

} // namespace platform::process
