/*
 * Checks the launcher's message table against the library's, the CSV string table loader and the
 * log set-up. The message test shows the launcher table answering its own codes and passing others
 * to the library table, and shows that an installed provider changes the global lookup until the
 * default is restored. The string table tests pin how lines map to slots: the header line takes
 * none, lines without a value take none, ids count only their low byte, at most 37 slots fill, and
 * Load reads no further than the size it is given.
 */
#include "launcher/app/LauncherLog.h"
#include "launcher/app/LauncherMessage.h"
#include "launcher/app/StringTable.h"
#include "platform/debug/DebugOutput.h"
#include "tests/support/TempDir.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/log/ZpakLog.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(LauncherMessage, LauncherCodesOnTopOfTheLibraryTable)
{
    CLauncherMessage launcher;
    ZP::CPatchSystemMessage library;
    // For 14097 the launcher table has its own text while the library gives its unknown-code text.
    // For 14003 both give the same text, so codes the launcher does not define pass through to the
    // library.
    EXPECT_STREQ(launcher.GetMessage(14097), L"동일한 런처 버젼");
    EXPECT_STREQ(library.GetMessage(14097), L"알수없는 Error");
    EXPECT_STREQ(launcher.GetMessage(14003), library.GetMessage(14003));
    EXPECT_STREQ(launcher.GetMessage(14091), L"하드 디스크 용량 부족");
    EXPECT_STREQ(launcher.GetMessage(14106), L"게임 설치 중 오류");
    EXPECT_STREQ(launcher.GetMessage(14109), L"알수없는 Error");
    EXPECT_STREQ(launcher.GetMessage(12345678), L"알수없는 Error");

    // The pointer that RestoreDefaultMessageProvider returns is deleted here. After the restore,
    // 14102 again gives the library's unknown-code text.
    auto* provider = new CLauncherMessage;
    ZP::SetMessageProvider(provider);
    EXPECT_STREQ(ZP::GetMessageText(14102), L"런처 중복 실행_동일한 게임");
    delete ZP::RestoreDefaultMessageProvider();
    EXPECT_STREQ(ZP::GetMessageText(14102), L"알수없는 Error");
}

TEST(StringTable, SlotsFollowDataLinesWithAValue)
{
    // Trace: "key,value" is the header. "a,x" fills slot 1. "b" and the empty line have no value
    // and take no slot. "c,y", ended by a bare \n, fills slot 2. The test expects slot 3 empty, so
    // no line from "end,z" on fills a slot.
    const char csv[] = "key,value\r\na,x\r\nb\r\n\r\nc,y\nend,z\nd,w\n";
    CFWLStringTable table;
    EXPECT_STREQ(table.GetString(1), L"") << "before Load every id is empty";
    ASSERT_EQ(table.Load(csv, std::strlen(csv)), ZP::kResultOk);
    EXPECT_STREQ(table.GetString(0), L"");
    EXPECT_STREQ(table.GetString(1), L"x");
    EXPECT_STREQ(table.GetString(2), L"y");
    EXPECT_STREQ(table.GetString(3), L"");
    EXPECT_STREQ(table.GetString(256 + 2), L"y") << "only the low byte of the id counts";
    EXPECT_STREQ(table.GetString(38), L"");
}

TEST(StringTable, Utf8ValuesAndAtMost37Slots)
{
    std::string csv = "id,text\n";
    // Forty data lines are written, but slot 38 stays empty, so lines past the 37th are dropped.
    for (int i = 1; i <= 40; ++i)
        csv += "k" + std::to_string(i) + ",값" + std::to_string(i) + "\n";
    CFWLStringTable table;
    ASSERT_EQ(table.Load(csv.data(), csv.size()), ZP::kResultOk);
    EXPECT_STREQ(table.GetString(1), L"값1");
    EXPECT_STREQ(table.GetString(37), L"값37");
    EXPECT_STREQ(table.GetString(38), L"");
}

TEST(StringTable, TextWithoutEndLineIsNotReadPastItsSize)
{
    // The buffer goes on past the given size; the loader must stop at the size.
    const char buffer[] = "h\na,first\nb,sec"
                          "ond,never\nc,never";
    CFWLStringTable table;
    // "h\na,first\n" is exactly 10 bytes, so slot 2 stays empty. At 15 the text ends in "b,sec"
    // with no line end, and that partial line still fills slot 2.
    ASSERT_EQ(table.Load(buffer, 10), ZP::kResultOk);
    EXPECT_STREQ(table.GetString(1), L"first");
    EXPECT_STREQ(table.GetString(2), L"");
    ASSERT_EQ(table.Load(buffer, 15), ZP::kResultOk);
    EXPECT_STREQ(table.GetString(2), L"sec");
    // A null buffer with a nonzero size still gives kResultOk and leaves slot 1 empty, so this
    // Load dropped what the earlier one filled.
    ASSERT_EQ(table.Load(nullptr, 100), ZP::kResultOk);
    EXPECT_STREQ(table.GetString(1), L"");
}

TEST(LauncherLog, SetUpCreatesLogFolderAndWritesThrough)
{
    testsupport::TempDir dir;
    // The log is expected to write through, so the line is in the file as soon as LogF returns,
    // and the entry ends in CR LF.
    SetupLauncherLogIn(dir.Path());
    EXPECT_TRUE(ZP::FolderExists(dir.Join(L"Log")));
    EXPECT_TRUE(ZP::CZpakLog::IsWriteThrough());
    ASSERT_TRUE(ZP::LogF(L"LoadResource : %s", L"/x/FWLDRS.dll"));
    std::string bytes;
    ASSERT_TRUE(ZP::ReadWholeFile(ZP::GetLog()->GetLogFilePath(), bytes));
    EXPECT_NE(bytes.find("LoadResource : /x/FWLDRS.dll\r\n"), std::string::npos);
}
