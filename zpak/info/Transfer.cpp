// The four routines that move one file's data between file objects, computing and checking the
// integrity values on the way.
#include "platform/net/HttpReader.h"
#include "zpak/codec/EncodeMgr.h"
#include "zpak/codec/InflateStream.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/Stopper.h"
#include "zpak/common/ZpakLimits.h"
#include "zpak/crc/Crc32.h"
#include "zpak/file/FileBase.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/info/FileInfoUtil.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ZP
{
namespace
{
using limits::kMemoryPiece;
constexpr int kAttempts = limits::kTransferAttempts;

struct sBufferDeleter
{
    void operator()(char* p) const { FreeBuffer(p); }
};
using BufferPtr = std::unique_ptr<char, sBufferDeleter>;

bool BothOpen(IFileBase* a, IFileBase* b)
{
    return a && b && a->IsOpened() && b->IsOpened();
}

// Byte progress of a transfer from a server, through the run's hook.
class CByteProgress : public ICopyListener
{
public:
    void OnPiece(uint32_t total, uint32_t done, uint32_t) override
    {
        Notify(GetNotifyHooks().byteProgress, static_cast<uint64_t>(total), static_cast<uint64_t>(done));
    }
};

// The destination file from its start position on, written with the plain bytes of a zlib stream
// decoded as it arrives, with the CRC-32 of both sides. The plain CRC-32 is taken of exactly the
// bytes the file accepted, which is why no read-back follows: reading back right after the write
// would come from the page cache and only repeat this check.
class CDecodeFileTarget : public ICopyTarget
{
public:
    CDecodeFileTarget(IFileBase* file, uint32_t base, uint32_t plainLength, bool withAdler,
                      CInflateStream& inflater)
        : m_file(file), m_base(base), m_plainLength(plainLength), m_withAdler(withAdler), m_inflater(inflater)
    {
    }
    bool Restart() override
    {
        zipCrc = plainCrc = 0;
        written = 0;
        return m_inflater.Reset(m_withAdler) && m_file->Seek(m_base) == m_base;
    }
    bool Write(const char* data, uint32_t count) override
    {
        zipCrc = CCrc32::Get().Update(data, count, zipCrc);
        return m_inflater.Feed(data, count, &CDecodeFileTarget::TakePlain, this);
    }
    bool Complete() const { return m_inflater.Complete() && written == m_plainLength; }

    uint32_t zipCrc = 0;
    uint32_t plainCrc = 0;
    uint32_t written = 0;

private:
    static bool TakePlain(void* context, const char* data, uint32_t count)
    {
        auto* self = static_cast<CDecodeFileTarget*>(context);
        // More than the record promises is not this file, whatever the stream says.
        if (count > self->m_plainLength - self->written) return false;
        if (self->m_file->Write(data, count) != count) return false;
        self->plainCrc = CCrc32::Get().Update(data, count, self->plainCrc);
        self->written += count;
        return true;
    }

    IFileBase* m_file;
    uint32_t m_base;
    uint32_t m_plainLength;
    bool m_withAdler;
    CInflateStream& m_inflater;
};

// The destination file from its start position on, with the CRC-32 of what was written.
class CCrcFileTarget : public ICopyTarget
{
public:
    CCrcFileTarget(IFileBase* file, uint32_t base) : m_file(file, base, false) {}
    bool Restart() override
    {
        crc = 0;
        return m_file.Restart();
    }
    bool Write(const char* data, uint32_t count) override
    {
        if (!m_file.Write(data, count)) return false;
        crc = CCrc32::Get().Update(data, count, crc);
        return true;
    }

    uint32_t crc = 0;

private:
    CFileCopyTarget m_file;
};
} // namespace

uint32_t CFileInfoUtil::CopyPlain(IFileBase* source, IFileBase* destination, uint32_t size, CFileInfo* record)
{
    if (!BothOpen(source, destination) || size == 0) return 0;
    constexpr uint32_t kPiece = limits::kCachePiece;
    const uint32_t chunk = size < kPiece ? size : kPiece;
    std::vector<char> buffer(chunk);
    CCrc32& crc32 = CCrc32::Get();
    sNotifyHooks& hooks = GetNotifyHooks();
    uint32_t total = 0;
    uint32_t crc = 0;
    int32_t sum = 0;
    while (total < size && !CStopper::IsStopRequested())
    {
        uint32_t want = size - total < chunk ? size - total : chunk;
        uint32_t got = source->Read(buffer.data(), want);
        if (got == 0) break;
        // A short write is a failed copy, not a shorter file.
        if (destination->Write(buffer.data(), got) != got) return 0;
        crc = crc32.Update(buffer.data(), got, crc, &sum);
        total += got;
        Notify(hooks.byteProgress, static_cast<uint64_t>(size), static_cast<uint64_t>(total));
    }
    if (record)
    {
        record->base.OrgCrc = record->base.ZipCrc = crc;
        record->base.OrgSum = record->base.ZipSum = static_cast<uint32_t>(sum);
        record->base.CrcSign = CRC_SIGN;
    }
    return total;
}

uint32_t CFileInfoUtil::StoreCoded(IFileBase* source, IFileBase* destination, uint32_t size,
                                   CFileInfo* record)
{
    if (!BothOpen(source, destination) || size == 0 || !record) return 0;
    BufferPtr plain(AllocBuffer(size));
    if (!plain || source->Read(plain.get(), size) != size) return 0;
    CCrc32& crc32 = CCrc32::Get();
    int32_t sum = 0;
    record->base.OrgCrc = crc32.Update(plain.get(), size, 0, &sum);
    record->base.OrgSum = static_cast<uint32_t>(sum);

    BufferPtr current = std::move(plain);
    uint32_t length = size;
    if (record->base.zip > 0)
    {
        char* packed = nullptr;
        uint32_t packedLength = 0;
        if (Compress(static_cast<int>(record->base.zip & 0xFF), &packed, &packedLength, current.get(),
                     length))
        {
            record->base.unzipsize = length;
            current.reset(packed);
            length = packedLength;
        }
        else
            record->base.zip = 0; // the record must say what is really stored
    }
    if (record->base.enc > 0)
    {
        char* sealed = nullptr;
        uint32_t sealedLength = 0;
        if (Encrypt(static_cast<int>(record->base.enc & 0xFF), &sealed, &sealedLength, current.get(), length))
        {
            record->base.EncSize = length;
            current.reset(sealed);
            length = sealedLength;
        }
        else
            record->base.enc = 0; // stored in the clear: say so, or the record could never be read
    }
    record->base.size = length;
    uint32_t written = destination->Write(current.get(), length);
    if (written != length) return 0;
    Notify(GetNotifyHooks().byteProgress, static_cast<uint64_t>(written), static_cast<uint64_t>(written));
    sum = 0;
    record->base.ZipCrc = crc32.Update(current.get(), length, 0, &sum);
    record->base.ZipSum = static_cast<uint32_t>(sum);
    record->base.CrcSign = CRC_SIGN;
    return written;
}

uint32_t CFileInfoUtil::DownloadDecode(IFileBase* source, IFileBase* destination, CFileInfo* record)
{
    if (!BothOpen(source, destination) || !record || record->base.size == 0) return 0;
    const uint32_t sourceStart = source->GetPosition();
    const uint32_t destinationStart = destination->GetPosition();
    const uint32_t size = record->base.size;
    const bool checked = record->HasCrc();
    // One decoder per call, not per thread: thread-local objects with destructors are destroyed
    // after their storage on mingw's worker threads, which crashed the parallel fetcher's exit.
    CInflateStream inflater;
    // zlib's Adler-32 is the only check of a record without CRC-32 values; otherwise it is skipped.
    CDecodeFileTarget target(destination, destinationStart, record->base.unzipsize, !checked, inflater);
    if (!target.Restart()) return 0;
    CByteProgress progress;
    // A failed attempt continues where the data stopped; data that fails its checks comes again whole.
    uint32_t held = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        int r = CopyResumable(source, target,
                              {.sourceBase = sourceStart, .held = held, .total = size, .block = kMemoryPiece},
                              &progress, &held);
        // A server too slow for this attempt is no faster for the next: the caller may have another.
        if (r == kErrorStopped || r == platform::net::kInternetTimeout) return 0;
        if (r != kResultOk)
        {
            // A stream that could not be decoded or written is not resumed: it starts over.
            if (r == kErrorFileWrite)
            {
                held = 0;
                if (!target.Restart()) return 0;
            }
            continue;
        }
        const bool good =
            target.Complete() &&
            (!checked || (target.zipCrc == record->base.ZipCrc && target.plainCrc == record->base.OrgCrc));
        // Only a packed record counts as verified (a loose file's caller marks it packed meanwhile).
        if (good && record->base.Loc == kLocPak)
        {
            Notify(GetNotifyHooks().byteProgress, static_cast<uint64_t>(target.written),
                   static_cast<uint64_t>(target.written));
            return target.written;
        }
        held = 0;
        if (!target.Restart()) return 0;
    }
    return 0;
}

