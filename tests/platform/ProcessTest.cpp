/*
 * Exercises the launcher's process layer: Windows-style quoting and splitting of command lines,
 * the program's own argument list, percent-style environment expansion, starting, waiting on and
 * reading the exit codes of child programs, shell open and run-as starts, and listing running
 * processes. Most process tests start the helper child program named by testsupport::TestChild
 * with options such as --exit, --sleep, --write and --args, and read back what it writes into a
 * TempDir. Tests that start a child that would otherwise keep sleeping end it with KillProcess and
 * then Wait(-1), so no sleeper outlives its test.
 */
#include "platform/process/Process.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Elevation.h"
#include "platform/process/Environment.h"
#include "platform/process/ProcessList.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ProcessControl.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#ifndef _WIN32
#include <csignal>
#endif
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace platform::process;

// What a Windows parent writes for its child must split back into the same arguments.
TEST(CommandLine, QuotedArgumentsSplitBackUnchanged)
{
    // Each case targets one quoting rule: an empty argument must still produce a quoted pair, a
    // tab must be quoted like a space, embedded quotes need backslashes, and backslashes only need
    // doubling when a quote follows them, as in a trailing backslash before the closing quote.
    const std::vector<std::wstring> arguments = {L"plain",
                                                 L"",
                                                 L"two words",
                                                 L"tab\there",
                                                 L"say \"hi\"",
                                                 L"C:\\Games\\Velmora\\",
                                                 L"C:\\Games dir\\",
                                                 L"a\\\\\"b",
                                                 L"\\\\server\\share",
                                                 L"벨모라 런처",
                                                 L"trailing\\\\"};
    // Arguments are appended one after another to one line, so the quoting of each must also keep
    // the separators between them intact.
    std::wstring line;
    for (const std::wstring& argument : arguments)
        AppendQuotedArgument(line, argument);
    // The UTF-8 form of the built line is printed on failure, because gtest cannot show a wide
    // string readably.
    EXPECT_EQ(SplitArguments(line), arguments) << platform::text::WideToUtf8(line);
}

TEST(CommandLine, SplitsLikeTheLaunchersHomePlatform)
{
    // Each case pairs a raw command line with the argument vector that Windows-style splitting
    // must give for it.
    struct
    {
        const wchar_t* text;
        std::vector<std::wstring> args;
    } cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"a b\tc", {L"a", L"b", L"c"}},
        {L"  lead  trail  ", {L"lead", L"trail"}},
        {L"\"two words\" x", {L"two words", L"x"}},
        {L"pre\"quoted part\"post", {L"prequoted partpost"}},
        {L"\"\"", {L""}},
        {L"C:\\Games\\Velmora\\ x", {L"C:\\Games\\Velmora\\", L"x"}},
        {L"a\\\\\"b c\"", {L"a\\b c"}},
        {L"a\\\"b", {L"a\"b"}},
        {L"a\\\\\\\"b", {L"a\\\"b"}},
        {L"\"open quote runs to the end", {L"open quote runs to the end"}},
        {L"GameId=7|AuthCode=x y|", {L"GameId=7|AuthCode=x", L"y|"}},
    };
    // Backslash cases trace as follows: two backslashes before a quote give one backslash and the
    // quote toggles quoting, so the line a\\"b c" gives a\b c; an odd count such as three before a
    // quote gives one backslash and a literal quote; backslashes not before a quote stay literal.
    for (const auto& c : cases)
        EXPECT_EQ(SplitArguments(c.text), c.args) << platform::text::WideToUtf8(c.text);
}

TEST(CommandLine, OwnArgumentsComeFromTheSystemUntilSet)
{
    // The first element is the test program's own path, so it must contain the test binary's name.
    std::vector<std::wstring> own = OwnArguments();
    ASSERT_FALSE(own.empty());
    EXPECT_NE(own[0].find(L"platform_tests"), std::wstring::npos);
    // After SetOwnArguments, OwnArguments returns the set list instead of the system's.
    SetOwnArguments({L"/opt/launcher", L"x"});
    EXPECT_EQ(OwnArguments(), (std::vector<std::wstring>{L"/opt/launcher", L"x"}));
    // Restoring the system's list keeps later tests in this binary from seeing the made-up
    // arguments.
    SetOwnArguments(own);
}

TEST(Environment, ExpandsKnownNamesAndLeavesTheRest)
{
    // ScopedEnv sets the variable for the scope of the test; one name is set to an empty value so
    // that expanding to nothing can be told apart from an unset name.
    testsupport::ScopedEnv a("VELMORA_ENV_A", "alpha");
    testsupport::ScopedEnv empty("VELMORA_ENV_EMPTY", "");
    struct
    {
        const wchar_t* text;
        const wchar_t* expanded;
    } cases[] = {
        {L"%VELMORA_ENV_A%", L"alpha"},
        {L"x/%VELMORA_ENV_A%/%VELMORA_ENV_A%y", L"x/alpha/alphay"},
        {L"%velmora_env_a%", L"alpha"},
        {L"[%VELMORA_ENV_EMPTY%]", L"[]"},
        {L"%VELMORA_NOT_SET%", L"%VELMORA_NOT_SET%"},
        {L"100% sure", L"100% sure"},
        {L"%%", L"%%"},
        {L"%VELMORA_NOT_SET%VELMORA_ENV_A%", L"%VELMORA_NOT_SET%VELMORA_ENV_A%"},
        {L"", L""},
    };
    // Names match case-insensitively and unset names stay verbatim with their percent signs; in
    // the mixed case the middle percent closes the unset name, so the single remaining percent
    // opens no pair and the set name is not expanded either.
    for (const auto& c : cases)
        EXPECT_EQ(ExpandEnvironmentText(c.text), c.expanded) << platform::text::WideToUtf8(c.text);
}

