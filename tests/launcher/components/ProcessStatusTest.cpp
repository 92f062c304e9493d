// The single-instance check against real second processes, and ShowMessage.
#include "launcher/components/ProcessStatus.h"
#include "launcher/app/MessageBox.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "platform/process/Process.h"
#include "platform/process/ProcessList.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// The stand-in second launcher runs under a name of this test run's own: the check finds launchers
// by executable name, and test runs of other build folders on the same machine must not meet.
const std::wstring& HelperName()
{
    // The name is built once per run, because the static is initialized only on first use.
    // ExeSuffix adds the platform's executable ending.
    static const std::wstring name = L"velmora-test-launcher-" +
                                     std::to_wstring(platform::process::CurrentProcessId()) +
                                     platform::text::Utf8ToWide(testsupport::ExeSuffix());
    return name;
}

const std::wstring& HelperPath()
{
    // The folder and the copy are function statics, so the helper binary is copied once per test
    // program and the folder lives until exit. copy_file with default options throws if the target
    // already exists.
    static testsupport::TempDir folder;
    static const std::wstring path = []
    {
        std::wstring copy = folder.Join(HelperName());
        std::filesystem::copy_file(testsupport::BinaryDir() + "/velmora-test-launcher" +
                                       testsupport::ExeSuffix(),
                                   platform::text::WideToUtf8(copy));
        return copy;
    }();
    return path;
}

// A game information manager whose game record the test fills.
class CTestGameInfoManager : public CFWLGameInfoManager
{
public:
    // This only exposes writing the base manager's m_fields, so a test can set the game id or
    // patcher name without a game information file.
    void SetField(eGameField field, const std::wstring& value) { m_fields[field] = value; }
};

// The log lines are checked in memory: another test of this program may have switched the log to a
// file.
class CHeldLog
{
public:
    // This is the first base of CStatusApp, so write-through is off before the script app and
    // status object are built. It is restored only after they are gone.
    CHeldLog() : m_was(ZP::CZpakLog::IsWriteThrough()) { ZP::CZpakLog::SetWriteThrough(false); }
    ~CHeldLog() { ZP::CZpakLog::SetWriteThrough(m_was); }

private:
    bool m_was;
};

class CStatusApp : private CHeldLog, public testsupport::CScriptTestApp
{
public:
    // The manager is initialized and the script made current before the status object gets its
    // connector and is initialized. The status object then looks for launchers under this run's
    // helper name. The destructor undoes these steps in reverse.
    CStatusApp()
    {
        manager.Initialize();
        SetCurrentScript(&host);
        status.SetConnector(this);
        status.Initialize();
        status.SetLauncherFileName(HelperName().c_str());
    }
    ~CStatusApp() override
    {
        status.Finalize();
        SetCurrentScript(nullptr);
        manager.Finalize();
    }
    CGameInfoManagerBase* GetGameInfoManager() override { return &manager; }

    // Runs the chunk as the game information file.
    void LoadGameInfo(const std::string& chunk)
    {
        // An ASSERT in a helper returns only from this function; the calling test goes on, with
        // the failure recorded.
        ASSERT_EQ(
            manager.GetGameInfo()->LoadInfoFromMemory(chunk.data(), static_cast<uint32_t>(chunk.size())),
            ZP::kResultOk);
    }

    CTestGameInfoManager manager;
    CDefaultProcessStatus status;
};

