// "zpak publish" over a tree players already patch from: what it remembers of the last publish and
// what it refuses to take from the players without --force.
#include "platform/text/TextCodec.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/FileInfoUtil.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using testsupport::RunCommand;
namespace stdfs = std::filesystem;

namespace
{
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::string Zpak()
{
    return testsupport::BinaryDir() + "/zpak";
}

std::string Quoted(const stdfs::path& path)
{
    return "'" + path.string() + "'";
}

std::map<std::string, std::string> Snapshot(const stdfs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : stdfs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[stdfs::relative(e.path(), folder).generic_string()] = ReadFileBytes(e.path());
    return files;
}

// The place of every file the tree's list names (true: loose).
std::map<std::string, bool> PublishedPlaces(const stdfs::path& tree)
{
    std::string bytes;
    EXPECT_EQ(ZP::ReadZipEntry(platform::text::Utf8ToWide((tree / "Info/ServerFiles.zip").string()),
                               "_tmp/ServerFiles.info", 1u << 24, bytes),
              1);
    ZP::CFileMemory file(std::move(bytes));
    ZP::vFileInfo list;
    ZP::sFileListSaveLoad header;
    header.list = &list;
    EXPECT_EQ(ZP::CFileInfoUtil::LoadFileList(&file, &header), 1);
    std::map<std::string, bool> places;
    for (const ZP::CFileInfo* r : list)
        places[platform::text::WideToUtf8(r->Name())] = r->base.Loc == ZP::kLocLoose;
    return places;
}
} // namespace

// A live tree of a game client kept loose and four packed data files, published with --loose; then
// a second publish. What a player would lose (a loose file, more than half of the game) is refused,
// named, and the tree left as it was; the options of the last publish stand unless given anew. A dry
// run first says the same, refusals too, and changes nothing.
TEST(ZpakPublish, ARepublishKeepsTheLastOptionsAndRefusesWhatPlayersWouldLose)
{
    struct
    {
        const char* what;
        std::function<void(const stdfs::path& dir)> change; // on the game folder or the tree
        std::string options;                                // of the second publish
        bool published;
        std::vector<std::string> said; // in the second publish's output (stdout and stderr)
    } cases[] = {
        {"the same options are remembered", nullptr, "", true, {"from the last publish: --loose client.bin"}},
        {"a tree that kept no options, republished without --loose",
         [](const stdfs::path& dir) { stdfs::remove(dir / "tree/Info/PublishOptions.txt"); },
         "",
         false,
         {"loose client.bin", "error 14119", "--force"}},
        {"--loose given anew without the client", nullptr, "--loose '*.txt'", false, {"loose client.bin"}},
        {"the client gone from the game",
         [](const stdfs::path& dir) { stdfs::remove(dir / "game/client.bin"); },
         "",
         false,
         {"loose client.bin"}},
        {"two of five files gone is not more than half",
         [](const stdfs::path& dir)
         {
             stdfs::remove(dir / "game/data/1.bin");
             stdfs::remove(dir / "game/data/2.bin");
         },
         "",
         true,
         {}},
        {"a current list that cannot be read",
         [](const stdfs::path& dir) { WriteFileBytes(dir / "tree/Info/ServerFiles.zip", "not a list"); },
         "",
         false,
         {"ServerFiles.zip: error", "cannot be told", "--force"}},
        {"another game's folder over the live tree",
         [](const stdfs::path& dir) { stdfs::rename(dir / "other", dir / "game.other"); },
         "",
         false,
         {"5 of the 5 published files would be removed", "removed data/1.bin", "loose client.bin"}},
        {"--force publishes another game's folder all the same",
         [](const stdfs::path& dir) { stdfs::rename(dir / "other", dir / "game.other"); },
         "--force",
         true,
         {}},
    };
    testsupport::TempDir root;
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const stdfs::path dir = stdfs::path(root.NativePath()) / ("case" + std::to_string(n++));
        WriteFileBytes(dir / "game/client.bin", testsupport::RandomBytes(3000, 1));
        for (int i = 1; i <= 4; ++i)
            WriteFileBytes(dir / ("game/data/" + std::to_string(i) + ".bin"),
                           testsupport::RandomBytes(2000, 1 + i));
        for (int i = 1; i <= 3; ++i)
            WriteFileBytes(dir / ("other/level" + std::to_string(i) + ".map"),
                           testsupport::RandomBytes(1000, 9 + i));
        std::string out, err;
        ASSERT_EQ(RunCommand(Zpak() + " publish " + Quoted(dir / "game") + " " + Quoted(dir / "tree") +
                                 " --loose client.bin",
                             nullptr, &err),
                  0)
            << err;
        if (c.change) c.change(dir);
        // The other game is published from its own folder name, so the case can swap it in.
        const stdfs::path source = stdfs::exists(dir / "game.other") ? dir / "game.other" : dir / "game";
        const auto before = Snapshot(dir / "tree");
        // A dry run says what the publish would (also what it would refuse), exits 0, writes nothing.
        EXPECT_EQ(RunCommand(Zpak() + " publish " + Quoted(source) + " " + Quoted(dir / "tree") + " " +
                                 c.options + " --dry-run",
                             &out, &err),
                  0)
            << out << err;
        for (const std::string& text : c.said)
            EXPECT_NE((out + err).find(text), std::string::npos)
                << "the dry run did not say: " << text << "\n"
                << out << err;
        EXPECT_EQ(Snapshot(dir / "tree"), before) << "a dry run changed the tree";
        const int exit = RunCommand(
            Zpak() + " publish " + Quoted(source) + " " + Quoted(dir / "tree") + " " + c.options, &out, &err);
        EXPECT_EQ(exit, c.published ? 0 : 1) << out << err;
        for (const std::string& text : c.said)
            EXPECT_NE((out + err).find(text), std::string::npos) << "not said: " << text << "\n"
                                                                 << out << err;
        if (!c.published)
        {
            EXPECT_EQ(Snapshot(dir / "tree"), before) << "a refused publish changed the tree";
            continue;
        }
        EXPECT_NE(Snapshot(dir / "tree"), before);
        const auto places = PublishedPlaces(dir / "tree");
        if (places.count("client.bin"))
            EXPECT_TRUE(places.at("client.bin")) << "the client is no longer loose";
    }
}

