/*
 * Checks whether another launcher, the game or its patcher is already running. CheckProcess first
 * creates this process's named mutex, whose name joins the process id and the game id. It then
 * looks for other launcher processes and probes their mutex names to tell whether they serve the
 * same game. Last, it scans for the game executable and the patcher. Each conflict yields an error
 * code unless the game information names a script function for that case and the call returns
 * non-zero, which lets the launcher continue.
 */
#include "launcher/components/ProcessStatus.h"

#include "launcher/app/CurrentScript.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "platform/process/ProcessList.h"
#include "zpak/common/Format.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <chrono>
#include <thread>
#include <vector>

namespace
{
using platform::process::sProcessEntry;

// A failing snapshot is an empty list.
std::vector<sProcessEntry> Snapshot()
{
    std::vector<sProcessEntry> list;
    // A failed listing drops whatever the call left in the list, so callers see no processes at
    // all.
    if (!platform::process::ListProcesses(list)) list.clear();
    return list;
}

bool IsRunning(uint32_t id)
{
    // Takes a full snapshot on each call, so every check costs one process listing.
    for (const sProcessEntry& entry : Snapshot())
        if (entry.id == id) return true;
    return false;
}
} // namespace

std::wstring CDefaultProcessStatus::MutexName(uint32_t processId, const std::wstring& gameId)
{
    // The fixed prefix, the process id and the game id are joined by underscores: process 1234
    // with game id G ends in _1234_G.
    return ZP::FormatWide(256, L"%s_%d_%s", L"Global\\VelmoraLauncher", static_cast<int>(processId),
                          gameId.c_str());
}

CGameInfoManagerBase* CDefaultProcessStatus::GameInfoManager() const
{
    return m_connector ? m_connector->GetGameInfoManager() : nullptr;
}

CGameInfo* CDefaultProcessStatus::GameInfo() const
{
    CGameInfoManagerBase* manager = GameInfoManager();
    return manager ? manager->GetGameInfo() : nullptr;
}

std::wstring CDefaultProcessStatus::GameId() const
{
    CGameInfoManagerBase* manager = GameInfoManager();
    return manager ? manager->GetGameId() : std::wstring();
}

int CDefaultProcessStatus::ScriptOverride(eOverride kind, int failureCode)
{
    CGameInfo* info = GameInfo();
    // Without loaded game information there is no function to call, so the failure code stands.
    if (!info || !info->IsLoaded()) return failureCode;
    const sLauncherProcessStatusFunction* functions = info->GetLauncherProcessStatusFunctionList();
    const COwnedText* name = nullptr;
    switch (kind)
    {
    case kOverrideLauncherSameGame:
        name = &functions->strFunction_LauncherSameGame;
        break;
    case kOverrideLauncherNotSameGame:
        name = &functions->strFunction_LauncherNotSameGame;
        break;
    case kOverrideApplication:
        name = &functions->strFunction_Application;
        break;
    case kOverridePatcher:
        name = &functions->strFunction_Patcher;
        break;
    }
    // An unset or empty function name also keeps the failure code.
    if (!name || !name->is_set() || name->size() == 0) return failureCode;
    IScriptRunner* script = GetCurrentScript();
    if (!script) return failureCode;
    // Any non-zero script result lets the launcher continue; zero keeps the failure code.
    return script->CallScriptFunction(name->c_str()) != 0 ? ZP::kResultOk : failureCode;
}

int CDefaultProcessStatus::CheckProcess()
{
    ZP::LogF(L"CheckProcess");
    int r = CreateMutexForCheckUse();
    if (r == ZP::kResultOk) r = CheckLauncherProcess();
    if (r == ZP::kResultOk) r = CheckApplication();
    if (r != ZP::kResultOk) ZP_LOG_ERROR(r, "CDefaultProcessStatus::CheckProcess");
    return r;
}

int CDefaultProcessStatus::CreateMutexForCheckUse()
{
    uint32_t own = platform::process::CurrentProcessId();
    // This process's own id must appear in a listing. If the listing fails or misses it, 0 is
    // returned rather than a specific error code.
    if (!IsRunning(own))
    {
        ZP_LOG_ERROR(0, "CDefaultProcessStatus::CreateMutexForCheckUse");
        return 0;
    }
    std::wstring name = MutexName(own, GameId());
    bool existed = false;
    bool created = m_ownMutex.Create(name, existed);
    ZP::LogF(L"Mutex : %s", name.c_str());
    // A name that already existed has another holder. The handle is closed and creation is tried
    // once more; a second "already existed" is taken as a duplicate launcher for this game.
    if (created && existed)
    {
        ZP::LogF(L"retry to CreateMutex");
        m_ownMutex.Close();
        created = m_ownMutex.Create(name, existed);
        if (created && existed)
        {
            ZP::LogF(L"CreateMutex Error");
            m_ownMutex.Close();
            return ZP::kErrorInstanceMutex;
        }
    }
    if (!created)
    {
        ZP_LOG_ERROR(0, "CDefaultProcessStatus::CreateMutexForCheckUse");
        return 0;
    }
    return ZP::kResultOk;
}

