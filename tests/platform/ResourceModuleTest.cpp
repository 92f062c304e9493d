/*
 * Checks CResourceModule, which opens a resource pack by path and serves entries addressed by a
 * type name and an integer id, plus the bitmap helpers BitmapFileFromDib and ReadBitmapSize. Packs
 * are written by testsupport::WriteResourcePack from type/id file names, or by
 * WriteResourceLibrary for the Windows library form; several tests then damage the written bytes
 * on disk and reopen the copy. Open reports why it failed through an optional eResourceError,
 * while problems inside an entry surface only when that entry is read, and each failed read leaves
 * the output vector empty. BmpFile builds complete .bmp files whose headers are computed from
 * their fields, so the bitmap tests can compare a rebuilt file with the original byte for byte.
 */
#include "platform/resource/ResourceModule.h"
#include "platform/resource/BitmapSize.h"
#include "tests/support/ResourcePackWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using platform::resource::CResourceModule;
using platform::resource::eResourceError;

namespace
{
// Writes entries to a pack in dir and returns its path; stored asks for the entries without
// compression, and a failed write fails the test but still returns the path.
std::wstring WritePack(const testsupport::TempDir& dir, const std::wstring& name,
                       const testsupport::ResourceEntries& entries, bool stored = false)
{
    std::wstring path = dir.Join(name);
    EXPECT_TRUE(testsupport::WriteResourcePack(path, entries, stored));
    return path;
}

// Builds a string from the read bytes so gtest can compare it with text and print it.
std::string AsString(const std::vector<char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Appends the low n bytes of v, least significant first, the byte order of .bmp headers.
void PutLittle(std::string& s, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A .bmp file: the 14-byte file header, a 40-byte info header, palette and pixels.
std::string BmpFile(uint16_t bits, uint32_t colours, int width, int height)
{
    // The palette has four bytes per colour: the given count, otherwise the full 2^bits for 8 bits
    // or fewer, otherwise none; for BmpFile(8, 0, 3, 2) that is 256 colours, 1024 bytes.
    uint32_t palette = (colours != 0 ? colours : (bits <= 8 ? 1u << bits : 0u)) * 4;
    // Rows are padded to whole 32-bit words: 3 pixels at 8 bits are 24 bits, which rounds to 4
    // bytes.
    uint32_t row = ((uint32_t(width) * bits + 31) / 32) * 4;
    std::string info;
    // Header size 40, width and height, each four bytes.
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height)})
        PutLittle(info, v, 4);
    // One plane and the bit count, two bytes each.
    PutLittle(info, 1, 2);
    PutLittle(info, bits, 2);
    // Compression 0, image size, two resolutions of 2835 pixels per metre, colours used and
    // important colours 0.
    for (uint32_t v : {0u, row * height, 2835u, 2835u, colours, 0u})
        PutLittle(info, v, 4);
    // Palette and pixel bytes are filled with fixed values, which is enough because only their
    // sizes matter.
    std::string body = info + std::string(palette, '\x11') + std::string(row * height, '\x7F');
    std::string file = "BM";
    // The file size counts the 14-byte file header too: for BmpFile(8, 0, 3, 2) it is 14 + 40 +
    // 1024 + 8 = 1086.
    PutLittle(file, 14 + uint32_t(body.size()), 4);
    PutLittle(file, 0, 4);
    // The pixel offset is 14 + 40 + palette, 1078 in the same example.
    PutLittle(file, 14 + 40 + palette, 4);
    return file + body;
}
} // namespace

