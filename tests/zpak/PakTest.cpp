/*
 * Tests CPak, a single pak file: the on-disk layout of a new pak, a pak placed after other
 * content, and reading damaged tables without crashing. It also covers placing replacements,
 * reusing free space and compaction, compressed entries and the brokenFile hook, and the limits
 * extraction puts on names. The last two tests cover the checks on server data before it is stored
 * and deferred writing of records. PakFixture gives each test a TempDir and a PakBuilder. Its
 * Extract reads a record back through FindByPath and ReadFileData and turns each failure into a
 * marker string that the tests compare against.
 */
#include "zpak/pak/Pak.h"
#include "tests/support/PakBuilder.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/crc/Crc32.h"
#include "zpak/file/File.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/FileInfoUtil.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace ZP;

namespace
{
// Reads the 32-bit field at byte offset at of a pak image held in a string, through ReadU32.
uint32_t U32At(const std::string& s, size_t at)
{
    return ReadU32(reinterpret_cast<const uint8_t*>(s.data() + at));
}

class PakFixture : public ::testing::Test
{
protected:
    std::wstring PakPath() const { return dir.Join(L"game.pak"); }

    // Adds name with content to the pak the way the packer does (plain copy, or a codec).
    int AddFile(CPak& pak, const std::wstring& name, const std::string& content, uint32_t zip = 0)
    {
        return builder.Add(pak, name, content, {.zip = zip});
    }

    // Returns "<missing>" when FindByPath finds nothing and "<unreadable>" when ReadFileData
    // fails; otherwise returns the data, whose buffer is released with FreeBuffer.
    std::string Extract(CPak& pak, const std::wstring& name)
    {
        const CFileInfo* r = pak.FindByPath(name);
        if (!r) return "<missing>";
        char* data = nullptr;
        uint32_t length = 0;
        if (pak.ReadFileData(r, true, &data, &length) != kResultOk) return "<unreadable>";
        std::string s(data, length);
        FreeBuffer(data);
        return s;
    }

    testsupport::TempDir dir;
    testsupport::PakBuilder builder{dir};
};
} // namespace

// A new pak opened for writing starts at base 0. It has a header tagged "PAKS" with a "ZPHS"
// block, the file table at 512000 ("FILSFILZ" and then the count), and data from 15728640. So one
// 5000-byte file makes the file 15728640 + 5000 bytes long.
TEST_F(PakFixture, NewPakLayout)
{
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    EXPECT_EQ(pak.Base(), 0u);
    std::string content = testsupport::RandomBytes(5000, 1);
    ASSERT_EQ(AddFile(pak, L"Data/one.bin", content), kResultOk);
    pak.Close();

    std::string bytes = dir.ReadFile(L"game.pak");
    ASSERT_EQ(bytes.size(), 15728640u + 5000u);
    EXPECT_EQ(bytes.substr(0, 4), "PAKS");
    EXPECT_EQ(U32At(bytes, 4 + 4), 0x02040100u);
    EXPECT_EQ(U32At(bytes, 4 + 24), 15728640u + 5000u) << "DataEnd";
    EXPECT_EQ(bytes.substr(4 + 32, 4), "ZPHS");
    EXPECT_EQ(bytes.substr(512000, 8), "FILSFILZ");
    EXPECT_EQ(U32At(bytes, 512008), 1u);
    // The first table entry sits at 512012; its FilePos is at +8 and its InfoPos, pointing back at
    // the entry itself, is at +60.
    EXPECT_EQ(U32At(bytes, 512012 + 8), 15728640u) << "the first file starts the data area";
    EXPECT_EQ(U32At(bytes, 512012 + 60), 512012u) << "InfoPos";
    EXPECT_EQ(bytes.substr(512012 + 620, 4), "FILE");
    EXPECT_TRUE(bytes.substr(15728640) == content);

    CPak again;
    ASSERT_EQ(again.Open(PakPath(), false), kResultOk);
    EXPECT_EQ(again.Records().Count(), 1u);
    // Lookup ignores case: "data/ONE.bin" finds the record stored as "Data/one.bin".
    EXPECT_EQ(Extract(again, L"data/ONE.bin"), content);
}

