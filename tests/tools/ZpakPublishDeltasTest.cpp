// What a publish writes beside the seed's layout: deltas from the tree's last versions and the
// manifest that lists them with a strong hash per file, and what a dry run says of them. One file
// (about 560 lines): the publisher's side and the player's side share the fixture that lays out and
// publishes the versions.
#include "platform/text/TextCodec.h"
#include "tests/support/ProcessGroup.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/crc/Crc32.h"
#include "zpak/delta/Delta.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/info/Manifest.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/message/ResultCodes.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#endif

using testsupport::ReadFileBytes;
using testsupport::RunCommand;
using testsupport::WriteFileBytes;
namespace stdfs = std::filesystem;

namespace
{
uint32_t CrcOf(const std::string& bytes)
{
    int32_t sum = 0;
    return ZP::CCrc32::Get().Update(bytes.data(), bytes.size(), 0, &sum);
}

std::string TextLike(size_t size, unsigned seed)
{
    std::string out;
    const std::string words[] = {"monster ", "level ", "drop = 0.25\n", "quest ", "gold "};
    unsigned x = seed;
    while (out.size() < size)
    {
        x = x * 1103515245 + 12345;
        out += words[(x >> 16) % 5];
    }
    return out.substr(0, size);
}

// Every file and folder below root with its bytes and its time: a dry run must leave all of it.
std::map<std::string, std::pair<std::string, stdfs::file_time_type>> TreeState(const stdfs::path& root)
{
    std::map<std::string, std::pair<std::string, stdfs::file_time_type>> state;
    for (const auto& e : stdfs::recursive_directory_iterator(root))
        state[stdfs::relative(e.path(), root).generic_string()] = {
            e.is_regular_file() ? ReadFileBytes(e.path()) : std::string("(folder)"), e.last_write_time()};
    return state;
}

uint64_t Digits(std::string grouped)
{
    std::erase(grouped, ',');
    return std::stoull(grouped);
}

class PublishDeltas : public ::testing::Test
{
public:
    stdfs::path Root() const { return m_dir.NativePath(); }
    stdfs::path Server() const { return Root() / "server"; }

    // Lays the game out as files (name -> content; absent names are removed), each with its own
    // time, and publishes it.
    void Publish(const std::map<std::string, std::string>& files, const std::string& options = "")
    {
        Lay(files);
        RunPublish(options);
        history.push_back(files);
    }

    // Lays the game out without publishing it.
    void Lay(const std::map<std::string, std::string>& files)
    {
        stdfs::remove_all(Root() / "game");
        for (const auto& [name, content] : files)
        {
            WriteFileBytes(Root() / "game" / name, content);
            // Times that differ per version: every version's data files have names of their own.
            stdfs::last_write_time(Root() / "game" / name, stdfs::file_time_type::clock::now() +
                                                               std::chrono::minutes(10 * ++m_versions));
        }
    }

    // Publishes the game as laid out; what the publish printed.
    std::string RunPublish(const std::string& options)
    {
        std::string out, err;
        EXPECT_EQ(RunCommand(testsupport::Zpak() + " publish '" + (Root() / "game").string() + "' '" +
                                 Server().string() + "' " + options,
                             &out, &err),
                  0)
            << err;
        return out;
    }

    // The newest manifest of the tree, with its list read.
    ZP::sManifest Newest(ZP::vFileInfo& list) const
    {
        stdfs::path newest;
        for (const auto& e : stdfs::directory_iterator(Server() / "Info"))
            if (e.path().extension() == ".vmf" && (newest.empty() || e.path().filename() > newest.filename()))
                newest = e.path();
        ZP::sManifest manifest;
        EXPECT_EQ(ZP::ReadManifest(ReadFileBytes(newest), manifest), ZP::kResultOk) << newest;
        ZP::CFileMemory file{std::string_view(manifest.list)};
        ZP::sFileListSaveLoad header;
        header.list = &list;
        EXPECT_EQ(ZP::CFileInfoUtil::LoadFileList(&file, &header), ZP::kResultOk);
        EXPECT_EQ(list.Count(), manifest.entries.size());
        return manifest;
    }

