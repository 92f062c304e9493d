// A player's whole road, end to end: launch setups laid out by scripts/stage-launch.py (a patch
// server on nginx at 127.0.0.1, a registry sandbox, a launcher folder with a launcher of a given
// version), the real launcher programs run headless as the portal starts them, the game client
// started at the end, action reports collected on 127.0.0.1.
#include <utility> // before Boost.Asio

#include "platform/process/Process.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/TextCodec.h"
#include "tests/support/LaunchStage.h"
#include "tests/support/ProcessControl.h"
#include "tests/support/TempDir.h"

#include <boost/asio.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using testsupport::Contains;
using testsupport::Quoted;
using testsupport::Read;

// Collects action reports on 127.0.0.1: every connection is one report, answered with 200.
class CReportCollector
{
public:
    CReportCollector() : m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0})
    {
        m_thread = std::jthread([this] { Serve(); });
    }
    ~CReportCollector()
    {
        // Closing the acceptor does not wake a blocked accept: a connection of its own does.
        m_stopping = true;
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket wake(m_io);
        wake.connect({boost::asio::ip::make_address("127.0.0.1"), m_port}, ec);
        if (m_thread.joinable()) m_thread.join();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }

    // "action_code member_no" of each report in the order they arrived.
    std::vector<std::string> Reports()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    // The action results of the reports with this action code, in the order they arrived.
    std::vector<std::string> Results(const std::string& actionCode)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> results;
        for (size_t i = 0; i < m_reports.size(); ++i)
            if (m_reports[i].rfind(actionCode + " ", 0) == 0) results.push_back(m_results[i]);
        return results;
    }

private:
    void Serve()
    {
        while (!m_stopping)
        {
            boost::asio::ip::tcp::socket socket(m_io);
            boost::system::error_code ec;
            m_acceptor.accept(socket, ec);
            if (ec || m_stopping) return;
            std::string request;
            char buffer[4096];
            for (;;)
            {
                size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
                if (ec) break;
                request.append(buffer, n);
                std::smatch m;
                const size_t head = request.find("\r\n\r\n");
                if (head != std::string::npos &&
                    std::regex_search(request, m, std::regex("Content-Length: (\\d+)\r\n")) &&
                    request.size() >= head + 4 + std::stoul(m[1]))
                    break;
            }
            std::smatch code, member, result;
            std::regex_search(request, code, std::regex("\"action_code\":\"([^\"]*)\""));
            std::regex_search(request, member, std::regex("\"member_no\":\"([^\"]*)\""));
            std::regex_search(request, result, std::regex("\"action_result\":\"([^\"]*)\""));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_reports.push_back(code.str(1) + " " + member.str(1));
                m_results.push_back(result.str(1));
            }
            boost::asio::write(
                socket, boost::asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")), ec);
            socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
        }
    }

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    unsigned short m_port = m_acceptor.local_endpoint().port();
    std::jthread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_reports;
    std::vector<std::string> m_results; // the action result of each report
    std::atomic<bool> m_stopping = false;
};

using LaunchRoad = testsupport::LaunchStage;

// Whether `expected` appears in `reports` in this order (other reports may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& reports,
                                   const std::vector<std::string>& expected)
{
    size_t next = 0;
    for (const std::string& report : reports)
        if (next < expected.size() && report == expected[next]) ++next;
    if (next == expected.size()) return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& report : reports)
        all += "\n  " + report;
    return ::testing::AssertionFailure() << "\"" << expected[next] << "\" missing or out of order in:" << all;
}
} // namespace