// When the file already holds 5,000,000 bytes, the pak is placed at 6291456 and the bytes before
// it are kept; reopening finds the same base.
TEST_F(PakFixture, PakInsideALargerFileStartsPastItsContent)
{
    std::string prefix = testsupport::RandomBytes(5000000, 2);
    dir.WriteFile(L"game.pak", prefix);
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    EXPECT_EQ(pak.Base(), 6291456u);
    ASSERT_EQ(AddFile(pak, L"x.bin", "payload"), kResultOk);
    pak.Close();
    std::string bytes = dir.ReadFile(L"game.pak");
    EXPECT_TRUE(bytes.substr(0, 5000000) == prefix) << "the content before the pak is kept";
    EXPECT_EQ(bytes.substr(6291456, 4), "PAKS");
    CPak again;
    ASSERT_EQ(again.Open(PakPath(), false), kResultOk);
    EXPECT_EQ(again.Base(), 6291456u);
    EXPECT_EQ(Extract(again, L"x.bin"), "payload");
}

// Each case spoils one table field. A read-only open must still succeed, keep the records it can
// trust and report damage. A writable open without rebuild must refuse with kErrorPakBroken and
// change nothing, while one with rebuild set succeeds.
TEST_F(PakFixture, DamagedTablesNeverCrashTheReader)
{
    {
        CPak pak;
        ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
        ASSERT_EQ(AddFile(pak, L"a.bin", testsupport::RandomBytes(3000, 3)), kResultOk);
        ASSERT_EQ(AddFile(pak, L"b.bin", testsupport::RandomBytes(3000, 4)), kResultOk);
    }
    const std::string good = dir.ReadFile(L"game.pak");
    // Writes v at offset at, lowest byte first.
    auto put = [](std::string& s, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(v >> (8 * i));
    };
    // Each case holds a description, a function that applies the damage with put, and how many
    // live records a read-only open still finds.
    struct
    {
        const char* what;
        void (*spoil)(std::string&, decltype(put)&);
        size_t expected;
    } cases[] = {
        {"a record pointing past the end",
         [](std::string& s, decltype(put)& p) { p(s, 512012 + 12, 1u << 30); }, 1},
        {"a record with a bad sign", [](std::string& s, decltype(put)& p) { p(s, 512012 + 68, 0); }, 1},
        {"a count of four billion", [](std::string& s, decltype(put)& p) { p(s, 512008, 0xFFFFFFFFu); }, 0},
        {"a count running into the data area", [](std::string& s, decltype(put)& p) { p(s, 512008, 30000); },
         0},
        {"a file cut inside the table", [](std::string& s, decltype(put)&) { s.resize(512012 + 700); }, 0},
        {"no table at all", [](std::string& s, decltype(put)&) { s.resize(1000); }, 0},
    };
    for (const auto& c : cases)
    {
        std::string bad = good;
        c.spoil(bad, put);
        dir.WriteFile(L"bad.pak", bad);
        {
            CPak pak;
            ASSERT_EQ(pak.Open(dir.Join(L"bad.pak"), false), kResultOk) << c.what;
            // A bad position or sign drops only that record, leaving 1; a count that is impossible
            // or runs past the table keeps none.
            EXPECT_EQ(pak.Records().CountLive(true), c.expected) << c.what;
            EXPECT_TRUE(pak.Damage().Any()) << c.what << ": a reader must learn the pak is not whole";
        }
        // Maintenance refuses and keeps every byte; the patcher, which refills it, may rebuild it.
        {
            CPak pak;
            EXPECT_EQ(pak.Open(dir.Join(L"bad.pak"), true, false), kErrorPakBroken) << c.what;
        }
        EXPECT_TRUE(dir.ReadFile(L"bad.pak") == bad) << c.what;
        CPak rebuilt;
        // With the rebuild flag set, the writable open succeeds on the same damaged file.
        EXPECT_EQ(rebuilt.Open(dir.Join(L"bad.pak"), true, true), kResultOk) << c.what;
    }
    // A pak with nothing added yet has no table, and is not damaged.
    dir.WriteFile(L"fresh.pak", "");
    {
        // An empty file opened for writing without rebuild succeeds: having no table yet is not
        // damage.
        CPak fresh;
        ASSERT_EQ(fresh.Open(dir.Join(L"fresh.pak"), true, false), kResultOk);
    }
    CPak fresh;
    ASSERT_EQ(fresh.Open(dir.Join(L"fresh.pak"), false), kResultOk);
    EXPECT_FALSE(fresh.Damage().Any());
}

