// Writes the seeds that only the library itself can make: coded records for the codec target (in its
// input layout, see CodecFuzz.cpp), a damaged record's backup file with its trailer for the
// repair list target, and a manifest and a delta for the manifest target. fuzz/make-seeds.sh runs it; its
// output is committed.
//   fuzz_seed_writer CORPUSFOLDER
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "zpak/codec/EncodeMgr.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/delta/Delta.h"
#include "zpak/file/FileBase.h"
#include "zpak/info/FileInfo.h"
#include "zpak/info/Manifest.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/repair/PakRepair.h"

#include <cstdio>
#include <string>

namespace
{
// Returns true only if the file opened and every byte was written. Callers add the bool to
// `written`, so a failed seed counts as 0 and the run goes on.
bool WriteSeed(const std::wstring& path, const std::string& bytes)
{
    platform::fs::File file;
    return file.Open(path, platform::fs::eOpenMode::CreateAlways) &&
           file.WriteAll(bytes.data(), bytes.size());
}

// Appends little-endian, low byte first: 0x12345678 becomes 78 56 34 12. This matches the byte
// order the targets' input layouts read.
void AppendU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// SetKey is given a fixed length of 16 and the key is appended whole to keyed seeds, so this
// string must stay exactly 16 bytes.
const std::string kKey = "velmora-seed-key"; // 16 bytes
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seed_writer CORPUSFOLDER\n");
        return 2;
    }
    const std::wstring corpus = platform::text::Utf8ToWide(argv[1]);
    // The second plain text is 300 + 23 + 40 = 363 bytes, ending in 40 NULs; the NULs survive
    // because the first part is a std::string.
    const std::string plains[] = {
        std::string("[Game]\r\nLanguage=KOR\r\nFullscreen=1\r\n"),
        std::string(300, 'v') + "velmora velmora velmora" + std::string(40, '\0'),
    };
    struct sMethod
    {
        const char* name;
        int selector;
        bool compression;
        int method;
    };
    const sMethod methods[] = {{"zlib", 0, true, ZP::kZipZlib},   {"lzma", 1, true, ZP::kZipLzma},
                               {"tea", 2, false, ZP::kEncTea},    {"aes", 3, false, ZP::kEncAes},
                               {"xor", 4, false, ZP::kEncSimple}, {"xtea", 5, false, ZP::kEncXTea}};
    int written = 0;
    for (const sMethod& m : methods)
        for (size_t p = 0; p < std::size(plains); ++p)
        {
            const std::string& plain = plains[p];
            // The prefix is 0 for the first plain text and 8 for the second, and it goes into the
            // byte after the size field.
            const uint32_t prefix = p == 0 ? 0 : 8;
            const bool keyed = !m.compression;
            // The key is set on the shared encoder before Encrypt, and the same key is written
            // after the prefix byte.
            if (keyed) ZP::GetEncodeMgr().GetEncoder(m.method)->SetKey(kKey.data(), 16);
            char* coded = nullptr;
            uint32_t length = 0;
            bool ok = m.compression ? ZP::Compress(m.method, &coded, &length, plain.data(),
                                                   static_cast<uint32_t>(plain.size()), prefix)
                                    : ZP::Encrypt(m.method, &coded, &length, plain.data(),
                                                  static_cast<uint32_t>(plain.size()), prefix);
            // A method that fails skips its seed and its round-trip seed for that text.
            if (!ok) continue;
            std::string seed;
            // The selector is in the low bits and 0x10 marks a keyed method; aes gives 3 | 0x10 =
            // 0x13. After it come the plain size, the prefix byte, the key if keyed, then the
            // coded bytes.
            seed.push_back(static_cast<char>(m.selector | (keyed ? 0x10 : 0)));
            AppendU32(seed, static_cast<uint32_t>(plain.size()));
            seed.push_back(static_cast<char>(prefix));
            if (keyed) seed += kKey;
            seed.append(coded, length);
            // Freed only after `append` has copied the coded bytes into the seed.
            ZP::FreeBuffer(coded);
            std::wstring name = platform::text::Utf8ToWide(std::string(m.name) + "-" + std::to_string(p));
            written += WriteSeed(corpus + L"/codec/" + name, seed);
            // The same plain text as a round trip (the target does none for LZMA).
            if (m.method == ZP::kZipLzma && m.compression) continue;
            std::string trip;
            // The round-trip seed adds 0x08, writes 0 as the size and carries the plain text
            // instead of coded bytes; xor gives 4 | 0x08 | 0x10 = 0x1C.
            trip.push_back(static_cast<char>(m.selector | 0x08 | (keyed ? 0x10 : 0)));
            AppendU32(trip, 0);
            trip.push_back(static_cast<char>(prefix));
            if (keyed) trip += kKey;
            trip += plain;
            written += WriteSeed(corpus + L"/codec/" + name + L"-trip", trip);
            if (m.method == ZP::kZipZlib && m.compression)
            {
                // The download's stream decoder over the same stream (without the prefix).
                char* stream = nullptr;
                uint32_t streamLength = 0;
                if (ZP::Compress(m.method, &stream, &streamLength, plain.data(),
                                 static_cast<uint32_t>(plain.size()), 0))
                {
                    // Selectors 6 and 7 each get a seed with a size field of 100, a zero prefix
                    // byte and the unprefixed zlib stream, named for example "stream-7-1".
                    for (int selector : {6, 7})
                    {
                        std::string s;
                        s.push_back(static_cast<char>(selector));
                        AppendU32(s, 100);
                        s.push_back(0);
                        s.append(stream, streamLength);
                        written += WriteSeed(corpus + L"/codec/stream-" + std::to_wstring(selector) + L"-" +
                                                 std::to_wstring(p),
                                             s);
                    }
                    ZP::FreeBuffer(stream);
                }
            }
        }

    // A damaged record's backup: its raw bytes, then the trailer.
    ZP::CFileInfo record;
    // The size of 16 matches the 16 bytes of "sixteen raw byte" written below as the record's raw
    // contents.
    record.SetName(L"KVGame/CookedPC/Map0/Package000.upk");
    record.base.Loc = ZP::kLocPak;
    record.base.size = record.base.OrgSize = 16;
    record.base.FileTime = 1700000000;
    record.FillDateTimeIfEmpty();
    std::wstring backup = corpus + L"/repair_list/backup-trailer";
    written += WriteSeed(backup, "sixteen raw byte");
    // The trailer goes onto the file just written, so the raw bytes must be written first. On
    // failure the run exits with 1, and the raw-only file stays behind.
    if (ZP::CPakRepair::Get().AppendTrailer(&record, backup, 14004) != ZP::kResultOk)
    {
        std::fprintf(stderr, "fuzz_seed_writer: cannot write the trailer\n");
        return 1;
    }

    // The manifest target: a manifest with a delta entry, and a delta with its base (input layouts
    // in ManifestFuzz.cpp).
    ZP::sManifest manifest;
    manifest.listVersion = 1765000000;
    manifest.tree = "velmora";
    manifest.list = "Binaries/VelmoraGame.ini\t40\n";
    manifest.entries.push_back({ZP::ContentHash("[Game]"), {{32, 0x12345678, 20}}});
    std::string manifestBytes;
    if (ZP::WriteManifest(manifest, manifestBytes) != ZP::kResultOk) return 1;
    // The leading 0 byte selects the manifest branch of the manifest target.
    written += WriteSeed(corpus + L"/manifest/manifest", std::string(1, '\0') + manifestBytes);
    // The base is the 36-byte first plain text twice, so 72 bytes. Inserting 10 characters at
    // offset 10 makes the target 82 bytes.
    const std::string base = plains[0] + plains[0];
    std::string target = base;
    target.insert(10, "Window=1\r\n");
    std::string delta;
    if (ZP::MakeDelta(base, target, {}, delta) != ZP::kResultOk) return 1;
    std::string seed(1, '\1');
    // The header is 1, then 72 and 82, so the target's base-length cut keeps the whole base and 82
    // is far below its 1 MiB limit.
    AppendU32(seed, static_cast<uint32_t>(base.size()));
    AppendU32(seed, static_cast<uint32_t>(target.size()));
    written += WriteSeed(corpus + L"/manifest/delta", seed + base + delta);

    // The count holds only the writes that succeeded.
    std::printf("fuzz_seed_writer: %d seeds\n", written);
    return 0;
}