// The old launcher updates itself through its clone; the new one patches an empty game folder and
// starts the game client with the hand-off's authentication code.
TEST_F(LaunchRoad, OldLauncherUpdatesItselfPatchesAndStartsTheGame)
{
    CReportCollector reports;
    Stage("--report " + reports.Host());
    EXPECT_EQ(Launch(), 0) << Read(Output());

    ExpectLauncherOf("0.12");
    const std::string record = ClientRecord();
    EXPECT_TRUE(Contains(record, "arg\tvelmora-auth-1\n")) << record << Read(Output());
    // The client inherits the working folder the portal started the launcher in, through the chain.
    EXPECT_TRUE(Contains(record, "cwd\t" + m_dir.NativePath() + "\n")) << record;
    EXPECT_TRUE(fs::exists(Game() / Client()));
    EXPECT_EQ(
        testsupport::RunCommand(testsupport::Zpak() + " verify " + Quoted((Game() / "velmora.pak").string())),
        0);
    EXPECT_TRUE(InOrder(reports.Reports(), {"launcher.start.success 42", "launcher.patch.start 42",
                                            "launcher.patch.end 42", "launcher.game.start 42"}));
    for (const std::string& report : reports.Reports())
        EXPECT_TRUE(report.size() > 3 && report.substr(report.size() - 3) == " 42") << report;
    // Each run of the chain tells how it ended: the old launcher and its clone with the restart,
    // the new launcher with its patch.
    EXPECT_EQ(reports.Results("launcher.patch.status"), (std::vector<std::string>{"14099", "14099", "1"}));
    const std::string log = Log();
    EXPECT_TRUE(Contains(log, "Current ModuleType : Clone")) << log;
    EXPECT_TRUE(Contains(log, "Start New Process From Clone")) << log;
}

// A launcher of the same game already runs: the player is told (E:90011), the portal hears of it,
// and nothing is patched or started.
TEST_F(LaunchRoad, LauncherOfTheSameGameRunningIsToldAndReported)
{
    CReportCollector reports;
    Stage("--launcher 0.12 --server-version 0.12 --report " + reports.Host());
    // The other launcher: a program of the launcher's name, holding the name a launcher of this game
    // holds for its process id.
    const fs::path other =
        fs::path(m_dir.NativePath()) / "other" / (std::string("VelmoraLauncher") + testsupport::ExeSuffix());
    fs::create_directories(other.parent_path());
    fs::copy_file(testsupport::TestChild(), other);
    platform::process::Process running;
    ASSERT_EQ(running.Start(other.wstring(), {L"--sleep", L"60000"}), 0);
    platform::sync::NamedMutex held;
    bool existed = false;
    const std::wstring name = L"Global\\VelmoraLauncher_" + std::to_wstring(running.Id()) + L"_" +
                              platform::text::Utf8ToWide(GameId());
    const bool holding = held.Create(name, existed);
    const int exit = holding ? Launch() : -1;
    testsupport::KillProcess(running.Id());
    running.Wait(-1);
    ASSERT_TRUE(holding);

    EXPECT_EQ(exit, 0) << Read(Output());
    EXPECT_TRUE(Contains(Read(Output()), "(E:90011)")) << Read(Output());
    EXPECT_TRUE(InOrder(reports.Reports(), {"launcher.start.fail.areadyrun 42"}));
    EXPECT_TRUE(fs::is_empty(Game())) << "nothing patched";
    EXPECT_FALSE(fs::exists(Record())) << "no game started";
}

// The launcher is current: leftover clones go, nothing of the launcher is downloaded.
TEST_F(LaunchRoad, SameVersionDeletesLeftoverClonesAndDownloadsNoLauncher)
{
    Stage("--launcher 0.12 --server-version 0.12 --patched");
    std::ofstream(LauncherDir() / "VelmoraLauncher.cln") << "left over";
    std::ofstream(LauncherDir() / "FWLDRS.cln") << "left over";
    const auto before = fs::last_write_time(LauncherDir() / "VelmoraLauncher");
    EXPECT_EQ(Launch(), 0) << Read(Output());

    ExpectLauncherOf("0.12");
    EXPECT_EQ(fs::last_write_time(LauncherDir() / "VelmoraLauncher"), before);
    const std::string log = Log();
    EXPECT_FALSE(Contains(log, "Download New Launcher")) << log;
    EXPECT_FALSE(Contains(log, "Make Clone")) << log;
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());
}