// first.bin (100,000 bytes) is replaced in place by shorter data. The left-over tail becomes a
// free record for the 20,000-byte case but not the 10,000-byte one, and both files read back whole
// after reopening.
TEST_F(PakFixture, TailOfAShorterReplacementBecomesFreeSpaceOnlyWhenLarge)
{
    struct
    {
        size_t shorterBy;
        size_t freeRecords;
    } cases[] = {{20000, 1}, {10000, 0}};
    for (const auto& c : cases)
    {
        // A TempDir for each case, so each starts from an empty pak.
        testsupport::TempDir local;
        CPak pak;
        ASSERT_EQ(pak.Open(local.Join(L"t.pak"), true), kResultOk);
        ASSERT_EQ(AddFile(pak, L"first.bin", testsupport::RandomBytes(100000, 5)), kResultOk);
        ASSERT_EQ(AddFile(pak, L"second.bin", testsupport::RandomBytes(1000, 6)), kResultOk);
        std::string replacement = testsupport::RandomBytes(100000 - c.shorterBy, 7);
        ASSERT_EQ(AddFile(pak, L"first.bin", replacement), kResultOk);
        EXPECT_EQ(pak.FreeRecords().size(), c.freeRecords) << c.shorterBy;
        EXPECT_EQ(Extract(pak, L"first.bin"), replacement);
        if (c.freeRecords)
        {
            const CFileInfo* tail = pak.FreeRecords().front();
            EXPECT_EQ(tail->base.size, c.shorterBy);
            // The tail begins where the replacement ends: 15728640 + 80,000 in the 20,000-byte
            // case.
            EXPECT_EQ(tail->base.FilePos, 15728640u + replacement.size());
        }
        pak.Close();
        CPak again;
        ASSERT_EQ(again.Open(local.Join(L"t.pak"), false), kResultOk);
        EXPECT_EQ(Extract(again, L"first.bin"), replacement);
        EXPECT_EQ(Extract(again, L"second.bin"), testsupport::RandomBytes(1000, 6));
    }
}

// a.bin grows from 1000 to 5000 bytes while b.bin's data follows it directly; both must read back
// whole afterwards.
TEST_F(PakFixture, LongerReplacementNeverOverwritesItsNeighbour)
{
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    ASSERT_EQ(AddFile(pak, L"a.bin", testsupport::RandomBytes(1000, 8)), kResultOk);
    ASSERT_EQ(AddFile(pak, L"b.bin", testsupport::RandomBytes(1000, 9)), kResultOk);
    ASSERT_EQ(AddFile(pak, L"a.bin", testsupport::RandomBytes(5000, 10)), kResultOk);
    EXPECT_EQ(Extract(pak, L"a.bin"), testsupport::RandomBytes(5000, 10));
    EXPECT_EQ(Extract(pak, L"b.bin"), testsupport::RandomBytes(1000, 9));
}

