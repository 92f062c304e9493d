#pragma once
// What the control needs from the system, behind one interface so the core's rules can be tested
// without starting programs or showing boxes. Calls come from one thread.
#include "platform/sysinfo/MachineFacts.h"

#include <chrono>
#include <string>

namespace control
{

// The shell's start result is greater than this on success.
constexpr int kShellStartLimit = 32;

class IControlServices
{
public:
    virtual ~IControlServices() = default;

    // The folder of the control's registered location (ending in a separator), else the folder of
    // the running program; empty when neither is known.
    virtual std::wstring LauncherFolder() = 0;
    // The file exists and can be opened for reading.
    virtual bool CanOpenForReading(const std::wstring& path) = 0;
    // Starts the program with the parameter text split into arguments, without waiting. Returns a
    // value above kShellStartLimit on success, else the shell's error number.
    virtual int ShellOpen(const std::wstring& path, const std::wstring& parameters) = 0;
    // An error box without owner window.
    virtual void ShowError(const std::wstring& text, const std::wstring& caption) = 0;
    // True when a top-level window has exactly this title; false also when no list can be read.
    virtual bool HasTopLevelWindow(const std::wstring& title) = 0;
    virtual bool ReadMachineFacts(platform::sysinfo::sMachineFacts& out) = 0;
    // A clock that never goes back, for the bound on launcher starts.
    virtual std::chrono::steady_clock::time_point Now() = 0;
};

} // namespace control
