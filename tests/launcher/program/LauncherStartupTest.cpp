// The launcher program's start-up as a player meets it: a launcher folder with the program and its
// resource module, a hand-off argument (or none), the headless window. Every way start-up ends
// shows its message, writes its error line and leaves the process with exit code 0.
#include "tests/support/HostileHandOffs.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ResourcePackWriter.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class LauncherStartup : public ::testing::Test
{
protected:
    LauncherStartup()
        : m_folder(fs::path(m_dir.NativePath()) / "launcher folder"),
          m_launcher(m_folder / (std::string("VelmoraLauncher") + testsupport::ExeSuffix()))
    {
        FreshFolder();
    }

    // An empty launcher folder with the program alone.
    void FreshFolder()
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        fs::copy_file(testsupport::BinaryDir() + "/VelmoraLauncher" + testsupport::ExeSuffix(), m_launcher);
    }

    void CopyResourceModule()
    {
        fs::copy_file(testsupport::BinaryDir() + "/FWLDRS.dll", m_folder / "FWLDRS.dll");
    }

    // A launcher does not start beside another launcher (of its game, or of any game unless the game
    // information allows it) or beside its game's client: the game id and the client's name are this
    // test program's own, so launchers and clients of other runs on the machine never count.
    static std::string GameId() { return "velmora-startup-" + std::to_string(::getpid()); }
    static std::string Client()
    {
        return "startup-client-" + std::to_string(::getpid()) + testsupport::ExeSuffix();
    }
    // The game information's lines that let the launcher run beside launchers of other games.
    static std::string BesideOtherGames()
    {
        return "local status = LauncherScriptObject:GetGameInfo():GetLauncherProcessStatusFunctionList()\n"
               "status.strFunction_LauncherNotSameGame = 'OtherGameMayRun'\n"
               "function OtherGameMayRun() return 1 end\n";
    }

    // Runs the launcher with its argument; the exit status and everything it printed. Run with a
    // private process list (a process namespace of its own), the launcher sees no program of this
    // machine but itself: for a start-up without game information, which cannot allow other games.
    int Run(const std::string& argument, std::string& output, bool privateProcessList = false)
    {
        std::string command = "cd '" + m_dir.NativePath() + "' && timeout 120 ";
        if (privateProcessList && !PrivateProcessList().empty()) command += PrivateProcessList() + " ";
        command += "'" + m_launcher.string() + "'";
        if (!argument.empty()) command += " '" + argument + "'";
        std::string errors;
        int status = testsupport::RunCommand(command, &output, &errors);
        output += errors;
        return status;
    }

    // The command prefix that runs a program in a process namespace of its own (as root, or through a
    // user namespace); empty when this machine allows neither, and on Windows.
    static std::string PrivateProcessList()
    {
#ifdef _WIN32
        return {};
#endif
        static const std::string prefix = []
        {
            for (std::string candidate :
                 {"unshare --pid --fork --kill-child --mount-proc",
                  "unshare --user --map-root-user --pid --fork --kill-child --mount-proc"})
                if (testsupport::RunCommand(candidate + " true") == 0) return candidate;
            return std::string();
        }();
        return prefix;
    }

    // Every log file the launcher wrote, one after the other.
    std::string Log() const
    {
        std::string all;
        if (!fs::exists(m_folder / "Log")) return all;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder / "Log"))
        {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            all += bytes.str();
        }
        return all;
    }

    testsupport::TempDir m_dir;
    fs::path m_folder;
    fs::path m_launcher;
    testsupport::RegistrySandbox m_registry;
    testsupport::ScopedEnv m_ui{"VELMORA_UI", "headless"};
    testsupport::ScopedEnv m_answer{"VELMORA_HEADLESS_ANSWER", "7"};
    testsupport::ScopedEnv m_server{"VELMORA_LAUNCHER_SERVER", "http://127.0.0.1:9"};
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

namespace
{
// What a start-up finds in the launcher folder beside the program.
enum class eResourceModule
{
    kShipped,
    kMissing,
    kWithoutStringTable,
};

// One start-up that ends on its own: what the folder holds, what the hand-off says, and what the
// output and the log must and must not show.
struct sStartupEnding
{
    const char* name;
    eResourceModule module;
    // The game information file the server hands out; no server runs without one. "{game}" and
    // "{install}" in the argument become the test's game id and the server's set-up address.
    std::string gameInfo;
    std::string argument;
    std::vector<std::string> outputHas;
    std::vector<std::string> outputLacks;
    std::vector<std::string> logHas;
    std::vector<std::string> logLacks;
    // Longest the start-up may take; zero leaves it to the run's own time-out.
    std::chrono::seconds limit{0};
};

std::string Substitute(std::string text, const std::string& name, const std::string& value)
{
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}
} // namespace