TEST_F(PakFixture, OverlappingRecordsAreReadAroundReadOnlyAndCompactedAwayWritable)
{
    {
        CPak pak;
        ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
        ASSERT_EQ(AddFile(pak, L"a.bin", testsupport::RandomBytes(4000, 11)), kResultOk);
        ASSERT_EQ(AddFile(pak, L"b.bin", testsupport::RandomBytes(4000, 12)), kResultOk);
        ASSERT_EQ(AddFile(pak, L"c.bin", testsupport::RandomBytes(4000, 13)), kResultOk);
    }
    // Point b's data into a's.
    std::string bytes = dir.ReadFile(L"game.pak");
    // 2000 bytes into a.bin's 4000-byte data, so the two ranges overlap.
    uint32_t bPos = 15728640 + 2000;
    // Second entry's FilePos: the second entry starts 620 bytes after the first, and FilePos is at
    // +8.
    for (int i = 0; i < 4; ++i)
        bytes[512012 + 620 + 8 + i] = static_cast<char>(bPos >> (8 * i));
    dir.WriteFile(L"game.pak", bytes);

    {
        CPak pak;
        ASSERT_EQ(pak.Open(PakPath(), false), kResultOk);
        // A read-only open drops both overlapping records from lookup and keeps them in LeftOut,
        // while c.bin stays readable.
        EXPECT_EQ(pak.FindByPath(L"a.bin"), nullptr);
        EXPECT_EQ(pak.FindByPath(L"b.bin"), nullptr);
        EXPECT_EQ(pak.Damage().overlapping, 2u);
        EXPECT_EQ(pak.LeftOut().Count(), 2u);
        EXPECT_EQ(Extract(pak, L"c.bin"), testsupport::RandomBytes(4000, 13));
    }
    EXPECT_TRUE(dir.ReadFile(L"game.pak") == bytes) << "a read-only open never writes";

    {
        CPak pak;
        // A writable open compacts the overlapping records away for good.
        ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
        EXPECT_EQ(pak.FindByPath(L"a.bin"), nullptr);
    }
    std::string after = dir.ReadFile(L"game.pak");
    // Only c.bin's 4000 bytes remain after the data start.
    EXPECT_EQ(after.size(), 15728640u + 4000u) << "compacted: only c's data is left";
    CPak again;
    ASSERT_EQ(again.Open(PakPath(), false), kResultOk);
    EXPECT_FALSE(again.Damage().Any());
    EXPECT_EQ(again.Records().CountLive(true), 1u);
    EXPECT_EQ(Extract(again, L"c.bin"), testsupport::RandomBytes(4000, 13));
}

TEST_F(PakFixture, DeleteCompactAndReuseFreeSpace)
{
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    ASSERT_EQ(AddFile(pak, L"a.bin", testsupport::RandomBytes(50000, 14)), kResultOk);
    ASSERT_EQ(AddFile(pak, L"b.bin", testsupport::RandomBytes(50000, 15)), kResultOk);
    ASSERT_EQ(AddFile(pak, L"c.bin", testsupport::RandomBytes(50000, 16)), kResultOk);
    // Deleting a.bin turns its 50,000 bytes at the data start into one free record.
    ASSERT_EQ(pak.DeleteRecord(dir.Path(), pak.FindByPath(L"a.bin")), kResultOk);
    EXPECT_EQ(pak.FreeRecords().size(), 1u);
    // A new smaller file goes into the hole instead of the end.
    ASSERT_EQ(AddFile(pak, L"d.bin", testsupport::RandomBytes(30000, 17)), kResultOk);
    EXPECT_EQ(pak.FindByPath(L"d.bin")->base.FilePos, 15728640u);
    // d.bin takes 30,000 of the 50,000 bytes, so 20,000 bytes stay free.
    EXPECT_EQ(pak.FreeRecords().size(), 1u) << "the 20,000-byte rest of the hole stays free";
    ASSERT_EQ(pak.DeleteRecord(dir.Path(), pak.FindByPath(L"b.bin")), kResultOk);
    // After b.bin is deleted too, Compact moves c.bin down. No free record is left, and DataEnd is
    // 15728640 + 30,000 (d) + 50,000 (c).
    ASSERT_EQ(pak.Compact(), kResultOk);
    EXPECT_EQ(pak.FreeRecords().size(), 0u);
    EXPECT_EQ(pak.Header().DataEnd, 15728640u + 80000u);
    pak.Close();
    CPak again;
    ASSERT_EQ(again.Open(PakPath(), false), kResultOk);
    EXPECT_EQ(again.Records().CountLive(true), 2u);
    EXPECT_EQ(Extract(again, L"c.bin"), testsupport::RandomBytes(50000, 16));
    EXPECT_EQ(Extract(again, L"d.bin"), testsupport::RandomBytes(30000, 17));
}

