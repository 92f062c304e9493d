#pragma once
// The web launch control: the six methods a portal page calls, in their published order. The
// front ends (the browser's native-messaging host and the URL scheme handler) decide what may
// reach them; the control itself behaves as the page expects from any caller.
#include "control/ControlLimits.h"
#include "control/ControlServices.h"
#include "control/SystemInfoCollector.h"

#include <chrono>
#include <cstddef>
#include <deque>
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

// Whatever drives the page can call Run in a loop, and every call would be a launcher process (or
// a box). Within this window one hand-off starts the launcher once, and all calls together reach
// the start at most kMaxStartsPerWindow times; a player's second click on the same game within it
// only finds the launcher already coming up.
using limits::kMaxStartsPerWindow;
using limits::kStartWindow;

struct sControlAnswer
{
    // The method gives back a text (Run does not; GetSystemInfo not when collecting failed).
    bool hasText = false;
    std::wstring text;
    // The text of the message box the call showed, for callers that cannot see the box.
    std::wstring shownMessage;
    // Why a start was refused by the bound above; nothing was started or shown.
    std::wstring refusal;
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
    struct sStartAttempt
    {
        std::chrono::steady_clock::time_point when;
        std::wstring parameters;
        bool started;
    };

    sControlAnswer ShowError(std::wstring text, std::wstring_view caption);
    // Records the attempt when the bound lets it through; else says why not.
    bool AdmitStart(const std::wstring& parameters, std::wstring& refusal);

    IControlServices& m_services;
    const std::wstring m_launcherName;
    CSystemInfoCollector m_collector;
    // The attempts within the last kStartWindow, oldest first.
    std::deque<sStartAttempt> m_recentStarts;
};

} // namespace control
