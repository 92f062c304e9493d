#include "zpak/info/Manifest.h"

#include "zpak/codec/ZipMgr.h"
#include "zpak/delta/Delta.h"
#include "zpak/info/FileInfo.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ZP
{
namespace
{
constexpr char kMagic[4] = {'V', 'M', 'F', '1'};

void PutVarint(std::string& out, uint64_t value)
{
    while (value >= 0x80)
    {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void PutBytes(std::string& out, std::string_view bytes)
{
    PutVarint(out, bytes.size());
    out.append(bytes);
}

// Reads from bytes that came from a server: every read is checked against what is left, so a
// hostile manifest ends the reading, never the reader.
class CReader
{
public:
    explicit CReader(std::string_view bytes) : m_bytes(bytes) {}
    bool Varint(uint64_t& value)
    {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7)
        {
            if (m_at >= m_bytes.size()) return false;
            const auto byte = static_cast<uint8_t>(m_bytes[m_at++]);
            value |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return true;
        }
        return false;
    }
    bool U32(uint32_t& value)
    {
        if (m_bytes.size() - m_at < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[m_at + i])) << (8 * i);
        m_at += 4;
        return true;
    }
    bool Small(uint32_t& value)
    {
        uint64_t wide = 0;
        if (!Varint(wide) || wide > UINT32_MAX) return false;
        value = static_cast<uint32_t>(wide);
        return true;
    }
    bool Bytes(std::string& out)
    {
        uint64_t size = 0;
        if (!Varint(size) || size > m_bytes.size() - m_at) return false;
        out.assign(m_bytes.substr(m_at, size));
        m_at += size;
        return true;
    }
    // The next size bytes in place, for a caller that only reads them.
    bool View(size_t size, std::string_view& out)
    {
        if (m_bytes.size() - m_at < size) return false;
        out = m_bytes.substr(m_at, size);
        m_at += size;
        return true;
    }
    bool Raw(uint8_t* out, size_t size)
    {
        if (m_bytes.size() - m_at < size) return false;
        std::memcpy(out, m_bytes.data() + m_at, size);
        m_at += size;
        return true;
    }
    size_t Left() const { return m_bytes.size() - m_at; }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

// The list travels with its record table turned into columns: byte k of every record, then byte
// k + 1. Records of one list share most bytes at each offset (name padding, flags, the high bytes
// of sizes and times), so the columns compress to about two thirds of the rows. A list of any
// other shape travels as it is.
enum eListForm : uint8_t
{
    kListAsIs = 0,
    kListColumns = 1,
};

void PutList(std::string& out, std::string_view list)
{
    size_t start = 0;
    uint32_t count = 0;
    if (!CFileInfoUtil::FindRecordTable(list, start, count))
    {
        out.push_back(static_cast<char>(kListAsIs));
        PutBytes(out, list);
        return;
    }
    out.push_back(static_cast<char>(kListColumns));
    PutBytes(out, list.substr(0, start));
    PutVarint(out, count);
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(count) * kRecordWithNameBytes);
    char* columns = out.data() + at;
    for (size_t r = 0; r < count; ++r)
        for (size_t b = 0; b < kRecordWithNameBytes; ++b)
            columns[b * count + r] = list[start + r * kRecordWithNameBytes + b];
    PutBytes(out, list.substr(start + static_cast<size_t>(count) * kRecordWithNameBytes));
}

bool ReadList(CReader& reader, std::string& list)
{
    uint8_t form = 0;
    if (!reader.Raw(&form, 1)) return false;
    if (form == kListAsIs) return reader.Bytes(list);
    std::string head, tail;
    std::string_view columns;
    uint64_t count = 0;
    if (form != kListColumns || !reader.Bytes(head) || !reader.Varint(count) ||
        count > reader.Left() / kRecordWithNameBytes)
        return false;
    const size_t records = static_cast<size_t>(count);
    if (!reader.View(records * kRecordWithNameBytes, columns) || !reader.Bytes(tail)) return false;
    list = std::move(head);
    const size_t table = list.size();
    // Cleared once; most columns of a block are zeros (the padding of the names, the high bytes of
    // their UTF-16 characters) and are left so. A few records at a time: their bytes of one column
    // lie side by side, and the rows they land in stay in the cache.
    list.resize(table + columns.size());
    char* rows = list.data() + table;
    constexpr size_t kBlock = 64;
    for (size_t first = 0; first < records; first += kBlock)
    {
        const size_t n = std::min(kBlock, records - first);
        char* block = rows + first * kRecordWithNameBytes;
        for (size_t b = 0; b < kRecordWithNameBytes; ++b)
        {
            const char* column = columns.data() + b * records + first;
            uint64_t any = 0;
            size_t r = 0;
            for (; r + 8 <= n; r += 8)
            {
                uint64_t word;
                std::memcpy(&word, column + r, 8);
                any |= word;
            }
            for (; r < n; ++r)
                any |= static_cast<uint8_t>(column[r]);
            if (any == 0) continue;
            for (r = 0; r < n; ++r)
                block[r * kRecordWithNameBytes + b] = column[r];
        }
    }
    list += tail;
    return true;
}

bool ReadBody(std::string_view body, sManifest& manifest)
{
    CReader reader(body);
    uint64_t count = 0;
    if (!reader.U32(manifest.listVersion) || !reader.Bytes(manifest.tree) ||
        !ReadList(reader, manifest.list) || !reader.Varint(count))
        return false;
    // Every entry takes at least its hash and a count: a stated number beyond that is a lie.
    if (count > reader.Left() / (sizeof(sContentHash::bytes) + 1)) return false;
    manifest.entries.resize(static_cast<size_t>(count));
    for (auto& entry : manifest.entries)
    {
        uint64_t deltas = 0;
        if (!reader.Raw(entry.hash.bytes.data(), entry.hash.bytes.size()) || !reader.Varint(deltas))
            return false;
        if (deltas > reader.Left() / 6) return false;
        entry.deltas.resize(static_cast<size_t>(deltas));
        for (auto& delta : entry.deltas)
        {
            if (!reader.Small(delta.baseSize) || !reader.U32(delta.baseCrc) || !reader.Small(delta.size))
                return false;
        }
    }
    return reader.Left() == 0;
}
} // namespace

int WriteManifest(const sManifest& manifest, std::string& bytes)
{
    std::string body;
    PutU32(body, manifest.listVersion);
    PutBytes(body, manifest.tree);
    PutList(body, manifest.list);
    PutVarint(body, manifest.entries.size());
    for (const auto& entry : manifest.entries)
    {
        body.append(reinterpret_cast<const char*>(entry.hash.bytes.data()), entry.hash.bytes.size());
        PutVarint(body, entry.deltas.size());
        for (const auto& delta : entry.deltas)
        {
            PutVarint(body, delta.baseSize);
            PutU32(body, delta.baseCrc);
            PutVarint(body, delta.size);
        }
    }
    bytes.assign(kMagic, sizeof kMagic);
    const size_t bound = ZSTD_compressBound(body.size());
    bytes.resize(sizeof kMagic + bound);
    // The frame carries its checksum: a damaged manifest is told apart from a forged one before the
    // signature is looked at.
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    size_t written = cctx ? ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 19) : 0;
    if (cctx && !ZSTD_isError(written)) written = ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
    if (cctx && !ZSTD_isError(written))
        written = ZSTD_compress2(cctx, bytes.data() + sizeof kMagic, bound, body.data(), body.size());
    if (cctx) ZSTD_freeCCtx(cctx);
    if (!cctx || ZSTD_isError(written))
    {
        bytes.clear();
        ZP_LOG_ERROR(kErrorDeltaBad, "WriteManifest");
        return kErrorDeltaBad;
    }
    bytes.resize(sizeof kMagic + written);
    return kResultOk;
}

