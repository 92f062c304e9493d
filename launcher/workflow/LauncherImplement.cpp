// The launcher implementation in one file (about 650 lines): its operations in the order a run
// calls them (install check, installer download, packages, patch, game start, end of the run), all
// on the one object's state.
#include "launcher/workflow/LauncherImplement.h"
#include "launcher/workflow/NetworkRetry.h"
#include "launcher/workflow/SelfUpdateStep.h"

#include "launcher/app/AppLimits.h"
#include "launcher/app/CurrentScript.h"
#include "launcher/app/LauncherScript.h"
#include "launcher/app/MessageBox.h"
#include "launcher/app/StringTable.h"
#include "launcher/app/TransferFigures.h"
#include "launcher/app/UpdaterStopFlag.h"
#include "launcher/gui/LauncherGUI.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/info/HttpDownloader.h"
#include "launcher/info/InfoLimits.h"
#include "launcher/patch/PatchSystemProcess.h"
#include "launcher/process/StartProcess.h"
#include "launcher/workflow/WorkflowLimits.h"
#include "platform/fs/Executable.h"
#include "platform/process/Exit.h"
#include "platform/process/Process.h"
#include "platform/sysinfo/SystemVersion.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/file/File.h"
#include "zpak/file/FileHttp.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Shown by CheckInstallVM with Yes and No when the registry shows no install. Yes opens the
// record's install page, and either answer ends the launcher.
constexpr const wchar_t* kNotInstalledQuestion =
    L"게임이 설치되어 있지 않습니다. 다운로드 페이지로 이동하시겠습니까?";
constexpr const wchar_t* kInstallerDownloadStarts = L"설치 파일의 다운로드를 시작합니다.";
// The first line of the message CheckDownloadedProgram shows. The URL, an E:90008 tag and the
// verification code follow it.
constexpr const wchar_t* kUnsignedProgramRefused = L"서명이 확인되지 않은 프로그램은 실행하지 않습니다.";

// Window show states.
constexpr int kShowRestored = 1;
// Set while the launcher waits for an installer or a package program. kShowRestored brings the
// window back afterwards.
constexpr int kShowMinimised = 2;

// String-table entries of the install steps.
constexpr unsigned kEntryInstallerDownload = 4;
constexpr unsigned kEntryInstallerRuns = 5;
constexpr unsigned kEntryInstallerDone = 6;
constexpr unsigned kEntryNoGameInfo = 7;
constexpr unsigned kEntryGameStartFailed = 22;
constexpr unsigned kEntryInstallerFailed = 27;

using workflow_limits::kPackageSettle;

// Script texts become wide texts no longer than the records' texts.
constexpr size_t kScriptTextChars = info_limits::kTextChars;

// Uses the current script's code page and cuts to info_limits::kTextChars characters, with the
// limit counting the kept characters themselves. A null text gives the empty text.
std::wstring ScriptTextToWide(const char* text)
{
    if (!text) return std::wstring();
    std::wstring wide = ZP::MultiByteToWide(text, CurrentScriptCodePage());
    if (wide.size() > kScriptTextChars) wide.resize(kScriptTextChars);
    return wide;
}

using app_limits::kMessageChars;

// Both codes come back only after CheckDownloadedProgram has shown its own message.
// InstallApplication uses this test to avoid a second message, and UpdateDistPackages uses it to
// stop the whole package run.
bool IsSignatureRefusal(int code)
{
    return code == ZP::kErrorSignatureMissing || code == ZP::kErrorSignatureBad;
}

// An installer or a package runs with the player's rights (an installer often with an
// administrator's): under a pinned key a downloaded program the key does not vouch for is deleted
// before anything can start it, and the player is told why.
int CheckDownloadedProgram(const char* operation, const wchar_t* url, const wchar_t* path)
{
    IHttpDownloader downloader;
    int r = downloader.VerifyPinnedSignatureOfFile(operation, url, path);
    if (r == ZP::kResultOk) return ZP::kResultOk;
    // Any non-ok verification result deletes the file, not only the two signature codes. After a
    // failure, callers cannot expect the program on disk.
    ZP::DeleteFile(path);
    ShowMessage(
        ZP::FormatWide(kMessageChars, L"%s\n%s(E:90008)[%d]", kUnsignedProgramRefused, url, r).c_str(),
        kMessageNotice);
    // The verification's own code goes back unchanged, so IsSignatureRefusal can recognise it.
    return r;
}
} // namespace

CDefaultLauncherImplement::CDefaultLauncherImplement() = default;

CDefaultLauncherImplement::~CDefaultLauncherImplement()
{
    Finalize();
}

int CDefaultLauncherImplement::Initialize()
{
    return ZP::kResultOk;
}

void CDefaultLauncherImplement::Finalize()
{
    // Only the option function names are emptied; the other script function names stay as set.
    for (std::string& name : m_optionFunctions)
        name.clear();
}

void CDefaultLauncherImplement::SetDoOptionFunction(uint32_t index, const char* name)
{
    // Indexes at or past kOptionCount are ignored without an error.
    if (index >= kOptionCount) return;
    Assign(m_optionFunctions[index], name);
}

const std::string& CDefaultLauncherImplement::GetDoOptionFunction(uint32_t index) const
{
    static const std::string none;
    // An out-of-range index gets one shared empty string, so a caller can read the result without
    // checking the index first.
    return index < kOptionCount ? m_optionFunctions[index] : none;
}

// ---- helpers -------------------------------------------------------------------------------------

CFWLauncherGUI* CDefaultLauncherImplement::Window() const
{
    // This and the helpers below give null, false or an empty text when there is no connector, and
    // their callers test for that.
    return m_connector ? m_connector->GetLauncherGUI() : nullptr;
}

CGameInfoManagerBase* CDefaultLauncherImplement::Manager() const
{
    return m_connector ? m_connector->GetGameInfoManager() : nullptr;
}

bool CDefaultLauncherImplement::StopRequested() const
{
    return IsUpdaterStopRequested(m_connector);
}

const wchar_t* CDefaultLauncherImplement::StringEntry(unsigned id) const
{
    CLauncherStringTable* table = m_connector ? m_connector->GetStringTable() : nullptr;
    // An empty text rather than null, so callers can pass the entry straight into message
    // formatting.
    return table ? table->GetString(id) : L"";
}

bool CDefaultLauncherImplement::ScriptRunning() const
{
    CLauncherScript* script = m_connector ? m_connector->GetScript() : nullptr;
    // A script object alone is not enough: it must also hold a Lua state.
    return script && script->GetLuaState();
}

int CDefaultLauncherImplement::CallScript(const std::string& name) const
{
    CLauncherScript* script = m_connector ? m_connector->GetScript() : nullptr;
    // The connector's script comes first, then the current script runner. Without either the
    // result is -1, which callers treat as a failure.
    if (script) return script->CallScriptFunction(name.c_str());
    IScriptRunner* current = GetCurrentScript();
    return current ? current->CallScriptFunction(name.c_str()) : -1;
}

int CDefaultLauncherImplement::CallScriptWithNumber(const std::string& name, double number) const
{
    CLauncherScript* script = m_connector ? m_connector->GetScript() : nullptr;
    // Unlike CallScript, there is no fallback to the current script runner.
    return script ? script->CallScriptFunctionWithNumber(name.c_str(), number) : -1;
}

void CDefaultLauncherImplement::Report(const char* actionCode) const
{
    if (CFWLauncherGUI* window = Window()) window->SendActionReport(actionCode);
}

void CDefaultLauncherImplement::EndProcess(int exitCode)
{
    // Ends the process at once, without the window closing first.
    platform::process::EndProcessNow(exitCode);
}