TEST(ResourceModule, ServesEntriesByTypeAndIdAndIgnoresStrayNames)
{
    testsupport::TempDir dir;
    const std::string bitmap = BmpFile(8, 0, 3, 2);
    // The first four entries are valid resources; the last five are stray names that Open must
    // accept without indexing them.
    std::wstring pack = WritePack(dir, L"FWLDRS.dll",
                                  {{"csv/113.csv", "id,text\r\n1,한글\r\nend\r\n"},
                                   {"bitmap/101.bmp", bitmap},
                                   {"dialog/142", "{}"},
                                   {"csv/0007.csv", ""},
                                   {"README.txt", "not a resource"},
                                   {"csv/", ""},
                                   {"csv/sub/5.csv", "nested"},
                                   {"csv/12a.csv", "not a number"},
                                   {"csv/1234567890.csv", "ten digits"}});
    // why starts at a failure value, so the check below also shows that a successful Open sets it
    // to None.
    eResourceError why = eResourceError::PackInvalid;
    auto module = CResourceModule::Open(pack, &why);
    ASSERT_TRUE(module) << platform::resource::ResourceErrorText(why);
    EXPECT_EQ(why, eResourceError::None);

    std::vector<char> out;
    // The csv text holds CR LF and Hangul bytes, so a read must return them unchanged.
    ASSERT_EQ(module->Read("csv", 113, out), eResourceError::None);
    EXPECT_EQ(AsString(out), "id,text\r\n1,한글\r\nend\r\n");
    EXPECT_EQ(module->SizeOf("csv", 113), out.size());
    // Only the type name ignores case; the id is a number.
    ASSERT_EQ(module->Read("CSV", 113, out), eResourceError::None) << "type names ignore case";
    ASSERT_EQ(module->Read("bitmap", 101, out), eResourceError::None);
    EXPECT_EQ(AsString(out), bitmap) << "a bitmap comes back as its file, header included";
    EXPECT_EQ(module->SizeOf("bitmap", 101), bitmap.size());
    EXPECT_TRUE(module->Contains("dialog", 142)) << "the extension is optional";
    // The file name 0007 names id 7, and an empty entry reads as success with no bytes.
    ASSERT_EQ(module->Read("csv", 7, out), eResourceError::None) << "leading zeros name the same id";
    EXPECT_TRUE(out.empty());

    // The vector is filled first, so the check below catches stale bytes left by the failed read.
    out.assign(3, 'x');
    EXPECT_EQ(module->Read("csv", 114, out), eResourceError::NotFound);
    EXPECT_TRUE(out.empty()) << "a failed read leaves no stale bytes";
    EXPECT_EQ(module->Read("bitmap", 113, out), eResourceError::NotFound) << "ids are per type";
    // A negative id is not found, not an error.
    EXPECT_EQ(module->Read("csv", -113, out), eResourceError::NotFound);
    // Ids returns the ids of one type in ascending order, only from the valid names.
    EXPECT_EQ(module->Ids("csv"), (std::vector<int>{7, 113})) << "stray names are not indexed";
}

TEST(ResourceModule, RefusesMissingForeignAndAmbiguousPacks)
{
    testsupport::TempDir dir;
    eResourceError why = eResourceError::None;
    // A missing file, an empty path and a folder all give PackMissing.
    EXPECT_FALSE(CResourceModule::Open(dir.Join(L"FWLDRS.dll"), &why));
    EXPECT_EQ(why, eResourceError::PackMissing);
    EXPECT_FALSE(CResourceModule::Open(L"", &why));
    EXPECT_EQ(why, eResourceError::PackMissing);
    EXPECT_FALSE(CResourceModule::Open(dir.Path(), &why)) << "a folder is no pack";
    EXPECT_EQ(why, eResourceError::PackMissing);

    // A file that exists but is not a pack gives PackInvalid.
    std::wstring text = dir.WriteFile(L"text.dll", "this is not a zip archive at all\n");
    EXPECT_FALSE(CResourceModule::Open(text, &why));
    EXPECT_EQ(why, eResourceError::PackInvalid);
    std::wstring bare = dir.Join(L"bare.dll");
    // The library is written with the NoResources flaw, so it has no resources to serve.
    ASSERT_TRUE(testsupport::WriteResourceLibrary(bare, {}, testsupport::eLibraryFlaw::NoResources));
    EXPECT_FALSE(CResourceModule::Open(bare, &why)) << "a library without resources is no resource module";
    EXPECT_EQ(why, eResourceError::PackInvalid);

#ifndef _WIN32
    // Only a pack can name one resource twice: a library's directory holds each type/id pair once.
    std::wstring twice = WritePack(dir, L"twice.dll", {{"csv/113.csv", "first"}, {"CSV/113.txt", "second"}});
    // The two names collide because type names ignore case and the extension is ignored, so Open
    // refuses the pack rather than pick one.
    EXPECT_FALSE(CResourceModule::Open(twice, &why)) << "one resource named twice must not be guessed at";
    EXPECT_EQ(why, eResourceError::PackInvalid);
#endif
}