bool CFileInfoUtil::DecodeBody(std::string_view body, const CFileInfo& record, uint32_t largest,
                               std::string& plain)
{
    const uint32_t size = record.base.size;
    const uint32_t plainLength = record.base.unzipsize;
    if (size == 0 || body.size() != size || plainLength > largest) return false;
    const bool checked = record.HasCrc();
    CCrc32& crc32 = CCrc32::Get();
    if (checked && crc32.Update(body.data(), size, 0) != record.base.ZipCrc) return false;
    CInflateStream inflater; // per call, as in DownloadDecode
    if (!inflater.Reset(!checked)) return false;
    struct sSink
    {
        std::string* out;
        uint32_t limit;
        uint32_t crc;
    } sink{&plain, plainLength, 0};
    plain.clear();
    plain.reserve(plainLength);
    auto take = [](void* context, const char* data, uint32_t count)
    {
        auto* s = static_cast<sSink*>(context);
        // More than the record promises is not this file, whatever the stream says.
        if (count > s->limit - s->out->size()) return false;
        s->out->append(data, count);
        s->crc = CCrc32::Get().Update(data, count, s->crc);
        return true;
    };
    if (!inflater.Feed(body.data(), size, take, &sink) || !inflater.Complete() || plain.size() != plainLength)
        return false;
    return !checked || sink.crc == record.base.OrgCrc;
}