    // For every file of the newest version: the contents of earlier versions its deltas turn into
    // it, each checked by applying the delta.
    std::map<std::string, size_t> DeltasApplied()
    {
        ZP::vFileInfo list;
        const ZP::sManifest manifest = Newest(list);
        std::map<std::string, size_t> count;
        for (size_t i = 0; i < list.Count(); ++i)
        {
            const ZP::CFileInfo& record = *list.At(i);
            const std::string name = platform::text::WideToUtf8(record.Name());
            const std::string& now = history.back().at(name);
            EXPECT_TRUE(manifest.entries[i].hash == ZP::ContentHash(now)) << name;
            for (const auto& delta : manifest.entries[i].deltas)
            {
                // The base is the content of an earlier version with that size and CRC.
                const std::string* base = nullptr;
                for (const auto& version : history)
                {
                    auto it = version.find(name);
                    if (it != version.end() && it->second.size() == delta.baseSize &&
                        CrcOf(it->second) == delta.baseCrc)
                        base = &it->second;
                }
                if (!base)
                {
                    ADD_FAILURE() << name << ": a delta from a content no version had";
                    continue;
                }
                const auto file = Server() / platform::text::WideToUtf8(
                                                 ZP::DeltaFilePath(record, delta.baseSize, delta.baseCrc));
                if (!stdfs::exists(file))
                {
                    ADD_FAILURE() << name << ": the delta the manifest lists is not in the tree";
                    continue;
                }
                const std::string bytes = ReadFileBytes(file);
                EXPECT_EQ(bytes.size(), delta.size);
                std::string made;
                EXPECT_EQ(ZP::ApplyDelta(*base, bytes, now.size(), made), ZP::kResultOk) << name;
                EXPECT_TRUE(made == now) << name;
                ++count[name];
            }
        }
        return count;
    }

    std::vector<std::map<std::string, std::string>> history;

private:
    testsupport::TempDir m_dir;
    int m_versions = 0;
};
} // namespace

TEST_F(PublishDeltas, EveryChangedFileGetsADeltaFromEachOfTheLastVersions)
{
    const std::string a = TextLike(300000, 1), b = TextLike(200000, 2), c = TextLike(100000, 3);
    auto edit = [](std::string s, size_t at, const std::string& text) { return s.insert(at, text); };
    Publish({{"a.txt", a}, {"sub/b.txt", b}, {"c.txt", c}});
    EXPECT_TRUE(DeltasApplied().empty()) << "a first version has nothing to differ from";

    // a edited, b kept, c removed, d added, noise rewritten whole (no delta can be smaller).
    const std::string a2 = edit(a, 5000, "boss = 1\n");
    Publish({{"a.txt", a2},
             {"sub/b.txt", b},
             {"d.txt", "new"},
             {"noise.bin", testsupport::RandomBytes(50000, 7)}});
    EXPECT_EQ(DeltasApplied(), (std::map<std::string, size_t>{{"a.txt", 1}}));

    // a edited again (deltas from both earlier contents), b edited (its two earlier contents were one),
    // c back (a delta from the version that had it), noise rewritten.
    Publish({{"a.txt", edit(a2, 100, "x")},
             {"sub/b.txt", edit(b, 7, "y")},
             {"c.txt", edit(c, 50, "z")},
             {"d.txt", "new"},
             {"noise.bin", testsupport::RandomBytes(50000, 8)}});
    EXPECT_EQ(DeltasApplied(), (std::map<std::string, size_t>{{"a.txt", 2}, {"c.txt", 1}, {"sub/b.txt", 1}}));
}

TEST_F(PublishDeltas, TheNumberOfVersionsIsTheOperatorsAndAPrunedBaseIsSkipped)
{
    const std::string a = TextLike(100000, 4);
    Publish({{"a.txt", a}});
    Publish({{"a.txt", a + "1"}});
    Publish({{"a.txt", a + "12"}}, "--delta-versions 1");
    EXPECT_EQ(DeltasApplied(), (std::map<std::string, size_t>{{"a.txt", 1}}));
    Publish({{"a.txt", a + "123"}}, "--delta-versions 0");
    EXPECT_TRUE(DeltasApplied().empty());

    // The data files of the first two versions gone: only the third's content can be a base.
    std::vector<stdfs::path> data;
    for (const auto& e : stdfs::directory_iterator(Server() / "Datas"))
        data.push_back(e.path());
    std::sort(data.begin(), data.end());
    ASSERT_EQ(data.size(), 4u);
    stdfs::remove(data[0]);
    stdfs::remove(data[1]);
    Publish({{"a.txt", a + "1234"}});
    EXPECT_EQ(DeltasApplied(), (std::map<std::string, size_t>{{"a.txt", 2}}))
        << "the third and fourth contents are bases; the first two are gone";

    std::string err;
    EXPECT_EQ(RunCommand(testsupport::Zpak() + " publish '" + (Root() / "game").string() + "' '" +
                             Server().string() + "' --delta-versions many",
                         nullptr, &err),
              2);
    EXPECT_NE(err.find("--delta-versions many"), std::string::npos) << err;
}

TEST_F(PublishDeltas, KeepVersionsRemovesOnlyWhatNoRecentVersionNames)
{
    const std::string a = TextLike(50000, 5), b = TextLike(40000, 6);
    for (int v = 1; v <= 4; ++v)
        Publish({{"a.txt", a + std::to_string(v)}, {"b.txt", b}});
    WriteFileBytes(Server() / "Datas" / "operator-notes.txt.sig", "not the publisher's");
    WriteFileBytes(Server() / "index.html", "kept");
    // A dry run names as many files and bytes as the publish then removes, and removes none.
    Lay({{"a.txt", a + "5"}, {"b.txt", b}});
    const auto before = TreeState(Server());
    const std::string dry = RunPublish("--keep-versions 2 --dry-run");
    EXPECT_EQ(TreeState(Server()), before) << "a dry run changed the tree";
    const std::string real = RunPublish("--keep-versions 2");
    history.push_back({{"a.txt", a + "5"}, {"b.txt", b}});
    std::smatch would, removed;
    ASSERT_TRUE(std::regex_search(dry, would, std::regex("would remove (\\d+) files \\(([\\d,]+) bytes\\)")))
        << dry;
    ASSERT_TRUE(std::regex_search(real, removed, std::regex("removed (\\d+) files \\((\\d+) bytes\\)")))
        << real;
    EXPECT_EQ(would[1], removed[1]);
    EXPECT_EQ(Digits(would[2]), Digits(removed[2]));
    EXPECT_GT(Digits(removed[1]), 0u);

    auto names = [&](const char* folder)
    {
        std::vector<std::string> out;
        if (stdfs::exists(Server() / folder))
            for (const auto& e : stdfs::recursive_directory_iterator(Server() / folder))
                if (e.is_regular_file()) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // a's data of versions 4 and 5, b's one data file; the deltas of versions 4 and 5 (each from its
    // three predecessors, deduplicated by base); two manifests.
    const auto data = names("Datas");
    EXPECT_EQ(std::count_if(data.begin(), data.end(),
                            [](const std::string& n) { return n.rfind("a.txt_", 0) == 0; }),
              2);
    EXPECT_EQ(std::count_if(data.begin(), data.end(),
                            [](const std::string& n) { return n.rfind("b.txt_", 0) == 0; }),
              1);
    EXPECT_EQ(data.size(), 3u) << "an unnamed file in Datas/ goes too";
    EXPECT_EQ(names("Deltas").size(), 6u);
    const auto info = names("Info");
    EXPECT_EQ(
        std::count_if(info.begin(), info.end(), [](const std::string& n) { return n.ends_with(".vmf"); }), 2);
    EXPECT_EQ(ReadFileBytes(Server() / "index.html"), "kept")
        << "only Datas/, Deltas/ and old manifests are pruned";

    // The pruned tree still makes deltas from what it kept.
    Publish({{"a.txt", a + "6"}, {"b.txt", b}});
    EXPECT_EQ(DeltasApplied(), (std::map<std::string, size_t>{{"a.txt", 2}}));
}

namespace
{
// The player's side: a client patched with `zpak patch` from the tree, then patched again after
// a later publish, by delta where it can and by whole files where it cannot.
class PatchByDelta : public PublishDeltas
{
public:
    // What a patch reported: files and bytes fetched, files removed.
    struct sPatched
    {
        uint64_t files = 0, bytes = 0, removed = 0;
        bool operator==(const sPatched&) const = default;
    };
    sPatched PatchInto(testsupport::TestHttpServer& server, const std::string& client)
    {
        std::string out, err;
        EXPECT_EQ(RunCommand(testsupport::Zpak() + " patch " + server.Url("") + " '" +
                                 (Root() / client).string() + "' res.pak " + patchOptions,
                             &out, &err),
                  0)
            << err;
        std::smatch m;
        const std::string text = out + err;
        if (!std::regex_search(text, m, std::regex("downloaded (\\d+) files, (\\d+) bytes, (\\d+) removed")))
        {
            ADD_FAILURE() << text;
            return {};
        }
        return {std::stoull(m[1]), std::stoull(m[2]), std::stoull(m[3])};
    }

    // Given to every patch (a pinned key, say).
    std::string patchOptions;

    // The bytes the patch reported fetching.
    uint64_t PatchClient(testsupport::TestHttpServer& server) { return PatchInto(server, "client").bytes; }

    // The client's files are the last published version's, byte for byte.
    void ExpectPublishedBytes()
    {
        stdfs::remove_all(Root() / "out");
        std::string err;
        ASSERT_EQ(RunCommand(testsupport::Zpak() + " extract '" + (Root() / "client/res.pak").string() +
                                 "' '" + (Root() / "out").string() + "'",
                             nullptr, &err),
                  0)
            << err;
        size_t count = 0;
        for (const auto& e : stdfs::recursive_directory_iterator(Root() / "out"))
            if (e.is_regular_file()) ++count;
        EXPECT_EQ(count, history.back().size());
        for (const auto& [name, content] : history.back())
            EXPECT_TRUE(ReadFileBytes(Root() / "out" / name) == content) << name;
    }
};

// Flips a byte of the stored content of a file in a pak (found by a marker only that file holds).
void DamageStored(const stdfs::path& pak, const std::string& marker)
{
    std::string bytes = ReadFileBytes(pak);
    const size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    bytes[at] ^= 0x20;
    WriteFileBytes(pak, bytes);
}
} // namespace

TEST_F(PatchByDelta, AFileIsRebuiltFromTheDeltaOfItsCopyOrElseFetchedWhole)
{
    const std::string a = "MARK-A " + TextLike(300000, 11), b = "MARK-B " + TextLike(200000, 12);
    auto edit = [](std::string s, size_t at, const std::string& text) { return s.insert(at, text); };
    enum eBreak
    {
        kNothing,
        kDamagedBase,    // the player's copy of a.txt no longer has the bytes its record says
        kBadDelta,       // the server's delta of a.txt is cut short
        kFlippedDelta,   // a byte of it flipped
        kOtherHash,      // the manifest states another hash for a.txt
        kNoManifest,     // an older server: list and data only
        kSkippedVersion, // the player skipped a version: the delta from two versions back serves
        kOnlyNewerBase,  // the same with deltas from the last version only: a.txt comes whole
    };
    struct
    {
        const char* what;
        eBreak broken;
        bool aByDelta;  // a.txt rebuilt (else fetched whole); b.txt is always rebuilt
        bool signedRun; // published signed, patched with the key pinned: the manifest vouches
    } cases[] = {
        {"a matching base", kNothing, true, false},
        {"a damaged base", kDamagedBase, false, false},
        {"a truncated delta", kBadDelta, false, false},
        {"a corrupted delta", kFlippedDelta, false, false},
        {"a hash that differs", kOtherHash, false, false},
        {"no manifest (as a launcher before manifests reads the tree)", kNoManifest, false, false},
        {"a skipped version", kSkippedVersion, true, false},
        {"a base older than the deltas", kOnlyNewerBase, false, false},
        {"signed: a matching base", kNothing, true, true},
        {"signed: a corrupted delta", kFlippedDelta, false, true},
        {"signed: a skipped version", kSkippedVersion, true, true},
    };
    std::string err;
    ASSERT_EQ(
        RunCommand(testsupport::Zpak() + " keygen '" + (Root() / "op.key").string() + "'", nullptr, &err), 0)
        << err;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(Server());
        stdfs::remove_all(Root() / "client");
        history.clear();
        // The tree remembers the key from its first publish.
        patchOptions = c.signedRun ? "--public-key '" + (Root() / "op.key.pub").string() + "'" : "";
        Publish({{"a.txt", a}, {"sub/b.txt", b}, {"c.txt", "small"}},
                c.signedRun ? "--sign '" + (Root() / "op.key").string() + "'" : "");
        testsupport::TestHttpServer server(Server());
        PatchClient(server);
        if (c.broken == kSkippedVersion || c.broken == kOnlyNewerBase)
            Publish({{"a.txt", edit(a, 10, "v2")}, {"sub/b.txt", b}, {"c.txt", "small"}});
        Publish({{"a.txt", edit(a, 90000, "boss = 1\n")},
                 {"sub/b.txt", edit(b, 500, "gold = 9\n")},
                 {"c.txt", "small"}},
                c.broken == kOnlyNewerBase ? "--delta-versions 1" : "");
        ZP::vFileInfo list;
        ZP::sManifest manifest = Newest(list);
        size_t aIndex = 0;
        while (aIndex < list.Count() && list.At(aIndex)->Name() != L"a.txt")
            ++aIndex;
        ASSERT_LT(aIndex, list.Count());
        const ZP::CFileInfo* aRecord = list.At(aIndex);
        switch (c.broken)
        {
        case kDamagedBase:
            DamageStored(Root() / "client/res.pak", "MARK-A");
            break;
        case kBadDelta:
        case kFlippedDelta:
            for (const auto& delta : manifest.entries[aIndex].deltas)
            {
                const auto path = Server() / platform::text::WideToUtf8(
                                                 ZP::DeltaFilePath(*aRecord, delta.baseSize, delta.baseCrc));
                std::string bytes = ReadFileBytes(path);
                if (c.broken == kBadDelta)
                    bytes.resize(bytes.size() / 2);
                else
                    bytes[bytes.size() / 2] ^= 1;
                WriteFileBytes(path, bytes);
            }
            break;
        case kOtherHash:
        {
            manifest.entries[aIndex].hash.bytes[0] ^= 1;
            std::string bytes;
            ASSERT_EQ(ZP::WriteManifest(manifest, bytes), ZP::kResultOk);
            WriteFileBytes(Server() / platform::text::WideToUtf8(ZP::ManifestPath(manifest.listVersion)),
                           bytes);
            break;
        }
        case kNoManifest:
            stdfs::remove(Server() / platform::text::WideToUtf8(ZP::ManifestPath(manifest.listVersion)));
            break;
        default:
            break;
        }
        const uint64_t fetched = PatchClient(server);
        ZP::vFileInfo newest;
        Newest(newest);
        auto wholeOf = [&](const std::wstring& name)
        {
            return ReadFileBytes(Server() / platform::text::WideToUtf8(ZP::DataFilePath(
                                                *newest.FindNormalized(name, ZP::kFindFullName))))
                .size();
        };
        const uint64_t aWhole = wholeOf(L"a.txt"), bWhole = wholeOf(L"sub/b.txt"), deltas = 4096;
        if (c.broken == kNoManifest)
            EXPECT_GE(fetched, aWhole + bWhole) << "both files whole";
        else if (c.aByDelta)
            EXPECT_LT(fetched, deltas) << "both files by delta";
        else
        {
            EXPECT_GE(fetched, aWhole) << "a.txt whole";
            EXPECT_LT(fetched, aWhole + deltas) << "b.txt by delta";
        }
        ExpectPublishedBytes();
        EXPECT_FALSE(std::any_of(stdfs::directory_iterator(Root() / "client"), stdfs::directory_iterator(),
                                 [](const auto& e)
                                 { return e.path().filename().string().rfind(".zpak-signed-", 0) == 0; }))
            << "the rebuilt files' folder is gone";
    }
}

#ifndef _WIN32
// A run killed while its deltas arrive, or while it stores what they rebuilt and fetches the rest,
// is finished by the next run: the folder ends with the published bytes and no rebuilt file is
// left behind.
TEST_F(PatchByDelta, AKilledDeltaRunIsFinishedByTheNextRun)
{
    std::map<std::string, std::string> v1, v2;
    for (int i = 0; i < 6; ++i)
    {
        const std::string name = "d/f" + std::to_string(i) + ".txt";
        v1[name] = "MARK " + TextLike(120000, 40 + i);
        v2[name] = std::string(v1[name]).insert(5000, "patched = " + std::to_string(i) + "\n");
    }
    v2["new.bin"] = testsupport::RandomBytes(200000, 7);
    struct
    {
        const char* what;
        bool delayDeltas; // else the new whole file is the slow one
    } cases[] = {{"while the deltas arrive", true}, {"while the rest arrives", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(Server());
        stdfs::remove_all(Root() / "client");
        history.clear();
        Publish(v1);
        testsupport::TestHttpServer server(Server());
        PatchClient(server);
        Publish(v2);
        std::vector<std::string> slow;
        for (const char* folder : {"Deltas", "Datas"})
            for (const auto& e : stdfs::recursive_directory_iterator(Server() / folder))
            {
                const std::string path = "/" + stdfs::relative(e.path(), Server()).generic_string();
                if (e.is_regular_file() && (c.delayDeltas ? path.rfind("/Deltas/", 0) == 0
                                                          : path.find("/new.bin_") != std::string::npos))
                    slow.push_back(path);
            }
        ASSERT_FALSE(slow.empty());
        for (const std::string& path : slow)
            server.SetFault(path, {.delay = std::chrono::milliseconds(400)});
        auto asked = [&]
        {
            int n = 0;
            for (const std::string& path : slow)
                n += server.RequestCount(path);
            return n;
        };
        testsupport::CProcessGroup owner(testsupport::CProcessGroup::kPrivate);
        testsupport::sSpawn run;
        run.argv = {testsupport::Zpak(), "patch", server.Url(""), (Root() / "client").string(), "res.pak",
                    "--connections",     "1"};
        run.output = (Root() / "killed.out").string();
        run.errors = "&1";
        const pid_t patch = owner.Spawn(run);
        ASSERT_GT(patch, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (asked() < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(asked(), 1) << ReadFileBytes(Root() / "killed.out");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(::kill(patch, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(patch, &status, 0), patch);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the kill";

        server.ClearFaults();
        const PatchByDelta::sPatched rerun = PatchInto(server, "client");
        EXPECT_GT(rerun.files, 0u);
        ExpectPublishedBytes();
        EXPECT_FALSE(std::any_of(stdfs::directory_iterator(Root() / "client"), stdfs::directory_iterator(),
                                 [](const auto& e)
                                 { return e.path().filename().string().rfind(".zpak-signed-", 0) == 0; }))
            << "the killed run's rebuilt files are gone";
        std::string err;
        EXPECT_EQ(RunCommand(testsupport::Zpak() + " verify '" + (Root() / "client/res.pak").string() + "'",
                             nullptr, &err),
                  0)
            << err;
    }
}
#endif

// A dry run over a tree of two versions tells what the players of each would fetch and lose and
// writes nothing. The publish that follows makes exactly the deltas it sized, and clients of each
// version (and an empty one) patched from it fetch exactly the files and bytes it printed.
TEST_F(PatchByDelta, ADryRunTellsWhatThePlayersOfEachVersionFetchAndWritesNothing)
{
    auto edit = [](std::string s, size_t at, const std::string& text) { return s.insert(at, text); };
    const std::string a1 = TextLike(300000, 21), a2 = edit(a1, 1000, "v2"), b = TextLike(100000, 22);
    const std::string c = testsupport::RandomBytes(20000, 23);
    Publish({{"a.txt", a1}, {"b.txt", b}, {"c.bin", c}});
    testsupport::TestHttpServer server(Server());
    PatchInto(server, "on-v1");
    Publish({{"a.txt", a2}, {"b.txt", b}, {"c.bin", c}});
    PatchInto(server, "on-v2");
    std::vector<uint32_t> versions; // newest first
    for (const auto& e : stdfs::directory_iterator(Server() / "Info"))
        if (e.path().extension() == ".vmf")
            versions.push_back(static_cast<uint32_t>(std::stoul(e.path().stem().string().substr(9))));
    std::sort(versions.rbegin(), versions.rend());
    ASSERT_EQ(versions.size(), 2u);

    // The third version: a.txt edited a little (a delta from each earlier content), d.txt added,
    // c.bin removed, b.txt kept.
    const std::map<std::string, std::string> third = {
        {"a.txt", edit(a2, 200000, "boss = 1\n")}, {"b.txt", b}, {"d.txt", TextLike(5000, 24)}};
    Lay(third);
    const auto before = TreeState(Server());
    const std::string dry = RunPublish("--dry-run");
    EXPECT_EQ(TreeState(Server()), before) << "a dry run changed the tree";
    std::string err;
    EXPECT_EQ(RunCommand(testsupport::Zpak() + " publish '" + (Root() / "nosuch").string() + "' '" +
                             Server().string() + "' --dry-run",
                         nullptr, &err),
              1)
        << "bad input fails a dry run as it fails a publish";
    EXPECT_NE(err.find("nosuch"), std::string::npos) << err;

    const std::string real = RunPublish("");
    history.push_back(third);
    ZP::vFileInfo list;
    const ZP::sManifest manifest = Newest(list);
    DeltasApplied(); // every delta the manifest lists is in the tree, of the size it states
    auto indexOf = [&](const std::wstring& name)
    {
        size_t i = 0;
        while (i < list.Count() && list.At(i)->Name() != name)
            ++i;
        return i;
    };
    const size_t aIndex = indexOf(L"a.txt"), dIndex = indexOf(L"d.txt");
    ASSERT_LT(aIndex, list.Count());
    ASSERT_LT(dIndex, list.Count());
    const uint64_t aWhole = list.At(aIndex)->base.size, dWhole = list.At(dIndex)->base.size;
    auto deltaFrom = [&](const std::string& base) -> uint64_t
    {
        for (const auto& delta : manifest.entries[aIndex].deltas)
            if (delta.baseSize == base.size() && delta.baseCrc == CrcOf(base)) return delta.size;
        ADD_FAILURE() << "no delta from that content";
        return 0;
    };

    const std::regex line("players on version (\\d+): (\\d+) files? to download, ([\\d,]+) bytes whole, "
                          "([\\d,]+) bytes with deltas \\((\\d+) by delta\\); (\\d+) files? removed");
    std::vector<std::smatch> said;
    for (auto it = std::sregex_iterator(dry.begin(), dry.end(), line); it != std::sregex_iterator(); ++it)
        said.push_back(*it);
    struct
    {
        uint32_t version;
        const char* client;
        const std::string* aHeld; // the content of a.txt the players of that version hold
    } cases[] = {{versions[0], "on-v2", &a2}, {versions[1], "on-v1", &a1}};
    ASSERT_EQ(said.size(), std::size(cases)) << dry;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        const std::smatch& m = said[i];
        SCOPED_TRACE(c.client);
        EXPECT_EQ(std::stoul(m[1]), c.version) << "newest first";
        EXPECT_EQ(std::stoull(m[2]), 2u) << "a.txt and d.txt";
        EXPECT_EQ(Digits(m[3]), aWhole + dWhole);
        EXPECT_EQ(Digits(m[4]), deltaFrom(*c.aHeld) + dWhole);
        EXPECT_EQ(std::stoull(m[5]), 1u);
        EXPECT_EQ(std::stoull(m[6]), 1u) << "c.bin";
        // A patch counts every outdated record it drops as removed, a changed file's too: only what
        // it fetched is compared.
        const sPatched patched = PatchInto(server, c.client);
        EXPECT_EQ(patched.files, std::stoull(m[2])) << "a client of that version fetched other files";
        EXPECT_EQ(patched.bytes, Digits(m[4])) << "a client of that version fetched other bytes";
    }
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(dry, m, std::regex("fresh install: (\\d+) files to download, ([\\d,]+) bytes")))
        << dry;
    EXPECT_EQ(PatchInto(server, "client"), (sPatched{std::stoull(m[1]), Digits(m[2]), 0}));
    EXPECT_EQ(std::stoull(m[1]), 3u);

    // The summary: the same files and deltas, the same delta bytes as the publish wrote.
    std::smatch dryTotal, realTotal;
    ASSERT_TRUE(std::regex_search(dry, dryTotal,
                                  std::regex("dry run: (\\d+) files, (\\d+) deltas \\(([\\d,]+) bytes\\)")))
        << dry;
    ASSERT_TRUE(std::regex_search(real, realTotal,
                                  std::regex("published (\\d+) files, .*, (\\d+) deltas \\((\\d+) bytes\\)")))
        << real;
    EXPECT_EQ(dryTotal[1], realTotal[1]);
    EXPECT_EQ(dryTotal[2], realTotal[2]);
    EXPECT_EQ(Digits(dryTotal[3]), Digits(realTotal[3]));
    ExpectPublishedBytes();
}
