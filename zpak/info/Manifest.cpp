#include "zpak/info/Manifest.h"

#include "zpak/codec/ZipMgr.h"
#include "zpak/delta/Delta.h"
#include "zpak/info/FileInfo.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <zstd.h>

#include <cstring>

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

bool ReadBody(std::string_view body, sManifest& manifest)
{
    CReader reader(body);
    uint64_t count = 0;
    if (!reader.U32(manifest.listVersion) || !reader.Bytes(manifest.tree) || !reader.Bytes(manifest.list) ||
        !reader.Varint(count))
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
    PutBytes(body, manifest.list);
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
    std::string body;
    if (whole)
    {
        const std::string_view frame = bytes.substr(sizeof kMagic);
        const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
        whole = stated != ZSTD_CONTENTSIZE_ERROR && stated != ZSTD_CONTENTSIZE_UNKNOWN &&
                stated <= kManifestLargest &&
                ZSTD_findFrameCompressedSize(frame.data(), frame.size()) == frame.size();
        if (whole)
        {
            body.resize(static_cast<size_t>(stated));
            const size_t made = ZSTD_decompress(body.data(), body.size(), frame.data(), frame.size());
            whole = !ZSTD_isError(made) && made == body.size() && ReadBody(body, read);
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