// 200,000 repeated bytes stored with kZipZlib take under 10,000 bytes, VerifyStored accepts them,
// and they read back whole.
TEST_F(PakFixture, CompressedEntriesAndTheBrokenFileHook)
{
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    std::string text(200000, 'z');
    ASSERT_EQ(AddFile(pak, L"Text/readme.txt", text, kZipZlib), kResultOk);
    const CFileInfo* r = pak.FindByPath(L"Text/readme.txt");
    ASSERT_NE(r, nullptr);
    EXPECT_LT(r->base.size, 10000u);
    EXPECT_EQ(pak.VerifyStored(r), kResultOk);
    EXPECT_EQ(Extract(pak, L"Text/readme.txt"), text);
    uint32_t pos = r->base.FilePos;
    pak.Close();

    // Damage one stored byte: verification fails and the hook hears of the record.
    std::string bytes = dir.ReadFile(L"game.pak");
    // A byte flipped inside the compressed data makes reading fail and reports kErrorCrcMismatch
    // through brokenFile.
    bytes[pos + 10] ^= 0x55;
    dir.WriteFile(L"game.pak", bytes);
    // The hook lambda captures nothing, so the code goes to a static, which is reset in case the
    // test runs again.
    static int reported = 0;
    reported = 0;
    testsupport::ScopedValue hook(GetNotifyHooks().brokenFile,
                                  [](const CFileInfo*, int code) { reported = code; });
    CPak again;
    ASSERT_EQ(again.Open(PakPath(), false), kResultOk);
    EXPECT_EQ(Extract(again, L"Text/readme.txt"), "<unreadable>");
    EXPECT_EQ(reported, kErrorCrcMismatch);
}

// Hostile names are stored as given, but ExtractFile refuses every record. Each name either leaves
// the target or, for ok/fine.txt, passes through an ok link that points outside.
TEST_F(PakFixture, HostileNamesAreNeverExtractedOutsideTheTarget)
{
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    const wchar_t* hostile[] = {L"../escape.txt", L"a/../../escape.txt", L"/tmp/abs.txt", L"C:evil.txt",
                                L"..\\escape2.txt"};
    for (const wchar_t* name : hostile)
        ASSERT_EQ(AddFile(pak, name, "bad"), kResultOk) << "stored as given: only extraction judges names";
    ASSERT_EQ(AddFile(pak, L"ok/fine.txt", "good"), kResultOk);
    testsupport::TempDir target;
    // A link inside the target pointing out of it is not followed either.
    testsupport::TempDir outside;
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows; the walk's link rule is checked on Linux";
#endif
    std::error_code made;
    // target/ok is a link to outside, so following it would put fine.txt there.
    std::filesystem::create_directory_symlink(outside.NativePath(), target.NativePath() + "/ok", made);
    ASSERT_FALSE(made) << made.message();
    for (CFileInfo* r : pak.Records())
        EXPECT_NE(pak.ExtractFile(r, target.Path()), kResultOk)
            << std::string(r->Name().begin(), r->Name().end());
    EXPECT_FALSE(FileExists(dir.Join(L"escape.txt")));
    EXPECT_FALSE(FileExists(outside.Join(L"fine.txt")));
    EXPECT_FALSE(FileExists(L"/tmp/abs.txt"));
}

// The last of the 70,000 bytes is flipped, so the damage shows only after all the data has been
// read. ExtractFile must still fail, report kErrorCrcMismatch and leave no file behind.
TEST_F(PakFixture, DamagedPlainFileIsNotLeftBehindWhenExtracted)
{
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    ASSERT_EQ(AddFile(pak, L"Data/plain.bin", testsupport::RandomBytes(70000, 21)), kResultOk);
    uint32_t pos = pak.FindByPath(L"Data/plain.bin")->base.FilePos;
    pak.Close();
    std::string bytes = dir.ReadFile(L"game.pak");
    bytes[pos + 69999] ^= 1;
    dir.WriteFile(L"game.pak", bytes);

    static int reported = 0;
    reported = 0;
    testsupport::ScopedValue hook(GetNotifyHooks().brokenFile,
                                  [](const CFileInfo*, int code) { reported = code; });
    CPak again;
    ASSERT_EQ(again.Open(PakPath(), false), kResultOk);
    testsupport::TempDir target;
    bool extracted = again.ExtractFile(again.FindByPath(L"Data/plain.bin"), target.Path()) == kResultOk;
    EXPECT_FALSE(extracted);
    EXPECT_EQ(reported, kErrorCrcMismatch);
    EXPECT_FALSE(FileExists(target.Join(L"Data/plain.bin")));
}

// AddFileData receives a server record and its zlib stream. An intact record is stored; a record
// whose sizes do not match what the stream unpacks to is refused, and no live record is left.
TEST_F(PakFixture, ServerDataThatCannotBeReadBackIsNeverStored)
{
    const std::string plain = testsupport::RandomBytes(5000, 21);
    char* packed = nullptr;
    uint32_t packedSize = 0;
    ASSERT_TRUE(Compress(kZipZlib, &packed, &packedSize, plain.data(), static_cast<uint32_t>(plain.size())));
    const std::string stream(packed, packedSize);
    FreeBuffer(packed);
    // A normal server record: one zlib stream that unpacks to the file.
    auto serverRecord = [&](const wchar_t* name)
    {
        CFileInfo r;
        r.SetName(name);
        r.base.Loc = kLocPak;
        r.base.size = static_cast<uint32_t>(stream.size());
        r.base.unzipsize = r.base.OrgSize = static_cast<uint32_t>(plain.size());
        r.base.FileTime = 1700000000;
        return r;
    };
    // An expected value of 0 accepts any failure code, used where only refusal is required.
    struct
    {
        const char* what;
        void (*spoil)(CFileInfo&);
        int expected;
    } cases[] = {
        {"an intact record", [](CFileInfo&) {}, kResultOk},
        {"no bytes for 5000", [](CFileInfo& r) { r.base.size = 0; }, kErrorDataSize},
        {"one byte more promised", [](CFileInfo& r) { r.base.OrgSize += 1; }, kErrorDataSize},
        {"an impossible size", [](CFileInfo& r) { r.base.OrgSize = 0xFFFFFFF0u; }, 0},
    };
    const std::wstring source = dir.WriteFile(L"stream.bin", stream);
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    int n = 0;
    for (const auto& c : cases)
    {
        std::wstring name = L"f" + std::to_wstring(n++) + L".bin";
        CFileInfo record = serverRecord(name.c_str());
        c.spoil(record);
        CFile file;
        // A fresh handle on the stream file for each case, so every read starts at the beginning.
        ASSERT_EQ(file.Open(source.c_str(), kModeRead, 0), kResultOk);
        int r = pak.AddFileData(&file, &record, true);
        const CFileInfo* stored = pak.FindByPath(name);
        if (c.expected == kResultOk)
        {
            EXPECT_EQ(r, kResultOk) << c.what;
            EXPECT_EQ(Extract(pak, name), plain) << c.what;
            continue;
        }
        EXPECT_NE(r, kResultOk) << c.what;
        if (c.expected != 0)
        {
            EXPECT_EQ(r, c.expected) << c.what;
        }
        // A refused record may be absent or marked deleted, but never live.
        EXPECT_TRUE(!stored || stored->base.deleted == 1) << c.what << ": no live record of unreadable data";
    }
}