// The game is not installed: the player is asked; No ends the run, Yes opens the install page.
TEST_F(LaunchRoad, GameNotInstalledAsksAndEndsOrOpensTheInstallPage)
{
    const fs::path opened = UseStandInOpener();

    struct
    {
        const char* answer;
        const char* report;
        bool pageOpened;
    } cases[] = {
        {"7", "launcher.start.fail.cancelinstall 42", false},
        {"6", "launcher.start.fail.moveinstallpage 42", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        CReportCollector reports;
        Stage("--launcher 0.12 --server-version 0.12 --not-installed --report " + reports.Host());
        fs::remove(opened);
        testsupport::ScopedEnv answer("VELMORA_HEADLESS_ANSWER", c.answer);
        EXPECT_EQ(Launch(), 0) << Read(Output());

        EXPECT_TRUE(InOrder(reports.Reports(), {c.report}));
        EXPECT_TRUE(fs::is_empty(Game())) << "nothing patched";
        EXPECT_FALSE(fs::exists(Record())) << "no game started";
        if (c.pageOpened)
            EXPECT_EQ(Read(opened), m_setup.at("STAGE_INSTALL_PAGE"));
        else
            EXPECT_FALSE(fs::exists(opened));
    }
}

// A second launcher for the same game while the first runs: it says so and ends; the first goes on.
TEST_F(LaunchRoad, SecondLauncherForTheSameGameEndsAndTheFirstFinishes)
{
    Stage("--launcher 0.12 --server-version 0.12 --patched");
    // The second launcher's check stops at the first other launcher it finds: one of another run on
    // this machine would answer for the first one.
    for (int i = 0; i < 600 && !ForeignLaunchers().empty(); ++i)
        std::this_thread::sleep_for(100ms);
    if (!ForeignLaunchers().empty()) GTEST_SKIP() << "launchers of other runs keep running on this machine";
    const std::string firstExit = m_dir.NativePath() + "/first.exit";
    testsupport::RunCommand(LaunchCommand(firstExit) + " &");
    // The first one is past its start-up once its updater has begun.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!Contains(Log(), "Check Launcher Update And Restart") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);

    std::string out, err;
    EXPECT_EQ(testsupport::RunCommand("cd " + Quoted(m_dir.NativePath()) + " && timeout 60 " +
                                          Quoted(m_setup.at("STAGE_LAUNCHER")) + " " +
                                          Quoted(m_setup.at("STAGE_HANDOFF")),
                                      &out, &err),
              0)
        << out << err;
    EXPECT_TRUE(Contains(out + err, "(E:90011)")) << out << err;
    EXPECT_FALSE(fs::exists(Record())) << "the second launcher started no game";

    WaitUntilNoLauncherRuns();
    EXPECT_EQ(ExitWritten(firstExit), "0\n") << Read(Output());
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());
    EXPECT_FALSE(Contains(Read(Output()), "(E:90011)")) << Read(Output());
}

// A distribution package the check finds missing is downloaded, run and deleted; once its program
// has left its marker, the package is skipped.
TEST_F(LaunchRoad, MissingPackageIsInstalledOncePresentOneSkipped)
{
    const fs::path marker = fs::path(m_dir.NativePath()) / "runtime.installed";
    Stage("--launcher 0.12 --server-version 0.12 --patched --package " + Quoted(marker.string()));
    EXPECT_EQ(Launch(), 0) << Read(Output());
    EXPECT_EQ(Read(marker), "installed\n");
    EXPECT_FALSE(fs::exists(Game() / "runtime-setup")) << "the package file is deleted after its run";
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());

    std::ofstream(marker, std::ios::trunc) << "kept";
    fs::remove(Record());
    EXPECT_EQ(Launch(), 0) << Read(Output());
    EXPECT_EQ(Read(marker), "kept") << "the package program did not run again";
    EXPECT_FALSE(fs::exists(Game() / "runtime-setup"));
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());
}

