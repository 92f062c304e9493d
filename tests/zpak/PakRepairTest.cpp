/*
 * Tests the repair path for damaged pak records. AppendToRepairList and CPakRepair write lines to
 * a repair list in the repair folder. CPakRepairUtil either applies such a list to a CPakMgr set,
 * removing the records it names (Run, ApplyList), or checks a set itself (VerifyAll) and lists
 * each damaged record with its error code. CPakRepair is reached through Get() and shared by the
 * whole process, so the fixture points folder 0 at the test's own _tmp in SetUp and back to a
 * relative "_tmp" in TearDown. Further tests cover backups with a trailer, hostile list lines and
 * names, concurrent appends and argument parsing.
 */
#include "zpak/repair/PakRepair.h"
#include "platform/text/TextCodec.h"
#include "tests/support/PakBuilder.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "zpak/codec/EncodeMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/File.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/pak/PakMgr.h"
#include "zpak/repair/PakRepairUtil.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>

using namespace ZP;

namespace
{
// Splits on CR LF only, so a lone LF stays inside its line. Empty text gives no lines, and text
// ending in CR LF gives no trailing empty line. For example, "a\r\n\r\nb" gives "a", "" and "b",
// and a last line without a break is still returned.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();)
    {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// The repair list owner and the broken-file hook are process-wide: every test points them at its
// own folder and leaves no hook behind for the other suites.
class PakRepairTest : public ::testing::Test
{
protected:
    // SetFolder does not create the folder, which lets RunWithoutAListChangesNothing check that it
    // never appears. InstallBrokenFileHook sets the process-wide brokenFile hook for this test.
    void SetUp() override
    {
        CPakRepair::Get().SetFolder(0, RepairFolder());
        CPakRepair::InstallBrokenFileHook();
    }
    // Resets folder 0 to a relative path so later suites do not write into this test's temporary
    // folder once it is removed.
    void TearDown() override { CPakRepair::Get().SetFolder(0, L"_tmp"); }

    std::wstring Game() const { return dir.Path(); }
    std::wstring Main() const { return dir.Join(L"res.pak"); }
    std::wstring RepairFolder() const { return dir.Join(L"_tmp"); }
    std::wstring ListPath() const { return dir.Join(L"_tmp/repair.info"); }

    // enc is passed through to the builder; VerifyAllListsEachDamagedRecordWithItsCode uses
    // kEncAes.
    int Add(CPakMgr& set, const std::wstring& name, const std::string& content, uint32_t enc = 0)
    {
        return builder.Add(set, name, content, {.enc = enc});
    }

    // A set of the named files (content from the name's position), closed again.
    void BuildSet(const std::vector<std::wstring>& names, size_t size = 20000)
    {
        CPakMgr set;
        ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
        // Each file's content is seeded with its index in names, so a test can regenerate the
        // expected bytes with RandomBytes(size, i).
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_EQ(Add(set, names[i], testsupport::RandomBytes(size, static_cast<unsigned>(i))),
                      kResultOk);
    }

    // Names in the merged index whose deleted flag is not 1, that is, the records a reader still
    // sees.
    static std::set<std::wstring> LiveNames(const CPakMgr& set)
    {
        std::set<std::wstring> names;
        for (const CFileInfo* r : set.MergedIndex())
            if (r->base.deleted != 1) names.insert(r->Name());
        return names;
    }

    // (name, code) of every list line.
    std::set<std::pair<std::string, int>> ListedCodes() const
    {
        std::set<std::pair<std::string, int>> listed;
        for (const std::string& line : SplitLines(dir.ReadFile(L"_tmp/repair.info")))
        {
            // Lines without the FileSize field, such as hand-written names and comments, are
            // skipped. The code is read from the next bracket. For example, "a.upk [FilePos : 0]
            // [FileSize : 20000] [14071 : text] [stamp]" yields ("a.upk", 14071).
            size_t sizeField = line.find("] [FileSize : ");
            size_t codeStart = sizeField == std::string::npos ? sizeField : line.find("] [", sizeField + 1);
            if (codeStart == std::string::npos) continue;
            codeStart += 3;
            size_t colon = line.find(" : ", codeStart);
            int code = std::stoi(line.substr(codeStart, colon - codeStart));
            // The name is the line's first word, up to the first space.
            listed.insert({line.substr(0, line.find(' ')), code});
        }
        return listed;
    }

    testsupport::TempDir dir;
    testsupport::PakBuilder builder{dir};
    // Constructed before SetUp installs the repair hook, so on destruction the hook goes back to
    // what it was before the test.
    testsupport::ScopedValue<decltype(sNotifyHooks::brokenFile)> brokenFileHook{GetNotifyHooks().brokenFile};
};
} // namespace

// Only the first word of a line can name a record, and lines starting with #, ;, @ or / name none.
// So of six records only KVGame/a.upk, the one appended by AppendToRepairList, is removed.
TEST_F(PakRepairTest, CommentLinesAndLaterWordsNeverMarkRecords)
{
    // Records named like the comment lines: were a comment taken as a name, it would hit one.
    BuildSet({L"#hash.upk", L";semi.upk", L"@at.upk", L"/slash.upk", L"KVGame/a.upk", L"KVGame/b.upk"});
    dir.WriteFile(L"_tmp/repair.info",
                  "#hash.upk\r\n;semi.upk\r\n@at.upk\r\n/slash.upk\r\njunk KVGame/b.upk\r\n");
    // A record set up by hand: only its name, position and size appear in the line.
    CFileInfo damaged;
    damaged.SetName(L"KVGame/a.upk");
    damaged.base.FilePos = 15728640;
    damaged.base.size = 20000;
    ASSERT_EQ(AppendToRepairList(&damaged, kErrorCrcMismatch), kResultOk);

    // The appended line: CP949 text, CR LF, the record's place and the code with its message.
    std::vector<std::string> lines = SplitLines(dir.ReadFile(L"_tmp/repair.info"));
    // Five hand-written lines plus the appended one.
    ASSERT_EQ(lines.size(), 6u);
    std::string prefix = "KVGame/a.upk [FilePos : 15728640] [FileSize : 20000] [14071 : " +
                         platform::text::WideToMultiByte(GetMessageText(kErrorCrcMismatch), 949) + "] [";
    EXPECT_EQ(lines[5].substr(0, prefix.size()), prefix);
    // 16 characters follow the prefix: 15 for the stamp and one for the closing bracket.
    EXPECT_EQ(lines[5].size(), prefix.size() + 16) << "a yyyymmdd_hhmmss stamp and ']'";

    CPakRepairUtil util;
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
    // The final true asks Run to delete the list once it is applied; the counter reports the one
    // record removed.
    ASSERT_EQ(util.Run(&set, L"res.pak", Game(), true), kResultOk);
    EXPECT_EQ(util.Counter(), 1u);
    EXPECT_FALSE(FileExists(ListPath())) << "the list is deleted when asked";
    set.CloseAll();
    // The set is reopened read-only so the live names come from the tables saved on disk rather
    // than from memory.
    ASSERT_EQ(set.OpenSet(Main(), false), kResultOk);
    EXPECT_EQ(LiveNames(set), (std::set<std::wstring>{L"#hash.upk", L";semi.upk", L"@at.upk", L"/slash.upk",
                                                      L"KVGame/b.upk"}));
}

// Without a repair list, Run returns kErrorFileMissing. It leaves the pak byte for byte as it was
// and does not create the repair folder.
TEST_F(PakRepairTest, RunWithoutAListChangesNothing)
{
    BuildSet({L"KVGame/a.upk", L"KVGame/b.upk"});
    std::string before = dir.ReadFile(L"res.pak");
    CPakRepairUtil util;
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
    // A null set is refused with kErrorInvalidPointer.
    EXPECT_EQ(util.Run(nullptr, L"", Game(), true), kErrorInvalidPointer);
    // A second run joins the game folder to the same sub-folder, not to the first run's result.
    for (int run = 0; run < 2; ++run)
    {
        EXPECT_EQ(util.Run(&set, L"res.pak", Game(), true), kErrorFileMissing);
        // Path() stays the game folder joined with _tmp/repair.info after each run.
        EXPECT_EQ(CPakRepair::Get().Path(), ListPath());
    }
    set.CloseAll();
    EXPECT_TRUE(dir.ReadFile(L"res.pak") == before);
    EXPECT_FALSE(FolderExists(RepairFolder()));
}

// Run finds the damaged b.upk itself, lists it with kErrorCrcMismatch, removes it and compacts the
// pak. This leaves the data area holding only a.upk and c.upk.
TEST_F(PakRepairTest, DamagedRecordIsListedThenRemovedAndTheSetCompacted)
{
    BuildSet({L"KVGame/a.upk", L"KVGame/b.upk", L"KVGame/c.upk"});
    uint32_t pos = 0;
    {
        CPakMgr set;
        ASSERT_EQ(set.OpenSet(Main(), false), kResultOk);
        pos = set.FindByPathAll(L"KVGame/b.upk")->base.FilePos;
    }
    std::string bytes = dir.ReadFile(L"res.pak");
    // Flipping one bit inside b.upk's data leaves the tables intact but breaks that record's
    // checksum.
    bytes[pos + 123] ^= 0x40;
    dir.WriteFile(L"res.pak", bytes);
    // No free space in the pak: only the repair step itself can make the deletion stick.
    ASSERT_EQ(CPakRepair::Get().CreateIfMissing(), kResultOk);

    CPakRepairUtil util;
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
    // The final false keeps the list, so ListedCodes can read it afterwards.
    ASSERT_EQ(util.Run(&set, L"res.pak", Game(), false), kResultOk);
    EXPECT_EQ(util.Counter(), 1u);
    EXPECT_EQ(ListedCodes(), (std::set<std::pair<std::string, int>>{{"KVGame/b.upk", kErrorCrcMismatch}}));
    set.CloseAll();

    // 15728640 is where the first file's data begins (see PakTest's layout test), and 40,000 bytes
    // are the two remaining files.
    EXPECT_EQ(dir.ReadFile(L"res.pak").size(), 15728640u + 40000u);
    CPak pak;
    ASSERT_EQ(pak.Open(Main(), false), kResultOk);
    EXPECT_EQ(pak.Records().Count(), 2u) << "no record, live or free, is left of the damaged file";
    // Seeds 0 and 2 are the files' places in the BuildSet list. c.upk's bytes must survive being
    // moved down during compaction.
    for (auto [name, seed] : {std::pair{L"KVGame/a.upk", 0u}, std::pair{L"KVGame/c.upk", 2u}})
    {
        const CFileInfo* r = pak.FindByPath(name);
        ASSERT_NE(r, nullptr);
        char* data = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(pak.ReadFileData(r, true, &data, &length), kResultOk);
        EXPECT_TRUE(std::string(data, length) == testsupport::RandomBytes(20000, seed));
        FreeBuffer(data);
    }
}

// VerifyAll appends one line per failing record with its own code. A flipped byte gives
// kErrorCrcMismatch, a position inside the info table gives kErrorPakBroken, and an AES record
// without a key gives kErrorDecrypt, unless encrypted records are skipped. The intact record and
// the empty one give no line.
TEST_F(PakRepairTest, VerifyAllListsEachDamagedRecordWithItsCode)
{
    IEncoder* aes = GetEncodeMgr().GetEncoder(kEncAes);
    ASSERT_TRUE(aes->SetKeyString("0123456789abcdef0123456789abcdef"));
    uint32_t brokenPos = 0;
    {
        CPakMgr set;
        ASSERT_EQ(set.OpenSet(Main(), true), kResultOk);
        ASSERT_EQ(Add(set, L"plain.bin", testsupport::RandomBytes(20000, 1)), kResultOk);
        ASSERT_EQ(Add(set, L"broken.bin", testsupport::RandomBytes(20000, 2)), kResultOk);
        ASSERT_EQ(Add(set, L"misplaced.bin", testsupport::RandomBytes(20000, 3)), kResultOk);
        ASSERT_EQ(Add(set, L"sealed.bin", testsupport::RandomBytes(32000, 4), kEncAes), kResultOk);
        ASSERT_EQ(set.FindByPathAll(L"sealed.bin")->base.enc, static_cast<uint32_t>(kEncAes));
        // A zero-size packed record added directly, so verifying an empty entry at position 0 is
        // covered without it being listed.
        CFileInfo* empty = new CFileInfo;
        empty->SetName(L"empty.bin");
        empty->base.Loc = kLocPak;
        ASSERT_EQ(set.VolumeAt(0)->AddRecord(empty, true), kResultOk)
            << "an empty packed record sits at position 0";
        brokenPos = set.FindByPathAll(L"broken.bin")->base.FilePos;
    }
    // Like the launcher: no key, so the sealed record cannot be decoded.
    aes->ClearKey();
    std::string bytes = dir.ReadFile(L"res.pak");
    bytes[brokenPos + 5] ^= 1;
    dir.WriteFile(L"res.pak", bytes);
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), false), kResultOk);
    // The position is changed only in memory after opening, so the tables on disk stay valid.
    set.FindByPathAll(L"misplaced.bin")->base.FilePos = 512100; // inside the info table

    struct sCase
    {
        bool skipEncrypted;
        std::set<std::pair<std::string, int>> listed;
    };
    const sCase cases[] = {
        {false,
         {{"broken.bin", kErrorCrcMismatch},
          {"misplaced.bin", kErrorPakBroken},
          {"sealed.bin", kErrorDecrypt}}},
        {true, {{"broken.bin", kErrorCrcMismatch}, {"misplaced.bin", kErrorPakBroken}}},
    };
    for (const sCase& c : cases)
    {
        // Each case deletes the list first, so ListedCodes sees only that pass's lines.
        DeleteFile(ListPath());
        CPakRepairUtil util;
        CPakRepair::Get().SetFolder(0, RepairFolder());
        util.SetSkipEncrypted(c.skipEncrypted);
        EXPECT_EQ(util.VerifyAll(&set), kResultOk);
        EXPECT_EQ(ListedCodes(), c.listed) << "skip encrypted " << c.skipEncrypted;
    }

    CPakRepairUtil util;
    // With a stop pending, VerifyAll returns kErrorStopped. The flag is reset afterwards so later
    // tests are not stopped.
    CStopper::SetStopRequested(true);
    EXPECT_EQ(util.VerifyAll(&set), kErrorStopped);
    CStopper::SetStopRequested(false);
}