// A republish of a game whose files were only touched (a fresh checkout) moves nothing: the list
// names the same data files, so no player fetches anything again.
TEST(ZpakPublish, TouchedFilesKeepTheirRecords)
{
    testsupport::TempDir root;
    const stdfs::path dir = root.NativePath();
    for (int i = 0; i < 3; ++i)
        WriteFileBytes(dir / ("game/f" + std::to_string(i) + ".bin"), testsupport::RandomBytes(2500, 30 + i));
    std::string err;
    ASSERT_EQ(
        RunCommand(Zpak() + " publish " + Quoted(dir / "game") + " " + Quoted(dir / "tree"), nullptr, &err),
        0)
        << err;
    const auto datas = [&]
    {
        std::vector<std::string> names;
        for (const auto& e : stdfs::recursive_directory_iterator(dir / "tree/Datas"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = datas();
    for (int i = 0; i < 3; ++i)
        stdfs::last_write_time(dir / ("game/f" + std::to_string(i) + ".bin"),
                               stdfs::last_write_time(dir / ("game/f" + std::to_string(i) + ".bin")) +
                                   std::chrono::hours(3));
    ASSERT_EQ(
        RunCommand(Zpak() + " publish " + Quoted(dir / "game") + " " + Quoted(dir / "tree"), nullptr, &err),
        0)
        << err;
    EXPECT_EQ(datas(), before);
}

// Signing is remembered like the other options, and a republish under a new key signs every file
// anew, also those whose data did not change: a launcher pinning the new key patches the whole game.
TEST(ZpakPublish, SigningIsRememberedAndANewKeySignsEveryFile)
{
    testsupport::TempDir root;
    const stdfs::path dir = root.NativePath();
    WriteFileBytes(dir / "game/a.bin", testsupport::RandomBytes(2000, 41));
    WriteFileBytes(dir / "game/b.bin", testsupport::RandomBytes(3000, 42));
    std::string out, err;
    for (const char* key : {"old.key", "new.key"})
        ASSERT_EQ(RunCommand(Zpak() + " keygen " + Quoted(dir / key), nullptr, &err), 0) << err;
    const std::string publish = Zpak() + " publish " + Quoted(dir / "game") + " " + Quoted(dir / "tree");
    ASSERT_EQ(RunCommand(publish + " --sign " + Quoted(dir / "old.key"), nullptr, &err), 0) << err;
    ASSERT_EQ(RunCommand(publish + " --sign " + Quoted(dir / "new.key"), nullptr, &err), 0) << err;
    ASSERT_EQ(RunCommand(publish, &out, &err), 0) << err;
    EXPECT_NE(out.find("from the last publish: --sign"), std::string::npos) << out;
    EXPECT_NE(out.find(", signed"), std::string::npos) << out;

    testsupport::TestHttpServer server(dir / "tree");
    EXPECT_EQ(RunCommand(Zpak() + " patch " + server.Url("") + " " + Quoted(dir / "client") +
                             " res.pak --public-key " + Quoted(dir / "new.key.pub"),
                         &out, &err),
              0)
        << out << err;
    const std::string pak = ReadFileBytes(dir / "client/res.pak");
    EXPECT_NE(pak.find(testsupport::RandomBytes(3000, 42)), std::string::npos) << "b.bin did not arrive";
}
