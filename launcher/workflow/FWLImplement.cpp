/*
 * The FW launcher's variant of the default implementation. Its option handling runs the base
 * class's script option function first and then a step of its own for the shortcut and start-page
 * options. Its install-folder choice asks the player before showing a folder picker and falls back
 * to the temporary folder, reporting whether a folder was really chosen.
 */
#include "launcher/info/InfoLimits.h"
#include "launcher/workflow/LauncherImplement.h"

#include "launcher/app/MessageBox.h"
#include "launcher/gui/LauncherGUI.h"
#include "launcher/gui/SelectFolder.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Environment.h"
#include "zpak/log/ZpakLog.h"

namespace
{
constexpr unsigned kEntryChooseInstallFolder = 31;
constexpr uint32_t kOptionShortcut = 0;
constexpr uint32_t kOptionStartPage = 1;
} // namespace

int CFWLImplement::DoOption(uint32_t index, int state)
{
    int r = CDefaultLauncherImplement::DoOption(index, state);
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CFWLImplement::DoOption", 18);
        return r;
    }
    // Only a checked option reaches ApplyOption, and only for the shortcut or start-page index.
    // Every other case stops after the base class's script call succeeded.
    if (!state) return ZP::kResultOk;
    if (index != kOptionShortcut && index != kOptionStartPage) return ZP::kResultOk;
    r = ApplyOption(index);
    if (r != ZP::kResultOk) ZP_LOG_ERROR(r, "CFWLImplement::DoOption", 49);
    return r;
}

int CFWLImplement::ApplyOption(uint32_t index)
{
    return ZP::kResultOk;
}

std::wstring CFWLImplement::SelectFolder(uint32_t requiredBytes)
{
    // Without a window, the picker gets no owner window.
    CFWLauncherGUI* window = Window();
    ISelectFolder picker;
    if (!picker.SelectFolder(
            static_cast<platform::ui::CWindow*>(window ? window->GetLauncherWindow() : nullptr),
            requiredBytes, std::wstring()))
        return std::wstring();
    // An empty result means the picker was cancelled, and the caller then takes the fallback.
    return picker.GetPath();
}

bool CFWLImplement::GetSelectedFolder_ForInstall(std::wstring& folder, uint32_t requiredBytes)
{
    ZP::LogF(L"GetSelectedFolder_ForInstall");
    std::wstring chosen;
    bool answer = false;
    if (ShowMessage(StringEntry(kEntryChooseInstallFolder), kMessageYesNo) == kMessageAnswerYes)
    {
        ZP::LogF(L"Set Install Folder");
        chosen = SelectFolder(requiredBytes);
        // True only when the player answered Yes and the picker returned a folder. Every other
        // path ends false.
        answer = !chosen.empty();
    }
    else
    {
        ZP::LogF(L"Dose not set Install Folder");
    }
    if (chosen.empty())
    {
        chosen = platform::process::ExpandEnvironmentText(L"%TEMP%");
        // Here the temporary folder need not be named in the environment.
        if (chosen == L"%TEMP%") chosen = platform::fs::TempDirectory();
        answer = false;
    }
    // Cut to the records' text length, so the folder fits the same limit as other record texts.
    if (chosen.size() > info_limits::kTextChars) chosen.resize(info_limits::kTextChars);
    folder = chosen;
    ZP::LogF(L"InstallFoder - Real(%s), Copied(%s)", chosen.c_str(), folder.c_str());
    // False for the temporary-folder fallback. InstallApplication_Default uses that to delete a
    // leftover installer before downloading.
    return answer;
}