void CDefaultLauncherImplement::WaitForProgram(IStartProcessBase& starter) const
{
    // Waits in rounds of kWaitRoundMs so a stop request is seen between rounds. The loop ends on a
    // stop request or on any wait result other than a timeout (the program ended or the wait
    // failed). A stop leaves the program running, and the caller closes the handles.
    while (!StopRequested())
    {
        if (starter.WaitWithMessages(kWaitRoundMs) != kWaitTimedOut) break;
    }
}

// ---- the game start ------------------------------------------------------------------------------

int CDefaultLauncherImplement::DoApplication()
{
    // A script function set through SetDoApplicationFunction replaces the default start entirely.
    int r = m_applicationFunction.empty() ? DoApplication_Default() : CallScript(m_applicationFunction);
    if (r != ZP::kResultOk) ZP_LOG_ERROR(r, "CDefaultLauncherImplement::DoApplication");
    return r;
}

int CDefaultLauncherImplement::DoApplication_Default()
{
    CGameInfoManagerBase* manager = Manager();
    if (!manager)
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidPointer, "CDefaultLauncherImplement::DoApplication_Default");
        return ZP::kErrorInvalidPointer;
    }
    // Example: install dir C:\Game with Exe64Path bin\game.exe gives C:\Game\bin\game.exe. The
    // patcher branch appends the registry's patcher name instead.
    std::wstring path = manager->GetField(kFieldInstallDir) + L"\\";
    std::wstring arguments;
    CGameInfo* info = manager->GetGameInfo();
    // The record is used only when it is loaded and names an exe file. The path then comes from
    // the 32- or 64-bit path field, not from the exe name.
    if (info && info->IsLoaded() && !info->GetWide(kGameExeFileName).empty())
    {
        // The system's width decides, not the launcher's: the game ships a client for each.
        path += info->GetWide(platform::sysinfo::IsSystem64Bit() ? kGameExe64Path : kGameExe32Path);
        arguments = info->GetWide(kGameArgument);
    }
    else
    {
        path += manager->GetField(kFieldPatcher);
        arguments = manager->GetField(kFieldRegArgument);
    }
    // An empty argument text becomes null, so the program is started with no arguments at all.
    const wchar_t* args = arguments.empty() ? nullptr : arguments.c_str();

    // The path goes to the system as one piece, so folders with blanks need no quoting; the
    // arguments are split the way the game client would split its command line.
    IStartProcess process;
    // A direct process start is tried first. The shell start below runs only if it fails, and a
    // second failure is reported to the player.
    int r = process.CreateCurrentProcess(path.c_str(), args);
    uint32_t processId = 0;
    bool started = r == ZP::kResultOk;
    if (started)
    {
        processId = process.GetProcessId();
        // The handles are closed at once: the launcher keeps only the id and never waits for the
        // game.
        process.CloseProcessHandles();
    }
    else
    {
        ZP_LOG_ERROR(r, "CDefaultLauncherImplement::DoApplication_Default");
        ZP::LogF(L"Fail to CreateProcess Call. So try to call ShellExecute....");
        IShellExecute shell;
        r = shell.CreateCurrentProcess(path.c_str(), args);
        started = r == ZP::kResultOk;
        if (started)
        {
            processId = shell.GetProcessId();
            shell.CloseProcessHandles();
        }
        else
        {
            Report("launcher.game.damagedfile");
            ZP::LogF(L"Error to ShellExecute : %d", r);
            ShowMessage(ZP::FormatWide(kMessageChars, L"%s(E:90002. Shell)[%d]",
                                       StringEntry(kEntryGameStartFailed), r)
                            .c_str(),
                        kMessageNotice);
        }
    }
    // The after-application script function gets the new process id as its number. It runs only
    // after a successful start with a live script, and its result is ignored.
    if (started && !m_afterApplicationFunction.empty() && ScriptRunning())
        CallScriptWithNumber(m_afterApplicationFunction, processId);

    const std::wstring recordArgument = info ? info->GetWide(kGameArgument) : std::wstring();
    if (!recordArgument.empty())
        ZP::LogF(L"Start App : %s %s", path.c_str(), recordArgument.c_str());
    else
        ZP::LogF(L"Start App : %s", path.c_str());
    // The code of whichever start ran last, so a successful shell fallback returns ok.
    return r;
}

