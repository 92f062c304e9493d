// Signed patch servers through the tools as an operator uses them: keygen, publish --sign, sign, and
// patch --public-key refusing every file the key does not vouch for, with the game folder untouched.
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using testsupport::RunCommand;
namespace stdfs = std::filesystem;

namespace
{
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::string Quoted(const stdfs::path& path)
{
    return "'" + path.string() + "'";
}

// Every file below folder with its bytes, but for the run's log, its lock and the accepted version:
// what a refused run must leave as it was.
std::map<std::string, std::string> Snapshot(const stdfs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : stdfs::recursive_directory_iterator(folder))
    {
        const std::string name = stdfs::relative(e.path(), folder).generic_string();
        if (!e.is_regular_file() || name.rfind("Log/", 0) == 0 || name == ".zpak.lock" ||
            name == ".zpak.listversion")
            continue;
        files[name] = ReadFileBytes(e.path());
    }
    return files;
}

// A game of two packed files and a loose program, published signed twice: the second time with a
// new a.bin. "base" is patched to the first publish, "base2" to the second.
class ZpakSign : public ::testing::Test
{
public:
    void SetUp() override
    {
        std::string err;
        for (const char* key : {"op.key", "other.key"})
            ASSERT_EQ(RunCommand(Zpak() + " keygen " + Quoted(Root() / key), nullptr, &err), 0) << err;
        WriteFileBytes(Root() / "game/a.bin", testsupport::RandomBytes(30000, 1));
        WriteFileBytes(Root() / "game/sub/b.bin", testsupport::RandomBytes(20000, 2));
        WriteFileBytes(Root() / "game/tool.sh", "#!/bin/sh\necho tool\n");
        Publish(Root() / "v1");

        WriteFileBytes(Root() / "game/a.bin", testsupport::RandomBytes(31000, 7));
        // A second of its own: the ".dat" name carries the file's time.
        stdfs::last_write_time(Root() / "game/a.bin",
                               stdfs::last_write_time(Root() / "game/a.bin") + std::chrono::hours(1));
        Publish(Root() / "v2");

        ASSERT_EQ(PatchFrom(Root() / "v1", "base", true, &err), 0) << err;
        stdfs::copy(Root() / "base", Root() / "base2", stdfs::copy_options::recursive);
        ASSERT_EQ(PatchFrom(Root() / "v2", "base2", true, &err), 0) << err;
    }

    std::string Zpak() const { return testsupport::BinaryDir() + "/zpak"; }
    stdfs::path Root() const { return m_dir.NativePath(); }

    // The server tree after a signed publish of game/ as it is now, kept as `copy`.
    void Publish(const stdfs::path& copy)
    {
        std::string err;
        ASSERT_EQ(RunCommand(Zpak() + " publish " + Quoted(Root() / "game") + " " +
                                 Quoted(Root() / "server") + " --loose '*.sh' --sign " +
                                 Quoted(Root() / "op.key"),
                             nullptr, &err),
                  0)
            << err;
        stdfs::copy(Root() / "server", copy,
                    stdfs::copy_options::recursive | stdfs::copy_options::overwrite_existing);
    }

    int PatchFrom(const stdfs::path& tree, const std::string& game, bool key, std::string* err)
    {
        testsupport::TestHttpServer server(tree);
        std::string out;
        return RunCommand(Zpak() + " patch " + server.Url("") + " " + Quoted(Root() / game) + " res.pak" +
                              (key ? " --public-key " + Quoted(Root() / "op.key.pub") : std::string()),
                          &out, err);
    }

    // The newest ".dat" of a game file in a server tree (names end in its date and time).
    static stdfs::path NewestData(const stdfs::path& tree, const std::string& name)
    {
        stdfs::path newest;
        for (const auto& e : stdfs::recursive_directory_iterator(tree / "Datas"))
        {
            const std::string file = e.path().filename().string();
            if (file.rfind(name + "_", 0) == 0 && e.path().extension() == ".dat" &&
                (newest.empty() || file > newest.filename().string()))
                newest = e.path();
        }
        EXPECT_FALSE(newest.empty()) << name;
        return newest;
    }

    // The newest signed list archive of a tree (the one its version record names); older publishes'
    // lists stay beside it.
    static stdfs::path SignedList(const stdfs::path& tree)
    {
        stdfs::path newest;
        for (const auto& e : stdfs::directory_iterator(tree / "Info"))
            if (e.path().filename().string().rfind("ServerFiles_", 0) == 0 &&
                e.path().extension() == ".zip" && (newest.empty() || e.path().filename() > newest.filename()))
                newest = e.path();
        EXPECT_FALSE(newest.empty()) << "no versioned list in " << tree;
        return newest;
    }

