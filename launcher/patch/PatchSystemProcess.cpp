#include "launcher/patch/PatchSystemProcess.h"

#include "launcher/patch/PatchSettings.h"

#include "launcher/app/RestartProcess.h"
#include "launcher/app/StringTable.h"
#include "launcher/app/UpdaterStopFlag.h"
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/gui/LauncherGUI.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "platform/fs/FileSystem.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/PathSafety.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
void OnLogText(const wchar_t* text)
{
    ZP::GetLog()->Write(text);
}
void OnErrorText(const wchar_t* text)
{
    ZP::GetLog()->WriteWarning(text);
}
// Folders compare as server names do (without letter case): a false match only refuses a few more
// names, a missed one would let a list replace the launcher.
bool SameFolder(const std::wstring& a, const std::wstring& b)
{
    auto normal = [](const std::wstring& path)
    { return ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(path)); };
    return !a.empty() && !b.empty() && ZP::CompareNoCase(normal(a), normal(b)) == 0;
}
} // namespace

int CPatchSystemProcess::Percent(double total, double done)
{
    if (total <= 0 || done < 0) return -1;
    double percent = done / total * 100.0;
    return static_cast<int>(percent > 100.0 ? 100.0 : percent);
}

CPatchSystemProcess::CPatchSystemProcess()
{
    // The hooks report to this object's window and connector, whichever thread runs the patch.
    m_byteHooks.byteProgress = [this](uint64_t total, uint64_t done)
    { ShowPercent(kBarCurrentFile, double(total), double(done)); };
    sDownloaderHooks& hooks = m_downloader.Hooks();
    // The total bar follows the bytes: counted in files, one large file last held it near the end
    // for as long as that file took.
    hooks.byteCountProgress = [this](uint64_t total, uint64_t done) { ShowBytes(total, done); };
    hooks.statusText = [this](const wchar_t* text) { ShowFile(text, false); };
    hooks.prefixedStatusText = [this](const wchar_t* text) { ShowFile(text, true); };
    hooks.logText = OnLogText;
    hooks.errorText = OnErrorText;
}

CPatchSystemProcess::~CPatchSystemProcess()
{
    m_window.store(nullptr);
}

void CPatchSystemProcess::SetWindowSink(CFWLauncherGUI* window)
{
    m_window.store(window);
}

void CPatchSystemProcess::SetConnector(CObjectConnector* connector)
{
    m_connector.store(connector);
}

void CPatchSystemProcess::ShowPercent(uint16_t bar, double total, double done)
{
    CFWLauncherGUI* window = m_window.load();
    int percent = Percent(total, done);
    if (window && percent >= 0) window->SetProgress(bar, percent);
}

void CPatchSystemProcess::ShowBytes(uint64_t total, uint64_t done)
{
    CFWLauncherGUI* window = m_window.load();
    if (!window) return;
    // The bar moves with the figures, so both tell the same count (a terminal's line prints the
    // figures it has when the bar moves); the figures go first.
    std::optional<std::wstring> figures = m_figures.Update(done, total);
    if (!figures) return;
    window->SetTransferText(figures->c_str());
    ShowPercent(kBarTotal, double(total), double(done));
}

void CPatchSystemProcess::ShowFile(const wchar_t* text, bool prefixed)
{
    CFWLauncherGUI* window = m_window.load();
    CObjectConnector* connector = m_connector.load();
    CLauncherStringTable* table = connector ? connector->GetStringTable() : nullptr;
    if (!window || !table) return;
    if (prefixed)
        window->SetText(kTextCurrentFile, (std::wstring(table->GetString(34)) + L" : " + text).c_str());
    else
        window->SetText(kTextCurrentFile, text);
}

void CPatchSystemProcess::Idle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

int CPatchSystemProcess::Setup(CGameInfoManagerBase* manager)
{
    if (!manager) return 0;
    auto* fields = dynamic_cast<CDefaultGameInfoManager*>(manager);
    if (fields)
    {
        m_downloader.SetGameFolder(ZP::BackslashToSlash(fields->GetField(kFieldInstallDir)));
        // The game's install key may carry the player's connection count and rate limit.
        sPatchSettings settings =
            ReadPatchSettings(fields->GetRegistryName(kRegRootKey) + L"\\" + fields->GetField(kFieldGameId));
        m_downloader.SetConnections(settings.connections);
        ZP::sTransferLimits limits = ZP::GetTransferLimits();
        limits.rateLimit = settings.rateLimit;
        ZP::SetTransferLimits(limits);
    }
    CGameInfo* info = manager->GetGameInfo();
    if (!info) return 0;
    const std::wstring& url = info->GetWide(kGameServerURL);
    if (url.empty()) return 0;
    m_downloader.AddUrl(url);
    const std::wstring& pak = info->GetWide(kGamePakName);
    if (pak.empty()) return 0;
    m_downloader.SetPakName(pak);
    return ZP::kResultOk;
}

void CPatchSystemProcess::Status(unsigned entry)
{
    if (CFWLauncherGUI* window = m_window.load()) window->SetTextFromStringTable(kTextStatus, entry);
}

void CPatchSystemProcess::ShowFailure(int result)
{
    CFWLauncherGUI* window = m_window.load();
    if (!window) return;
    window->ResetProgress(kBarCurrentFile);
    // The total bar counts what arrived, which may run ahead of what was stored: after a failure
    // it shows the stored part, and never a full bar.
    uint64_t total = 0;
    for (const ZP::CFileInfo* record : m_downloader.DownloadList())
        if (record) total += record->base.size;
    if (total > 0)
    {
        const uint64_t stored = std::min(m_downloader.DownloadedBytes(), total);
        window->SetProgress(kBarTotal, static_cast<int>(std::min<uint64_t>(99, stored * 100 / total)));
    }
    if (result == ZP::kErrorDiskFull || result == ZP::kErrorNoDiskSpace)
        window->SetTextFromStringTable(kTextStatus, kEntryDiskFull);
    else if (ZP::IsNetworkFailure(result))
        window->SetTextFromStringTable(kTextStatus, kEntryCheckNetwork);
    else
        window->SetText(kTextStatus, ZP::GetMessageText(result));
}