// Deferred downloads: a batch's records reach the disk only once its data is durable, which
// happens while the next batch is written; a record of that batch about to change is first
// written as it was. Another reader of the pak sees each stage.
TEST_F(PakFixture, DeferredRecordsReachTheDiskOnlyAfterTheirBatch)
{
    // Builds the server form of a file. It returns the zlib stream and fills a record with the
    // sizes, the time, the CRCs and sums of both stream and plain data, and CrcSign set to
    // CRC_SIGN.
    auto serverForm = [](const wchar_t* name, const std::string& plain, CFileInfo& record)
    {
        char* packed = nullptr;
        uint32_t packedSize = 0;
        EXPECT_TRUE(
            Compress(kZipZlib, &packed, &packedSize, plain.data(), static_cast<uint32_t>(plain.size())));
        std::string stream(packed, packedSize);
        FreeBuffer(packed);
        record = CFileInfo();
        record.SetName(name);
        record.base.Loc = kLocPak;
        record.base.size = static_cast<uint32_t>(stream.size());
        record.base.unzipsize = record.base.OrgSize = static_cast<uint32_t>(plain.size());
        record.base.FileTime = 1700000000;
        int32_t zipSum = 0, orgSum = 0;
        // Update returns the CRC and writes a running sum through its last argument; both are kept
        // for the stream and for the plain data.
        record.base.ZipCrc = CCrc32::Get().Update(stream.data(), stream.size(), 0, &zipSum);
        record.base.OrgCrc = CCrc32::Get().Update(plain.data(), plain.size(), 0, &orgSum);
        record.base.ZipSum = static_cast<uint32_t>(zipSum);
        record.base.OrgSum = static_cast<uint32_t>(orgSum);
        record.base.CrcSign = CRC_SIGN;
        return stream;
    };
    // Opens a separate read-only CPak on the same file, so it shows only what is on disk; it
    // returns "(none)" when the record is not there.
    auto seen = [&](const wchar_t* name) -> std::string
    {
        CPak reader;
        if (reader.Open(PakPath(), false) != kResultOk || !reader.FindByPath(name)) return "(none)";
        return Extract(reader, name);
    };
    const std::string first = testsupport::RandomBytes(3000, 5);
    const std::string other = testsupport::RandomBytes(1000, 6);
    const std::string second = testsupport::PatternBytes(5000, 9, 31);
    CPak pak;
    ASSERT_EQ(pak.Open(PakPath(), true), kResultOk);
    // In deferred mode, newly added records are held back from the table on disk.
    pak.SetDeferredRecords(true);
    CFileInfo record;
    for (auto [name, plain] : {std::pair{L"a.bin", &first}, std::pair{L"b.bin", &other}})
    {
        CFileMemory body(serverForm(name, *plain, record));
        ASSERT_EQ(pak.AddFileData(&body, &record, true), kResultOk);
    }
    EXPECT_EQ(seen(L"b.bin"), "(none)") << "pending";
    // BeginCommit starts making the batch's data durable; its records are still not on disk.
    ASSERT_EQ(pak.BeginCommit(), kResultOk);
    EXPECT_EQ(seen(L"b.bin"), "(none)") << "its data is being made durable";

    // a.bin again, larger, decoded ahead as the parallel download does: its record changes, so the
    // batch it belongs to is finished first.
    std::string plain;
    const std::string stream = serverForm(L"a.bin", second, record);
    // DecodeBody unpacks the stream into plain before it is stored, as the parallel download does.
    ASSERT_TRUE(CFileInfoUtil::DecodeBody(stream, record, 1u << 20, plain));
    CFileMemory decoded{std::string_view(plain)};
    // The last true passes data that is already decoded. a.bin's record changes, so the pending
    // batch is finished first, which writes b.bin's record.
    ASSERT_EQ(pak.AddFileData(&decoded, &record, true, true), kResultOk);
    EXPECT_EQ(seen(L"b.bin"), other);
    EXPECT_EQ(seen(L"a.bin"), "(none)") << "the old a.bin gave up its place; the new one is pending";
    // CommitPending writes the record that is still pending, the new a.bin.
    ASSERT_EQ(pak.CommitPending(), kResultOk);
    EXPECT_EQ(seen(L"a.bin"), second);
    EXPECT_EQ(seen(L"b.bin"), other);
}
