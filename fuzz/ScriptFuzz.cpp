// A Lua chunk from the server (GameInfo.dat, LauncherInfo.dat) run through the launcher's script
// host, with the information records a chunk fills. The classes that reach the system (processes,
// the registry, files, downloads, the message queue) are not bound here: a fuzzed chunk must not
// start programs or touch anything outside the run's folder. The run is bounded so that endless
// loops and huge tables end as script errors, not as findings: the host's instruction budget, set
// far lower, and a memory cap well below the host's own.
#include "fuzz/FuzzSupport.h"
#include "launcher/app/RestartProcess.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/info/LauncherInfo.h"
#include "launcher/script/LauncherScriptLua.h"

#include <cstring>
#include <lua.hpp>

namespace
{
constexpr uint64_t kInstructionBudget = 200'000;
constexpr int64_t kMemoryCap = 32 << 20;

class CSandboxedScript : public CLauncherScript_Lua
{
protected:
    void RegisterClasses() override
    {
        RegisterLauncherInfoClass();
        RegisterGameInfoClasses();
        RegisterLauncherScriptClass();
    }
};

class CStandInRestart : public CRestartProcess
{
public:
    int Initialize() override { return ZP::kResultOk; }
    void Finalize() override {}
    void SetConnector(CObjectConnector*) override {}
    CLauncherInfo* GetLauncherInfo() override { return &info; }
    CLauncherInfo info;
};

class CStandInApp : public CObjectConnector
{
public:
    CStandInApp() { games.Initialize(); }
    CFWLauncherGUI* GetLauncherGUI() override { return nullptr; }
    CRestartProcess* GetRestartProcess() override { return &restart; }
    CLauncherUpdater* GetUpdater() override { return nullptr; }
    CPatchSystemProcess* GetPatchSystem() override { return nullptr; }
    CGameInfoManagerBase* GetGameInfoManager() override { return &games; }
    CLauncherScript* GetScript() override { return nullptr; }
    CLauncherStringTable* GetStringTable() override { return nullptr; }
    CProcessStatus* GetProcessStatus() override { return nullptr; }
    CLauncherImplement* GetImplement() override { return nullptr; }
    CStandInRestart restart;
    CFWLGameInfoManager games;
};

struct sMemoryCap
{
    lua_Alloc host;
    void* hostData;
    int64_t grown; // since the cap was put in front of the host's allocator; frees may take it below 0
};

void* CappedAllocate(void* data, void* block, size_t oldSize, size_t newSize)
{
    sMemoryCap& cap = *static_cast<sMemoryCap*>(data);
    int64_t previous = block ? static_cast<int64_t>(oldSize) : 0;
    int64_t change = static_cast<int64_t>(newSize) - previous;
    if (newSize > 0 && change > 0 && cap.grown + change > kMemoryCap) return nullptr;
    void* result = cap.host(cap.hostData, block, oldSize, newSize);
    if (result || newSize == 0) cap.grown += change;
    return result;
}

int DropReport(lua_State*)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::PrivateFolder::Get();
    CStandInApp app;
    CSandboxedScript host;
    host.SetConnector(&app);
    host.SetInstructionBudget(kInstructionBudget);
    if (host.Initialize() != ZP::kResultOk) fuzzsupport::PrivateFolder::Fail("the script host did not start");
    lua_State* L = host.GetLuaState();
    sMemoryCap cap{};
    cap.host = lua_getallocf(L, &cap.hostData);
    lua_setallocf(L, CappedAllocate, &cap);
    // Error reports go to the script's _ALERT; without one the host prints them.
    lua_pushcfunction(L, DropReport);
    lua_setglobal(L, "_ALERT");

    host.RunScriptBuffer(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    // What the launcher reads back from the records after a chunk ran.
    CGameInfo* game = app.games.GetGameInfo();
    volatile size_t total = 0;
    for (const char* text : {game->GetServerURL(), game->GetPakName(), game->GetExeFileName(),
                             game->GetArgument(), game->GetInstallUrl(), game->GetBIUrl(),
                             app.restart.info.GetLauncherVersion(), app.restart.info.GetLauncherServerURL()})
        total = total + (text ? std::strlen(text) : 0);
    // A function the chunk defined, called as the launcher calls its step functions.
    host.CallScriptFunction("DoApplication");
    host.CallScriptFunctionWithNumber("OnProgress", 50);
    host.Finalize();
    fuzzsupport::EndRun();
    return 0;
}
