// Linux only: on Windows a placeholder says why (see the reason below).
#ifndef _WIN32
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform::fs;
namespace stdfs = std::filesystem;

namespace
{
// Keeps only the permission bits (perms::mask), so the result compares directly with the modes the
// tests set through stdfs::permissions.
stdfs::perms PermsOf(const std::wstring& path)
{
    return stdfs::status(NativePath(path)).permissions() & stdfs::perms::mask;
}
} // namespace

TEST(FileReplace, NewContentTakesTheOldFilesPermissionsAndLeavesNoPartFile)
{
    testsupport::TempDir dir;
    // Two modes, 0750 and 0640. Each round writes the old content, sets one mode and replaces the
    // content with 300000 random bytes, then expects the mode kept and no part file.
    const stdfs::perms cases[] = {
        stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec,
        stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read};
    for (stdfs::perms mode : cases)
    {
        std::wstring target = dir.WriteFile(L"VelmoraLauncher", "old launcher");
        stdfs::permissions(NativePath(target), mode);
        std::string body = testsupport::RandomBytes(300000, 7);
        ASSERT_EQ(ReplaceFileContents(target, body.data(), body.size()), eReplaceResult::Done);
        EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"VelmoraLauncher"), body));
        EXPECT_EQ(PermsOf(target), mode);
        EXPECT_FALSE(Exists(ReplacePartPath(target)));
    }
}

TEST(FileReplace, CopyOfAProgramIsAProgramAndAMissingSourceChangesNothing)
{
    testsupport::TempDir dir;
    std::wstring original = dir.WriteFile(L"VelmoraLauncher", "#!/bin/sh\nexit 0\n");
    stdfs::permissions(NativePath(original), stdfs::perms::owner_all);
    // A clone with other content already exists, so the copy must replace it rather than fail on
    // it.
    std::wstring clone = dir.WriteFile(L"VelmoraLauncher.cln", "stale clone");

    ASSERT_EQ(ReplaceFileWithCopy(original, clone), eReplaceResult::Done);
    EXPECT_EQ(dir.ReadFile(L"VelmoraLauncher.cln"), "#!/bin/sh\nexit 0\n");
    // The clone takes the source's owner_all mode, so the copied program can be run too.
    EXPECT_EQ(PermsOf(clone), stdfs::perms::owner_all);

    // A missing source fails at creating the copy, and the check below shows the earlier clone
    // survives byte for byte.
    EXPECT_EQ(ReplaceFileWithCopy(dir.Join(L"missing"), clone), eReplaceResult::CreateFailed);
    EXPECT_EQ(dir.ReadFile(L"VelmoraLauncher.cln"), "#!/bin/sh\nexit 0\n");
}

TEST(FileReplace, LeftoverPartFileIsReplacedAndALinkThereIsNotFollowed)
{
    testsupport::TempDir dir;
    std::wstring target = dir.WriteFile(L"FWLDRS.dll", "old pack");
    std::wstring outside = dir.WriteFile(L"elsewhere", "must stay");
    // The part file's name is taken in advance by a link to a file outside; the replace must not
    // write through it.
    stdfs::create_symlink(NativePath(outside), NativePath(ReplacePartPath(target)));

    ASSERT_EQ(ReplaceFileContents(target, "new pack", 8), eReplaceResult::Done);
    EXPECT_EQ(dir.ReadFile(L"FWLDRS.dll"), "new pack");
    EXPECT_EQ(dir.ReadFile(L"elsewhere"), "must stay");
    // Nothing at the part path is still a link once the replace is done.
    EXPECT_FALSE(stdfs::is_symlink(NativePath(ReplacePartPath(target))));
}

TEST(FileReplace, FailuresLeaveTheTargetAndNoPartFile)
{
    testsupport::TempDir dir;
    // No folder to write into.
    EXPECT_EQ(ReplaceFileContents(dir.Join(L"missing/VelmoraLauncher"), "x", 1),
              eReplaceResult::CreateFailed);
    // A folder with content cannot be renamed over.
    dir.WriteFile(L"VelmoraLauncher/inside", "keep");
    // The target name is a folder with content: the rename onto it fails, the folder's content
    // stays, and no part file is left.
    EXPECT_EQ(ReplaceFileContents(dir.Join(L"VelmoraLauncher"), "x", 1), eReplaceResult::RenameFailed);
    EXPECT_EQ(dir.ReadFile(L"VelmoraLauncher/inside"), "keep");
    EXPECT_FALSE(Exists(ReplacePartPath(dir.Join(L"VelmoraLauncher"))));
}

