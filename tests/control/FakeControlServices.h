/*
 * Each override either answers from a public field set before the call or appends to a public
 * record, so a test sets fields, runs the control, then checks starts, boxes and the counters.
 */
#pragma once
// Control services that record what the control asked for and answer from fields a test sets.
#include "control/ControlServices.h"

#include <string>
#include <vector>

namespace testsupport
{

class CFakeControlServices : public control::IControlServices
{
public:
    std::wstring folder = L"/opt/velmora/";
    bool launcherPresent = true;
    int shellResult = 42;
    std::vector<std::wstring> windowTitles;
    bool factsReadable = true;
    platform::sysinfo::sMachineFacts facts;
    // Moves only when a test moves it.
    std::chrono::steady_clock::time_point now{};

    struct sStart
    {
        std::wstring path;
        std::wstring parameters;
    };
    std::vector<sStart> starts;
    std::vector<std::wstring> boxes;
    int windowSearches = 0;
    int factReads = 0;

    std::wstring LauncherFolder() override { return folder; }
    // The path is ignored, so every file reads as present, or every file as absent, together.
    bool CanOpenForReading(const std::wstring&) override { return launcherPresent; }
    int ShellOpen(const std::wstring& path, const std::wstring& parameters) override
    {
        starts.push_back({path, parameters});
        return shellResult;
    }
    void ShowError(const std::wstring& text, const std::wstring& caption) override
    {
        // Stored as the caption, a bar, then the text; for example L"Error" and L"x" give
        // L"Error|x".
        boxes.push_back(caption + L"|" + text);
    }
    bool HasTopLevelWindow(const std::wstring& title) override
    {
        // Counted before the search, so hits and misses both count.
        ++windowSearches;
        for (const std::wstring& t : windowTitles)
            if (t == title) return true;
        return false;
    }
    bool ReadMachineFacts(platform::sysinfo::sMachineFacts& out) override
    {
        ++factReads;
        // When the facts are unreadable, out keeps whatever the caller put in it.
        if (factsReadable) out = facts;
        return factsReadable;
    }
    std::chrono::steady_clock::time_point Now() override { return now; }
};

} // namespace testsupport
