/*
 * Checks WriteManifest and ReadManifest. A manifest with version, tree, file list text and
 * per-file entries must read back equal to what was written and stay compact. Any damaged or
 * malformed input must be refused with kErrorManifestBad, leaving the output equal to a default
 * sManifest. Some malformed cases are hand-built bodies compressed with zstd behind the expected
 * magic, so the reader's checks past the frame are reached.
 */
#include "zpak/info/Manifest.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>
#include <zstd.h>

using namespace ZP;

namespace
{
// Every tenth entry, starting with entry 0, gets two deltas, and each file adds one tab-separated
// list line.
sManifest Sample(size_t files)
{
    sManifest manifest;
    manifest.listVersion = 1765000000;
    manifest.tree = "velmora";
    for (size_t i = 0; i < files; ++i)
    {
        const std::string name = "Data/Maps/field_" + std::to_string(i) + ".map";
        manifest.list += name + "\t1234\t20261213\t120000\n";
        sManifestEntry entry;
        entry.hash = ContentHash(name);
        if (i % 10 == 0) entry.deltas = {{4096, 0xdeadbeef, 77}, {uint32_t(i), uint32_t(i * 31), 1}};
        manifest.entries.push_back(entry);
    }
    return manifest;
}
} // namespace

TEST(Manifest, RoundTripsAndCostsLittleMoreThanItsHashes)
{
    for (size_t files : {0, 1, 5000})
    {
        SCOPED_TRACE(files);
        const sManifest manifest = Sample(files);
        std::string bytes;
        ASSERT_EQ(WriteManifest(manifest, bytes), kResultOk);
        sManifest read;
        ASSERT_EQ(ReadManifest(bytes, read), kResultOk);
        EXPECT_TRUE(read == manifest);
        if (files >= 1000)
        {
            // At 5000 files, the average written size per file must stay under 48 bytes.
            EXPECT_LT(bytes.size() / files, 48u) << "hash, list line and deltas of one file";
        }
    }
}

TEST(Manifest, AnythingButAWholeManifestIsRefusedAndNothingHandedOut)
{
    std::string good;
    ASSERT_EQ(WriteManifest(Sample(50), good), kResultOk);
    // Well-formed frames around bodies that lie: a count of entries or deltas far beyond the bytes
    // that follow, a list longer than the body.
    auto framed = [](std::string body)
    {
        std::string out(ZSTD_compressBound(body.size()), '\0');
        out.resize(ZSTD_compress(out.data(), out.size(), body.data(), body.size(), 1));
        return "VMF1" + out;
    };
    const std::string header("\x01\x00\x00\x00\x00\x00", 6); // version 1, no tree, no list
    const std::string hugeCount("\xff\xff\xff\xff\xff\xff\xff\x7f", 8);
    struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"the magic alone", good.substr(0, 4)},
        {"another format", "VMF2" + good.substr(4)},
        {"truncated", good.substr(0, good.size() - 1)},
        {"bytes after the frame", good + "x"},
        {"a byte flipped in the frame",
         [&]
         {
             auto b = good;
             b[b.size() / 2] ^= 1;
             return b;
         }()},
        {"more entries than bytes", framed(header + hugeCount)},
        {"more deltas than bytes", framed(header + "\x01" + std::string(32, 'h') + hugeCount)},
        {"a list longer than the body", framed(std::string("\x01\x00\x00\x00\x00\x90\x4e", 7) + "short")},
        {"an entry cut short", framed(header + "\x01" + std::string(20, 'h'))},
        {"plain text", "Info/ServerFiles.zip"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting from a filled manifest shows that a refused read also clears what it was given.
        sManifest read = Sample(2);
        EXPECT_EQ(ReadManifest(c.bytes, read), kErrorManifestBad);
        EXPECT_TRUE(read == sManifest{});
    }
}
