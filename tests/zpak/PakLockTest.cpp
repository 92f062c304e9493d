/*
 * Tests CPakLock, which locks a lock file in each of a list of game folders. A writer excludes
 * every other holder, readers exclude only writers, and a refused Acquire releases any folder it
 * had already locked. Readers never create the lock file. The file is hidden, and on non-Windows
 * builds only its user can read it.
 */
#include "zpak/pak/PakLock.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace ZP;

// Two lock objects exclude each other as two processes do (each holds its own open of the file).
TEST(PakLock, WritersExcludeEveryoneReadersOnlyWriters)
{
    testsupport::TempDir dir;
    const std::wstring game = dir.Path();
    struct
    {
        bool firstWrites, secondWrites;
        int second;
    } cases[] = {
        {true, true, kErrorPakLocked},
        {true, false, kErrorPakLocked},
        {false, true, kErrorPakLocked},
        {false, false, kResultOk},
    };
    // A writer creates the lock file first, because a reader does not create one and the
    // reader-first cases need it.
    CPakLock seed;
    ASSERT_EQ(seed.Acquire({game}, true, false), kResultOk); // creates the lock file
    seed.Release();
    for (const auto& c : cases)
    {
        CPakLock first, second;
        ASSERT_EQ(first.Acquire({game}, c.firstWrites, false), kResultOk);
        EXPECT_EQ(second.Acquire({game}, c.secondWrites, false), c.second) << c.firstWrites << c.secondWrites;
        EXPECT_EQ(second.IsHeld(), c.second == kResultOk);
        first.Release();
        // Once the first holder releases, the retried acquisition succeeds.
        EXPECT_EQ(second.Acquire({game}, c.secondWrites, false), kResultOk) << "released with its holder";
    }

    // A refused writer keeps nothing: the folder it did lock is free again.
    testsupport::TempDir other;
    CPakLock reader, writer;
    ASSERT_EQ(reader.Acquire({other.Path()}, true, false), kResultOk);
    // game is free and listed first, so probe succeeding afterwards shows that the refused writer
    // let it go.
    EXPECT_EQ(writer.Acquire({game, other.Path()}, true, false), kErrorPakLocked);
    CPakLock probe;
    EXPECT_EQ(probe.Acquire({game}, true, false), kResultOk);
}

TEST(PakLock, ReadersCreateNothingAndTheLockFileIsHidden)
{
    testsupport::TempDir dir;
    CPakLock reader;
    EXPECT_EQ(reader.Acquire({dir.Path()}, false, false), kResultOk);
    EXPECT_FALSE(FileExists(CPakLock::LockFilePath(dir.Path())));
    EXPECT_EQ(CPakLock::FolderOfPak(L"game.pak"), L".");
    EXPECT_EQ(CPakLock::FolderOfPak(L"G\\sub\\game.pak"), L"G/sub");
    // LockFilePath adds no second slash after G/, and index 2 is the dot that starts the hidden
    // file name.
    EXPECT_EQ(CPakLock::LockFilePath(L"G/")[2], L'.');
}

#ifndef _WIN32
TEST(PakLock, LockFileIsItsUsersAlone)
{
    testsupport::TempDir dir;
    const mode_t previous = ::umask(022);
    CPakLock writer;
    const int r = writer.Acquire({dir.Path()}, true, false);
    ::umask(previous);
    ASSERT_EQ(r, kResultOk);
    struct stat st;
    ASSERT_EQ(::stat(platform::fs::NativePath(CPakLock::LockFilePath(dir.Path())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif
