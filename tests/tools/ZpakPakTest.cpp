/*
 * Drives pak handling end to end through the zpak command. It adds a tree with each compression
 * method, lists it, extracts it and compares the result with the source, then removes a file and
 * compacts. It also publishes and patches a game, then finds the pak's loose records in its own
 * folder from any working folder. Lines splits output after UnixLines, so counts and sorts ignore
 * CR.
 */
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using testsupport::RunCommand;

namespace
{
using testsupport::Zpak;

// std::getline leaves no empty last line after a final newline, so line counts match the number of
// printed lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(testsupport::UnixLines(text));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

TEST(ZpakPak, AddListExtractRemoveCompact)
{
    testsupport::TempDir dir;
    std::string big = testsupport::PatternBytes(300000, 131, 7);
    dir.WriteFile(L"src/Data/big.bin", big);
    dir.WriteFile(L"src/readme.txt", "hello pak");
    dir.WriteFile(L"src/empty", "");
    std::string d = dir.NativePath();

    // Each method writes its own pak, named after it; none.pak is reused below.
    for (const char* method : {"none", "zlib", "lzma"})
    {
        std::string pak = d + "/" + method + ".pak";
        std::string out, err;
        ASSERT_EQ(RunCommand(Zpak() + " add " + pak + " " + d + "/src --method " + method, &out, &err), 0)
            << err;
        ASSERT_EQ(RunCommand(Zpak() + " ls " + pak, &out, &err), 0) << err;
        std::vector<std::string> lines = Lines(out);
        // A header, then the three files big.bin, readme.txt and the empty file.
        ASSERT_EQ(lines.size(), 4u) << out;
        EXPECT_EQ(lines[0], "Name\tVolume\tFilePos\tsize\tOrgSize\tzip\tenc\tdeleted\tLoc\tOrgCrc");
        std::string target = d + "/out-" + method;
        ASSERT_EQ(RunCommand(Zpak() + " extract " + pak + " " + target, &out, &err), 0) << err;
        EXPECT_TRUE(
            testsupport::SameTree(std::filesystem::u8path(d + "/src"), std::filesystem::u8path(target)));
    }

    std::string pak = d + "/none.pak";
    std::string out, err;
    // One name exists and one does not: rm exits 1 and names the missing one, yet readme.txt is
    // gone from the listing after compact.
    EXPECT_EQ(RunCommand(Zpak() + " rm " + pak + " readme.txt no/such.file", &out, &err), 1);
    EXPECT_NE(err.find("no/such.file: error 14021"), std::string::npos) << err;
    ASSERT_EQ(RunCommand(Zpak() + " compact " + pak, &out, &err), 0) << err;
    ASSERT_EQ(RunCommand(Zpak() + " ls " + pak, &out, &err), 0);
    EXPECT_EQ(out.find("readme.txt"), std::string::npos);
    EXPECT_EQ(RunCommand(Zpak() + " ls " + d + "/missing.pak", &out, &err), 1);
    EXPECT_EQ(err, "zpak ls: open " + d + "/missing.pak: error 14014: 파일 열기에 실패했습니다.\n");
    // An unknown method is a usage error, exit 2.
    EXPECT_EQ(RunCommand(Zpak() + " add " + pak + " " + d + "/src --method zip9", &out, &err), 2);
}

// A pak's loose records are files in its folder (the game folder): extract, verify and ls find them
// there from whatever folder zpak runs in, and say the same as when run in the game folder.
TEST(ZpakPak, LooseRecordsAreFoundBesideThePakFromAnyFolder)
{
    testsupport::TempDir dir;
    const std::string d = dir.NativePath();
    dir.WriteFile(L"game/VelmoraGame", "#!/bin/sh\nexit 0\n");
    dir.WriteFile(L"game/Config/options.ini", "volume=7\n");
    dir.WriteFile(L"game/Data/a.bin", testsupport::PatternBytes(40000, 5, 11));
    dir.WriteFile(L"elsewhere/.keep", "");
    std::string out, err;
    // VelmoraGame and everything under Config are published as loose records.
    ASSERT_EQ(testsupport::RunProgram(
                  Zpak(),
                  {"publish", d + "/game", d + "/server", "--loose", "VelmoraGame", "--loose", "Config/*"},
                  &out, &err),
              0)
        << err;
    {
        // The server serves the published folder only inside this block; patch fills client from
        // it.
        testsupport::TestHttpServer server(std::filesystem::u8path(d + "/server"));
        ASSERT_EQ(testsupport::RunProgram(Zpak(), {"patch", server.Url("/"), d + "/client", "velmora.pak"},
                                          &out, &err),
                  0)
            << err;
    }
    const std::string game = d + "/client";
    const std::string pak = game + "/velmora.pak";
    // The same pak is read from the game folder, and from another folder through a relative and
    // through an absolute path.
    struct
    {
        const char* where;
        std::string folder;
        std::string pak;
    } places[] = {
        {"in the game folder", game, "velmora.pak"},
        {"in another folder, the pak's path relative", d + "/elsewhere", "../client/velmora.pak"},
        {"in another folder, the pak's path absolute", d + "/elsewhere", pak},
    };
    std::string listing;
    for (const auto& p : places)
    {
        SCOPED_TRACE(p.where);
        testsupport::RunOptions here;
        here.folder = p.folder;
        ASSERT_EQ(testsupport::RunProgram(Zpak(), {"ls", p.pak}, &out, &err, here), 0) << err;
        EXPECT_NE(out.find("\nVelmoraGame\t"), std::string::npos) << out;
        if (listing.empty()) listing = out;
        // Every place must give the listing seen first.
        EXPECT_EQ(out, listing);
        // &p - places is the case index, giving out-0 through out-2.
        const std::string target = d + "/out-" + std::to_string(&p - places);
        EXPECT_EQ(testsupport::RunProgram(Zpak(), {"extract", p.pak, target}, &out, &err, here), 0) << err;
        EXPECT_TRUE(
            testsupport::SameTree(std::filesystem::u8path(d + "/game"), std::filesystem::u8path(target)));
        EXPECT_EQ(testsupport::RunProgram(Zpak(), {"verify", p.pak}, &out, &err, here), 0) << out << err;
        // verify prints nothing when every record checks out.
        EXPECT_EQ(out, "");
    }

    // A loose file the game folder lacks, or holds at another size, is named by verify (the next
    // patch fetches it again) and stops extract with the path it looked for.
    testsupport::RunOptions elsewhere;
    elsewhere.folder = d + "/elsewhere";
    std::filesystem::remove(std::filesystem::u8path(game + "/VelmoraGame"));
    // options.ini grows from 9 to 10 bytes, so its size no longer matches its record.
    dir.WriteFile(L"client/Config/options.ini", "volume=11\n");
    EXPECT_EQ(testsupport::RunProgram(Zpak(), {"verify", pak}, &out, &err, elsewhere), 1);
    std::vector<std::string> findings = Lines(out);
    // The findings are sorted so the test does not depend on the order verify reports them in.
    std::sort(findings.begin(), findings.end());
    EXPECT_EQ(findings, (std::vector<std::string>{"Config/options.ini\t14066\t파일 크기 에러.",
                                                  "VelmoraGame\t14012\t존재하지 않는 파일입니다."}))
        << out << err;
    // The summary on stderr names the client folder by its full path, though zpak runs elsewhere.
    EXPECT_NE(err.find("2 loose file(s) missing from " + game + " or of another size"), std::string::npos)
        << err;
    EXPECT_EQ(testsupport::RunProgram(Zpak(), {"extract", pak, d + "/out-missing"}, &out, &err, elsewhere),
              1);
    EXPECT_NE(err.find("zpak extract: extract VelmoraGame: error 14012: "), std::string::npos) << err;
}
