#pragma once
// The control's services on this system: the registry store for the registered location, process
// start, the platform's message box, the desktop's window list and the machine facts.
#include "control/ControlServices.h"

namespace control
{

class CSystemServices : public IControlServices
{
public:
    std::wstring LauncherFolder() override;
    bool CanOpenForReading(const std::wstring& path) override;
    int ShellOpen(const std::wstring& path, const std::wstring& parameters) override;
    void ShowError(const std::wstring& text, const std::wstring& caption) override;
    bool HasTopLevelWindow(const std::wstring& title) override;
    bool ReadMachineFacts(platform::sysinfo::sMachineFacts& out) override;
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
};

// The registered location of the control (the user's registration before the machine's); empty
// when it is not registered.
std::wstring RegisteredLocation();

} // namespace control