int ReadManifest(std::string_view bytes, sManifest& manifest)
{
    manifest = {};
    sManifest read;
    bool whole = bytes.size() > sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0;
    if (whole)
    {
        const std::string_view frame = bytes.substr(sizeof kMagic);
        const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
        whole = stated != ZSTD_CONTENTSIZE_ERROR && stated != ZSTD_CONTENTSIZE_UNKNOWN &&
                stated <= kManifestLargest &&
                ZSTD_findFrameCompressedSize(frame.data(), frame.size()) == frame.size();
        if (whole)
        {
            // Not zero-filled first: the frame writes every byte of it.
            const size_t size = static_cast<size_t>(stated);
            std::unique_ptr<char[]> plain(new char[size == 0 ? 1 : size]);
            const size_t made = ZSTD_decompress(plain.get(), size, frame.data(), frame.size());
            whole =
                !ZSTD_isError(made) && made == size && ReadBody(std::string_view(plain.get(), size), read);
        }
    }
    if (!whole)
    {
        ZP_LOG_ERROR(kErrorManifestBad, "ReadManifest");
        return kErrorManifestBad;
    }
    manifest = std::move(read);
    return kResultOk;
}

bool TakesDeltas(const CFileInfo& record)
{
    return record.base.Loc == kLocPak && record.base.zip != kZipLzma &&
           record.base.OrgSize <= kDeltaLargestFile;
}
} // namespace ZP
