/*
 * Runs the launcher's self-update check. It first calls the script's init function, then shows a
 * status text and drives the restart process. While it runs, the restart process's byte progress
 * reaches the window's bars through a scoped notify hook. The player may retry network failures.
 * The final result then picks either a status text with a pause, or an error notice. Each pause
 * ends early when a stop is asked for.
 */
#include "launcher/workflow/SelfUpdateStep.h"
#include "launcher/workflow/NetworkRetry.h"

#include "launcher/app/AppLimits.h"
#include "launcher/app/LauncherScript.h"
#include "launcher/app/MessageBox.h"
#include "launcher/app/RestartProcess.h"
#include "launcher/app/StringTable.h"
#include "launcher/app/TransferFigures.h"
#include "launcher/gui/LauncherGUI.h"
#include "zpak/common/Format.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/Stopper.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
using app_limits::kMessageChars;

const wchar_t* Entry(CLauncherStringTable* table, unsigned id)
{
    // Without a string table every entry is the empty string.
    return table ? table->GetString(id) : L"";
}

void ShowStatus(CFWLauncherGUI* gui, CLauncherStringTable* table, unsigned id)
{
    if (gui) gui->SetText(kTextStatus, Entry(table, id));
}

// The files of the self-update arrive through the library's byte-progress hook, one after the
// other: the bars and the figures show the bytes of the one arriving.
class CSelfUpdateProgress
{
public:
    explicit CSelfUpdateProgress(CFWLauncherGUI* gui) : m_gui(gui) {}
    // The bars go back to where the next step expects them, and the figures away.
    ~CSelfUpdateProgress()
    {
        // Only a progress object that has shown something resets the bars and figures, so a check
        // that downloaded nothing leaves the window as it was.
        if (!m_gui || !m_shown) return;
        m_gui->SetTransferText(L"");
        m_gui->ResetProgress(kBarTotal);
        m_gui->ResetProgress(kBarCurrentFile);
    }
    void Show(uint64_t total, uint64_t done)
    {
        // A zero total is skipped, which also keeps the percent division below from dividing by
        // zero.
        if (!m_gui || total == 0) return;
        m_shown = true;
        // The bars move with the figures, so both tell the same count.
        std::optional<std::wstring> figures = m_figures.Update(done, total);
        // When Update gives no text, the figures and both bars are left unchanged.
        if (!figures) return;
        m_gui->SetTransferText(figures->c_str());
        // done is clamped to total so the percent never exceeds 100; for example total 200 and
        // done 50 give 25.
        const int percent = static_cast<int>(std::min(done, total) * 100 / total);
        m_gui->SetProgress(kBarTotal, percent);
        m_gui->SetProgress(kBarCurrentFile, percent);
    }

private:
    CFWLauncherGUI* m_gui;
    CTransferFigures m_figures;
    bool m_shown = false;
};
} // namespace

sSelfUpdateTimes& SelfUpdateTimes()
{
    // One shared set of pause lengths, created on first use; callers may change it through the
    // returned reference.
    static sSelfUpdateTimes times;
    return times;
}

void SelfUpdateWait(int ms)
{
    // Sleeps in slices of at most kStopPoll so that a stop request ends the wait early; zero or
    // negative ms returns at once.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        auto now = std::chrono::steady_clock::now();
        if (now >= end || ZP::CStopper::IsStopRequested()) return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(end - now, app_limits::kStopPoll));
    }
}

int CheckLauncherUpdateAndRestart(CObjectConnector* connector, const char* initFunction)
{
    ZP::LogF(L"Check Launcher Update And Restart");
    if (!connector) return ZP::kResultFail;
    // A null or empty name skips the script call, and the script's answer is ignored either way.
    if (initFunction && *initFunction)
    {
        if (CLauncherScript* script = connector->GetScript()) script->CallScriptFunction(initFunction);
    }
    CRestartProcess* restart = connector->GetRestartProcess();
    CLauncherStringTable* table = connector->GetStringTable();
    CFWLauncherGUI* gui = connector->GetLauncherGUI();
    // A missing restart process fails the step only after the script function has already run.
    if (!restart) return ZP::kResultFail;

    const sSelfUpdateTimes& times = SelfUpdateTimes();
    ShowStatus(gui, table, kEntryCheckingLauncher);
    SelfUpdateWait(times.checkingTextMs);

    int r;
    {
        // The braces bound the hook scope and the progress object: the hook is removed and the
        // bars reset before the status texts below are shown.
        CSelfUpdateProgress progress(gui);
        ZP::sNotifyHooks hooks;
        hooks.byteProgress = [&progress](uint64_t total, uint64_t done) { progress.Show(total, done); };
        ZP::CNotifyHooksScope scope(hooks);
        r = restart->Restart();
        // A failure on the way to the update server is asked about; Yes checks again.
        while (AskNetworkRetry(table, r))
        {
            ShowStatus(gui, table, kEntryCheckingLauncher);
            r = restart->Restart();
        }
    }
    // A needed restart is returned as it is after its status text and pause, so the updater's run
    // ends with it.
    if (r == ZP::kRestartNeeded)
    {
        ShowStatus(gui, table, kEntryLauncherRestarting);
        SelfUpdateWait(times.restartingTextMs);
        return r;
    }
    if (r == ZP::kResultOk)
    {
        ShowStatus(gui, table, kEntryLauncherCurrent);
        SelfUpdateWait(times.currentTextMs);
        return r;
    }
    // Any other result shows a notice with the failure text and the code, and is handed back to
    // the updater.
    std::wstring text =
        ZP::FormatWide(kMessageChars, L"%s(E:90009)[LI][%d]", Entry(table, kEntryLauncherUpdateFailed), r);
    ShowMessage(text.c_str(), kMessageNotice);
    return r;
}