// ---- self-update and install check ---------------------------------------------------------------

int CDefaultLauncherImplement::CheckLauncherUpdateAndRestart()
{
    return ::CheckLauncherUpdateAndRestart(m_connector, m_initFunction.c_str());
}

int CDefaultLauncherImplement::CheckInstall()
{
    ZP::LogF(L"Check Install");
    CGameInfoManagerBase* manager = Manager();
    if (!manager) return ZP::kErrorInvalidPointer;
    // When the registry cannot supply the install, the install runs (the script's function if set,
    // else the default). The registry is then read again, and a second failure is returned as is.
    if (manager->PrepareFromRegistry() != ZP::kResultOk)
    {
        int r = m_installFunction.empty() ? InstallApplication_Default() : CallScript(m_installFunction);
        if (r != ZP::kResultOk)
        {
            ZP_LOG_ERROR(r, "CDefaultLauncherImplement::CheckInstall");
            return r;
        }
        r = manager->PrepareFromRegistry();
        if (r != ZP::kResultOk) return r;
    }
    // The addon function runs after both paths, whether the game was installed before or only now.
    int r = m_installAddonFunction.empty() ? ZP::kResultOk : CallScript(m_installAddonFunction);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CDefaultLauncherImplement::CheckInstall");
        return r;
    }
    return ZP::kResultOk;
}

int CDefaultLauncherImplement::CheckInstallVM()
{
    ZP::LogF(L"Check InstallVM");
    CGameInfoManagerBase* manager = Manager();
    if (!manager) return ZP::kErrorInvalidPointer;
    // Returns ok without any dialog when the registry already supplies the install.
    if (manager->PrepareFromRegistry() == ZP::kResultOk) return ZP::kResultOk;

    CFWLauncherGUI* window = Window();
    // The window closes below on the program's behalf, not the player's.
    if (window) window->SetCloseLock(1);
    if (ShowMessage(kNotInstalledQuestion, kMessageYesNo) == kMessageAnswerYes)
    {
        Report("launcher.start.fail.moveinstallpage");
        CGameInfo* info = manager->GetGameInfo();
        std::wstring page = info ? info->GetWide(kGameInstallUrl) : std::wstring();
        platform::process::Process opener;
        // The result of opening the page is only logged: the launcher ends below whatever
        // happened.
        int r = platform::process::ShellOpen(page, L"", opener);
        ZP::LogF(L"Open install page : %s (%d)", page.c_str(), r);
    }
    else
    {
        Report("launcher.start.fail.cancelinstall");
    }
    if (window) window->CloseLauncher();
    // Both answers end the process with code 0.
    EndProcess(0);
    return 0;
}

int CDefaultLauncherImplement::InstallApplication_Default()
{
    ZP::LogF(L"InstallApplication_Default");
    CGameInfoManagerBase* manager = Manager();
    if (!manager) return ZP::kErrorInvalidPointer;
    uint32_t size = 0;
    {
        ZP::CFileHttp http;
        // The size stays 0 when the full client cannot be opened, and the folder picker then gets
        // 0 as the required bytes.
        if (http.Open(manager->GetField(kFieldFullClient).c_str(), ZP::kModeRead, 0) == ZP::kResultOk)
            size = http.GetSize();
        http.Close();
    }
    std::wstring folder;
    bool chosen = GetSelectedFolder_ForInstall(folder, size);
    std::wstring local = folder + L"\\" + manager->GetField(kFieldInstallFile);
    // A folder nobody chose may hold a stale installer of that name: never resume into it.
    if (!chosen && ZP::FileExists(local)) ZP::DeleteFile(local);
    int r = InstallApplication(folder);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CDefaultLauncherImplement::InstallApplication_Default");
        return r;
    }
    return ZP::kResultOk;
}

