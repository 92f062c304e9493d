#pragma once
// A whole launch setup for the tests that run the launcher as a player does: scripts/stage-launch.py
// lays it out (a patch server on nginx at 127.0.0.1, a registry sandbox, a launcher folder with a
// launcher of a given version), this fixture points the environment at it, starts the launcher with
// the hand-off as the portal would and reads what it left: its output, its log, the game client's
// record and the launcher folder. The launcher runs headless unless a test sets VELMORA_UI itself.
#include "tests/support/ProcessGroup.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testsupport
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

inline std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class LaunchStage : public ::testing::Test
{
protected:
    ~LaunchStage() override
    {
        if (!m_setup.empty())
            testsupport::RunCommand("python3 " +
                                    Quoted(testsupport::SourceDir() + "/scripts/stage-launch.py") + " stop " +
                                    Quoted(Work().string()));
        // Launchers, clones and clients still running must not write into the folders being removed.
        m_processes.End();
    }

    void SetUp() override
    {
        for (const auto& [program, package] : {std::pair{"python3", "python3"}, std::pair{"nginx", "nginx"}})
            ASSERT_TRUE(testsupport::ProgramInstalled(program, package));
    }

    // A launcher refuses to run beside another launcher (unless its script allows that for other
    // games, as these setups do) or beside a running client of its game: launchers and clients of
    // other test runs on this machine must not count.
    static std::string GameId() { return "velmora-e2e-" + std::to_string(::getpid()); }
    static std::string Client() { return "e2e-client-" + std::to_string(::getpid()); }
    fs::path Work() const { return fs::path(m_dir.NativePath()) / "stage"; }
    fs::path Launchers() const { return fs::path(testsupport::BinaryDir()).parent_path() / "launchers"; }
    fs::path LauncherDir() const { return m_setup.at("STAGE_LAUNCHER_DIR"); }
    fs::path Game() const { return m_setup.at("STAGE_GAME"); }

    // Lays out a launch setup (stage-launch.py options) and points this process's environment at it.
    void Stage(const std::string& options)
    {
        std::string out, err;
        ASSERT_EQ(testsupport::RunCommand(
                      "python3 " + Quoted(testsupport::SourceDir() + "/scripts/stage-launch.py") + " start " +
                          Quoted(Work().string()) + " --build " + Quoted(Launchers().parent_path().string()) +
                          " --game-id " + GameId() + " --client " + Client() + " --beside-other-games " +
                          options,
                      &out, &err),
                  0)
            << out << err;
        m_setup.clear();
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line))
        {
            const size_t equal = line.find('=');
            if (equal != std::string::npos) m_setup[line.substr(0, equal)] = line.substr(equal + 1);
        }
        m_server.emplace("VELMORA_LAUNCHER_SERVER", m_setup.at("VELMORA_LAUNCHER_SERVER"));
        m_registry.emplace("VELMORA_REGISTRY_DIR", m_setup.at("VELMORA_REGISTRY_DIR"));
        fs::remove(Record());
    }

    // The shell command that starts the setup's launcher with its hand-off as the portal would and
    // writes its exit code to exitFile; every process of the chain appends to the same output file.
    std::string LaunchCommand(const std::string& exitFile) const
    {
        return "(cd " + Quoted(m_dir.NativePath()) + " && " + Quoted(m_setup.at("STAGE_LAUNCHER")) + " " +
               Quoted(m_setup.at("STAGE_HANDOFF")) + " >>" + Quoted(Output().string()) + " 2>&1; echo $? >" +
               Quoted(exitFile) + ")";
    }

    // Runs the launcher and waits until every launcher process of the folder has ended; the exit
    // code of the launcher the portal started.
    int Launch()
    {
        const std::string exitFile = m_dir.NativePath() + "/launcher.exit";
        fs::remove(exitFile);
        testsupport::RunCommand(LaunchCommand(exitFile));
        WaitUntilNoLauncherRuns();
        return std::atoi(Read(exitFile).c_str());
    }

    // The ids of the processes running a program of the launcher folder (also one renamed over).
    std::vector<pid_t> LauncherProcesses() const
    {
        const std::string folder = LauncherDir().string() + "/";
        return Processes([&folder](const std::string& exe) { return exe.rfind(folder, 0) == 0; });
    }

    // Launchers of other runs on this machine (their folders are not this setup's).
    std::vector<pid_t> ForeignLaunchers() const
    {
        const std::string folder = LauncherDir().string() + "/";
        return Processes(
            [&folder](const std::string& exe)
            {
                const std::string name = fs::path(exe).filename().string();
                return exe.rfind(folder, 0) != 0 && name.rfind("VelmoraLauncher", 0) == 0;
            });
    }

    static std::vector<pid_t> Processes(const std::function<bool(const std::string& exe)>& wanted)
    {
        std::vector<pid_t> ids;
        for (const auto& entry : fs::directory_iterator("/proc"))
        {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code ec;
            const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
            if (!ec && wanted(exe.string())) ids.push_back(std::stoi(name));
        }
        return ids;
    }

    void WaitUntilNoLauncherRuns()
    {
        const auto end = std::chrono::steady_clock::now() + 90s;
        while (!LauncherProcesses().empty())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "a launcher still runs\n" << Read(Output());
            std::this_thread::sleep_for(50ms);
        }
    }

    // The exit code a launch started in the background wrote: its shell writes it just after the
    // launcher has ended, so it may come a moment after the last launcher process is gone.
    std::string ExitWritten(const std::string& exitFile) const
    {
        std::string code;
        for (int i = 0; i < 100 && (code = Read(exitFile)).empty(); ++i)
            std::this_thread::sleep_for(50ms);
        return code;
    }

    // Puts an xdg-open on PATH (for the rest of the test) that writes down the URL it was given;
    // the file it writes.
    fs::path UseStandInOpener()
    {
        const fs::path opener = fs::path(m_dir.NativePath()) / "opener";
        fs::create_directories(opener);
        const fs::path opened = fs::path(m_dir.NativePath()) / "opened-url";
        std::ofstream(opener / "xdg-open")
            << "#!/bin/sh\nprintf '%s' \"$1\" > " << Quoted(opened.string()) << "\n";
        fs::permissions(opener / "xdg-open", fs::perms::owner_all);
        m_path.emplace("PATH", opener.string() + ":" + std::getenv("PATH"));
        return opened;
    }

    fs::path Output() const { return fs::path(m_dir.NativePath()) / "launcher-output.txt"; }
    fs::path Record() const { return fs::path(m_dir.NativePath()) / "client.record"; }

    // What the game client wrote when it started; it runs on its own, so it may still be writing.
    std::string ClientRecord() const
    {
        std::string record;
        for (int i = 0; i < 100 && !Contains(record, "arg\t"); ++i)
        {
            record = Read(Record());
            if (!Contains(record, "arg\t")) std::this_thread::sleep_for(50ms);
        }
        return record;
    }

    std::string Log() const
    {
        std::string all;
        if (!fs::exists(LauncherDir() / "Log")) return all;
        for (const auto& entry : fs::recursive_directory_iterator(LauncherDir() / "Log"))
            if (entry.is_regular_file()) all += Read(entry.path());
        return all;
    }

    // The launcher folder holds exactly the launcher of this version, runnable, and nothing left over
    // from a self-update.
    void ExpectLauncherOf(const std::string& version)
    {
        EXPECT_TRUE(testsupport::SameBytes(Read(LauncherDir() / "VelmoraLauncher"),
                                           Read(Launchers() / version / "VelmoraLauncher")));
        EXPECT_EQ(fs::status(LauncherDir() / "VelmoraLauncher").permissions() & fs::perms::owner_exec,
                  fs::perms::owner_exec);
        for (const char* leftover :
             {"VelmoraLauncher.cln", "FWLDRS.cln", "VelmoraLauncher.part", "FWLDRS.dll.part"})
            EXPECT_FALSE(fs::exists(LauncherDir() / leftover)) << leftover;
    }

    testsupport::TempDir m_dir;
    // Everything the test starts: the launcher chain, nginx, the game client, the stand-in opener.
    testsupport::CProcessGroup m_processes;
    std::map<std::string, std::string> m_setup;
    std::optional<testsupport::ScopedEnv> m_server;
    std::optional<testsupport::ScopedEnv> m_registry;
    std::optional<testsupport::ScopedEnv> m_path;
    testsupport::ScopedEnv m_ui{"VELMORA_UI", "headless"};
    testsupport::ScopedEnv m_answer{"VELMORA_HEADLESS_ANSWER", "7"};
    testsupport::ScopedEnv m_record{"VELMORA_DEMO_GAME_RECORD", Record().string()};
};

} // namespace testsupport