    testsupport::TempDir m_dir;
};
} // namespace

// A signed server patches with its key, and exactly as before without one.
TEST_F(ZpakSign, SignedServerPatchesWithItsKeyAndWithoutAny)
{
    std::string err;
    for (const char* sig : {"Version/FileInfoVersion.ver.sig", "Info/ServerFiles.zip"})
        EXPECT_TRUE(stdfs::exists(Root() / "v2" / sig)) << sig;
    EXPECT_TRUE(stdfs::exists(SignedList(Root() / "v2").string() + ".sig"));
    EXPECT_TRUE(stdfs::exists(NewestData(Root() / "v2", "tool.sh").string() + ".sig"));

    // What a signed run killed while staging left behind goes with the next one.
    WriteFileBytes(Root() / "base/.zpak-signed-x1Yz2W/0.dat", "left over");
    ASSERT_EQ(PatchFrom(Root() / "v2", "base", true, &err), 0) << err;
    for (const auto& e : stdfs::directory_iterator(Root() / "base"))
        EXPECT_NE(e.path().filename().string().rfind(".zpak-signed-", 0), 0u) << e.path();
    ASSERT_EQ(PatchFrom(Root() / "v2", "unkeyed", false, &err), 0) << err;
    for (const char* game : {"base", "unkeyed"})
    {
        SCOPED_TRACE(game);
        // Loose records are read beside the pak from where the command runs.
        ASSERT_EQ(RunCommand("cd " + Quoted(Root() / game) + " && " + Zpak() + " extract res.pak " +
                                 Quoted(Root() / (std::string(game) + "-out")),
                             nullptr, &err),
                  0)
            << err;
        EXPECT_TRUE(testsupport::SameBytes(ReadFileBytes(Root() / (std::string(game) + "-out") / "a.bin"),
                                           ReadFileBytes(Root() / "game/a.bin")));
        EXPECT_EQ(ReadFileBytes(Root() / game / "tool.sh"), "#!/bin/sh\necho tool\n");
    }
    EXPECT_EQ(ReadFileBytes(Root() / "base/.zpak.listversion"),
              ReadFileBytes(Root() / "base2/.zpak.listversion"));
    EXPECT_FALSE(stdfs::exists(Root() / "unkeyed/.zpak.listversion")) << "nothing new without a key";
}

// One fault at a time on the server: each is refused with its code. A fault in what vouches for the
// run (version record, manifest, signatures, the list of a tree without manifests) leaves the game
// folder as it was; a data file the manifest does not vouch for is never stored (files before it
// are, each vouched for), the accepted version stays, and the next run from a sound tree ends with
// the published bytes.
TEST_F(ZpakSign, EveryFileTheKeyDoesNotVouchForIsRefused)
{
    const stdfs::path served = Root() / "served";
    auto flipByte = [](const stdfs::path& file)
    {
        std::string bytes = ReadFileBytes(file);
        bytes[bytes.size() / 2] ^= 0x20;
        WriteFileBytes(file, bytes);
    };
    auto manifest = [&] { return served / testsupport::NewestManifestPath(served).substr(1); };
    struct
    {
        const char* what;
        const char* tree;
        const char* game;
        std::function<void()> fault;
        int code;
        bool untouched;
    } cases[] = {
        {"a .dat changed after signing", "v2", "base", [&] { flipByte(NewestData(served, "a.bin")); }, 14122,
         false},
        // Into an empty folder: the files before it in the list may arrive, the program must not.
        {"a loose program changed after signing", "v1", "", [&] { flipByte(NewestData(served, "tool.sh")); },
         14122, false},
        {"the older version's data under the new name", "v2", "base",
         [&]
         { WriteFileBytes(NewestData(served, "a.bin"), ReadFileBytes(NewestData(Root() / "v1", "a.bin"))); },
         14122, false},
        {"a signature from another key", "v2", "base",
         [&]
         {
             std::string files;
             for (const auto& e : stdfs::recursive_directory_iterator(served))
                 if (e.path().extension() == ".sig")
                     files += " " + Quoted(e.path().parent_path() / e.path().stem());
             std::string err;
             ASSERT_EQ(RunCommand(Zpak() + " sign " + Quoted(Root() / "other.key") + " --root " +
                                      Quoted(served) + files,
                                  nullptr, &err),
                       0)
                 << err;
         },
         14112, true},
        {"a manifest without its .sig", "v2", "base", [&] { stdfs::remove(manifest().string() + ".sig"); },
         14111, true},
        {"an unsigned version record", "v2", "base",
         [&] { stdfs::remove(served / "Version/FileInfoVersion.ver.sig"); }, 14111, true},
        {"more bytes than the signed list states", "v2", "base",
         [&]
         {
             std::ofstream(NewestData(served, "a.bin"), std::ios::binary | std::ios::app)
                 << testsupport::RandomBytes(5000, 9);
         },
         14115, false},
        {"the older publish's manifest under the new manifest's name", "v2", "base",
         [&]
         {
             const stdfs::path now = manifest();
             const stdfs::path old = Root() / "v1" / testsupport::NewestManifestPath(Root() / "v1").substr(1);
             WriteFileBytes(now, ReadFileBytes(old));
             WriteFileBytes(now.string() + ".sig", ReadFileBytes(old.string() + ".sig"));
         },
         14112, true},
        {"another game's tree signed by the same key", "v2", "base",
         [&]
         {
             stdfs::remove_all(served);
             WriteFileBytes(Root() / "other/a.bin", testsupport::RandomBytes(1000, 5));
             std::string err;
             ASSERT_EQ(RunCommand(Zpak() + " publish " + Quoted(Root() / "other") + " " + Quoted(served) +
                                      " --sign " + Quoted(Root() / "op.key"),
                                  nullptr, &err),
                       0)
                 << err;
         },
         14123, true},
        {"the whole older signed publish (rollback)", "v1", "base2", [] {}, 14113, true},
        {"no manifest: a .dat without its .sig", "v2", "base",
         [&]
         {
             testsupport::DropManifests(served);
             stdfs::remove(NewestData(served, "a.bin").string() + ".sig");
         },
         14111, true},
        {"no manifest: the older publish's list under the new list's name", "v2", "base",
         [&]
         {
             testsupport::DropManifests(served);
             const stdfs::path list = SignedList(served);
             const stdfs::path old = SignedList(Root() / "v1");
             // Written over by hand: MinGW's copy_file refuses to overwrite an existing file.
             WriteFileBytes(list, ReadFileBytes(old));
             WriteFileBytes(list.string() + ".sig", ReadFileBytes(old.string() + ".sig"));
         },
         14112, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(served);
        stdfs::copy(Root() / c.tree, served, stdfs::copy_options::recursive);
        c.fault();
        stdfs::remove_all(Root() / "case");
        const bool fresh = *c.game == '\0';
        if (!fresh) stdfs::copy(Root() / c.game, Root() / "case", stdfs::copy_options::recursive);
        const auto before = fresh ? decltype(Snapshot(Root())){} : Snapshot(Root() / "case");
        const std::string accepted = ReadFileBytes(Root() / "case/.zpak.listversion");

        std::string err;
        EXPECT_EQ(PatchFrom(served, "case", true, &err), 1);
        EXPECT_NE(err.find("error " + std::to_string(c.code)), std::string::npos) << err;
        EXPECT_EQ(ReadFileBytes(Root() / "case/.zpak.listversion"), accepted) << "the accepted version stays";
        if (fresh)
        {
            EXPECT_FALSE(stdfs::exists(Root() / "case/tool.sh"));
            EXPECT_FALSE(stdfs::exists(Root() / "case/tool.sh.part"));
            continue;
        }
        if (c.untouched)
        {
            EXPECT_TRUE(Snapshot(Root() / "case") == before) << "the game folder changed";
        }
        EXPECT_EQ(ReadFileBytes(Root() / "case/tool.sh"), "#!/bin/sh\necho tool\n");
        // Whatever the refused run stored matches its record, and a sound tree completes the folder.
        EXPECT_EQ(RunCommand(Zpak() + " verify " + Quoted(Root() / "case/res.pak"), nullptr, &err), 0) << err;
        if (c.game == std::string("base"))
        {
            ASSERT_EQ(PatchFrom(Root() / "v2", "case", true, &err), 0) << err;
            stdfs::remove_all(Root() / "case-out");
            for (const char* game : {"case", "base2"})
                ASSERT_EQ(RunCommand("cd " + Quoted(Root() / game) + " && " + Zpak() + " extract res.pak " +
                                         Quoted(Root() / "case-out" / game),
                                     nullptr, &err),
                          0)
                    << err;
            EXPECT_TRUE(testsupport::SameTree(Root() / "case-out/base2", Root() / "case-out/case"));
        }
    }
}

// Keys and signatures as the operator handles them.
TEST_F(ZpakSign, KeygenKeepsTheSecretPrivateAndSignUsesPathsBelowTheRoot)
{
#ifndef _WIN32
    // POSIX modes; on Windows the key's privacy would be its access list, which is not checked here.
    EXPECT_EQ(stdfs::status(Root() / "op.key").permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write);
#endif
    const std::string secret = ReadFileBytes(Root() / "op.key");
    std::string err;
    EXPECT_EQ(RunCommand(Zpak() + " keygen " + Quoted(Root() / "op.key"), nullptr, &err), 1)
        << "never overwritten";
    EXPECT_EQ(ReadFileBytes(Root() / "op.key"), secret);

    // The same file signed by its path below the root, or by that path from inside the root.
    WriteFileBytes(Root() / "www/install/GameInfo.dat", "local game = 1\n");
    ASSERT_EQ(RunCommand(Zpak() + " sign " + Quoted(Root() / "op.key") + " --root " + Quoted(Root() / "www") +
                             " " + Quoted(Root() / "www/install/GameInfo.dat"),
                         nullptr, &err),
              0)
        << err;
    const std::string rooted = ReadFileBytes(Root() / "www/install/GameInfo.dat.sig");
    ASSERT_EQ(RunCommand("cd " + Quoted(Root() / "www") + " && " + Zpak() + " sign " +
                             Quoted(Root() / "op.key") + " install/GameInfo.dat",
                         nullptr, &err),
              0)
        << err;
    EXPECT_EQ(ReadFileBytes(Root() / "www/install/GameInfo.dat.sig"), rooted);
    // A file outside the root has no server path.
    EXPECT_EQ(RunCommand(Zpak() + " sign " + Quoted(Root() / "op.key") + " --root " + Quoted(Root() / "www") +
                             " " + Quoted(Root() / "game/a.bin"),
                         nullptr, &err),
              1);
    EXPECT_NE(err.find("error 14005"), std::string::npos) << err;
}

// A player who accepted a tree's list keeps patching from a tree published afresh later (a new
// server, a rebuilt folder): list versions grow across trees, not only within one. An operator's own
// version must be above the tree's, else nothing is written.
TEST_F(ZpakSign, ListVersionsGrowAcrossTreesAndAnExplicitOneMustBeAboveTheTrees)
{
    const auto treeVersion = [&](const stdfs::path& tree)
    {
        const std::string record = ReadFileBytes(tree / "Version/FileInfoVersion.ver");
        EXPECT_GE(record.size(), 4u);
        uint32_t v = 0;
        for (int i = 3; i >= 0 && record.size() >= 4; --i)
            v = (v << 8) | static_cast<uint8_t>(record[static_cast<size_t>(i)]);
        return v;
    };
    // Versions come from the publish time: a fresh tree of the same second could equal "v2"'s.
    const uint32_t v2 = treeVersion(Root() / "v2");
    while (
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count() <= v2)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    WriteFileBytes(Root() / "game/a.bin", testsupport::RandomBytes(32000, 11));
    stdfs::last_write_time(Root() / "game/a.bin",
                           stdfs::last_write_time(Root() / "game/a.bin") + std::chrono::hours(2));
    std::string err;
    ASSERT_EQ(RunCommand(Zpak() + " publish " + Quoted(Root() / "game") + " " + Quoted(Root() / "fresh") +
                             " --loose '*.sh' --sign " + Quoted(Root() / "op.key"),
                         nullptr, &err),
              0)
        << err;
    EXPECT_GT(treeVersion(Root() / "fresh"), v2);
    ASSERT_EQ(PatchFrom(Root() / "fresh", "base2", true, &err), 0) << err;
    // The tree is named after the published folder: published afresh, it is still the same tree.
    EXPECT_EQ(ReadFileBytes(Root() / "base2/.zpak.listversion"),
              std::to_string(treeVersion(Root() / "fresh")) + "\ngame\n");

    const uint32_t fresh = treeVersion(Root() / "fresh");
    const std::string before = ReadFileBytes(Root() / "fresh/Version/FileInfoVersion.ver");
    for (const uint32_t refused : {fresh, fresh - 1})
    {
        EXPECT_EQ(RunCommand(Zpak() + " publish " + Quoted(Root() / "game") + " " + Quoted(Root() / "fresh") +
                                 " --list-version " + std::to_string(refused),
                             nullptr, &err),
                  1)
            << refused;
        EXPECT_NE(err.find("error 14113"), std::string::npos) << err;
        EXPECT_EQ(ReadFileBytes(Root() / "fresh/Version/FileInfoVersion.ver"), before);
    }
    ASSERT_EQ(RunCommand(Zpak() + " publish " + Quoted(Root() / "game") + " " + Quoted(Root() / "fresh") +
                             " --list-version 4000000000",
                         nullptr, &err),
              0)
        << err;
    EXPECT_EQ(treeVersion(Root() / "fresh"), 4000000000u);
}
