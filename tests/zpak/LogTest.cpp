/*
 * Tests the single process log returned by ZP::GetLog(): how its file is named, how lines are
 * encoded and prefixed, how error lines read, how lines are held or batched before reaching disk,
 * and the file's permissions. The log and its write-through flag are shared by the whole process.
 * For that reason the fixture points the log at a fresh folder in SetUp, turns write-through on,
 * and swaps the debug-output sink for one that collects lines, restoring the previous sink in
 * TearDown. Each test then reads the log file back from disk and inspects the collected debug
 * lines.
 */
#include "platform/debug/DebugOutput.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/log/ZpakLog.h"

#include <gtest/gtest.h>
#include <regex>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using ZP::CZpakLog;

namespace
{
// Points the process log into a fresh folder for one test and restores the flag afterwards.
class LogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Log files go under a Log subfolder of the given folder, named from the stem LogReport.
        ASSERT_TRUE(ZP::GetLog()->SetLogFileIn(L"LogReport", dir.Path().c_str()));
        CZpakLog::SetWriteThrough(true);
        // The sink captures this fixture, so it must be swapped back out in TearDown before the
        // fixture is destroyed.
        previousSink =
            platform::debug::SetDebugSink([this](std::wstring_view t) { debugLines.emplace_back(t); });
    }
    void TearDown() override { platform::debug::SetDebugSink(previousSink); }

    std::string FileBytes() const
    {
        std::string bytes;
        ZP::ReadWholeFile(ZP::GetLog()->GetLogFilePath(), bytes);
        return bytes;
    }

    testsupport::TempDir dir;
    std::vector<std::wstring> debugLines;
    platform::debug::DebugSink previousSink;
};
} // namespace

TEST_F(LogFixture, PathFormat)
{
    std::wstring path = ZP::GetLog()->GetLogFilePath();
    std::string native(path.begin(), path.end());
    std::string prefix(dir.NativePath() + "/Log/LogReport_");
    ASSERT_EQ(native.rfind(prefix, 0), 0u) << native;
    // After the stem come a group of eight digits, an underscore, a group of six digits and the
    // .log extension.
    EXPECT_TRUE(std::regex_match(native.substr(prefix.size()), std::regex(R"(\d{8}_\d{6}\.log)"))) << native;
    EXPECT_FALSE(ZP::GetLog()->SetLogFileIn(L"", dir.Path().c_str()));
    EXPECT_EQ(ZP::GetLog()->GetLogFilePath(), path) << "an empty stem changes nothing";
}

TEST_F(LogFixture, LinesAreCp949WithCrLfAndTimeStampPrefixes)
{
    // Write takes its text literally, so the percent sign is no conversion; LogWarnF does format.
    EXPECT_TRUE(ZP::GetLog()->Write(L"가 100% done"));
    EXPECT_TRUE(ZP::LogWarnF(L"%s=%d", L"값", 7));
    std::string bytes = FileBytes();
    // Each file line starts with a bracketed time stamp, warnings carry [--Warning--] in front of
    // it, and lines end in CR LF.
    std::regex shape("\\[\\d{8}_\\d\\d:\\d\\d:\\d\\d\\] \xB0\xA1 100% done\r\n"
                     "\\[--Warning--\\] \\[\\d{8}_\\d\\d:\\d\\d:\\d\\d\\] \xB0\xAA=7\r\n");
    EXPECT_TRUE(std::regex_match(bytes, shape)) << bytes;
    // Each logged line is also sent once to the debug sink, ending in a bare newline.
    ASSERT_EQ(debugLines.size(), 2u);
    EXPECT_NE(debugLines[0].find(L"100% done\n"), std::wstring::npos)
        << "the debugger sees the percent sign too";
}

TEST_F(LogFixture, EmptyTextsAndNullFormatsWriteNothing)
{
    EXPECT_FALSE(ZP::GetLog()->Write(nullptr));
    EXPECT_FALSE(ZP::GetLog()->Write(L""));
    EXPECT_FALSE(ZP::GetLog()->WriteWarning(L""));
    EXPECT_FALSE(ZP::LogF(nullptr));
    // Refused writes leave no file behind, so only a line that is actually written creates the
    // file.
    EXPECT_FALSE(ZP::FileExists(ZP::GetLog()->GetLogFilePath()));
}

TEST_F(LogFixture, DeletedLogFolderIsRecreated)
{
    ASSERT_TRUE(ZP::LogF(L"first"));
    // The next write recreates the folder and a new file holding only the later line.
    ASSERT_TRUE(ZP::RemoveFolderTree(dir.Join(L"Log"), true));
    ASSERT_TRUE(ZP::LogF(L"second"));
    std::string bytes = FileBytes();
    EXPECT_EQ(bytes.find("first"), std::string::npos);
    EXPECT_NE(bytes.find("second\r\n"), std::string::npos);
}

TEST_F(LogFixture, LongTextIsCutToTheLineBuffer)
{
    std::wstring text(5000, L'x');
    ASSERT_TRUE(ZP::GetLog()->Write(text.c_str()));
    std::string bytes = FileBytes();
    // 1023 characters including the prefix and the line end; the file adds the CR.
    EXPECT_EQ(bytes.size(), CZpakLog::kLineChars + 1);
    // Cutting keeps the line end: the last kept character is followed by CR LF.
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "x\r\n");
}