bool CDefaultLauncherImplement::GetSelectedFolder_ForInstall(std::wstring& folder, uint32_t requiredBytes)
{
    return true;
}

int CDefaultLauncherImplement::InstallApplication(const std::wstring& folder)
{
    CGameInfoManagerBase* manager = Manager();
    if (!manager) return ZP::kErrorInvalidPointer;
    CFWLauncherGUI* window = Window();
    // The same composition as InstallApplication_Default's local path, so the file checked there
    // is the one downloaded here.
    std::wstring path = folder + L"\\" + manager->GetField(kFieldInstallFile);
    if (window) window->SetTextFromStringTable(kTextStatus, kEntryInstallerDownload);
    int r = DownloadClient_InstallVersion(manager->GetField(kFieldFullClient).c_str(), path.c_str());
    if (r != ZP::kResultOk)
    {
        // A refused signature has been explained already.
        if (!IsSignatureRefusal(r))
            ShowMessage(
                ZP::FormatWide(kMessageChars, L"%s(E:90008))[%d]", StringEntry(kEntryInstallerFailed), r)
                    .c_str(),
                kMessageNotice);
        ZP_LOG_ERROR(r, "CDefaultLauncherImplement::InstallApplication");
        return r;
    }
    if (window) window->SetTextFromStringTable(kTextStatus, kEntryInstallerRuns);
    // Marked executable before the start below.
    platform::fs::MarkExecutable(path);
    // Through the shell: an installer that needs an administrator's rights gets the elevation
    // prompt, where a plain process start would fail.
    IShellExecute installer;
    r = installer.CreateCurrentProcess(path.c_str(), nullptr);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CDefaultLauncherImplement::InstallApplication");
        return r;
    }
    // Minimised only after a successful start, so a failed start leaves the window as it was.
    if (window) window->SetShowState(kShowMinimised);
    WaitForProgram(installer);
    installer.CloseProcessHandles();
    if (window)
    {
        window->SetShowState(kShowRestored);
        window->SetTextFromStringTable(kTextStatus, kEntryInstallerDone);
    }
    // The installer's exit code is not examined. Ok means the installer started and the wait
    // ended, by the installer finishing or by a stop request.
    return ZP::kResultOk;
}

// ---- distribution packages -----------------------------------------------------------------------

int CDefaultLauncherImplement::UpdateDistPackages()
{
    CGameInfoManagerBase* manager = Manager();
    CGameInfo* info = manager ? manager->GetGameInfo() : nullptr;
    if (!info) return ZP::kResultOk;
    int index = 0;
    for (const auto& package : info->GetDistPackageInfos())
    {
        // The number counts every entry, null ones included, so a logged number is the package's
        // position in the list.
        int number = index++;
        if (!package) continue;
        // The URL, the file name and the check function name must all be set. The argument text is
        // optional.
        if (!package->strCustomCheckFunctionName.is_set() || !package->strInstallFileName.is_set() ||
            !package->strInstallFileURL.is_set())
        {
            ZP::LogWarnF(L"It doesn't have enough information for distPackage(%d).", number);
            continue;
        }
        IScriptRunner* script = GetCurrentScript();
        int present = script ? script->CallScriptFunction(package->strCustomCheckFunctionName.c_str()) : -1;
        // Only a check result of 0 installs the package. Any other result skips it, including the
        // -1 given when there is no script runner.
        if (present != 0) continue;
        // Any other failure leaves the game playable without the package; a program that is not
        // the one the server's key vouches for means the server cannot be trusted for this run.
        int r = UpdateDistPackageContents(*package, manager);
        // Any other failure is dropped and the loop goes on with the next package.
        if (IsSignatureRefusal(r)) return r;
    }
    return ZP::kResultOk;
}