// ApplyList must read a list whose lines are too long, hold NULs or invalid CP949, or are blank,
// without running past them or matching names hidden inside them.
TEST_F(PakRepairTest, HostileListLinesAreReadSafely)
{
    BuildSet({L"KVGame/a.upk", L"KVGame/b.upk", L"KVGame/c.upk", L"KVGame/d.upk", L"KVGame/e.upk"}, 100);
    // A record name carrying a line break must not smuggle a second name into the list.
    CFileInfo injected;
    injected.SetName(L"zz\nKVGame/d.upk");
    // The appended line must not turn the embedded break into a separate list line naming d.upk.
    ASSERT_EQ(AppendToRepairList(&injected, kErrorCrcMismatch), kResultOk);
    std::string list = dir.ReadFile(L"_tmp/repair.info");
    list += std::string(4100, ' ') + "KVGame/a.upk\r\n";       // a name past the line limit
    list += std::string(4095, 'x') + "KVGame/a.upk\r\n";       // a first word cut by the limit
    list += std::string(300, 'y') + "\r\n";                    // longer than any name
    list += std::string("KVGame/c.upk\0KVGame/b.upk\r\n", 27); // a NUL ends the line's text
    list += std::string("\0KVGame/b.upk\r\n", 15);
    list += "\xFF\xFE\x81 \x81\r\n\r\n   \r\n"; // invalid CP949, blank lines
    list += "KVGame/e.upk";                     // no final line break
    dir.WriteFile(L"_tmp/repair.info", list);

    CPakRepairUtil util;
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), false), kResultOk);
    // Only c.upk (before the NUL) and e.upk (on the unterminated last line) are removed, hence a
    // count of 2 and a, b and d still live.
    ASSERT_EQ(util.ApplyList(&set, ListPath()), kResultOk);
    EXPECT_EQ(util.Counter(), 2u);
    EXPECT_EQ(LiveNames(set), (std::set<std::wstring>{L"KVGame/a.upk", L"KVGame/b.upk", L"KVGame/d.upk"}));
    // A list file that does not exist fails with kErrorFileOpen.
    EXPECT_EQ(util.ApplyList(&set, dir.Join(L"_tmp/missing.info")), kErrorFileOpen);
}

