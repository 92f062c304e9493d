/*
 * Runs the launcher from start-up to teardown. The constructor records the arguments and installs
 * the resource manager. InitInstance asks for elevation; InitializeFramework then has the base
 * class make the components through the Create functions here, hands the GUI setup to the window
 * and the implementation, loads the resource module, string table and message box in that order,
 * and checks the game information and whether another launcher runs. The window then runs modally
 * until it closes, and ExitInstance undoes the framework. The remaining members answer the window,
 * the updater and the script through the connector; RequestClose may come from another thread, so
 * the dialog pointer and the close flag are atomic.
 */
#include "launcher/program/FernwayLauncher.h"

#include "launcher/app/BuildSettings.h"
#include "launcher/app/LauncherLog.h"
#include "launcher/app/MessageBox.h"
#include "launcher/app/StringTable.h"
#include "launcher/components/ProcessStatus.h"
#include "launcher/gui/CurrentResourceModule.h"
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/DefaultGUISetup.h"
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/gui/LauncherOptions.h"
#include "launcher/gui/SkinMessageBox.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/info/LauncherInfo.h"
#include "launcher/patch/PatchSystemProcess.h"
#include "launcher/program/SkinSources.h"
#include "launcher/report/ActionReport.h"
#include "launcher/restart/RestartProcessClone.h"
#include "launcher/script/FernwayLauncherScript.h"
#include "launcher/workflow/LauncherImplement.h"
#include "launcher/workflow/LauncherUpdater.h"
#include "platform/desktop/WindowList.h"
#include "platform/fs/FileSystem.h"
#include "platform/net/AllowedHosts.h"
#include "platform/process/CommandLine.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/Backend.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

#include <utility>

namespace
{
// String table entries for the notices below; a missing table or entry gives an empty text, to
// which the error marker is still appended.
constexpr unsigned kEntryGameInfoFailed = 23;
constexpr unsigned kEntryGameInfoNotDownloaded = 26;
constexpr unsigned kEntryAlreadyRunning = 30;

// The window's options 0 and 1 done by the launcher itself, after the script's option function
// (which CFWLImplement::DoOption has already run, so the options get no hook here).
class CVelmoraImplement : public CFWLImplement
{
public:
    // Set only after the framework has made this implementation, because the GUI setup is created
    // afterwards; until then m_setup stays null.
    void SetGUISetup(CDefaultGUISetup* setup) { m_setup = setup; }

protected:
    int ApplyOption(uint32_t index) override
    {
        // A fresh options object per call, tied to the connector and the current GUI setup.
        CLauncherOptions options(m_connector, m_setup, nullptr);
        return options.DoOption(index, true);
    }

private:
    CDefaultGUISetup* m_setup = nullptr;
};

// Windows gives the program's path with backslashes: looking for "/" only would make the current
// folder the launcher's folder.
std::wstring ExecutableFolder()
{
    std::wstring exe = platform::fs::ExecutablePath();
    // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, so a bare name
    // yields an empty folder; "C:\Games\Launcher.exe" yields "C:\Games\" with its trailing
    // separator.
    return exe.substr(0, exe.find_last_of(L"/\\") + 1);
}

// A null table or an entry the table lacks both give an empty string rather than a null pointer.
std::wstring Entry(CLauncherStringTable* table, unsigned id)
{
    const wchar_t* text = table ? table->GetString(id) : nullptr;
    return text ? text : L"";
}
} // namespace

CFernwayLauncher::CFernwayLauncher(sElevationProbe elevation) : m_elevation(std::move(elevation))
{
    // Element 0 is the program itself and is skipped; each later argument is followed by a space,
    // so [prog, a, b] gives "a b ".
    std::vector<std::wstring> arguments = platform::process::OwnArguments();
    for (size_t i = 1; i < arguments.size(); ++i)
        m_arguments += arguments[i] + L" ";
    // The log is set up before the first log line below.
    SetupLauncherLog();
    m_resources = std::make_unique<CCustomResourceManager>();
    ZP::LogF(L"Initialize InstallDialog");
    SetCurrentResourceManager(m_resources.get());
    FillDefaultResourceIds(*m_resources);
}

CFernwayLauncher::~CFernwayLauncher()
{
    // The installed message box holds this object as its connector, so it is removed before this
    // object goes.
    RemoveMessageBox();
    // Cleared only if no other manager has replaced this one as the current one.
    if (GetCurrentResourceManager() == m_resources.get()) SetCurrentResourceManager(nullptr);
}