// Every launcher process of the chain killed with SIGKILL at moments spread over the self-update:
// the folder holds a complete launcher of one version, and starting it again ends with the new
// launcher starting the game.
TEST_F(LaunchRoad, KilledDuringTheSelfUpdateARerunEndsWithACompleteLauncher)
{
    for (int ms : {300, 1700, 2600, 3150, 3700, 4500})
    {
        SCOPED_TRACE(ms);
        Stage("--patched");
        testsupport::RunCommand(LaunchCommand(m_dir.NativePath() + "/killed.exit") + " &");
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // Until none is left: a successor may be starting at this very moment.
        for (int round = 0; round < 20 && !LauncherProcesses().empty(); ++round)
        {
            for (pid_t id : LauncherProcesses())
                ::kill(id, SIGKILL);
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(LauncherProcesses().empty());
        const std::string left = Read(LauncherDir() / "VelmoraLauncher");
        EXPECT_TRUE(left == Read(Launchers() / "0.11" / "VelmoraLauncher") ||
                    left == Read(Launchers() / "0.12" / "VelmoraLauncher"))
            << "a launcher of neither version";

        fs::remove(Record());
        EXPECT_EQ(Launch(), 0) << Read(Output());
        ExpectLauncherOf("0.12");
        EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());
    }
}

// ---- signed servers -------------------------------------------------------------------------------

namespace
{
std::string TestUpdateKey()
{
    return Quoted(testsupport::SourceDir() + "/tests/data/signing/test-update.key");
}

void FlipOneByte(const fs::path& file)
{
    std::string bytes = Read(file);
    bytes[bytes.size() / 2] ^= 0x01;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}
} // namespace

// A signed server: launchers pinning its key update themselves, patch and start the game; launchers
// without a key take the same server as any other.
TEST_F(LaunchRoad, SignedServerServesPinnedAndUnpinnedLaunchers)
{
    const fs::path marker = fs::path(m_dir.NativePath()) / "runtime.installed";
    Stage("--sign " + TestUpdateKey() + " --package " + Quoted(marker.string()));
    EXPECT_EQ(Launch(), 0) << Read(Output());
    ExpectLauncherOf("0.12-signed");
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());
    EXPECT_TRUE(fs::exists(Game() / ".zpak.listversion")) << "the signed list's version is kept";
    EXPECT_EQ(Read(marker), "installed\n") << "the signed package ran";

    Stage("--sign " + TestUpdateKey() + " --unpinned");
    EXPECT_EQ(Launch(), 0) << Read(Output());
    ExpectLauncherOf("0.12");
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());
}