// Another launcher: a real process holding the launcher mutex of its own id and a game id.
class CSecondLauncher
{
public:
    CSecondLauncher(const std::string& gameId, int lifetimeMs)
    {
        std::string ready = m_dir.NativePath() + "/ready";
        std::string stop = m_dir.NativePath() + "/stop";
        m_stop = stop;
        const std::wstring& path = HelperPath();
        m_started =
            m_process.Start(path, {platform::text::Utf8ToWide(gameId), std::to_wstring(lifetimeMs),
                                   platform::text::Utf8ToWide(ready), platform::text::Utf8ToWide(stop)}) == 0;
        // Waits up to 500 × 10 ms = 5 s for READY_FILE. The helper writes that file only after it
        // holds its mutex, so Ready() means the mutex is held before the check runs.
        for (int i = 0; m_started && i < 500 && !std::ifstream(ready).good(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_ready = std::ifstream(ready).good();
    }
    ~CSecondLauncher()
    {
        // The stop file ends the helper within its 20 ms poll. The wait is bounded at 5 s, so a
        // stuck helper cannot hang the test.
        std::ofstream(m_stop) << "stop\n";
        m_process.Wait(5000);
    }
    bool Ready() const { return m_started && m_ready; }
    uint32_t Id() const { return m_process.Id(); }

private:
    testsupport::TempDir m_dir;
    platform::process::Process m_process;
    std::string m_stop;
    bool m_started = false;
    bool m_ready = false;
};

// The base name this test program runs as.
std::wstring OwnName()
{
    // Finds the name the process list reports for this process's id. It returns empty if the list
    // has no such entry.
    std::vector<platform::process::sProcessEntry> list;
    platform::process::ListProcesses(list);
    for (const auto& entry : list)
        if (entry.id == platform::process::CurrentProcessId()) return entry.name;
    return L"";
}
} // namespace

TEST(ProcessStatus, SecondLauncherOfTheSameGameUnlessTheScriptToleratesIt)
{
    // Each row starts a helper for one game and sets this launcher's game to g1. The same game
    // gives 14102 unless the LauncherSameGame function allows it: 1 allows, 0 does not. Another
    // game gives 14103 unless the LauncherNotSameGame function allows it, and there 7 allows.
    struct
    {
        const char* helperGame;
        const char* script; // the game information file
        int expected;
    } cases[] = {
        {"g1", "", 14102},
        {"g1",
         "function Allow() return 1 end\n"
         "LauncherScriptObject:GetGameInfo():GetLauncherProcessStatusFunctionList().strFunction_"
         "LauncherSameGame = 'Allow'\n",
         ZP::kResultOk},
        {"g1",
         "function Deny() return 0 end\n"
         "LauncherScriptObject:GetGameInfo():GetLauncherProcessStatusFunctionList().strFunction_"
         "LauncherSameGame = 'Deny'\n",
         14102},
        {"g2", "", 14103},
        {"g2",
         "function Allow() return 7 end\n"
         "LauncherScriptObject:GetGameInfo():GetLauncherProcessStatusFunctionList().strFunction_"
         "LauncherNotSameGame = 'Allow'\n",
         ZP::kResultOk},
    };
    for (const auto& c : cases)
    {
        // The 30 s lifetime keeps the helper running through the check. Its destructor ends it at
        // the close of each iteration.
        CSecondLauncher second(c.helperGame, 30000);
        ASSERT_TRUE(second.Ready());
        CStatusApp app;
        app.manager.SetField(kFieldGameId, L"g1");
        if (*c.script) app.LoadGameInfo(c.script);
        EXPECT_EQ(app.status.CheckProcess(), c.expected) << c.helperGame << " " << c.script;
        if (c.expected == 14102)
        {
            // The logged name carries the helper's process id and g1, so the check matched that
            // helper's mutex.
            EXPECT_TRUE(app.Logged(L"SameLauncher_Launcher_SameGame, Global\\VelmoraLauncher_" +
                                   std::to_wstring(second.Id()) + L"_g1"));
        }
        if (c.expected == 14103)
        {
            EXPECT_TRUE(app.Logged(L"SameLauncher_Launcher_NotSameGame"));
        }
    }
}

TEST(ProcessStatus, LauncherThatEndsWithinASecondIsIgnored)
{
    // The helper holds its mutex for only 300 ms before it exits on its own.
    CSecondLauncher second("g1", 300);
    ASSERT_TRUE(second.Ready());
    CStatusApp app;
    app.manager.SetField(kFieldGameId, L"g1");
    EXPECT_EQ(app.status.CheckProcess(), ZP::kResultOk);
    EXPECT_FALSE(app.Logged(L"another Launcher created"));

    // This launcher now holds its own name: a later launcher of the same game would see it.
    platform::sync::NamedMutex probe;
    bool existed = false;
    // Creating the same name again reports it as existing, so CheckProcess left this process's own
    // mutex held after returning.
    ASSERT_TRUE(probe.Create(CDefaultProcessStatus::MutexName(platform::process::CurrentProcessId(), L"g1"),
                             existed));
    EXPECT_TRUE(existed);
}

TEST(ProcessStatus, OwnNameAlreadyTakenGives14101)
{
    CStatusApp app;
    app.manager.SetField(kFieldGameId, L"taken");
    platform::sync::NamedMutex other;
    bool existed = false;
    // Taking the name for this process's id and game "taken" first makes the status object's own
    // create find it existing. The log then shows a retry and the error before 14101.
    ASSERT_TRUE(other.Create(
        CDefaultProcessStatus::MutexName(platform::process::CurrentProcessId(), L"taken"), existed));
    EXPECT_EQ(app.status.CheckProcess(), 14101);
    EXPECT_TRUE(app.Logged(L"retry to CreateMutex"));
    EXPECT_TRUE(app.Logged(L"CreateMutex Error"));
}

TEST(ProcessStatus, RunningGameClientAndPatcher)
{
    // This test program stands in for the running client or patcher.
    const std::wstring own = OwnName();
    // An empty name would leave the client and patcher rows checking nothing.
    ASSERT_FALSE(own.empty());
    std::string ownUtf8 = platform::text::WideToUtf8(own);
    std::string upper = platform::text::WideToUtf8(platform::text::ToUpper(own));
    // Client rows: the exact own name gives 14104, an upper-cased copy does not match, and an
    // Application override returning 1 allows. Patcher rows: the own name gives 14105 and a
    // Patcher override allows. In the row with exe name "Other", the patcher is the upper-cased
    // name, or "x" where upper-casing leaves the name unchanged.
    struct
    {
        std::string script;
        std::wstring patcher;
        int expected;
    } cases[] = {
        {"LauncherScriptObject:GetGameInfo():SetExeFileName('" + ownUtf8 + "')\n", L"", 14104},
        {"LauncherScriptObject:GetGameInfo():SetExeFileName('" + upper + "')\n", L"", ZP::kResultOk},
        {"function Allow() return 1 end\n"
         "gi = LauncherScriptObject:GetGameInfo()\n"
         "gi:SetExeFileName('" +
             ownUtf8 +
             "')\n"
             "gi:GetLauncherProcessStatusFunctionList().strFunction_Application = 'Allow'\n",
         L"", ZP::kResultOk},
        {"", own, 14105},
        {"LauncherScriptObject:GetGameInfo():SetExeFileName('Other')\n",
         upper == ownUtf8 ? L"x" : platform::text::ToUpper(own), ZP::kResultOk},
        {"function Allow() return 1 end\n"
         "LauncherScriptObject:GetGameInfo():GetLauncherProcessStatusFunctionList().strFunction_Patcher = "
         "'Allow'\n",
         own, ZP::kResultOk},
    };
    for (const auto& c : cases)
    {
        CStatusApp app;
        app.manager.SetField(kFieldGameId, L"client");
        app.manager.SetField(kFieldPatcher, c.patcher);
        if (!c.script.empty()) app.LoadGameInfo(c.script);
        EXPECT_EQ(app.status.CheckProcess(), c.expected) << c.script;
    }
    // A client name that equals the patcher name is checked once, as the client, with its override.
    CStatusApp app;
    app.manager.SetField(kFieldGameId, L"client");
    app.manager.SetField(kFieldPatcher, own);
    app.LoadGameInfo("function Allow() return 1 end\n"
                     "gi = LauncherScriptObject:GetGameInfo()\n"
                     "gi:SetExeFileName('" +
                     ownUtf8 +
                     "')\n"
                     "gi:GetLauncherProcessStatusFunctionList().strFunction_Application = 'Allow'\n");
    EXPECT_EQ(app.status.CheckProcess(), ZP::kResultOk);
    // Success with no SamePatcher line shows the Application override also covered a name that the
    // patcher check alone would answer with 14105.
    EXPECT_FALSE(app.Logged(L"SamePatcher"));
}

TEST(ShowMessage, PlainBoxAnswersOneAndAnInstalledBoxGetsTypeAndText)
{
    RemoveMessageBox();
    // With no box installed, ShowMessage answers 1 and leaves a plain box current, carrying the
    // type it was asked for.
    EXPECT_EQ(ShowMessage(L"hello", kMessageYesNo), 1);
    ASSERT_NE(GetCurrentMessageBox(), nullptr);
    EXPECT_EQ(GetCurrentMessageBox()->GetType(), kMessageYesNo);

    class CYesBox : public CGUIMessageBox
    {
    public:
        // Returns 6 only for a yes/no box with this exact text. The expectation below takes
        // kMessageAnswerYes to equal that 6, and a notice with the same text gets 1.
        int Show() override { return GetType() == kMessageYesNo && GetText() == L"설치할까요?" ? 6 : 1; }
    };
    InstallMessageBox(std::make_shared<CYesBox>()); // drops the plain box (checked by the sanitizer build)
    EXPECT_EQ(ShowMessage(L"설치할까요?", kMessageYesNo), kMessageAnswerYes);
    EXPECT_EQ(ShowMessage(L"설치할까요?", kMessageNotice), 1);
    RemoveMessageBox();
    // After RemoveMessageBox no box is current, unlike after the first ShowMessage, which left a
    // plain one in place.
    EXPECT_EQ(GetCurrentMessageBox(), nullptr);
}