int CDefaultLauncherImplement::UpdateDistPackageContents(const sDistributePackageInfo& package,
                                                         CGameInfoManagerBase* manager)
{
    std::wstring url = ScriptTextToWide(package.strInstallFileURL.c_str());
    std::wstring name = ScriptTextToWide(package.strInstallFileName.c_str());
    std::wstring arguments = ScriptTextToWide(package.strInstallFileNameArguments.c_str());
    std::wstring source = url + L"/" + name;
    std::wstring target = manager->GetField(kFieldInstallDir) + L"\\" + name;

    uint32_t progress = 0;
    IHttpDownloader downloader;
    // Unlike the installer download, this is a direct download with no resume from an existing
    // file.
    int r = downloader.DownloadDirectFileToLocalFile(source.c_str(), target.c_str(), &progress);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CDefaultLauncherImplement::UpdateDistPackageContents");
        return r;
    }
    if ((r = CheckDownloadedProgram("CDefaultLauncherImplement::UpdateDistPackageContents", source.c_str(),
                                    target.c_str())) != ZP::kResultOk)
        return r;
    platform::fs::MarkExecutable(target);
    IShellExecute shell;
    r = shell.CreateCurrentProcess(
        target.c_str(), package.strInstallFileNameArguments.is_set() ? arguments.c_str() : nullptr);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CDefaultLauncherImplement::UpdateDistPackageContents");
        return r;
    }
    CFWLauncherGUI* window = Window();
    if (window) window->SetShowState(kShowMinimised);
    WaitForProgram(shell);
    if (window) window->SetShowState(kShowRestored);
    shell.CloseProcessHandles();
    // After a pause of kPackageSettle, the check function runs again. Its result is ignored, and
    // the downloaded program is deleted regardless.
    std::this_thread::sleep_for(kPackageSettle);
    if (IScriptRunner* script = GetCurrentScript())
        script->CallScriptFunction(package.strCustomCheckFunctionName.c_str());
    ZP::DeleteFile(target);
    return ZP::kResultOk;
}

// ---- installer download --------------------------------------------------------------------------

int CDefaultLauncherImplement::DownloadInstallFile(const char* url, const char* localPath)
{
    // A null from the script is refused before any conversion.
    if (!url || !localPath)
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidFileName, "CDefaultLauncherImplement::DownloadInstallFile");
        return ZP::kErrorInvalidFileName;
    }
    // Both texts are cut to info_limits::kTextChars characters in the script's code page.
    std::wstring wideUrl = ScriptTextToWide(url);
    std::wstring widePath = ScriptTextToWide(localPath);
    return DownloadClient_InstallVersion(wideUrl.c_str(), widePath.c_str());
}

int CDefaultLauncherImplement::DownloadClient_InstallVersion(const wchar_t* url, const wchar_t* path)
{
    constexpr const char* kOperation = "CDefaultLauncherImplement::DownloadClient_InstallVersion";
    ZP::LogF(L"Download InstallVersion");
    CFWLauncherGUI* window = Window();
    if (!url || !path)
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidFileName, kOperation);
        return ZP::kErrorInvalidFileName;
    }

    ZP::CFile local;
    uint32_t start = 0;
    int r;
    // An existing file is opened for reading and writing, and its size becomes the resume point. A
    // new file is created with start 0.
    if (ZP::FileExists(path))
    {
        r = local.Open(path, ZP::kModeReadWrite, 0);
        if (r == ZP::kResultOk) start = local.GetSize();
    }
    else
    {
        r = local.Open(path, ZP::kModeCreate, 0);
    }
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, kOperation);
        return r;
    }
    ZP::LogF(L"Download... %d", static_cast<int>(start));

    ZP::LogF(L"Download URL : %s", url);
    ZP::CFileHttp http;
    r = http.Open(url, ZP::kModeRead, 0);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, kOperation);
        return r;
    }
    ZP::LogF(L"HttpFile Open Success");
    if (window) window->SetText(kTextStatus, kInstallerDownloadStarts);
    const uint32_t total = http.GetSize();

    r = ZP::kResultOk;
    // Example: 10 MB present and 10 MB reported gives no transfer, but the signature check below
    // still runs. A reported total of 0 also takes this branch.
    if (start >= total)
    {
        ZP::LogF(L"Download is already completed");
        if (window)
        {
            window->SetProgress(kBarTotal, 100);
            window->SetProgress(kBarCurrentFile, 100);
        }
    }
    else
    {
        // The one copy every download uses: a part already here is continued with a range
        // request (or dropped when the server sends everything again), a connection cut on the way
        // is asked again from where it stopped, and a server that stalls or only drips is given up
        // under the transfer limits.
        class CInstallerProgress : public ZP::ICopyListener
        {
        public:
            CInstallerProgress(CDefaultLauncherImplement& owner, CFWLauncherGUI* window)
                : m_owner(owner), m_window(window)
            {
            }
            bool StopRequested() override { return m_owner.StopRequested(); }
            void OnPiece(uint32_t total, uint32_t done, uint32_t) override
            {
                if (!m_window || total == 0) return;
                // Computed in 64 bits because done * 100 overflows 32 bits above about 42.9
                // million bytes. Example: 3,000,000,000 of 4,000,000,000 gives 75.
                const int percent = static_cast<int>(static_cast<uint64_t>(done) * 100 / total);
                // The bars move with the figures, so both tell the same count.
                std::optional<std::wstring> figures = m_figures.Update(done, total);
                // The text and the bars change only when Update returns a text.
                if (!figures) return;
                m_window->SetTransferText(figures->c_str());
                m_window->SetProgress(kBarTotal, percent);
                m_window->SetProgress(kBarCurrentFile, percent);
            }
            void OnRestart() override { ZP::LogF(L"The server sends the installer from its start"); }
            void OnAskAgain(uint32_t held, uint32_t total, int code, int attempt) override
            {
                ZP::LogF(L"The connection was cut at %d of %d bytes [ErrCode:%d]: asking again (%d)",
                         static_cast<int>(held), static_cast<int>(total), code, attempt);
            }

        private:
            CDefaultLauncherImplement& m_owner;
            CFWLauncherGUI* m_window;
            CTransferFigures m_figures;
        } progress(*this, window);
        ZP::LogF(L"Will Download %d bytes", static_cast<int>(total - start));
        // Writing continues after the bytes already in the file; a Seek that lands elsewhere fails
        // the download.
        if (local.Seek(start) != start)
            r = ZP::kErrorFileWrite;
        else
        {
            ZP::CFileCopyTarget target(&local, 0, true);
            // Receives how far the copy got, and a failure logs it against the total.
            uint32_t held = start;
            r = ZP::CopyResumable(
                &http, target,
                {.held = start, .total = total, .block = kInstallerBlock, .askAgainAfterCut = true},
                &progress, &held);
            if (r != ZP::kResultOk)
            {
                ZP_LOG_ERROR(r, kOperation);
                ZP::LogF(L"Accident : read(%d), real(%d)", static_cast<int>(held), static_cast<int>(total));
            }
        }
    }
    local.Close();
    http.Close();
    // The figures belong to the download: the installer's run that follows is no transfer.
    if (window) window->SetTransferText(L"");
    // A stop request wins even over a finished copy: the result is kErrorDownload, the signature
    // check is skipped and the partial file stays for a later resume.
    if (StopRequested()) return ZP::kErrorDownload;
    // Only a complete download is verified, and a refusal deletes the file.
    if (r == ZP::kResultOk) r = CheckDownloadedProgram(kOperation, url, path);
    return r;
}

// ---- patching and the end of the run -------------------------------------------------------------

