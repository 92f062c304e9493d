// The launcher program on a workstation that asks for an administrator's rights, run by a standard
// user: its start-up restarts it through the elevation starter with its own arguments and ends
// there; the restarted copy, elevated, goes on. The system is played by the test build's elevation
// probe (tests/helpers/ElevationLauncher.cpp); the program, the starter and the restart are real.
#include "tests/support/ProcessControl.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct sTraceLine
{
    uint32_t pid = 0;
    std::string event;   // "asked limited", "asked full" or "runas"
    std::string program; // the program a restart starts
    std::string detail;  // the arguments: the program's own, or those a restart gives
};

std::vector<sTraceLine> ReadTrace(const fs::path& file)
{
    std::vector<sTraceLine> lines;
    std::istringstream in(testsupport::ReadFileBytes(file));
    std::string line;
    while (std::getline(in, line))
    {
        sTraceLine t;
        const size_t space = line.find(' ');
        const size_t bar = line.find('|');
        if (space == std::string::npos || bar == std::string::npos) continue;
        t.pid = static_cast<uint32_t>(std::stoul(line.substr(0, space)));
        std::string event = line.substr(space + 1, bar - space - 1);
        if (event.rfind("runas ", 0) == 0)
        {
            t.program = event.substr(6);
            event = "runas";
        }
        t.detail = line.substr(bar + 1);
        t.event = event;
        lines.push_back(t);
    }
    return lines;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

std::string AllLogs(const fs::path& folder)
{
    std::string all;
    if (!fs::exists(folder)) return all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) all += testsupport::ReadFileBytes(entry.path());
    return all;
}
} // namespace

TEST(ElevationRestart, AStandardUserOnAWorkstationRestartsElevatedWithTheSameArguments)
{
    testsupport::TempDir dir;
    testsupport::RegistrySandbox registry;
    testsupport::ScopedEnv ui("VELMORA_UI", "headless");
    testsupport::ScopedEnv server("VELMORA_LAUNCHER_SERVER", "http://127.0.0.1:9");
    testsupport::ScopedEnv elevated("VELMORA_TEST_ELEVATED", nullptr);
    const fs::path trace = fs::path(dir.NativePath()) / "trace";
    testsupport::ScopedEnv traceEnv("VELMORA_TEST_TRACE", trace.string());

    // No resource module beside it: the copy that goes on ends at that step, which the first copy
    // must never reach.
    const fs::path folder = fs::path(dir.NativePath()) / "launcher folder";
    const fs::path launcher = folder / (std::string("VelmoraLauncher") + testsupport::ExeSuffix());
    fs::create_directories(folder);
    fs::copy_file(testsupport::BinaryDir() + "/velmora-test-elevation-launcher" + testsupport::ExeSuffix(),
                  launcher);

    const std::string handOff = "GameId=velmora|InstallUrl=http://127.0.0.1:9/Setup.exe|";
    std::string out, err;
    testsupport::RunOptions options;
    options.folder = dir.NativePath();
    options.timeoutSeconds = 120;
    EXPECT_EQ(testsupport::RunProgram(launcher.string(), {handOff, "-second"}, &out, &err, options), 0)
        << out << err;

    // The restarted copy runs on its own: wait for its question, then for its end.
    std::vector<sTraceLine> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((lines = ReadTrace(trace)).size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(lines.size(), 3u) << testsupport::ReadFileBytes(trace);
    while (testsupport::ProcessIsAlive(lines[2].pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(testsupport::ProcessIsAlive(lines[2].pid)) << "the elevated copy did not end";
    if (testsupport::ProcessIsAlive(lines[2].pid)) testsupport::KillProcess(lines[2].pid);

    const std::string arguments = handOff + " -second ";
    EXPECT_EQ(lines[0].event, "asked limited");
    EXPECT_EQ(lines[0].detail, arguments);
    // The same program through the elevation starter, the argument string unchanged (trailing
    // space included).
    EXPECT_EQ(lines[1].pid, lines[0].pid);
    EXPECT_EQ(lines[1].event, "runas");
    EXPECT_TRUE(fs::equivalent(fs::u8path(lines[1].program), launcher)) << lines[1].program;
    EXPECT_EQ(lines[1].detail, arguments);
    EXPECT_NE(lines[2].pid, lines[0].pid);
    EXPECT_EQ(lines[2].event, "asked full");
    EXPECT_EQ(lines[2].detail, arguments) << "the restarted copy got the same arguments";

    // Both copies made their application object; only the elevated one went on to load its
    // resources: the first one ended at the elevation step.
    const std::string log = AllLogs(folder / "Log");
    EXPECT_EQ(Count(log, "Initialize InstallDialog"), 2u) << log;
    EXPECT_EQ(Count(log, "AskElevation restart : "), 1u) << log;
    EXPECT_EQ(Count(log, "LoadResource : "), 1u) << log;
}