// One fault at a time on a signed server: the pinned launcher says why and stops; no game client is
// installed or started, no package program runs, the launcher folder keeps its launcher, and the
// self-update does not go round again.
TEST_F(LaunchRoad, PinnedLauncherRefusesWhatTheKeyDoesNotVouchFor)
{
    const fs::path marker = fs::path(m_dir.NativePath()) / "runtime.installed";
    const auto resign = [this](const fs::path& www, const fs::path& file)
    {
        ASSERT_EQ(testsupport::RunCommand(testsupport::Zpak() + " sign " + TestUpdateKey() + " --root " +
                                          Quoted(www.string()) + " " + Quoted(file.string())),
                  0);
    };
    struct
    {
        const char* what;
        std::string options;
        std::function<void(const fs::path& www)> fault;
        const char* code;
        const char* launcher; // what the launcher folder holds afterwards
    } cases[] = {
        {"GameInfo.dat changed by one byte", "--launcher 0.12 --server-version 0.12",
         [](const fs::path& www) { FlipOneByte(www / "install/GameInfo.dat"); }, "14112", "0.12-signed"},
        // The resource module beside it is new and properly signed: it must not be installed alone.
        {"the launcher binary swapped", "",
         [this, &resign](const fs::path& www)
         {
             const fs::path contents = www / "launcher/LauncherContents";
             fs::copy_file(Launchers() / "0.12" / "VelmoraLauncher", contents / "VelmoraLauncher",
                           fs::copy_options::overwrite_existing);
             std::ofstream(contents / "FWLDRS.dll", std::ios::binary | std::ios::app) << "new";
             resign(www, contents / "FWLDRS.dll");
         },
         "14112", "0.11-signed"},
        // Properly signed under the launcher's path, but not the launcher of the version named.
        {"an older signed launcher served for the new one", "",
         [this, &resign](const fs::path& www)
         {
             const fs::path launcher = www / "launcher/LauncherContents/VelmoraLauncher";
             fs::copy_file(Launchers() / "0.11-signed" / "VelmoraLauncher", launcher,
                           fs::copy_options::overwrite_existing);
             resign(www, launcher);
         },
         "14112", "0.11-signed"},
        {"a distribution package without its signature",
         "--launcher 0.12 --server-version 0.12 --package " + Quoted(marker.string()),
         [](const fs::path& www) { fs::remove(www / "packages/runtime-setup.sig"); }, "14111", "0.12-signed"},
        {"LauncherInfo.dat naming an older launcher", "--launcher 0.12 --server-version 0.11",
         [](const fs::path&) {}, "14114", "0.12-signed"},
        {"the game client's .dat changed after signing", "--launcher 0.12 --server-version 0.12",
         [](const fs::path& www)
         {
             for (const auto& entry : fs::recursive_directory_iterator(www / "live/Datas"))
                 if (entry.path().filename().string().rfind(Client() + "_", 0) == 0 &&
                     entry.path().extension() == ".dat")
                     FlipOneByte(entry.path());
         },
         "14122", "0.12-signed"}, // the manifest's hash refuses it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Stage("--sign " + TestUpdateKey() + " " + c.options);
        fs::remove(marker);
        c.fault(Work() / "www");
        EXPECT_EQ(Launch(), 0) << Read(Output());
        // The refusing launcher may be the clone, started just as the first one ended.
        const std::string expected = std::string("[") + c.code + "]";
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!Contains(Read(Output()), expected) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        WaitUntilNoLauncherRuns();

        const std::string output = Read(Output());
        EXPECT_TRUE(Contains(output, "[message] ") && Contains(output, expected)) << output;
        EXPECT_FALSE(fs::exists(Record())) << "no game started";
        EXPECT_FALSE(fs::exists(Game() / Client())) << "the client was not installed";
        EXPECT_TRUE(testsupport::SameBytes(Read(LauncherDir() / "VelmoraLauncher"),
                                           Read(Launchers() / c.launcher / "VelmoraLauncher")));
        EXPECT_TRUE(testsupport::SameBytes(Read(LauncherDir() / "FWLDRS.dll"),
                                           Read(Launchers().parent_path() / "bin" / "FWLDRS.dll")));
        EXPECT_FALSE(fs::exists(marker)) << "no package program ran";
        EXPECT_FALSE(fs::exists(Game() / "runtime-setup")) << "the refused package is deleted";
        const std::string log = Log();
        size_t clones = 0;
        for (size_t at = log.find("Current ModuleType : Clone"); at != std::string::npos;
             at = log.find("Current ModuleType : Clone", at + 1))
            ++clones;
        EXPECT_LE(clones, 1u) << log;
        fs::remove(Output());
    }
}

// ---- failures the player can act on ------------------------------------------------------------