int CDefaultLauncherImplement::ProcessPatchSystem()
{
    ZP::LogF(L"Process PatchSystem");
    Report("launcher.patch.start");
    CPatchSystemProcess* patch = m_connector ? m_connector->GetPatchSystem() : nullptr;
    CGameInfoManagerBase* manager = Manager();
    CGameInfo* info = manager ? manager->GetGameInfo() : nullptr;
    // With no patch system, no record or an unloaded record, the run counts as patched and reports
    // the end.
    if (!patch || !info || !info->IsLoaded())
    {
        Report("launcher.patch.end");
        return ZP::kResultOk;
    }
    if (patch->Setup(manager) != ZP::kResultOk)
    {
        if (CFWLauncherGUI* window = Window())
        {
            window->SetTextFromStringTable(kTextStatus, kEntryNoGameInfo);
            window->SetTextFromStringTable(kTextCurrentFile, kEntryNoGameInfo);
        }
        Report("launcher.patch.fail.nogameinfo");
        // A failed setup shows the no-game-info text but returns ok, so the run carries on as if
        // there were nothing to patch.
        return ZP::kResultOk;
    }
    if (StopRequested()) return ZP::kResultOk;
    int r = patch->StartAutoPatchSystem();
    // A failure on the way to the server is asked about: Yes runs the patch again from the files
    // that arrived (the next comparison leaves them out); No ends as any failure does.
    while (r != ZP::kResultOk && !StopRequested() &&
           AskNetworkRetry(m_connector ? m_connector->GetStringTable() : nullptr, r))
    {
        // Each retry finalizes and sets up again before the next start. A failed setup ends the
        // loop with its own code.
        patch->Finalize();
        if ((r = patch->Setup(manager)) != ZP::kResultOk) break;
        r = patch->StartAutoPatchSystem();
    }
    if (r == ZP::kResultOk)
    {
        Report("launcher.patch.end");
        return ZP::kResultOk;
    }
    ZP_LOG_ERROR(r, "CDefaultLauncherImplement::ProcessPatchSystem");
    return r;
}

int CDefaultLauncherImplement::DoOption(uint32_t index, int state)
{
    // Out-of-range indexes give kErrorInvalidPointer.
    if (index >= kOptionCount) return ZP::kErrorInvalidPointer;
    if (m_optionFunctions[index].empty()) return ZP::kResultOk;
    // A function name with no live script gives -1.
    if (!ScriptRunning()) return -1;
    return CallScriptWithNumber(m_optionFunctions[index], state);
}

int CDefaultLauncherImplement::FinishLauncher(int result)
{
    if (result == ZP::kResultOk)
    {
        CFWLauncherGUI* window = Window();
        for (uint32_t i = 0; i < kOptionCount; ++i)
            DoOption(i, window && window->GetCheckBoxCheck(static_cast<uint16_t>(i)) ? 1 : 0);
        int r = DoApplication();
        if (r == ZP::kResultOk)
        {
            ZP::LogF(L"Normal Close.");
            return ZP::kResultOk;
        }
        // A failed game start replaces the ok result, and the failure is logged and returned.
        result = r;
    }
    ZP::LogWarnF(L"Abnormal close. %s", ZP::GetMessageText(result));
    return result;
}

void CDefaultLauncherImplement::OnThreadProcessEnd(int result)
{
    if (result == ZP::kResultOk)
        ZP::LogF(L"Normal Close.");
    else
        ZP::LogWarnF(L"Abnormal close. %s", ZP::GetMessageText(result));
    CFWLauncherGUI* window = Window();
    if (!window) return;
    // A full disk of the patch run names its folder and the room it lacked.
    CPatchSystemProcess* patch = m_connector ? m_connector->GetPatchSystem() : nullptr;
    window->SetFailureDetail(
        result == ZP::kErrorDiskFull && patch ? patch->Downloader().FailedSubject().c_str() : L"");
    // Called last, after the detail is set.
    window->OnPatchFinished(result);
}
