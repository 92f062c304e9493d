/*
 * Provides script-callable global functions for shortcuts, the Windows version name, and the
 * install folder and terms dialog. Script strings are widened with the script's code page. Text
 * results go back through ResultBuffer via SetResult. ShowSelectPath_Terms_Dialog builds a request
 * from its arguments, the game information manager and the launcher's check boxes, then runs the
 * modal dialog through RunInstallDialog. On agreement it writes the folder and check box states
 * back and makes sure the folder exists.
 */
#include "launcher/script/FernwayLauncherGlobalFunction.h"

#include "launcher/gui/CreateShortcut.h"
#include "launcher/gui/DefaultGUISetup.h"
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/gui/InstallDialog.h"
#include "launcher/gui/LauncherGUI.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/process/WindowsOSVersion.h"
#include "launcher/script/ScriptText.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

namespace
{
// Error lines of these functions name the module they came from, whatever file holds them now.
constexpr const char* kSourceName = "FernwayLauncherScript";
} // namespace

bool CFernwayLauncherGlobalFunction::CreateShortcut(int kind, const char* target, const char* shortcutPath,
                                                    const char* iconFile, int iconIndex,
                                                    const char* operation, int line)
{
    // All three strings are widened with the same code page. A failed Create is logged as
    // kErrorFileCreate under kSourceName with the caller's operation name, and the function
    // returns false.
    unsigned codePage = CodePage();
    std::wstring wideTarget = script_text::ToWide(target, codePage);
    std::wstring widePath = script_text::ToWide(shortcutPath, codePage);
    std::wstring wideIcon = script_text::ToWide(iconFile, codePage);
    ICreateShortcut maker;
    maker.SetIcon(wideIcon.c_str(), iconIndex);
    // The error line names what failed: the shortcut file could not be written.
    int r = maker.Create(kind, wideTarget.c_str(), widePath.c_str()) ? ZP::kResultOk : ZP::kErrorFileCreate;
    if (r == ZP::kResultOk) return true;
    ZP::LogErrorLine(r, kSourceName, operation, line);
    return false;
}

bool CFernwayLauncherGlobalFunction::CreateFileShortcut(const char* target, const char* shortcutPath,
                                                        const char* iconFile, int iconIndex)
{
    // The file and URL variants differ only in the shortcut kind and the operation name they
    // report.
    return CreateShortcut(kShortcutFile, target, shortcutPath, iconFile, iconIndex,
                          "CFernwayLauncherGlobalFunction::CreateFileShortcut", 254);
}

bool CFernwayLauncherGlobalFunction::CreateURLShortcut(const char* target, const char* shortcutPath,
                                                       const char* iconFile, int iconIndex)
{
    return CreateShortcut(kShortcutUrl, target, shortcutPath, iconFile, iconIndex,
                          "CFernwayLauncherGlobalFunction::CreateURLShortcut", 274);
}

const char* CFernwayLauncherGlobalFunction::GetWindowsOSVersionString()
{
    ResultBuffer[0] = '\0';
    IWindowsOSVersion version;
    version.Detect();
    // The detected version index is mapped to a fixed name, which is logged as narrow text and
    // widened with a fixed code page rather than the script's.
    const char* name = IWindowsOSVersion::IndexName(version.GetVersionIndex());
    ZP::LogF(L"GetWindowsOSVersionString : %hs", name);
    return SetResult(script_text::ToWide(name, 65001));
}

bool CFernwayLauncherGlobalFunction::RunInstallDialog(sInstallDialogRequest& request)
{
    // Without a GUI or its launcher window, no dialog is shown and the call reports no agreement.
    CFWLauncherGUI* gui = m_connector ? m_connector->GetLauncherGUI() : nullptr;
    auto* owner = static_cast<platform::ui::CWindow*>(gui ? gui->GetLauncherWindow() : nullptr);
    if (!owner) return false;
    CFernwayLauncherInstallDialog dialog(owner->SharedBackend(), m_connector);
    dialog.SetOwner(owner);
    // Dialog settings are applied only when the GUI is a CFWLauncherDialog that has a GUI setup.
    if (auto* window = dynamic_cast<CFWLauncherDialog*>(gui); window && window->GetGUISetup())
        dialog.SetGUISetup(&window->GetGUISetup()->GetSettings());
    dialog.SetInstallFolder(request.folder);
    dialog.SetRequiredBytes(request.requiredBytes);
    dialog.SetTermsSource(request.termsSource);
    dialog.SetFolderSuffix(request.folderSuffix);
    for (unsigned i = 0; i < CInstallDialog::kOptionCount; ++i)
        dialog.SetOptionState(i, request.options[i] ? 1 : 0);
    // Any outcome other than kInstallAgreed leaves the request as it was.
    if (dialog.DoModal() != kInstallAgreed) return false;
    request.folder = dialog.GetInstallFolder();
    for (unsigned i = 0; i < CInstallDialog::kOptionCount; ++i)
        request.options[i] = dialog.GetOptionState(i) == 1;
    return true;
}

const char* CFernwayLauncherGlobalFunction::ShowSelectPath_Terms_Dialog(const char* text, int number,
                                                                        const char* terms)
{
    ZP::LogF(L"ShowSelectPath_Terms_Dialog");
    // A null text or terms argument returns null before ResultBuffer is touched.
    if (!text || !terms) return nullptr;
    ResultBuffer[0] = '\0';
    unsigned codePage = CodePage();
    sInstallDialogRequest request;
    request.folder = script_text::ToWide(text, codePage);
    // The number is cast to uint32_t, so a negative value wraps; for example, -1 becomes
    // 4294967295.
    request.requiredBytes = static_cast<uint32_t>(number);
    request.termsSource = script_text::ToWide(terms, codePage);
    CGameInfoManagerBase* manager = m_connector ? m_connector->GetGameInfoManager() : nullptr;
    if (auto* defaults = dynamic_cast<CDefaultGameInfoManager*>(manager))
        request.folderSuffix = defaults->GetRegistryName(kRegProduct) + L"\\" + defaults->GetGameId();
    CFWLauncherGUI* window = m_connector ? m_connector->GetLauncherGUI() : nullptr;
    // The first three check boxes seed the options. Without a window, all three start false.
    for (uint16_t i = 0; i < 3; ++i)
        request.options[i] = window && window->GetCheckBoxCheck(i);

    if (!RunInstallDialog(request)) return nullptr;

    SetResult(request.folder);
    // Check box states are written back only after the user agreed, and only when there is a
    // window.
    if (window)
        for (uint16_t i = 0; i < 3; ++i)
            window->SetCheckBoxCheck(i, request.options[i]);
    // A missing folder is created along with its parents. If that fails, the call returns null
    // even though ResultBuffer already holds the folder.
    if (!ZP::FolderExists(request.folder) && !ZP::CreateFolderTree(request.folder)) return nullptr;
    return ResultBuffer;
}