int CFernwayLauncher::InitInstance()
{
    // The window's toolkit starts while the launcher reads its resources and game information.
    if (!m_backend) platform::ui::PrepareWindowBackend();
    // Any result other than ok ends the run with 0 before any component exists, including the case
    // where an elevated copy was started instead.
    if (AskElevation() != ZP::kResultOk) return 0;
    int r = InitializeFramework();
    if (r == ZP::kResultOk)
    {
        CFWLauncherDialog* dialog = m_dialog.load();
        // A close request that arrived during start-up skips the window altogether.
        if (dialog && !m_closeRequested.load()) dialog->DoModal();
        // Returns 0 whether or not the window ran.
        return 0;
    }
    ZP_LOG_ERROR(r, "CFernwayLauncher::InitInstance");
    return r;
}

void CFernwayLauncher::ExitInstance()
{
    FinalizeFramework();
}

int CFernwayLauncher::AskElevation()
{
    return CheckElevation(m_elevation, platform::fs::ExecutablePath(), m_arguments);
}

int CFernwayLauncher::InitializeFramework()
{
    const char* operation = "CFernwayLauncher::InitializeFramework";
    // The base class makes the components through the Create functions below; the window and the
    // implementation must exist before the setup is handed to them.
    int r = CFWLauncherApp::InitializeFramework();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, operation);
        return r;
    }

    m_setup = std::make_unique<CDefaultGUISetup>();
    r = m_setup->Initialize();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, operation);
        return r;
    }
    // The dialog and the implementation were made without a setup, so each gets it now; the
    // dynamic_cast leaves any other implementation type untouched.
    m_setup->SetConnector(this);
    if (CFWLauncherDialog* dialog = m_dialog.load()) dialog->SetGUISetup(m_setup.get());
    if (auto* implement = dynamic_cast<CVelmoraImplement*>(m_implement))
        implement->SetGUISetup(m_setup.get());

    // Order matters: the string table is read from the resource module, and the message box that
    // ShowMessage uses below needs the setup and the resource manager.
    r = LoadResourceModule();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, operation);
        return r;
    }
    r = InitializeStringTable();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, operation);
        return r;
    }
    r = InitializeMessageBox();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, operation);
        return r;
    }

    // The position source reads from the resource module loaded above.
    m_positions = std::make_unique<CResourceWindowPositions>(m_resources.get());
    if (CFWLauncherDialog* dialog = m_dialog.load()) dialog->SetPositionSource(m_positions.get());

    // CreateGameInfoManager always makes a CFWLGameInfoManager, which is what makes this
    // static_cast hold.
    auto* manager = static_cast<CFWLGameInfoManager*>(m_gameInfo);
    r = manager->PrepareGameInfo();
    // The installer address is checked only once the game information is prepared; either failure
    // shows the same notice.
    if (r == ZP::kResultOk) r = CheckInstallHost(manager->GetField(kFieldFullClient));
    // Built before the check so that both failures share it: the entry text followed by its error
    // marker.
    std::wstring text = Entry(m_stringTable, kEntryGameInfoFailed) + L"(E:90003)";
    if (r != ZP::kResultOk)
    {
        ShowMessage(text.c_str(), kMessageNotice);
        ZP_LOG_ERROR(r, operation);
        return r;
    }

    text = Entry(m_stringTable, kEntryGameInfoNotDownloaded) + L"(E:90007)[GI]";
    r = manager->PrepareGameInfoData();
    // Only these three results stop start-up here; any other failure shows a notice and start-up
    // goes on.
    if (r == ZP::kErrorSignatureMissing || r == ZP::kErrorSignatureBad || r == ZP::kErrorDownloadTooLarge)
    {
        // The game information is a script: one the pinned key does not vouch for ends the run here.
        text += L"[" + std::to_wstring(r) + L"] " + ZP::GetMessageText(r);
        ShowMessage(text.c_str(), kMessageNotice);
        ZP_LOG_ERROR(r, operation);
        return r;
    }
    if (r != ZP::kResultOk) ShowMessage(text.c_str(), kMessageNotice);

    // The process check looks for the launcher executable named in the restart settings; ok means
    // start-up is complete.
    m_processStatus->SetLauncherFileName(m_restart->GetSettings().launcherExecutable.c_str());
    r = m_processStatus->CheckProcess();
    text = Entry(m_stringTable, kEntryAlreadyRunning) + L"(E:90011)";
    if (r == ZP::kResultOk) return r;

    // The report is only sent when game information exists; its host, environment and member
    // number come from it, converted to UTF-8.
    if (CGameInfo* info = manager->GetGameInfo())
    {
        ActionReport(platform::text::WideToUtf8(info->GetWide(kGameBIUrl)), "launcher.start.fail.areadyrun",
                     platform::text::WideToUtf8(info->GetWide(kGameEnv)),
                     platform::text::WideToUtf8(manager->GetMemberNo()), "1");
    }
    // The player who started the launcher again is looking for the one that runs: it comes forward
    // first, and the notice then shows above it.
    if (!platform::desktop::RaiseOtherProcessWindow(kLauncherWindowTitle))
        ZP::LogF(L"No window of the running launcher to bring forward");
    ShowMessage(text.c_str(), kMessageNotice);
    ZP_LOG_ERROR(r, operation);
    return r;
}

int CFernwayLauncher::CheckInstallHost(const std::wstring& installUrl)
{
    // Any web page can hand the launcher an installer address, and the game information beside it
    // runs as a script here: only the servers this launcher was built for may provide it.
    std::wstring reason;
    // The check fills reason on refusal, and that reason goes into the log line.
    if (platform::net::IsAllowedInstallUrl(installUrl, LauncherAllowedHosts(), reason)) return ZP::kResultOk;
    ZP::LogF(L"Refused InstallUrl : %s (%s)", installUrl.c_str(), reason.c_str());
    return ZP::kErrorHandOffHostRefused;
}

int CFernwayLauncher::LoadResourceModule()
{
    CLauncherInfo* info = m_restart->GetLauncherInfo();
    // An empty current path becomes the executable's folder, ending in a separator, and is stored
    // so later calls see it.
    if (info->GetCurrentPath().empty()) info->SetCurrentPath(ExecutableFolder().c_str());
    // The second argument tells the loader whether the restart process is of the clone module
    // type.
    return ::LoadResourceModule(info->GetCurrentPath(), m_restart->GetModuleType() == kModuleTypeClone);
}

int CFernwayLauncher::InitializeStringTable()
{
    IWindowResourceLoader loader;
    std::unique_ptr<char[]> buffer;
    size_t size = 0;
    // The CSV resource's id comes from the resource manager's table; any load failure is reported
    // as the generic fail code.
    if (loader.LoadCustomWindowResource(GetResourceModule(), m_resources->GetResourceId(kResStringTable),
                                        kResourceTypeCsv, buffer, &size) != ZP::kResultOk)
    {
        ZP_LOG_ERROR(ZP::kResultFail, "CFernwayLauncher::InitializeStringTable");
        return ZP::kResultFail;
    }
    int r = GetStringTable()->Load(buffer.get(), size);
    if (r != ZP::kResultOk) ZP_LOG_ERROR(r, "CFernwayLauncher::InitializeStringTable");
    return r;
}

int CFernwayLauncher::InitializeMessageBox()
{
    ZP::LogF(L"Initialize MessageBox");
    // The message box and its skin share the window backend and the resource manager; the box is
    // installed process-wide, and this always reports ok.
    auto box = std::make_shared<CSkinMessageBox>(
        m_backend, std::make_shared<CResourceMessageBoxSkin>(m_resources.get()));
    box->SetConnector(this);
    box->SetGUISetup(m_setup.get());
    InstallMessageBox(box);
    return ZP::kResultOk;
}

int CFernwayLauncher::FinalizeFramework()
{
    // The base class deletes the window, so the pointer is cleared first: a RequestClose from
    // another thread then finds no dialog rather than a deleted one.
    m_dialog.store(nullptr);
    ReleaseResourceModule();
    // The setup outlives the components that were given a pointer to it and is finalised only
    // after they are gone.
    CFWLauncherApp::FinalizeFramework();
    if (m_setup)
    {
        m_setup->Finalize();
        m_setup.reset();
    }
    return ZP::kResultOk;
}

CFWLauncherGUI* CFernwayLauncher::CreateLauncherGUI()
{
    // The backend is made once and shared by the dialog and, later, the message box.
    if (!m_backend) m_backend = platform::ui::CreateWindowBackend();
    auto* dialog = new CFWLauncherDialogEx(m_backend);
    dialog->SetLinks(this);
    m_dialog.store(dialog);
    // The patch system gets the dialog as its window sink only if it was made already;
    // ClearPatchSystemWindow unhooks it again.
    if (m_patch) m_patch->SetWindowSink(dialog);
    return dialog;
}

CRestartProcess* CFernwayLauncher::CreateRestartProcess()
{
    auto* restart = new CRestartProcessClone();
    // Settings that fail to apply give null, which the framework treats as this component not
    // being made.
    if (restart->SetSettings(LauncherRestartSettings()) != ZP::kResultOk)
    {
        delete restart;
        return nullptr;
    }
    return restart;
}

CLauncherUpdater* CFernwayLauncher::CreateUpdater()
{
    return new CDefaultLauncherUpdater();
}

CPatchSystemProcess* CFernwayLauncher::CreatePatchSystem()
{
    return new CPatchSystemProcess();
}

CGameInfoManagerBase* CFernwayLauncher::CreateGameInfoManager()
{
    auto* manager = new CFWLGameInfoManager();
    // The registry key and value names and the game information file name the manager uses.
    manager->SetRegistryName(kRegRootKey, L"SOFTWARE\\Quillmark");
    manager->SetRegistryName(kRegProduct, L"Velmora");
    manager->SetRegistryName(kRegInstallDir, L"Install_Dir");
    manager->SetRegistryName(kRegPatcher, L"Patcher");
    manager->SetRegistryName(kRegArgument, L"Argument");
    manager->SetGameInfoFileName(L"GameInfo.dat");
    return manager;
}

CLauncherScript* CFernwayLauncher::CreateScript()
{
    return new CFernwayLauncherScript();
}

CLauncherStringTable* CFernwayLauncher::CreateStringTable()
{
    return new CFWLStringTable();
}

CProcessStatus* CFernwayLauncher::CreateProcessStatus()
{
    return new CDefaultProcessStatus();
}

CLauncherImplement* CFernwayLauncher::CreateImplement()
{
    auto* implement = new CVelmoraImplement();
    // The updater tells the implementation how its run ended.
    if (m_updater) m_updater->SetCompletionListener(implement);
    return implement;
}

int CFernwayLauncher::StartUpdater()
{
    // Without an updater, the invalid-pointer code instead of a start.
    return m_updater ? m_updater->Start() : ZP::kErrorInvalidPointer;
}

void CFernwayLauncher::StopUpdater()
{
    if (m_updater) m_updater->ForceTerminate();
}

void CFernwayLauncher::ClearPatchSystemWindow()
{
    if (m_patch) m_patch->SetWindowSink(nullptr);
}

int CFernwayLauncher::DoApplication()
{
    return m_implement ? m_implement->DoApplication() : ZP::kErrorInvalidPointer;
}

int CFernwayLauncher::DoOption(uint16_t index, bool checked)
{
    // The checked state is passed on as 1 or 0.
    return m_implement ? m_implement->DoOption(index, checked ? 1 : 0) : ZP::kErrorInvalidPointer;
}

std::wstring CFernwayLauncher::GetOwnVersion()
{
    return LauncherOwnVersion();
}

bool CFernwayLauncher::IsUpdaterStopRequested()
{
    // False when there is no updater.
    return m_updater && m_updater->IsStopRequested();
}

void CFernwayLauncher::SetSetupText(eGUISetupText field, const std::wstring& text)
{
    // Before InitializeFramework makes the setup, or after teardown, the text is dropped.
    if (!m_setup) return;
    sGUISetupSettings& s = m_setup->GetSettings();
    std::wstring* target = nullptr;
    switch (field)
    {
    case kSetupCheckBoxText01:
        target = &s.CheckBoxText01;
        break;
    case kSetupCheckBoxText02:
        target = &s.CheckBoxText02;
        break;
    case kSetupCheckBoxText03:
        target = &s.CheckBoxText03;
        break;
    case kSetupIEStartPage:
        target = &s.IEStartPage;
        break;
    case kSetupShortcutURL:
        target = &s.ShortcutURL;
        break;
    case kSetupShortcutName:
        target = &s.ShortcutName;
        break;
    case kSetupShortcutIncludeIconFileName:
        target = &s.ShortcutIncludeIconFileName;
        break;
    case kSetupDefaultFont:
        target = &s.DefaultFont;
        break;
    case kSetupNoticeURL:
        target = &s.NoticeURL;
        break;
    // The count names no field: target stays null and the text is ignored.
    case kGUISetupTextCount:
        break;
    }
    // A longer text keeps only its first kGUISetupTextChars characters.
    if (target) *target = text.substr(0, kGUISetupTextChars);
}

void CFernwayLauncher::SetDefaultFontSize(int size)
{
    if (m_setup) m_setup->SetDefaultFontSize(size);
}

void CFernwayLauncher::RequestClose()
{
    ZP::LogF(L"Close requested");
    // The flag is set before the dialog is reached, so an InitInstance that has not yet opened the
    // window never opens it.
    m_closeRequested.store(true);
    if (CFWLauncherDialog* dialog = m_dialog.load()) dialog->TerminateLauncher();
}