uint32_t CFileInfoUtil::StoreDecoded(std::string_view plain, IFileBase* destination, const CFileInfo* record)
{
    if (!destination || !destination->IsOpened() || !record || plain.size() != record->base.unzipsize ||
        plain.empty())
        return 0;
    const uint32_t length = static_cast<uint32_t>(plain.size());
    if (destination->Write(plain.data(), length) != length) return 0;
    Notify(GetNotifyHooks().byteProgress, static_cast<uint64_t>(length), static_cast<uint64_t>(length));
    return length;
}

uint32_t CFileInfoUtil::DownloadRaw(IFileBase* source, IFileBase* destination, CFileInfo* record)
{
    if (!BothOpen(source, destination) || !record) return 0;
    const uint32_t sourceStart = source->GetPosition();
    const uint32_t destinationStart = destination->GetPosition();
    const uint32_t size = record->base.size;
    CCrcFileTarget target(destination, destinationStart);
    CByteProgress progress;
    // A failed attempt continues where the data stopped; data that fails its checks comes again whole.
    uint32_t held = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        if (destination->Seek(destinationStart + held) != destinationStart + held) return 0;
        int r = CopyResumable(source, target,
                              {.sourceBase = sourceStart, .held = held, .total = size, .block = kRawPiece},
                              &progress, &held);
        if (r == kErrorStopped || r == platform::net::kInternetTimeout) return 0;
        if (r != kResultOk) continue;
        const uint32_t crc = target.crc;
        held = 0;
        target.Restart();
        // The CRC-32 is of exactly the bytes the file accepted (see CDecodeFileTarget).
        if (record->HasCrc() && crc != record->base.ZipCrc) continue;
        return size;
    }
    return 0;
}

} // namespace ZP