TEST(ResourceModule, DamagedOrOversizedEntriesAreRefusedOnRead)
{
#ifdef _WIN32
    // The skip returns before any of the damage below is attempted.
    GTEST_SKIP() << "damages the ZIP pack's stored bytes and directory; Windows reads a library instead";
#endif
    testsupport::TempDir dir;
    const std::string marker = "POSITION-TEXT-THAT-WILL-BE-DAMAGED";
    // The entries are written uncompressed, so the marker's bytes appear as they are in the file
    // and can be found and altered.
    std::wstring pack =
        WritePack(dir, L"stored.dll", {{"csv/103.csv", marker}, {"csv/104.csv", "intact"}}, true);
    std::string bytes = dir.ReadFile(L"stored.dll");
    size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    // Flipping bit 0x20 changes the case of one letter of the marker, leaving the length and the
    // directory untouched.
    bytes[at + 3] ^= 0x20;
    // The damaged bytes go into a new file, leaving stored.dll intact for the second damage below.
    std::wstring damaged = dir.WriteFile(L"damaged.dll", bytes);
    auto module = CResourceModule::Open(damaged);
    ASSERT_TRUE(module);
    std::vector<char> out;
    // Open still succeeds because the damage is found only on reading, by the CRC check.
    EXPECT_EQ(module->Read("csv", 103, out), eResourceError::EntryCorrupt) << "the CRC catches the change";
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(module->Read("csv", 104, out), eResourceError::None) << "other entries stay readable";

    // A directory that promises fewer bytes than the entry holds: the read must not trust either.
    bytes = dir.ReadFile(L"stored.dll");
    // The first central directory header found belongs to the first entry written.
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // Offset 24 of a ZIP central directory header holds the uncompressed size, here set to 4 as a
    // little-endian 32-bit value.
    bytes[central + 24] = 4; // uncompressed size of the first entry
    bytes[central + 25] = bytes[central + 26] = bytes[central + 27] = 0;
    module = CResourceModule::Open(dir.WriteFile(L"short.dll", bytes));
    ASSERT_TRUE(module);
    // The entry's real size no longer matches its directory record, so the read is refused as
    // corrupt.
    EXPECT_EQ(module->Read("csv", 103, out), eResourceError::EntryCorrupt);

    // One byte over kMaxResourceBytes is enough to be refused, and Open still succeeds because the
    // size is checked on reading.
    std::string huge(platform::resource::kMaxResourceBytes + 1, '\0');
    module = CResourceModule::Open(WritePack(dir, L"huge.dll", {{"bitmap/101.bmp", huge}}));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->Read("bitmap", 101, out), eResourceError::TooLarge);
}

TEST(ResourceModule, LibraryResourcesOutsideTheImageOrTooLargeOrNoBitmapAreRefusedOnRead)
{
#ifndef _WIN32
    // The skip returns before the Windows-only library checks below.
    GTEST_SKIP() << "the resource library is the Windows module; Linux reads a ZIP pack";
#endif
    testsupport::TempDir dir;
    std::wstring outside = dir.Join(L"outside.dll");
    // The DataOutsideImage flaw writes the resource's data location outside the library's image.
    ASSERT_TRUE(testsupport::WriteResourceLibrary(outside, {{"csv/103.csv", "a,1,2,3,4"}},
                                                  testsupport::eLibraryFlaw::DataOutsideImage));
    auto module = CResourceModule::Open(outside);
    ASSERT_TRUE(module);
    std::vector<char> out;
    EXPECT_EQ(module->Read("csv", 103, out), eResourceError::EntryCorrupt);
    EXPECT_TRUE(out.empty());

    std::string huge(platform::resource::kMaxResourceBytes + 1, '\0');
    // The size limit applies to csv entries in the library form too.
    module = CResourceModule::Open(WritePack(dir, L"huge.dll", {{"csv/101.csv", huge}}));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->Read("csv", 101, out), eResourceError::TooLarge);

    // A bitmap resource too short for any info header has no file to give back.
    module = CResourceModule::Open(
        WritePack(dir, L"bitmap.dll", {{"bitmap/125.bmp", "BM" + std::string(14, '\0')}}));
    ASSERT_TRUE(module);
    // The vector is filled first, so the check below shows the failed read cleared it.
    out.assign(2, 'x');
    EXPECT_EQ(module->Read("bitmap", 125, out), eResourceError::EntryCorrupt);
    EXPECT_TRUE(out.empty());
}

TEST(ResourceModule, OpensAModuleInAFolderWithAHangulName)
{
    testsupport::TempDir dir;
    // The placeholder puts the non-ASCII folder in place before the pack is written into it.
    dir.WriteFile(L"벨모라 리소스/placeholder", "");
    // The pack path has Hangul characters and a space, so Open must not narrow the path to a
    // legacy code page.
    std::wstring pack =
        WritePack(dir, L"벨모라 리소스/FWLDRS.dll", {{"csv/113.csv", "id,text\r\n1,한글\r\nend\r\n"}});
    eResourceError why = eResourceError::None;
    auto module = CResourceModule::Open(pack, &why);
    ASSERT_TRUE(module) << platform::resource::ResourceErrorText(why);
    std::vector<char> out;
    ASSERT_EQ(module->Read("csv", 113, out), eResourceError::None);
    EXPECT_EQ(AsString(out), "id,text\r\n1,한글\r\nend\r\n");
}

TEST(ResourceModule, BitmapFileHeaderIsRebuiltFromTheInfoHeader)
{
    struct sCase
    {
        const char* what;
        std::string file;
    };
    // BmpFile(32, 0, 2, 2) has no palette and two 8-byte rows, so the file starts as 14 + 40 + 16
    // = 70 bytes.
    std::string v5 = BmpFile(32, 0, 2, 2);
    // A 124-byte header holds its masks itself: nothing lies between it and the pixels.
    v5.replace(14, 4, std::string("\x7C\0\0\0", 4));
    // The header size is set to 124 and 84 zero bytes extend the header, making the file 154
    // bytes.
    v5.insert(14 + 40, std::string(124 - 40, '\0'));
    // The pixel offset becomes 14 + 124 = 138.
    v5.replace(10, 4, std::string("\x8A\0\0\0", 4)); // 14 + 124
    // The file size is 154, which fits in the low byte, so the other three bytes are zero.
    v5.replace(2, 4, std::string(1, static_cast<char>(v5.size())) + std::string(3, '\0'));
    // BmpFile(16, 0, 3, 1) has no palette and one 8-byte row, so it starts as 62 bytes.
    std::string fields = BmpFile(16, 0, 3, 1);
    // BI_BITFIELDS after a 40-byte header: three masks follow it.
    fields.replace(14 + 16, 1, "\x03");
    // Three four-byte masks follow the header, making the file 74 bytes.
    fields.insert(14 + 40, std::string(12, '\x0F'));
    // The pixel offset becomes 14 + 40 + 12 = 66, written only into its low byte.
    fields.replace(10, 1, std::string(1, static_cast<char>(14 + 40 + 12)));
    // The new size of 74 also fits in the low byte.
    fields.replace(2, 1, std::string(1, static_cast<char>(fields.size())));
    // The cases cover no palette, a full palette, a palette of the colours used, masks after a
    // 40-byte header, and masks inside a 124-byte header.
    const sCase cases[] = {
        {"24 bits, no palette", BmpFile(24, 0, 3, 2)},
        {"8 bits, full palette", BmpFile(8, 0, 4, 4)},
        {"4 bits, palette of the colours used", BmpFile(4, 3, 5, 2)},
        {"16 bits with colour masks", fields},
        {"32 bits, v5 header", v5},
    };
    for (const sCase& c : cases)
    {
        std::vector<char> out;
        // The input is the file without its 14-byte header, and the rebuilt output must equal the
        // whole original file, including size and pixel offset.
        ASSERT_TRUE(platform::resource::BitmapFileFromDib(c.file.data() + 14, c.file.size() - 14, out))
            << c.what;
        EXPECT_EQ(AsString(out), c.file) << c.what;
    }

    // This 8-bit image has a 1024-byte palette, so its headerless form is 40 + 1024 + 8 = 1072
    // bytes.
    std::string dib = BmpFile(8, 0, 2, 2).substr(14);
    // Each bad input is refused for a size it gets wrong: 30 bytes are shorter than the 40-byte
    // header, 140 bytes hold the header but not the 1024-byte palette, 20 is no known header size,
    // and the colours-used field at header offset 32 claims far more colours than the data holds.
    const std::pair<const char*, std::string> bad[] = {
        {"truncated info header", dib.substr(0, 30)},
        {"palette beyond the data", dib.substr(0, 40 + 100)},
        {"unknown info header size", std::string("\x14\0\0\0", 4) + dib.substr(4)},
        {"more colours than the data holds",
         dib.substr(0, 32) + std::string("\xFF\xFF\xFF\x0F", 4) + dib.substr(36)},
    };
    for (const auto& [what, bytes] : bad)
    {
        // The output starts non-empty, so the check below shows that a refusal clears it.
        std::vector<char> out(1, 'x');
        EXPECT_FALSE(platform::resource::BitmapFileFromDib(bytes.data(), bytes.size(), out)) << what;
        EXPECT_TRUE(out.empty()) << what;
    }
}