// Eight threads append 40 lines each at the same time. All names are distinct, so 320 parsed pairs
// together with 320 raw lines show that no line was lost, split or merged.
TEST_F(PakRepairTest, AppendsFromManyThreadsKeepEveryLineWhole)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 40;
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLines; ++i)
                {
                    CFileInfo r;
                    r.SetName(L"T" + std::to_wstring(t) + L"/" + std::to_wstring(i) + L".upk");
                    AppendToRepairList(&r, kErrorSumMismatch);
                }
            });
    // Joined explicitly so the list is complete before it is read; a jthread would otherwise join
    // only when the vector is destroyed.
    for (auto& th : threads)
        th.join();
    std::set<std::pair<std::string, int>> listed = ListedCodes();
    EXPECT_EQ(listed.size(), static_cast<size_t>(kThreads * kLines));
    EXPECT_EQ(SplitLines(dir.ReadFile(L"_tmp/repair.info")).size(), static_cast<size_t>(kThreads * kLines));
}

namespace
{
// Minimal IPakEntryFile that hands OnDamagedFile a pak and a record.
struct sEntryFile : IPakEntryFile
{
    CPak* pak = nullptr;
    const CFileInfo* record = nullptr;
    CPak* EntryPak() const override { return pak; }
    const CFileInfo* EntryRecord() const override { return record; }
};

// Sorted so the result does not depend on the order in which the file system lists entries.
std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    ListFolder(folder, false, files);
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

// SaveRecordBackup copies a record's stored bytes into the repair folder, followed by
// kTrailerBytes of trailer. ReadTrailer parses that trailer back into the record's name, position,
// CRC and the error code.
TEST_F(PakRepairTest, BackupsKeepTheStoredBytesAndATrailerInsideTheRepairFolder)
{
    BuildSet({L"Data/sub/file.bin", L"../../evil.bin", L"x/..", L"q/repair.info"});
    CPakRepair& repair = CPakRepair::Get();
    ASSERT_EQ(repair.CreateIfMissing(), kResultOk);
    CPakMgr set;
    ASSERT_EQ(set.OpenSet(Main(), false), kResultOk);
    CPak* pak = set.VolumeAt(0);
    const CFileInfo* file = set.FindByPathAll(L"Data/sub/file.bin");

    // Two backups of one record in the same second get distinct names.
    ASSERT_EQ(repair.SaveRecordBackup(pak, file, kErrorCrcMismatch), kResultOk);
    sEntryFile entry;
    entry.pak = pak;
    entry.record = file;
    // OnDamagedFile lists the record and writes a second backup. SaveRecordBackup alone wrote no
    // list line, so the list holds only kErrorDecompress.
    ASSERT_EQ(repair.OnDamagedFile(&entry, kErrorDecompress, true), kResultOk);
    std::vector<std::wstring> backups = FilesIn(RepairFolder());
    ASSERT_EQ(backups.size(), 3u) << "the list and two backups, no extracted leftovers";
    using Listed = std::set<std::pair<std::string, int>>;
    EXPECT_EQ(ListedCodes(), (Listed{{"Data/sub/file.bin", kErrorDecompress}}));

    std::set<int> codes;
    std::wstring aBackup;
    for (const std::wstring& backup : backups)
    {
        // FilesIn returns full paths, so the list file is recognised and skipped by comparing with
        // ListPath.
        if (backup == ListPath()) continue;
        aBackup = backup;
        CFileInfo back;
        int code = 0;
        ASSERT_EQ(repair.ReadTrailer(&back, backup, &code), kResultOk);
        codes.insert(code);
        EXPECT_EQ(back.Name(), file->Name());
        EXPECT_EQ(back.base.FilePos, file->base.FilePos);
        EXPECT_EQ(back.base.OrgCrc, file->base.OrgCrc);
        std::string content;
        ASSERT_TRUE(ReadWholeFile(backup, content));
        ASSERT_EQ(content.size(), 20000u + CPakRepair::kTrailerBytes);
        // The stored bytes are kept unchanged; this file was first in BuildSet and so was seeded
        // with 0.
        EXPECT_TRUE(content.substr(0, 20000) == testsupport::RandomBytes(20000, 0));
    }
    EXPECT_EQ(codes, (std::set<int>{kErrorCrcMismatch, kErrorDecompress}));

    // Hostile names: only the file-name part is used, and never one that leaves the folder or
    // would overwrite the list.
    std::string listBefore = dir.ReadFile(L"_tmp/repair.info");
    // Only the file-name part evil.bin is used, so the backup lands inside the repair folder and
    // nothing appears above it.
    ASSERT_EQ(repair.SaveRecordBackup(pak, set.FindByPathAll(L"../../evil.bin"), 1), kResultOk);
    EXPECT_FALSE(FileExists(dir.Join(L"../evil.bin")));
    // A name whose last part is ".." has no usable file name and is refused.
    EXPECT_EQ(repair.SaveRecordBackup(pak, set.FindByPathAll(L"x/.."), 1), kErrorInvalidFileName);
    // A backup named repair.info would replace the list, so creating it fails and the list stays
    // as it was.
    EXPECT_EQ(repair.SaveRecordBackup(pak, set.FindByPathAll(L"q/repair.info"), 1), kErrorFileCreate);
    EXPECT_EQ(dir.ReadFile(L"_tmp/repair.info"), listBefore);
    // The list, the two earlier backups and the evil.bin backup.
    EXPECT_EQ(FilesIn(RepairFolder()).size(), 4u);
    EXPECT_EQ(repair.MoveToBackup(file, RepairFolder(), nullptr), kErrorFileMissing);

    // Files that do not end in a well-formed trailer.
    CFileInfo back;
    int code = 0;
    std::string good;
    ASSERT_TRUE(ReadWholeFile(aBackup, good));
    // The bad inputs are a file too short for a trailer, a valid backup with its last byte
    // changed, and a valid backup shifted by one leading byte; each must give kErrorInvalidData.
    const std::pair<const wchar_t*, std::string> bad[] = {
        {L"short.bak", "abc"},
        {L"offset.bak", good.substr(0, good.size() - 1) + "\x7F"},
        {L"shifted.bak", "x" + good},
    };
    for (const auto& [name, bytes] : bad)
    {
        std::wstring path = dir.WriteFile(name, bytes);
        EXPECT_EQ(repair.ReadTrailer(&back, path, &code), kErrorInvalidData) << bytes.size();
    }
    EXPECT_EQ(repair.ReadTrailer(&back, dir.Join(L"missing.bak"), &code), kErrorFileMissing);
}

// PakPath(n) puts n "../" steps before the pak name, which is res.pak unless @pakname changes it.
// ParseArguments refuses a list holding only the program name. It reads "@option value" pairs, and
// Arguments() keeps every argument after the first, 10 of them here.
TEST_F(PakRepairTest, CommandLineOptions)
{
    CPakRepairUtil util;
    EXPECT_EQ(util.PakPath(0), L"res.pak");
    EXPECT_EQ(util.PakPath(2), L"../../res.pak");
    const wchar_t* one[] = {L"repair"};
    EXPECT_EQ(util.ParseArguments(1, one), kErrorInvalidParameter);

    const wchar_t* args[] = {
        L"repair",      L"@pakname", L"game.pak",      L"stray", L"@url", L"http://127.0.0.1/p",
        L"@skipencode", L"1",        L"@skipendstate", L"0",     L"@url"};
    ASSERT_EQ(util.ParseArguments(11, args), kResultOk);
    EXPECT_EQ(util.Arguments().size(), 10u);
    EXPECT_EQ(util.PakPath(1), L"../game.pak");
    EXPECT_EQ(util.Url(), L"http://127.0.0.1/p") << "a trailing option without a value changes nothing";
    // "@skipencode 1" turns SkipEncrypted on, and "@skipendstate 0" leaves SkipEndState off.
    EXPECT_TRUE(util.SkipEncrypted());
    EXPECT_FALSE(util.SkipEndState());
}
