// The list archives (ZIP) in folders and under names outside ASCII: Windows must open them by their
// wide path, as a player's folder named in Hangul on a system of another code page has it.
#include "zpak/archive/ZipArchive.h"
#include "tests/support/TempDir.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

TEST(ZipArchive, WritesAndExtractsThroughFoldersNamedInHangul)
{
    testsupport::TempDir dir;
    const std::string list = "목록 내용\r\n";
    std::wstring source = dir.WriteFile(L"원본 폴더/목록.info", list);
    std::wstring archive = dir.Join(L"서버 파일/목록.zip");
    ASSERT_EQ(ZP::WriteZip(archive, {{"_tmp/게임.info", source}}), ZP::kResultOk);
    ASSERT_EQ(ZP::ExtractZip(archive, dir.Join(L"설치 폴더/")), ZP::kResultOk);
    EXPECT_EQ(dir.ReadFile(L"설치 폴더/_tmp/게임.info"), list);
    EXPECT_EQ(ZP::ExtractZip(dir.Join(L"서버 파일/없음.zip"), dir.Join(L"설치 폴더/")), 14014)
        << "a missing archive is still told apart";
}
