#pragma once
// The web launch control: the six methods a portal page calls, in their published order. The
// front ends (the browser's native-messaging host and the URL scheme handler) decide what may
// reach them; the control itself behaves as the page expects from any caller.
#include "control/ControlServices.h"
#include "control/SystemInfoCollector.h"

#include <string>
#include <string_view>
#include <vector>

namespace control
{

// The launcher's program name beside the control; its file carries the system's program suffix
// (platform::fs::ProgramFileName: "VelmoraLauncher.exe" on Windows).
inline constexpr std::wstring_view kLauncherFileName = L"VelmoraLauncher";
// The caption of every box the control shows.
inline constexpr std::wstring_view kControlCaption = L"VELMORA Launcher";

struct sControlAnswer
{
    // The method gives back a text (Run does not; GetSystemInfo not when collecting failed).
    bool hasText = false;
    std::wstring text;
    // The text of the message box the call showed, for callers that cannot see the box.
    std::wstring shownMessage;
};

// "a b " for {a, b}: every element followed by one space.
std::wstring JoinRunParameters(const std::vector<std::wstring>& elements);

class CVelmoraControl
{
public:
    explicit CVelmoraControl(IControlServices& services);

    sControlAnswer Run(const std::vector<std::wstring>& arguments);
    sControlAnswer RunExt(const std::vector<std::wstring>& arguments) { return Run(arguments); }
    sControlAnswer Runs_Variable(const std::vector<std::wstring>& arguments) { return Run(arguments); }
    sControlAnswer GetInfo(std::wstring_view name);
    sControlAnswer GetSystemInfo(std::wstring_view name);
    sControlAnswer ProcessCheck(std::wstring_view processName);

private:
    sControlAnswer ShowError(std::wstring text, std::wstring_view caption);

    IControlServices& m_services;
    const std::wstring m_launcherName;
    CSystemInfoCollector m_collector;
};

} // namespace control