// The patch server stops while the patch downloads: the player is asked to check the connection.
// Yes (once the server is back) finishes the patch with the published bytes and starts the game;
// No ends the launcher with the failure, and nothing on the way claimed the download finished.
TEST_F(LaunchRoad, AServerThatStopsMidPatchAsksForARetry)
{
    const fs::path content = fs::path(m_dir.NativePath()) / "content";
    for (int i = 0; i < 8; ++i)
    {
        fs::create_directories(content / "Data");
        std::string bytes(150000, '\0');
        for (size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<char>((k * 2654435761u + i * 40503u) >> 13);
        std::ofstream(content / "Data" / ("part" + std::to_string(i) + ".dat"), std::ios::binary) << bytes;
    }
    const std::string advice = "네트워크 연결 상태를 확인해 주세요.";
    struct
    {
        const char* answer;
        bool finished;
    } cases[] = {{"6", true}, {"7", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        Stage("--launcher 0.12 --server-version 0.12 --rate 100k --content " + Quoted(content.string()));
        fs::remove(Output());
        testsupport::ScopedEnv answer("VELMORA_HEADLESS_ANSWER", c.answer);
        const std::string exitFile = m_dir.NativePath() + "/retry.exit";
        fs::remove(exitFile);
        testsupport::RunCommand(LaunchCommand(exitFile) + " &");

        auto waitFor = [&](const std::string& text)
        {
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (!Contains(Read(Output()), text) && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(20ms);
            return Contains(Read(Output()), text);
        };
        const std::string nginx = Quoted(testsupport::SourceDir() + "/scripts/nginx-serve.sh");
        const std::string state = Quoted((Work() / "nginx").string());
        ASSERT_TRUE(waitFor("새 파일을 내려받고 있습니다.")) << Read(Output());
        std::this_thread::sleep_for(500ms);
        testsupport::RunCommand(nginx + " stop " + state);
        const bool asked = waitFor(advice);

        // The same server comes back on its port (without the rate limit: the rest may come fast).
        const std::string url = m_setup.at("VELMORA_LAUNCHER_SERVER");
        const std::string port =
            url.substr(url.rfind(':') + 1, url.find('/', url.rfind(':')) - url.rfind(':') - 1);
        std::string out, err;
        EXPECT_EQ(testsupport::RunCommand(nginx + " start " + Quoted((Work() / "www").string()) + " " +
                                              state + " " + port,
                                          &out, &err),
                  0)
            << err;
        WaitUntilNoLauncherRuns();
        const std::string output = Read(Output());
        ASSERT_TRUE(asked) << output;
        EXPECT_EQ(ExitWritten(exitFile), "0\n") << output;
        EXPECT_TRUE(Contains(output, "-> " + std::string(c.answer))) << output;
        if (c.finished)
        {
            EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << output;
            const fs::path extracted = fs::path(m_dir.NativePath()) / "extracted";
            fs::remove_all(extracted);
            ASSERT_EQ(testsupport::RunCommand(testsupport::Zpak() + " extract " +
                                              Quoted((Game() / "velmora.pak").string()) + " " +
                                              Quoted(extracted.string())),
                      0);
            for (const auto& entry : fs::directory_iterator(content / "Data"))
                EXPECT_TRUE(testsupport::SameBytes(Read(extracted / "Data" / entry.path().filename()),
                                                   Read(entry.path())))
                    << entry.path().filename();
        }
        else
        {
            EXPECT_FALSE(fs::exists(Record())) << "no game started";
            const std::string after = output.substr(output.find(advice));
            EXPECT_FALSE(Contains(after, "파일 다운로드가 끝났습니다.")) << output;
            // The self-update's small files fill the bars for a moment before the patch begins.
            const std::string patching = output.substr(output.find("새 파일을 내려받고 있습니다."));
            EXPECT_FALSE(Contains(patching, "[total 100%]")) << output;
        }
    }
}

namespace
{
// One headless progress line with figures: "[total  42%] [file ...] [8.0 MB / 20.0 MB · 400 KB/초 ·
// 1분 5초 남음] name".
struct sFiguresLine
{
    int totalPercent = 0;
    double done = 0, total = 0, rate = 0; // bytes, bytes per second
    int secondsLeft = 0;
};

double Bytes(const std::string& number, const std::string& unit)
{
    const double scale = unit == "GB"   ? 1024.0 * 1024 * 1024
                         : unit == "MB" ? 1024.0 * 1024
                         : unit == "KB" ? 1024.0
                                        : 1;
    return std::stod(number) * scale;
}

std::vector<sFiguresLine> FiguresLines(const std::string& output)
{
    static const std::regex line(
        R"(\[total +(\d+)%\] \[file +\d+%\] \[([\d.]+) (B|KB|MB|GB) / ([\d.]+) (B|KB|MB|GB) · ([\d.]+) (B|KB|MB|GB)/초 · (?:(\d+)분 )?(\d+)초 남음\])");
    std::vector<sFiguresLine> lines;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
    {
        const std::smatch& m = *it;
        sFiguresLine l;
        l.totalPercent = std::stoi(m[1]);
        l.done = Bytes(m[2], m[3]);
        l.total = Bytes(m[4], m[5]);
        l.rate = Bytes(m[6], m[7]);
        l.secondsLeft = (m[8].matched ? std::stoi(m[8]) * 60 : 0) + std::stoi(m[9]);
        lines.push_back(l);
    }
    return lines;
}

// Lines of one transfer from a server limited to limit bytes a second: the bytes rise, the total
// bar tells the same count, the time left falls and the rate settles at the limit.
void ExpectFigures(const std::vector<sFiguresLine>& lines, double limit, const std::string& output)
{
    ASSERT_GE(lines.size(), 5u) << output;
    SCOPED_TRACE(output);
    int between = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const sFiguresLine& l = lines[i];
        SCOPED_TRACE("line " + std::to_string(i));
        // The figures are rounded to a tenth of a MB: the bar may differ from them by a point or two.
        EXPECT_NEAR(l.totalPercent, l.done / l.total * 100, 3) << "the total bar follows the bytes";
        if (l.totalPercent > 10 && l.totalPercent < 90) ++between;
        if (i == 0) continue;
        EXPECT_GE(l.done, lines[i - 1].done) << "the bytes only rise";
        // Small files may come over several connections at first; once one large file comes alone
        // the rate settles at the server's limit and the time left only falls.
        if (lines[i - 1].done > l.total / 4)
        {
            EXPECT_LE(l.secondsLeft, lines[i - 1].secondsLeft + 1) << "the time left falls";
        }
        if (l.done > l.total * 0.7)
        {
            EXPECT_NEAR(l.rate, limit, limit * 0.2) << "the rate is the server's limit";
        }
    }
    EXPECT_GE(between, 3) << "the total bar moves while the large file comes";
    EXPECT_GT(lines.back().done, lines.front().done);
    EXPECT_LT(lines.back().secondsLeft, lines.front().secondsLeft);
}
} // namespace

// A patch whose last file is large, from a server limited to 400 KB/s per connection: the headless
// line shows the bytes rising, the rate near the limit and the time left falling, and the total bar
// follows the bytes rather than the count of files (which stood near its end while the large file
// still came).
TEST_F(LaunchRoad, PatchShowsBytesRateAndTimeLeftWhileTheTotalBarFollowsTheBytes)
{
    const fs::path content = fs::path(m_dir.NativePath()) / "content";
    fs::create_directories(content);
    std::mt19937 random(29);
    auto write = [&](const std::string& name, size_t bytes)
    {
        std::string data(bytes, '\0');
        for (char& c : data)
            c = static_cast<char>(random());
        std::ofstream(content / name, std::ios::binary) << data;
    };
    for (int i = 0; i < 4; ++i)
        write("a" + std::to_string(i) + ".bin", 64 << 10);
    write("zz-moonkeep.bin", 4 << 20);
    constexpr double kLimit = 400 * 1024;
    Stage("--launcher 0.12 --server-version 0.12 --rate 400k --content " + Quoted(content.string()));
    EXPECT_EQ(Launch(), 0) << Read(Output());

    ExpectFigures(FiguresLines(Read(Output())), kLimit, Read(Output()));
}

// The launcher's own update, 35 MB from a server limited to 4 MB/s: the bars and the figures show
// its bytes instead of standing empty for the time it takes.
TEST_F(LaunchRoad, SelfUpdateShowsItsBytesRateAndTimeLeft)
{
    constexpr double kLimit = 4 * 1024 * 1024;
    Stage("--rate 4m");
    EXPECT_EQ(Launch(), 0) << Read(Output());
    ExpectLauncherOf("0.12");
    const double size = static_cast<double>(fs::file_size(Launchers() / "0.12" / "VelmoraLauncher"));
    std::vector<sFiguresLine> update;
    for (const sFiguresLine& line : FiguresLines(Read(Output())))
        if (std::abs(line.total - size) < 0.1 * 1024 * 1024) update.push_back(line);
    ExpectFigures(update, kLimit, Read(Output()));
}