namespace
{
// Converts the helper child's UTF-8 path to the wide form that Process::Start takes.
std::wstring Child()
{
    return platform::text::Utf8ToWide(testsupport::TestChild());
}
} // namespace

TEST(Process, StartWaitAndExitCodes)
{
    Process p;
    // Start returns 0 on success and an errno-style cause otherwise, as the next test checks.
    ASSERT_EQ(p.Start(Child(), {L"--exit", L"3"}), 0);
    EXPECT_TRUE(p.IsHeld());
    // Wait(-1) waits without a time limit and Wait(0) only polls.
    EXPECT_EQ(p.Wait(-1), eWait::Ended);
    uint32_t code = 0;
    ASSERT_TRUE(p.GetExitCode(code));
    EXPECT_EQ(code, 3u);
    // Once the program has ended and its exit code has been read, the Process no longer counts as
    // holding it.
    EXPECT_FALSE(p.IsHeld());
    EXPECT_EQ(p.Wait(0), eWait::Ended) << "an ended program stays ended";

#ifndef _WIN32
    // The shell sends SIGTERM to itself, so it ends by the signal rather than by an exit status.
    ASSERT_EQ(p.Start(L"/bin/sh", {L"-c", L"kill -TERM $$"}), 0);
    EXPECT_EQ(p.Wait(-1), eWait::Ended);
    ASSERT_TRUE(p.GetExitCode(code));
    EXPECT_EQ(code, 128u + SIGTERM) << "a signal n gives 128 + n";
#endif

    // A child asked to sleep five seconds gives a Wait that must time out long before it ends on
    // its own.
    Process sleeper;
    ASSERT_EQ(sleeper.Start(Child(), {L"--sleep", L"5000"}), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sleeper.Wait(100), eWait::Timeout);
    // The bound is 90 ms rather than 100 to allow for coarse timer resolution.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    ASSERT_TRUE(sleeper.GetExitCode(code));
    // A program that is still running reports kStillActive as its exit code.
    EXPECT_EQ(code, kStillActive);
    EXPECT_TRUE(testsupport::KillProcess(sleeper.Id()));
    EXPECT_EQ(sleeper.Wait(-1), eWait::Ended);

    // A Process that never started has nothing to wait on, so Wait fails and there is no exit code
    // to read.
    Process none;
    EXPECT_EQ(none.Wait(0), eWait::Failed);
    EXPECT_FALSE(none.GetExitCode(code));
}

TEST(Process, StartFailuresGiveTheirCauses)
{
    // The temporary folder provides a missing path and a plain text file that is not a program.
    testsupport::TempDir dir;
    std::wstring text = dir.WriteFile(L"plain.txt", "not a program");
    Process p;
    EXPECT_EQ(p.Start(dir.Join(L"missing"), {}), ENOENT);
#ifdef _WIN32
    // Windows refuses a file that is no program by its format, not by a permission bit.
    EXPECT_EQ(p.Start(text, {}), ENOEXEC);
#else
    EXPECT_EQ(p.Start(text, {}), EACCES);
#endif
    // An empty path reports the same cause as a missing file, and a failed start leaves nothing
    // held.
    EXPECT_EQ(p.Start(L"", {}), ENOENT);
    EXPECT_FALSE(p.IsHeld());
    // StartFromPath looks the name up along the search path, and a name found nowhere gives
    // ENOENT.
    EXPECT_EQ(p.StartFromPath(L"no-such-program-velmora", {}), ENOENT);
}

TEST(Process, ReleasedProgramsKeepRunningAndShellOpenStartsExecutables)
{
    testsupport::TempDir dir;
    // The released child writes this file only after its 200 ms sleep, so it can only appear if
    // the child outlived its Process object.
    std::wstring late = dir.Join(L"late");
    {
        Process p;
        // Leaving this scope destroys the Process while the child is still sleeping.
        ASSERT_EQ(p.Start(Child(), {L"--sleep", L"200", L"--write", late, L"late"}), 0);
    } // let go here
    // The program gets the parameters split as the launcher's home platform splits them.
    std::wstring program = dir.Join(L"tool") + platform::text::Utf8ToWide(testsupport::ExeSuffix());
    // A copy under a new name checks that ShellOpen starts any executable by its path.
    std::filesystem::copy_file(testsupport::TestChild(), platform::text::WideToUtf8(program));
    Process shell;
    // The parameters travel as one string, and the child's --args mode writes the arguments after
    // the target file joined by a bar, so the output shows whether the quoted pair stayed one
    // argument.
    ASSERT_EQ(ShellOpen(program, L"--args \"" + dir.Join(L"args") + L"\" \"one arg\" two", shell), 0);
    EXPECT_EQ(shell.Wait(5000), eWait::Ended);
    EXPECT_EQ(dir.ReadFile(L"args"), "one arg|two\n");

    // The late file is polled for up to five seconds, because nothing signals when the released
    // child has written it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (dir.ReadFile(L"late") != "late\n" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(dir.ReadFile(L"late"), "late\n");
}