// Start-ups that end before the window's work: each one alike runs the launcher once and reads its
// output and log. A game information file that never ends is stopped by the script's instruction
// budget and then counts as any failing script.
TEST_F(LauncherStartup, EachEarlyEndingShowsItsMessage)
{
    const std::string unreachableInstall = "GameId=velmora|InstallUrl=http://127.0.0.1:9/Setup.exe|";
    const std::vector<sStartupEnding> cases = {
        {"without a hand-off",
         eResourceModule::kShipped,
         "",
         "",
         {"[message", "(E:90003)"},
         {},
         {"Initialize InstallDialog", "Initialize MessageBox", "CFernwayLauncher::InitializeFramework",
          "CFernwayLauncher::InitInstance"},
         {}},
        {"without the resource module",
         eResourceModule::kMissing,
         "",
         unreachableInstall,
         {"LoadResource Error : 14003"},
         {"[message"},
         {"LoadResource : ", "FWLDRS.dll", "CFernwayLauncher::InitializeFramework"},
         {}},
        {"a resource module without the string table",
         eResourceModule::kWithoutStringTable,
         "",
         unreachableInstall,
         {},
         {"[message", "LoadResource Error"},
         {"CFernwayLauncher::InitializeStringTable"},
         {"Initialize MessageBox"}},
        {"endless game information",
         eResourceModule::kShipped,
         BesideOtherGames() + "while true do end\n",
         "GameId={game}|InstallUrl={install}|",
         {":4: the script ran longer than its budget of 100000000 instructions", "[finished]"},
         {},
         {},
         {},
         std::chrono::seconds(60)},
    };
    for (const sStartupEnding& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each start-up meets a folder and a registry no other start-up has touched.
        FreshFolder();
        fs::remove_all(m_registry.StorePath());
        if (c.module == eResourceModule::kShipped) CopyResourceModule();
        if (c.module == eResourceModule::kWithoutStringTable)
        {
            ASSERT_TRUE(testsupport::WriteResourcePack((m_folder / "FWLDRS.dll").wstring(),
                                                       {{"csv/103", "x,1,2,3,4\n"}}));
        }
        std::optional<testsupport::TestHttpServer> server;
        std::string argument = c.argument;
        if (!c.gameInfo.empty())
        {
            fs::remove_all(fs::path(m_dir.NativePath()) / "server");
            m_dir.WriteFile(L"server/install/GameInfo.dat", c.gameInfo);
            server.emplace(m_dir.NativePath() + "/server");
            argument = Substitute(argument, "{install}", server->Url("/install/Setup.exe"));
        }
        argument = Substitute(argument, "{game}", GameId());

        std::string out;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run(argument, out), 0) << out;
        if (c.limit.count() > 0)
        {
            EXPECT_LT(std::chrono::steady_clock::now() - start, c.limit);
        }
        for (const std::string& part : c.outputHas)
            EXPECT_TRUE(Contains(out, part)) << part << "\n" << out;
        for (const std::string& part : c.outputLacks)
            EXPECT_FALSE(Contains(out, part)) << part << "\n" << out;
        const std::string log = Log();
        for (const std::string& part : c.logHas)
            EXPECT_TRUE(Contains(log, part)) << part << "\n" << log;
        for (const std::string& part : c.logLacks)
            EXPECT_FALSE(Contains(log, part)) << part << "\n" << log;
    }
}

TEST_F(LauncherStartup, GameInformationThatCannotBeDownloadedIsToldAndStartUpGoesOn)
{
#ifndef _WIN32
    // (Under Wine the launcher sees Wine's processes alone.)
    if (PrivateProcessList().empty())
        GTEST_SKIP() << "no process namespace may be made here (unshare): another launcher on this machine "
                        "would stop this one, as no game information can allow it";
#endif
    CopyResourceModule();
    testsupport::TestHttpServer server;
    std::string out;
    EXPECT_EQ(Run("GameId=" + GameId() + "|InstallUrl=" + server.Url("/install/Setup.exe") + "|MemberNo=42|",
                  out, true),
              0)
        << out;
    EXPECT_TRUE(Contains(out, "(E:90007)[GI]")) << out;
    EXPECT_GE(server.RequestCount("/install/GameInfo.dat"), 1) << out;
    // Start-up went on: the window ran its updater, which found no launcher server, and closed.
    EXPECT_TRUE(Contains(out, "[finished]")) << out;
    EXPECT_FALSE(Contains(out, "(E:90003)")) << out;
}