// The old launcher still runs from its file while the clone replaces it: writing into that file is
// refused by the system, taking its place is not.
TEST(FileReplace, RunningProgramDoesNotBlockItsReplacement)
{
    testsupport::TempDir dir;
    std::wstring program = dir.Join(L"running-program");
    // A runnable copy of /bin/sleep, which the argument 5 keeps running for five seconds while its
    // file is replaced.
    ASSERT_TRUE(CopyOneFile(L"/bin/sleep", program, false));
    stdfs::permissions(NativePath(program), stdfs::perms::owner_all);
    platform::process::Process running;
    ASSERT_EQ(running.Start(program, {L"5"}), 0);

    std::string body = "#!/bin/sh\necho new\n";
    bool refused = false;
    // The system may need a moment before the program holds its file.
    for (int i = 0; i < 100 && !refused; ++i)
    {
        File writer;
        // Linux refuses to open a running program's file for writing (ETXTBSY); the loop tries up
        // to 100 times at 10 ms, about one second, until the refusal shows.
        refused = !writer.Open(program, eOpenMode::ReadWrite);
        if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(refused) << "the running program's file opened for writing";
    // The replace takes over the name, and that succeeds while the old program is still running
    // from its file.
    EXPECT_EQ(ReplaceFileContents(program, body.data(), body.size()), eReplaceResult::Done);
    EXPECT_EQ(dir.ReadFile(L"running-program"), body);
    EXPECT_EQ(PermsOf(program), stdfs::perms::owner_all);
    // Wait(0) returning Timeout shows the old process is still alive; it is then killed and waited
    // for with -1 so that no child outlives the test.
    EXPECT_EQ(running.Wait(0), platform::process::eWait::Timeout) << "the old program goes on";
    ::kill(static_cast<pid_t>(running.Id()), SIGKILL);
    running.Wait(-1);
}

// A run killed while the new file is being written leaves the old file whole.
TEST(FileReplace, KilledWhileWritingLeavesTheOldFileWhole)
{
    testsupport::TempDir dir;
    const std::string old = "old launcher";
    // 64 << 20 is 67108864 bytes, big enough that the kill can come while the part file is only
    // partly written.
    const std::string body = testsupport::PatternBytes(64 << 20, 7, 4093);
    bool caughtMidWrite = false;
    for (int attempt = 0; attempt < 5 && !caughtMidWrite; ++attempt)
    {
        std::wstring target = dir.WriteFile(L"VelmoraLauncher", old);
        std::string part = NativePath(ReplacePartPath(target));
        // The forked child does the replace and leaves with _exit, skipping the test framework's
        // cleanup in its copy of the process.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ReplaceFileContents(target, body.data(), body.size());
            ::_exit(0);
        }
        std::error_code error;
        uintmax_t seen = 0;
        // Polls the part file's size up to two million times, stopping at the first non-zero size,
        // and then kills the child at once.
        for (int i = 0; i < 2000000 && seen == 0; ++i)
        {
            uintmax_t size = stdfs::file_size(part, error);
            if (!error && size > 0) seen = size;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The attempt counts as caught mid-write only if the part file was seen non-empty but
        // short of the full body, and still exists after the kill.
        caughtMidWrite = seen > 0 && seen < body.size() && stdfs::exists(part);

        std::string now = dir.ReadFile(L"VelmoraLauncher");
        // Whatever the timing, the target holds all of the old bytes or all of the new ones, never
        // a mix or a truncated file.
        EXPECT_TRUE(now == old || now == body) << "a file of " << now.size() << " bytes";
    }
    EXPECT_TRUE(caughtMidWrite) << "the kill never came while the new file was being written";
}

#else
#include <gtest/gtest.h>

TEST(FileReplaceWindows, LinuxOnly)
{
    GTEST_SKIP()
        << "these tests kill a forked writer and compare POSIX permission bits; a Windows counterpart (a "
           "killed child process, a running program as target) is still to be written";
}
#endif