TEST(BitmapSize, ReadsPngAndBmpHeadersAndRefusesBadOnes)
{
    auto png = [](unsigned w, unsigned h)
    {
        // The PNG signature and the first chunk's length and IHDR type take 16 bytes, followed by
        // the big-endian width and height.
        std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        for (unsigned v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8)
                s += static_cast<char>((v >> shift) & 0xFF);
        // Five bytes stand for the remaining IHDR fields, giving 29 bytes in all.
        return s + std::string(5, '\0');
    };
    auto bmp = [](uint32_t infoSize, int32_t w, int32_t h)
    {
        // The first 14 bytes stand for a .bmp file header; only the leading BM matters to the
        // reader.
        std::string s = "BM" + std::string(12, '\0');
        auto put = [&s](uint32_t v, int n)
        {
            for (int i = 0; i < n; ++i)
                s += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        put(infoSize, 4);
        // The 12-byte core header has 16-bit width and height followed by four bytes for planes
        // and bit count.
        if (infoSize == 12)
        {
            put(static_cast<uint32_t>(w), 2);
            put(static_cast<uint32_t>(h), 2);
            s += std::string(4, '\0');
        }
        else
        {
            // Larger headers have 32-bit width and height; the remaining infoSize - 12 bytes are
            // zero, so the header is exactly infoSize bytes long.
            put(static_cast<uint32_t>(w), 4);
            put(static_cast<uint32_t>(h), 4);
            s += std::string(infoSize - 12, '\0');
        }
        return s;
    };
    struct sCase
    {
        const char* what;
        std::string bytes;
        bool ok;
        int width, height;
    };
    // A negative bmp height means top-down rows, so the reported height is its magnitude; a
    // negative width, a zero size or a width over the limit is refused; and the 20-byte truncated
    // png ends right after the width.
    const sCase cases[] = {
        {"png", png(680, 480), true, 680, 480},
        {"bmp, bottom-up", bmp(40, 20, 26), true, 20, 26},
        {"bmp, top-down rows", bmp(40, 20, -26), true, 20, 26},
        {"bmp, core header", bmp(12, 7, 9), true, 7, 9},
        {"bmp, v5 header", bmp(124, 3, 4), true, 3, 4},
        {"png of width 0", png(0, 10), false, 0, 0},
        {"png wider than the limit", png(70000, 10), false, 0, 0},
        {"bmp of negative width", bmp(40, -5, 5), false, 0, 0},
        {"bmp with an unknown header size", bmp(20, 5, 5), false, 0, 0},
        {"truncated png", png(10, 10).substr(0, 20), false, 0, 0},
        {"truncated bmp", bmp(40, 5, 5).substr(0, 30), false, 0, 0},
        {"text", "hello, world, this is text", false, 0, 0},
    };
    for (const sCase& c : cases)
    {
        int w = 0, h = 0;
        EXPECT_EQ(platform::resource::ReadBitmapSize(c.bytes.data(), c.bytes.size(), w, h), c.ok) << c.what;
        // Width and height are checked only for accepted inputs, because nothing is promised about
        // them after a refusal.
        if (c.ok)
        {
            EXPECT_EQ(w, c.width) << c.what;
            EXPECT_EQ(h, c.height) << c.what;
        }
    }
    int w = 0, h = 0;
    // A null pointer is refused even with a non-zero length.
    EXPECT_FALSE(platform::resource::ReadBitmapSize(nullptr, 100, w, h));
}