TEST_F(LogFixture, ErrorLineShape)
{
    // The debug line names only the source file's base name, without folder or extension, and the
    // error is written as a warning.
    ASSERT_TRUE(
        ZP::LogErrorLine(14003, "/src/launcher/app/Launcher.cpp", "CFernwayLauncher::InitInstance", 42));
    // Without a line argument, the macro reports the calling file and its own line, and an
    // unrecognised code gets generic text.
    ASSERT_TRUE(ZP_LOG_ERROR(12345678, "CThing::Do"));
    ASSERT_TRUE(ZP_LOG_ERROR(14003, "CThing::Done", 397));
    ASSERT_EQ(debugLines.size(), 3u);
    std::wstring first = debugLines[0];
    EXPECT_EQ(first.rfind(L"[--Warning--] [", 0), 0u);
    EXPECT_NE(first.find(L"] 사용할 수 없는 포인터입니다. - File : Launcher, Function : "
                         L"CFernwayLauncher::InitInstance, Line : 42\n"),
              std::wstring::npos)
        << std::string(first.begin(), first.end());
    EXPECT_NE(debugLines[1].find(L"알수없는 Error - File : LogTest, Function : CThing::Do, Line : "),
              std::wstring::npos);
    // A line fixed by the original module replaces the statement's own.
    EXPECT_NE(debugLines[2].find(L"File : LogTest, Function : CThing::Done, Line : 397\n"),
              std::wstring::npos);
}

TEST_F(LogFixture, HeldLinesWaitForWriteThroughAndFlushRewritesTheFile)
{
    CZpakLog::SetWriteThrough(false);
    size_t before = ZP::GetLog()->GetHeldLines().size();
    ASSERT_TRUE(ZP::LogF(L"held %d", 1));
    // With write-through off, the line goes to the held list and no file is created.
    EXPECT_FALSE(ZP::FileExists(ZP::GetLog()->GetLogFilePath()));
    std::vector<std::wstring> held = ZP::GetLog()->GetHeldLines();
    ASSERT_EQ(held.size(), before + 1);
    EXPECT_NE(held.back().find(L"held 1\n"), std::wstring::npos);
    CZpakLog::SetWriteThrough(true);

    // FlushHeldLines writes into the working folder: run it from inside the fixture's folder.
    std::wstring cwd = ZP::DefaultFolder(L"");
    // The current directory is process-wide, so it is restored right after the flush.
    ASSERT_TRUE(platform::fs::SetCurrentDirectory(dir.Path()));
    EXPECT_TRUE(ZP::GetLog()->FlushHeldLines(L"Held"));
    // The flush moves the log to a new file, whose path is taken before leaving the folder.
    std::wstring flushed = ZP::GetLog()->GetLogFilePath();
    platform::fs::SetCurrentDirectory(cwd);
    std::string bytes;
    ASSERT_TRUE(ZP::ReadWholeFile(flushed, bytes));
    EXPECT_NE(bytes.find("held 1\r\n"), std::string::npos);
    EXPECT_EQ(ZP::GetLog()->GetHeldLines().size(), before + 1) << "the held list is not cleared";
    EXPECT_FALSE(ZP::GetLog()->FlushHeldLines(L""));
}

// Inside a batch ordinary lines wait and reach the file together, in order: when the batch is full,
// right before a warning, and when the batch ends.
TEST_F(LogFixture, BatchedLinesReachTheFileTogetherAndInOrder)
{
    // Counts occurrences in the file as it stands at the moment of the call.
    auto count = [&](const std::string& text)
    {
        std::string bytes = FileBytes();
        size_t n = 0;
        for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
            ++n;
        return n;
    };
    {
        ZP::CLogBatch batch;
        ZP::GetLog()->Write(L"first");
        ZP::GetLog()->Write(L"second");
        EXPECT_EQ(count("first"), 0u) << "waits for the batch";
        ZP::GetLog()->WriteWarning(L"trouble");
        // The waiting lines are written before the warning, which follows directly with its
        // opening bracket.
        EXPECT_NE(FileBytes().find("first\r\n["), std::string::npos);
        EXPECT_LT(FileBytes().find("second"), FileBytes().find("trouble"))
            << "the warning after the lines before it";
        // The warning emptied the batch, so these lines leave it one short of full.
        for (size_t i = 0; i < CZpakLog::kBatchLines - 1; ++i)
            ZP::GetLog()->Write(L"filler");
        EXPECT_EQ(count("filler"), 0u);
        ZP::GetLog()->Write(L"filler");
        EXPECT_EQ(count("filler"), CZpakLog::kBatchLines) << "a full batch is written";
        ZP::GetLog()->Write(L"last");
        EXPECT_EQ(count("last"), 0u);
    }
    EXPECT_EQ(count("last"), 1u) << "the end of the batch writes what waits";
    ZP::GetLog()->Write(L"after");
    EXPECT_EQ(count("after"), 1u) << "outside a batch every line is written at once";
}

#ifndef _WIN32
// The log carries the hand-off's authentication code: whatever the umask, only its user reads it.
TEST_F(LogFixture, LogFileIsReadableByItsUserOnly)
{
    // A umask of 022 would leave group and other read bits set, yet the log must still end up
    // 0600.
    const mode_t previous = ::umask(022);
    ZP::LogF(L"auth code here");
    ::umask(previous);
    struct stat st;
    ASSERT_EQ(::stat(platform::fs::NativePath(ZP::GetLog()->GetLogFilePath()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif
