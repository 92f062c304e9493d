/*
 * Tests CPakMgr, which treats a main pak and its numbered volumes as one set. The tests cover
 * finding volumes when the set is opened and spilling new data into a fresh volume once the
 * existing ones are near kVolumeLimit. They also cover comparing the set against a server list,
 * unpacking every volume, and listing names as wide or UTF-8 strings. Each test works in a PakSet
 * fixture, whose TempDir holds the files and whose PakBuilder adds records. After adding records,
 * the tests call RebuildIndex before they query the merged view with FindByPathAll, ListDirAll or
 * MergedIndex.
 */
#include "zpak/pak/PakMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "tests/support/CalendarCalls.h"
#include "tests/support/PakBuilder.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/TempDir.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/file/File.h"

#include <gtest/gtest.h>

using namespace ZP;

namespace
{
// Fixture that gives each test a fresh TempDir and a PakBuilder bound to it; tests reach both only
// through the helpers below.
class PakSet : public ::testing::Test
{
protected:
    // Path of the main pak; the names of volumes 1, 2, … are derived from it by
    // CPakMgr::VolumeName.
    std::wstring Main() const { return dir.Join(L"data/res.pak"); }

    // Builds a standalone record through the test support helper. The Synchronise test passes
    // kLocLoose for records that match files written straight into the game folder rather than
    // into the pak.
    std::unique_ptr<CFileInfo> Record(const std::wstring& name, const std::string& content,
                                      uint32_t loc = kLocPak)
    {
        return testsupport::PakRecord(name, content, loc);
    }

    // Adds one file to the set through the builder and returns its result code, which the tests
    // compare with kResultOk.
    int Add(CPakMgr& set, const std::wstring& name, const std::string& content)
    {
        return builder.Add(set, name, content);
    }

    // The file time a loose file must carry to be off by seconds from the record.
    static int64_t MtimeOffBy(uint32_t recordTime, int64_t seconds)
    {
        // The rule reads the file's UTC fields back as local time; invert that for the test.
        time_t guess = static_cast<time_t>(recordTime) + seconds;
        // For a zone at UTC+9, reading the local fields of t as UTC gives t + 32400. When the rule
        // then reads that time's UTC fields as local time, it lands back on t, which is the record
        // time plus the wanted offset.
        std::tm local{};
        testsupport::LocalTm(guess, local);
        return static_cast<int64_t>(testsupport::TmAsUtc(local));
    }

    // Declared before builder, so it is constructed first; builder takes it in its constructor.
    testsupport::TempDir dir;
    testsupport::PakBuilder builder{dir};
};
} // namespace

// Opening counts volumes upward from 1 and stops at the first missing number. Here volume 3 is
// ignored because volume 2 does not exist.
TEST_F(PakSet, VolumesAreContiguousAndGrowPastTheLimit)
{
    {
        CPakMgr set;
        ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
        ASSERT_EQ(Add(set, L"a.bin", "AAAA"), kResultOk);
    }
    // Volume 1 exists, volume 3 too, but 2 does not: only the main pak and volume 1 belong.
    ASSERT_TRUE(CopyFile(Main(), CPakMgr::VolumeName(Main(), 1), false));
    ASSERT_TRUE(CopyFile(Main(), CPakMgr::VolumeName(Main(), 3), false));
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
    EXPECT_EQ(set.VolumeCount(), 2u);
    // The copy under volume 1 carries the same a.bin record, so the merged index holds one entry
    // per volume: 2.
    EXPECT_EQ(set.MergedIndex().Count(), 2u);

    // Both volumes full (sparse files at the limit): the next file opens volume 2.
    set.CloseAll();
    for (const std::wstring& volume : {Main(), CPakMgr::VolumeName(Main(), 1)})
    {
        CFile file;
        ASSERT_EQ(file.Open(volume.c_str(), kModeReadWrite, 0), kResultOk);
        // Each volume is left 500 bytes under kVolumeLimit, too little for the 1000-byte file
        // added next, so neither volume can take it.
        ASSERT_TRUE(file.Truncate(static_cast<uint32_t>(CPakMgr::kVolumeLimit - 500)));
    }
    ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
    ASSERT_EQ(Add(set, L"b.bin", std::string(1000, 'b')), kResultOk);
    EXPECT_EQ(set.VolumeCount(), 3u);
    EXPECT_TRUE(FileExists(CPakMgr::VolumeName(Main(), 2)));
    // The merged index is refreshed so FindByPathAll sees the record just written to the new
    // volume 2.
    set.RebuildIndex();
    ASSERT_NE(set.FindByPathAll(L"b.bin"), nullptr);
    EXPECT_EQ(set.FindByPathAll(L"b.bin")->Volume, 2u);

    CPakMgr readOnly;
    // Without write access a missing main pak is not created, so the open fails with
    // kErrorFileOpen.
    EXPECT_EQ(readOnly.OpenSet(dir.Join(L"missing.pak"), false), kErrorFileOpen);
}

// Synchronise reports pak records and loose files that the server lacks or holds differently for
// deletion. It reports server entries that are missing or different locally for download. It also
// removes stray files under Movies and ReleasePC while keeping those under CookedPC.
TEST_F(PakSet, ServerComparisonDeletesOutdatedAndListsDownloads)
{
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
    ASSERT_EQ(Add(set, L"Data/same.bin", "same"), kResultOk);
    ASSERT_EQ(Add(set, L"Data/old.bin", "old"), kResultOk);
    ASSERT_EQ(Add(set, L"Data/gone.bin", "gone"), kResultOk);
    set.RebuildIndex();

    // Loose files: one 39,999 s off (current), one 40,001 s off (stale).
    std::wstring game = dir.Path();
    // The same record backs both the loose entry added to the set and the server's entry, so only
    // the file time on disk differs.
    auto looseOk = Record(L"KVGame/ok.ini", "12345", kLocLoose);
    auto looseStale = Record(L"KVGame/stale.ini", "12345", kLocLoose);
    dir.WriteFile(L"KVGame/ok.ini", "12345");
    dir.WriteFile(L"KVGame/stale.ini", "12345");
    // The allowed drift lies between 39,999 and 40,001 seconds: ok.ini counts as current and
    // stale.ini does not.
    ASSERT_TRUE(
        platform::fs::SetLastWriteTime(dir.Join(L"KVGame/ok.ini"), {MtimeOffBy(1700000000, 39999), 0}));
    ASSERT_TRUE(
        platform::fs::SetLastWriteTime(dir.Join(L"KVGame/stale.ini"), {MtimeOffBy(1700000000, 40001), 0}));
    ASSERT_TRUE(set.AddLooseRecord(new CFileInfo(*looseOk), true));
    ASSERT_TRUE(set.AddLooseRecord(new CFileInfo(*looseStale), true));
    set.RebuildIndex();

    // Stray files: under Movies (removed) and elsewhere (kept).
    dir.WriteFile(L"KVGame/Movies/extra.bik", "x");
    dir.WriteFile(L"KVGame/ReleasePC/extra.dat", "x");
    dir.WriteFile(L"KVGame/CookedPC/extra.upk", "x");

    // Server list: same.bin unchanged, old.bin with other content, new.bin only on the server,
    // gone.bin left out, and both loose records as they are.
    vFileInfo server;
    server.Add(Record(L"Data/same.bin", "same").release());
    auto newer = Record(L"Data/old.bin", "older!");
    server.Add(newer.release());
    server.Add(Record(L"Data/new.bin", "new").release());
    server.Add(new CFileInfo(*looseOk));
    server.Add(new CFileInfo(*looseStale));

    vFileInfo downloads, deletions;
    ASSERT_TRUE(set.Synchronise(game, server, downloads, deletions));
    std::vector<std::wstring> deleted, wanted;
    for (const CFileInfo* r : deletions)
        deleted.push_back(r->Name());
    for (const CFileInfo* r : downloads)
        wanted.push_back(r->Name());
    // Both lists are sorted so the comparison does not depend on the order Synchronise fills them
    // in.
    std::sort(deleted.begin(), deleted.end());
    std::sort(wanted.begin(), wanted.end());
    // old.bin and stale.ini appear in both lists: the local copy is dropped and the server copy is
    // to be fetched.
    EXPECT_EQ(deleted, (std::vector<std::wstring>{L"Data/gone.bin", L"Data/old.bin", L"KVGame/stale.ini"}));
    EXPECT_EQ(wanted, (std::vector<std::wstring>{L"Data/new.bin", L"Data/old.bin", L"KVGame/stale.ini"}));
    EXPECT_FALSE(FileExists(dir.Join(L"KVGame/stale.ini"))) << "a stale loose file is deleted";
    EXPECT_TRUE(FileExists(dir.Join(L"KVGame/ok.ini")));
    EXPECT_FALSE(FileExists(dir.Join(L"KVGame/Movies/extra.bik")));
    EXPECT_FALSE(FileExists(dir.Join(L"KVGame/ReleasePC/extra.dat")));
    EXPECT_TRUE(FileExists(dir.Join(L"KVGame/CookedPC/extra.upk")));
    // A record reported for deletion is gone from the set afterwards, while an unchanged one stays
    // findable.
    EXPECT_EQ(set.FindByPathAll(L"Data/gone.bin"), nullptr);
    EXPECT_NE(set.FindByPathAll(L"Data/same.bin"), nullptr);
}

// Unpack opens the set from the main path itself and writes the files of every volume under the
// target folder, reporting progress through the statusText hook.
TEST_F(PakSet, UnpackExtractsEveryVolume)
{
    {
        CPakMgr set;
        ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
        ASSERT_EQ(Add(set, L"one/a.txt", "first"), kResultOk);
    }
    {
        // Volume 1 is written as a plain CPak, so the set created inside Unpack must find it by
        // its volume name.
        CPak volume;
        ASSERT_EQ(volume.Open(CPakMgr::VolumeName(Main(), 1), true), kResultOk);
        ASSERT_EQ(builder.Add(volume, L"two/b.txt", "second"), kResultOk);
    }
    // The hook lambda captures nothing, so the texts go to a static vector, which is cleared first
    // because statics survive repeated runs of the test.
    static std::vector<std::wstring> statuses;
    statuses.clear();
    testsupport::ScopedValue hook(GetNotifyHooks().statusText,
                                  [](const wchar_t* t) { statuses.emplace_back(t); });
    CPakMgr set;
    int r = set.Unpack(Main(), dir.Join(L"out"));
    ASSERT_EQ(r, kResultOk);
    EXPECT_EQ(dir.ReadFile(L"out/one/a.txt"), "first");
    EXPECT_EQ(dir.ReadFile(L"out/two/b.txt"), "second");
    ASSERT_FALSE(statuses.empty());
    // The last status reported is the success message.
    EXPECT_EQ(statuses.back(), L"팩 풀기 성공.");
    EXPECT_EQ(set.Unpack(dir.Join(L"none.pak"), dir.Join(L"out")), kErrorFileOpen);
}

// The UTF-8 listings must equal the wide listings converted with WideToUtf8, in the same order,
// for one folder and for the whole set.
TEST_F(PakSet, Utf8ListingsMatchTheWideOnesOverEveryVolume)
{
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
    ASSERT_EQ(Add(set, L"데이터/가.bin", "ga"), kResultOk);
    ASSERT_EQ(Add(set, L"데이터/b.bin", "b"), kResultOk);
    ASSERT_EQ(Add(set, L"other.bin", "o"), kResultOk);
    set.RebuildIndex();

    std::vector<std::wstring> wideDir, wideAll;
    ASSERT_EQ(set.ListDirAll(L"데이터", wideDir), kResultOk);
    ASSERT_EQ(set.ListAllNames(wideAll), kResultOk);
    ASSERT_EQ(wideDir.size(), 2u);
    ASSERT_EQ(wideAll.size(), 3u);
    auto utf8Of = [](const std::vector<std::wstring>& wide)
    {
        std::vector<std::string> out;
        for (const auto& w : wide)
            out.push_back(platform::text::WideToUtf8(w));
        return out;
    };
    // The vector is pre-filled to show that the call replaces its contents instead of appending to
    // them.
    std::vector<std::string> names{"left over"};
    // The folder is given as the UTF-8 bytes of the same name passed to ListDirAll above.
    ASSERT_EQ(set.ListDirAllUtf8("\xEB\x8D\xB0\xEC\x9D\xB4\xED\x84\xB0", names), kResultOk); // "데이터"
    EXPECT_EQ(names, utf8Of(wideDir));
    names = {"left over"};
    ASSERT_EQ(set.ListAllNamesUtf8(names), kResultOk);
    EXPECT_EQ(names, utf8Of(wideAll));
}
