/*
 * Stands in for the launcher window so tests can inspect the calls made on it afterwards.
 * Lifecycle and window queries do nothing or report failure. Every setter appends to or overwrites
 * a public field while holding one mutex. ShowLauncher and IsLauncherVisible go through
 * SetShowState and GetShowState, so visibility always follows the last recorded state.
 */
#pragma once
// A launcher window that only records what the workflow and the script ask of it: texts (string-table
// entries as "#<entry>"), progress values in order, show states, check boxes, action reports, close
// requests, the close lock and the updater's end. Safe to call from any thread.
#include "launcher/gui/LauncherGUI.h"

#include <mutex>
#include <string>
#include <vector>

namespace testsupport
{

class CRecordingLauncherGUI : public CFWLauncherGUI
{
public:
    int Initialize() override { return ZP::kResultOk; }
    void Finalize() override {}
    void SetConnector(CObjectConnector*) override {}
    int InitializeGUI() override { return ZP::kResultOk; }
    void FinalizeGUI() override {}
    bool GetWindowPosition(sGUIPoint&) override { return false; }
    bool GetWindowRect(sGUIRect&) override { return false; }
    // Visibility is recorded as show state 1 for shown and 0 for hidden.
    void ShowLauncher(bool show) override { SetShowState(show ? 1 : 0); }
    bool IsLauncherVisible() override { return GetShowState() == 1; }
    void ResetProgress(uint16_t index) override { SetProgress(index, 0); }
    void SetProgress(uint16_t index, int percent) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Only bars 0 and 1 are kept, and any other index is dropped. ResetProgress records a 0
        // here, so a reset shows up in the sequence.
        if (index < 2) bars[index].push_back(percent);
    }
    void SetTextFromStringTable(uint16_t index, unsigned entry) override
    {
        // A string-table entry is recorded as text, so entry 12 appears as "#12" in texts[index].
        SetText(index, (L"#" + std::to_wstring(entry)).c_str());
    }
    void SetTransferText(const wchar_t* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        transferTexts.push_back(text ? text : L"");
    }
    void SetText(uint16_t index, const wchar_t* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Only indexes 0 to 2 are kept, and a null text is recorded as an empty string.
        if (index < 3) texts[index].push_back(text ? text : L"");
    }
    void ShowButton(uint16_t, bool) override {}
    void SetCheckBoxText(uint16_t index, const wchar_t* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Check-box texts keep only the latest value per index, unlike texts, which keep the full
        // history.
        if (index < 3) checkTexts[index] = text ? text : L"";
    }
    void SetCheckBoxCheck(uint16_t index, bool check) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (index < 3) checks[index] = check;
    }
    bool GetCheckBoxCheck(uint16_t index) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // An index of 3 or more reads as unchecked.
        return index < 3 && checks[index];
    }
    void CloseLauncher() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++closeRequests;
    }
    void* GetLauncherWindow() override { return nullptr; }
    void SetShowState(int state) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        showStates.push_back(state);
    }
    int GetShowState() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Before any state is recorded, the window counts as shown (1), so IsLauncherVisible
        // starts out true.
        return showStates.empty() ? 1 : showStates.back();
    }
    void OnPatchFinished(int result) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        patchResults.push_back(result);
    }
    void SendActionReport(const char* actionCode) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        reports.push_back(actionCode ? actionCode : "");
    }
    void SetCloseLock(int lock) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        closeLock = lock;
    }

    // Each text slot keeps every value set, in order, so a test can check the whole sequence.
    std::vector<std::wstring> texts[3];
    std::vector<std::wstring> transferTexts;
    std::wstring checkTexts[3];
    bool checks[3] = {false, false, false};
    std::vector<int> bars[2];
    std::vector<int> showStates;
    std::vector<std::string> reports;
    std::vector<int> patchResults;
    // Counts CloseLauncher calls; closeLock keeps only the last value given to SetCloseLock.
    int closeRequests = 0;
    int closeLock = 0;

private:
    // This one mutex guards every recorded field above.
    std::mutex m_lock;
};

} // namespace testsupport