bool CPatchSystemProcess::StopRequested()
{
    return IsUpdaterStopRequested(m_connector.load());
}

int CPatchSystemProcess::Fail(int code, const char* actionCode, int line)
{
    CObjectConnector* connector = m_connector.load();
    CFWLauncherGUI* gui = connector ? connector->GetLauncherGUI() : nullptr;
    if (actionCode && gui) gui->SendActionReport(actionCode);
    ZP_LOG_ERROR(code, "CPatchSystemProcess::StartAutoPatchSystem", line);
    return code;
}

void CPatchSystemProcess::ReserveLauncherFiles()
{
    // A game installed into the launcher's own folder shares it with the launcher: a server list
    // must then not name the launcher, its clone, its resource module, its settings, its log or the
    // self-update's lock files.
    ZP::CListNameCheck& reserved = m_downloader.ReservedNames();
    reserved = ZP::CListNameCheck();
    CObjectConnector* connector = m_connector.load();
    CRestartProcess* restart = connector ? connector->GetRestartProcess() : nullptr;
    std::wstring folder = m_launcherFolder;
    if (folder.empty())
    {
        folder = ZP::BackslashToSlash(platform::fs::ExecutablePath());
        const size_t slash = folder.rfind(L'/');
        folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
    }
    if (!restart || !SameFolder(folder, m_downloader.GameFolder())) return;
    const sRestartSettings& own = restart->GetSettings();
    for (const std::wstring* name :
         {&own.launcherExecutable, &own.cloneExecutable, &own.resourceModule, &own.cloneResourceModule})
        if (!name->empty()) reserved.ReserveName(*name);
    reserved.ReserveName(CFWLauncherDialog::kSettingsFileName);
    reserved.ReserveFolder(L"Log");
    // The self-update's lock and its mark of an update in progress (".launcher.lock", ".launcher.update").
    reserved.ReservePrefix(L".launcher.");
}

int CPatchSystemProcess::StartAutoPatchSystem()
{
    // The library's byte progress of this run reaches this window, on the thread that runs it.
    ZP::CNotifyHooksScope hooks(m_byteHooks);
    if (!m_downloader.HasUrls()) return Fail(ZP::kErrorNoUrl, "launcher.patch.fail.init", 94);
    if (m_downloader.PakName().empty()) return Fail(ZP::kErrorInvalidString, "launcher.patch.fail.init", 94);
    Status(9);

    if (StopRequested()) return ZP::kResultOk;
    ReserveLauncherFiles();
    int r = m_downloader.FetchServerList();
    if (r != ZP::kResultOk) return Fail(r, "launcher.patch.fail.downloadfileinfolist", 104);
    Status(10);

    if (StopRequested()) return ZP::kResultOk;
    r = m_downloader.LoadPakSet();
    if (r != ZP::kResultOk) return Fail(r, nullptr, 111);
    // With a pinned key: again under the folder's lock, which another run may have patched meanwhile.
    r = m_downloader.CheckListVersion(false);
    if (r != ZP::kResultOk) return Fail(r, "launcher.patch.fail.downloadfileinfolist", 104);
    Status(11);

    if (StopRequested()) return ZP::kResultOk;
    m_downloader.CheckRepairList();
    r = m_downloader.BuildLists();
    if (r != ZP::kResultOk) return Fail(r, "launcher.patch.fail.comparefile", 125);
    Status(12);

    if (StopRequested()) return ZP::kResultOk;
    if (m_downloader.DownloadCount() == 0)
    {
        Status(8);
        if (StopRequested()) return ZP::kResultOk;
        if (!m_downloader.RefusedNames().empty())
            return Fail(ZP::kErrorRefusedServerNames, "launcher.patch.fail.downloadfileinfolist", 104);
        if ((r = m_downloader.CheckListVersion(true)) != ZP::kResultOk) return Fail(r, nullptr, 104);
        Finalize();
        Status(20);
        return ZP::kResultOk;
    }

    Status(13);
    if (CFWLauncherGUI* window = m_window.load())
    {
        window->ResetProgress(kBarTotal);
        window->ResetProgress(kBarCurrentFile);
    }
    m_figures.Restart();
    r = m_downloader.DownloadAll();
    // "Download finished" only after a download that finished: a failed one says what went wrong
    // instead, and the file bar no longer stands full for a file before the one that failed.
    if (r != ZP::kResultOk)
    {
        ShowFailure(r);
        return Fail(r, "launcher.patch.fail.downloadfile", 144);
    }
    Status(15);

    if (StopRequested()) return ZP::kResultOk;
    Status(16);
    r = m_downloader.CheckPaks();
    Status(r == ZP::kResultOk ? 18 : 17);
    if (r != ZP::kResultOk) return Fail(r, "launcher.patch.fail.checkfile", 154);

    if (StopRequested()) return ZP::kResultOk;
    // The files the list named safely are in place; the game still is not complete.
    if (!m_downloader.RefusedNames().empty())
        return Fail(ZP::kErrorRefusedServerNames, "launcher.patch.fail.downloadfileinfolist", 104);
    // The folder holds this list's files now: a later run must not bring older ones back.
    if ((r = m_downloader.CheckListVersion(true)) != ZP::kResultOk) return Fail(r, nullptr, 154);
    Finalize();
    Status(20);
    return ZP::kResultOk;
}