TEST(ProcessList, FindsAChildByItsExecutableName)
{
    testsupport::TempDir dir;
    const std::wstring suffix = platform::text::Utf8ToWide(testsupport::ExeSuffix());
    // A copy under a unique name means a matching entry can only be this child.
    std::wstring program = dir.Join(L"VelmoraListProbe") + suffix;
    std::filesystem::copy_file(testsupport::TestChild(), platform::text::WideToUtf8(program));
    Process child;
    ASSERT_EQ(child.Start(program, {L"--sleep", L"5000"}), 0);
    std::vector<sProcessEntry> processes;
    ASSERT_TRUE(ListProcesses(processes));
    bool found = false;
    bool self = false;
    for (const sProcessEntry& e : processes)
    {
        // An entry counts only when both its id and its name match, and the name includes the
        // platform's executable suffix.
        found = found || (e.id == child.Id() && e.name == L"VelmoraListProbe" + suffix);
        self = self || (e.id == CurrentProcessId() && e.name == L"platform_tests_integration" + suffix);
    }
    // The child is ended and reaped before the checks, so a failed check leaves no sleeper behind.
    testsupport::KillProcess(child.Id());
    child.Wait(-1);
    EXPECT_TRUE(found);
    EXPECT_TRUE(self);
}

#ifndef _WIN32
// A player's desktop starts and ends processes all the time: a scan that meets one ending between
// the listing and the read counts it as absent instead of failing (or throwing).
TEST(ProcessList, ScansWhileManyShortProcessesStartAndEnd)
{
    // Four shells each run /bin/true three thousand times, which keeps processes starting and
    // ending throughout the scans.
    std::vector<Process> churners(4);
    for (Process& p : churners)
        ASSERT_EQ(p.Start(L"/bin/sh", {L"-c", L"i=0; while [ $i -lt 3000 ]; do /bin/true; i=$((i+1)); done"}),
                  0);
    int scans = 0;
    bool listed = true;
    size_t unnamed = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<sProcessEntry> processes;
    // Scanning stops at the first failed listing or after two seconds, whichever comes first.
    while (listed && std::chrono::steady_clock::now() < until)
    {
        listed = ListProcesses(processes);
        // An entry with an empty name would mean a process that ended during the scan had been
        // listed anyway instead of being left out.
        unnamed += std::count_if(processes.begin(), processes.end(), [](auto& e) { return e.name.empty(); });
        ++scans;
    }
    for (Process& p : churners)
    {
        testsupport::KillProcess(p.Id());
        p.Wait(-1);
    }
    EXPECT_TRUE(listed) << "scan " << scans;
    EXPECT_EQ(unnamed, 0u);
}
#endif

TEST(Process, RunAsStartsTheProgramWithItsParameters)
{
    sElevationFacts facts;
    // The test skips only when the facts were read and show neither full elevation nor
    // administrator rights; if the facts cannot be read it runs anyway.
    if (ReadElevationFacts(facts) && facts.elevationType != kElevationFull && !facts.administrator)
        GTEST_SKIP() << "without an administrator's rights the system would ask the user first";
    testsupport::TempDir dir;
#ifdef _WIN32
    std::wstring program;
    ASSERT_TRUE(GetEnvironmentValue("ComSpec", program));
    std::wstring target = dir.Join(L"args");
    // The path is given backslashes so that cmd treats it as a Windows path in the redirection.
    std::replace(target.begin(), target.end(), L'/', L'\\');
    // There is no space before the redirection, so echo writes no trailing space, and cmd ends the
    // line with CR LF.
    const std::wstring parameters = L"/c echo one arg two> \"" + target + L"\"";
    const std::string expected = "one arg two\r\n";
#else
    // The script writes to a temporary file and renames it, so the polling loop never reads a
    // half-written result.
    const std::wstring program =
        dir.WriteFile(L"tool.sh", "#!/bin/sh\necho \"$1|$2\" > \"$(dirname \"$0\")/args.tmp\"\n"
                                  "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args\"\n");
    // owner_all includes the execute bit, without which the script could not be started.
    std::filesystem::permissions(platform::text::WideToUtf8(program), std::filesystem::perms::owner_all);
    const std::wstring parameters = L"\"one arg\" two";
    const std::string expected = "one arg|two\n";
#endif
    ASSERT_TRUE(ShellRunAs(program, parameters));
    // Nothing to wait on: the start is not reported back.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // ShellRunAs reports no process, so the result file is polled for up to ten seconds.
    while (dir.ReadFile(L"args") != expected && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(dir.ReadFile(L"args"), expected);
}
