// Names the tools must not print raw or store cut.
#include "platform/text/TextCodec.h"
#include "tests/support/TempDir.h"
#include "zpak/file/File.h"
#include "zpak/info/FileInfoUtil.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

using testsupport::RunCommand;

namespace
{
std::string Zpak()
{
    return testsupport::BinaryDir() + "/zpak";
}
} // namespace

TEST(ZpakNames, ControlCharactersArePrintedEscaped)
{
    testsupport::TempDir dir;
    // Each name carries a newline, a tab or an escape sequence; its printed form shows the control
    // character as \n, \t or \x1B.
    const std::wstring names[] = {L"new\nline", L"tab\tx", L"esc\x1b[31mred"};
    const std::string printed[] = {"new\\nline", "tab\\tx", "esc\\x1B[31mred"};
    ZP::vFileInfo list;
    for (const std::wstring& name : names)
    {
#ifndef _WIN32
        dir.WriteFile(L"src/" + name, "x");
#endif
        // The records are built in memory and saved as a list file, so the names reach info even
        // where the file system refuses them.
        auto* r = new ZP::CFileInfo;
        r->SetName(name);
        r->base.Loc = ZP::kLocPak;
        list.Add(r);
    }
    {
        // The inner scope ends out before zpak reads l.info.
        ZP::CFile out;
        ASSERT_EQ(out.Open(dir.Join(L"l.info").c_str(), ZP::kModeCreate, 0), ZP::kResultOk);
        ZP::sFileListSaveLoad header;
        header.list = &list;
        ASSERT_EQ(ZP::CFileInfoUtil::SaveFileList(&out, &header), ZP::kResultOk);
    }
    const std::string d = dir.NativePath();
    std::string out, err;
    std::vector<std::string> commands{"info " + d + "/l.info"};
#ifndef _WIN32
    // Windows allows no control characters in file names: there only the list file carries them.
    ASSERT_EQ(RunCommand(Zpak() + " add " + d + "/g.pak " + d + "/src", &out, &err), 0) << err;
    commands.push_back("ls " + d + "/g.pak");
#endif
    for (const std::string& command : commands)
    {
        ASSERT_EQ(RunCommand(Zpak() + " " + command, &out, &err), 0) << err;
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << command;
        // ls prints a header and three names, four lines; info adds three len lines, seven in all.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), command[0] == 'l' ? 4 : 7) << command << "\n"
                                                                                       << out;
        // Each escaped name must start a line and be followed by a tab, the column separator.
        for (const std::string& p : printed)
            EXPECT_NE(out.find("\n" + p + "\t"), std::string::npos) << command << ": " << p << "\n" << out;
    }
}

TEST(ZpakNames, NamesLongerThanARecordHoldsAreRefused)
{
    testsupport::TempDir dir;
    // Two paths that differ only after character 255.
    const std::wstring folder = std::wstring(120, L'd') + L"/" + std::wstring(120, L'e') + L"/";
    // The two folders make 242 characters and each full path 263, so the two names differ only in
    // their last character, past 255.
    const std::wstring first = folder + std::wstring(20, L'f') + L"1",
                       second = folder + std::wstring(20, L'f') + L"2";
    ASSERT_GT(first.size(), 255u);
    dir.WriteFile(L"src/" + first, "one");
    dir.WriteFile(L"src/" + second, "two");
    dir.WriteFile(L"src/short", "ok");
    const std::string d = dir.NativePath();
    std::string out, err;
    // add exits 1, naming both long paths with code 14108, but still stores the short file.
    EXPECT_EQ(RunCommand(Zpak() + " add " + d + "/g.pak " + d + "/src", &out, &err), 1);
    EXPECT_NE(err.find(platform::text::WideToUtf8(first) + ": error 14108"), std::string::npos) << err;
    EXPECT_NE(err.find(platform::text::WideToUtf8(second) + ": error 14108"), std::string::npos) << err;
    ASSERT_EQ(RunCommand(Zpak() + " ls " + d + "/g.pak", &out, &err), 0) << err;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << "only the short name is stored\n" << out;

    // publish refuses the same tree outright and creates no server folder.
    EXPECT_EQ(RunCommand(Zpak() + " publish " + d + "/src " + d + "/server", &out, &err), 1);
    EXPECT_NE(err.find("error 14108"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(d + "/server"))) << "nothing is published";
}