int CDefaultProcessStatus::CheckLauncherProcess()
{
    ZP::LogF(L"CheckLauncherProcess");
    uint32_t own = platform::process::CurrentProcessId();
    int result = ZP::kResultOk;
    for (const sProcessEntry& entry : Snapshot())
    {
        // Other launchers are matched by exact file name, and this process is skipped.
        if (entry.name != m_launcherFileName || entry.id == own) continue;
        // A launcher that is just restarting itself ends within a second: only one that stays counts.
        bool running = IsRunning(entry.id);
        // The process is checked up to kRecheckCount more times, kRecheckPauseMs apart. A launcher
        // that is gone within that span is ignored.
        for (int i = 0; running && i < kRecheckCount; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(kRecheckPauseMs));
            running = IsRunning(entry.id);
        }
        if (!running) continue;

        ZP::LogF(L"another Launcher created");
        std::wstring name = MutexName(entry.id, GameId());
        bool existed = false;
        bool sameGame = false;
        {
            // Only a probe: holding it would make that launcher's own check see its name taken.
            platform::sync::NamedMutex probe;
            sameGame = probe.Create(name, existed) && existed;
        }
        // The probe sees "existed" only when that launcher holds its mutex for this same game id,
        // because the name embeds both.
        if (sameGame)
        {
            result = ScriptOverride(kOverrideLauncherSameGame, ZP::kErrorLauncherSameGameRuns);
            ZP::LogF(L"SameLauncher_Launcher_SameGame, %s", name.c_str());
        }
        else
        {
            result = ScriptOverride(kOverrideLauncherNotSameGame, ZP::kErrorLauncherOtherGameRuns);
            ZP::LogF(L"SameLauncher_Launcher_NotSameGame");
        }
        // Only the first lasting launcher is judged; later ones are not examined.
        break;
    }
    if (result != ZP::kResultOk) ZP_LOG_ERROR(result, "CDefaultProcessStatus::CheckLauncherProcess");
    return result;
}

int CDefaultProcessStatus::CheckApplication()
{
    ZP::LogF(L"CheckApplicationProcess");
    int r = CheckApplication_GameInfoData();
    if (r == ZP::kResultOk) r = CheckApplication_SharedInfoData();
    if (r != ZP::kResultOk) ZP_LOG_ERROR(r, "CDefaultProcessStatus::CheckApplication");
    return r;
}

int CDefaultProcessStatus::CheckApplication_GameInfoData()
{
    CGameInfo* info = GameInfo();
    if (!info || !info->IsLoaded()) return ZP::kResultOk;
    const std::wstring& exe = info->GetWide(kGameExeFileName);
    if (exe.empty()) return ZP::kResultOk;
    for (const sProcessEntry& entry : Snapshot())
    {
        // Each matching process runs the script override. The scan stops at the first match that
        // is not overridden.
        if (entry.name != exe) continue;
        int r = ScriptOverride(kOverrideApplication, ZP::kErrorApplicationRuns);
        ZP::LogF(L"SameApplication");
        if (r != ZP::kResultOk)
        {
            ZP_LOG_ERROR(r, "CDefaultProcessStatus::CheckApplication_GameInfoData");
            return r;
        }
    }
    return ZP::kResultOk;
}

int CDefaultProcessStatus::CheckApplication_SharedInfoData()
{
    CGameInfoManagerBase* manager = GameInfoManager();
    std::wstring patcher = manager ? manager->GetPatcherName() : std::wstring();
    CGameInfo* info = GameInfo();
    // When the game executable is the patcher, the game check has already covered it, so the
    // patcher scan is skipped.
    if (info && info->IsLoaded() && !info->GetWide(kGameExeFileName).empty() &&
        info->GetWide(kGameExeFileName) == patcher)
        return ZP::kResultOk;
    if (patcher.empty()) return ZP::kResultOk;
    for (const sProcessEntry& entry : Snapshot())
    {
        if (entry.name != patcher) continue;
        int r = ScriptOverride(kOverridePatcher, ZP::kErrorPatcherRuns);
        ZP::LogF(L"SamePatcher");
        if (r != ZP::kResultOk)
        {
            ZP_LOG_ERROR(r, "CDefaultProcessStatus::CheckApplication_SharedInfoData");
            return r;
        }
    }
    return ZP::kResultOk;
}