// A hand-off from any web page reaches the launcher's command line: only one naming the launcher
// server's host (VELMORA_LAUNCHER_SERVER, 127.0.0.1 here) may point it at a game information file.
TEST_F(LauncherStartup, AHandOffForAnotherHostIsRefusedBeforeAnyDownload)
{
    CopyResourceModule();
    testsupport::TestHttpServer server;
    for (const auto& c : testsupport::HostileHandOffs(server.Port()))
    {
        SCOPED_TRACE(c.handOff);
        fs::remove_all(m_folder / "Log");
        server.ResetCounters();
        std::string out;
        EXPECT_EQ(Run(c.handOff, out), 0) << out;
        const std::string log = Log();
        if (c.accepted)
        {
            EXPECT_FALSE(Contains(out, "(E:90003)")) << out;
            EXPECT_GE(server.RequestCount("/install/GameInfo.dat"), 1) << out;
            continue;
        }
        EXPECT_TRUE(Contains(out, "(E:90003)")) << out;
        EXPECT_EQ(server.TotalRequestCount(), 0) << out;
        EXPECT_TRUE(Contains(log, "Refused InstallUrl : ")) << log;
        // One error line for the refused step; InitInstance reports the run's end as for any failure.
        size_t lines = 0;
        for (size_t at = log.find("Function : CFernwayLauncher::InitializeFramework");
             at != std::string::npos;
             at = log.find("Function : CFernwayLauncher::InitializeFramework", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << log;
    }
}

TEST_F(LauncherStartup, TerminationSignalClosesTheWindowAndEndsCleanly)
{
#ifdef _WIN32
    GTEST_SKIP() << "the stop request is SIGTERM sent by a shell script; the Windows close request (a "
                    "console control event) is not sent by this test";
#endif
    CopyResourceModule();
    m_dir.WriteFile(L"server/install/GameInfo.dat", BesideOtherGames());
    testsupport::TestHttpServer server(m_dir.NativePath() + "/server");
    testsupport::sHttpFault stall;
    // A request in flight is not cut short: the stop is seen once the answer is in.
    stall.delay = std::chrono::seconds(3);
    server.SetFault("/launcher/LauncherContents/LauncherInfo.dat", stall);
    testsupport::ScopedEnv launcherServer("VELMORA_LAUNCHER_SERVER",
                                          server.Url("/").substr(0, server.Url("/").size() - 1));
    const std::string launcher = m_launcher.string();
    const std::string log = (m_folder / "Log").string();
    // Waits until the updater hangs on the launcher information, then asks the launcher to end.
    const std::string script = "cd '" + m_dir.NativePath() + "' && ('" + launcher + "' 'GameId=" + GameId() +
                               "|InstallUrl=" + server.Url("/install/Setup.exe") +
                               "|' & pid=$!; for i in $(seq 100); do grep -qa 'Download LauncherInfo' '" +
                               log + "'/* 2>/dev/null && break; sleep 0.1; done; kill -TERM $pid; wait $pid)";
    m_dir.WriteFile(L"signal.sh", script + "\n");
    std::string out, err;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testsupport::RunCommand("timeout 60 sh '" + m_dir.NativePath() + "/signal.sh'", &out, &err), 0)
        << out << err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::string written = Log();
    EXPECT_TRUE(Contains(written, "Close requested")) << written;
    EXPECT_TRUE(Contains(written, "Force Terminate")) << written;
    // The updater stopped: its end is not reported to the window.
    EXPECT_FALSE(Contains(out, "[finished]")) << out;
}

// The whole road with nothing to update: same launcher version on the server, the game folder
// already in line with the patch server; the launcher ends by starting the game client with the
// hand-off's authentication code.
TEST_F(LauncherStartup, WholeLaunchWithNothingToUpdateStartsTheGame)
{
    CopyResourceModule();
    const fs::path root = fs::path(m_dir.NativePath()) / "server";
    const fs::path source = fs::path(m_dir.NativePath()) / "source";
    const fs::path game = fs::path(m_dir.NativePath()) / "game folder";
    fs::create_directories(source / "Data");
    fs::create_directories(root / "launcher" / "LauncherContents");
    fs::create_directories(root / "install");
    std::ofstream(source / "Data" / "a.txt") << "alpha";
    const std::string demo = Client();
    fs::copy_file(testsupport::BinaryDir() + "/demo-game" + testsupport::ExeSuffix(), source / demo);
    ASSERT_EQ(testsupport::RunCommand(testsupport::Zpak() + " publish '" + source.string() + "' '" +
                                      (root / "live").string() + "' --loose " + demo),
              0);
    testsupport::TestHttpServer server(root);
    const std::string address = server.Url("/").substr(0, server.Url("/").size() - 1);
    std::ofstream(root / "launcher" / "LauncherContents" / "LauncherInfo.dat")
        << "li = LauncherScriptObject:GetLauncherInfo()\nli:SetLauncherVersion('0.11')\n";
    std::ofstream(root / "install" / "GameInfo.dat")
        << "local game = LauncherScriptObject:GetGameInfo()\n"
        << "game:SetServerURL('" << address << "/live/')\n"
        << "game:SetPakDir('Data')\ngame:SetPakName('velmora')\ngame:SetExeFileName('" << demo << "')\n"
        << "game:SetExe32Path('" << demo << "')\ngame:SetExe64Path('" << demo << "')\n"
        << BesideOtherGames();
    // The game as a player has it after an earlier patch.
    ASSERT_EQ(testsupport::RunCommand(testsupport::Zpak() + " patch '" + address + "/live/' '" +
                                      game.string() + "' velmora"),
              0);
    const fs::file_time_type patched = fs::last_write_time(game / demo);
    const std::string reg =
        testsupport::BinaryDir() + "/velmora-reg set HKLM 'SOFTWARE\\Quillmark\\" + GameId() + "' ";
    ASSERT_EQ(testsupport::RunCommand(reg + "Install_Dir '" + game.string() + "'"), 0);
    ASSERT_EQ(testsupport::RunCommand(reg + "Patcher " + demo), 0);
    testsupport::ScopedEnv launcherServer("VELMORA_LAUNCHER_SERVER", address);
    testsupport::ScopedEnv noRecordFile("VELMORA_DEMO_GAME_RECORD", nullptr);

    std::string out;
    EXPECT_EQ(Run("GameId=" + GameId() + "|InstallUrl=" + address +
                      "/install/Setup.exe|MemberNo=42|AuthCode=Auth-1|",
                  out),
              0)
        << out;
    // The game client runs on its own; give it a moment to write its record.
    std::string record;
    for (int i = 0; i < 50 && record.find("arg\t") == std::string::npos; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::ifstream in(game / "demo-game.record");
        std::stringstream bytes;
        bytes << in.rdbuf();
        record = bytes.str();
    }
    EXPECT_TRUE(Contains(record, "arg\tAuth-1\n")) << record << out;
    EXPECT_EQ(fs::last_write_time(game / demo), patched) << "nothing to update: the client stays as it was";
    EXPECT_FALSE(Contains(out, "[message")) << out;
}

// SIGTERM while the patch step is storing files: the window closes, the updater is stopped, the
// launcher ends with exit code 0, and the game's pak holds only complete files (every record it
// names reads back whole); the next patch brings the rest and leaves what was stored.
TEST_F(LauncherStartup, TerminationSignalDuringThePatchLeavesACompletePak)
{
#ifdef _WIN32
    GTEST_SKIP() << "the stop request is SIGTERM sent by a shell script; the Windows close request (a "
                    "console control event) is not sent by this test";
#endif
    CopyResourceModule();
    const fs::path root = fs::path(m_dir.NativePath()) / "server";
    const fs::path source = fs::path(m_dir.NativePath()) / "source";
    const fs::path game = fs::path(m_dir.NativePath()) / "game folder";
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i)
    {
        fs::create_directories(source / "Data");
        const std::string bytes = testsupport::RandomBytes(60000, unsigned(100 + i));
        std::ofstream(source / "Data" / ("f" + std::to_string(i) + ".bin"), std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
    }
    fs::create_directories(root / "launcher" / "LauncherContents");
    fs::create_directories(root / "install");
    ASSERT_EQ(testsupport::RunCommand(testsupport::Zpak() + " publish '" + source.string() + "' '" +
                                      (root / "live").string() + "'"),
              0);
    testsupport::TestHttpServer server(root);
    // Each data file takes a while, so the signal lands while files are being stored.
    for (const auto& entry : fs::recursive_directory_iterator(root / "live" / "Datas"))
        if (entry.is_regular_file())
            server.SetFault("/" + fs::relative(entry.path(), root).generic_string(),
                            {.delay = std::chrono::milliseconds(400)});
    const std::string address = server.Url("/").substr(0, server.Url("/").size() - 1);
    std::ofstream(root / "launcher" / "LauncherContents" / "LauncherInfo.dat")
        << "li = LauncherScriptObject:GetLauncherInfo()\nli:SetLauncherVersion('0.11')\n";
    std::ofstream(root / "install" / "GameInfo.dat")
        << "local game = LauncherScriptObject:GetGameInfo()\n"
        // No slash at the end: the data addresses are the server URL + "/Datas/...".
        << "game:SetServerURL('" << address << "/live')\n"
        << "game:SetPakDir('Data')\ngame:SetPakName('velmora')\ngame:SetExeFileName('" << Client() << "')\n"
        << "game:SetExe32Path('" << Client() << "')\ngame:SetExe64Path('" << Client() << "')\n"
        << BesideOtherGames();
    fs::create_directories(game);
    const std::string reg =
        testsupport::BinaryDir() + "/velmora-reg set HKLM 'SOFTWARE\\Quillmark\\" + GameId() + "' ";
    ASSERT_EQ(testsupport::RunCommand(reg + "Install_Dir '" + game.string() + "'"), 0);
    ASSERT_EQ(testsupport::RunCommand(reg + "Patcher " + Client()), 0);
    testsupport::ScopedEnv launcherServer("VELMORA_LAUNCHER_SERVER", address);

    // Waits until the patch step is storing its third file (each stored file has its status line in
    // the log, naming it), then asks the launcher to end.
    const std::string script =
        "cd '" + m_dir.NativePath() + "' && ('" + m_launcher.string() + "' 'GameId=" + GameId() +
        "|InstallUrl=" + address +
        "/install/Setup.exe|MemberNo=42|AuthCode=Auth-1|' & pid=$!; for i in $(seq 600); do "
        "[ \"$(cat '" +
        (m_folder / "Log").string() +
        "'/* 2>/dev/null | grep -ac 'Data/f')\" -ge 3 ] && break; sleep 0.05; done; "
        "kill -TERM $pid; wait $pid)";
    m_dir.WriteFile(L"signal.sh", script + "\n");
    std::string out, err;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testsupport::RunCommand("timeout 60 sh '" + m_dir.NativePath() + "/signal.sh'", &out, &err), 0)
        << out << err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::string written = Log();
    EXPECT_TRUE(Contains(written, "Close requested")) << written;
    EXPECT_TRUE(Contains(written, "Force Terminate")) << written;
    EXPECT_FALSE(Contains(out, "[finished]")) << out;

    std::string pak;
    for (const auto& entry : fs::recursive_directory_iterator(game))
        if (entry.is_regular_file() && entry.path().filename().string().rfind("velmora", 0) == 0)
            pak = entry.path().string();
    ASSERT_FALSE(pak.empty()) << "the signal came before any file was stored:\n" << out << err << written;
    std::string verified;
    EXPECT_EQ(testsupport::RunCommand(testsupport::Zpak() + " verify '" + pak + "'", &verified, &verified), 0)
        << verified;
    std::string listed;
    ASSERT_EQ(testsupport::RunCommand(testsupport::Zpak() + " ls '" + pak + "'", &listed), 0);
    const auto stored = std::count(listed.begin(), listed.end(), '\n') - 1;
    EXPECT_GT(stored, 0) << listed;
    EXPECT_LT(stored, kFiles) << "the patch was not stopped:\n" << listed << out << written;

    std::string patched;
    ASSERT_EQ(testsupport::RunCommand(testsupport::Zpak() + " patch '" + address + "/live/' '" +
                                          game.string() + "' velmora",
                                      &patched),
              0)
        << patched;
    EXPECT_TRUE(Contains(patched, "downloaded " + std::to_string(kFiles - stored) + " files")) << patched;
}
