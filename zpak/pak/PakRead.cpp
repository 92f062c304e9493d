// Reading, verifying and extracting stored files.
#include "platform/fs/FileSystem.h"
#include "zpak/codec/EncodeMgr.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/PathSafety.h"
#include "zpak/common/Stopper.h"
#include "zpak/crc/Crc32.h"
#include "zpak/file/File.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/pak/Pak.h"

#include <memory>
#include <vector>

namespace ZP
{
namespace
{
// Pairs AllocBuffer with FreeBuffer, so a buffer is released on every early return in ReadFileData
// and ExtractFile.
struct sBufferDeleter
{
    void operator()(char* p) const { FreeBuffer(p); }
};
using BufferPtr = std::unique_ptr<char, sBufferDeleter>;

void ReportBroken(const CFileInfo* record, int code)
{
    Notify(GetNotifyHooks().brokenFile, record, code);
}

// Where a record may be written: inside the folder, or nowhere (logged).
std::wstring TargetFor(const std::wstring& folder, const std::wstring& name, const char* where)
{
    // An empty result means the name would leave the folder; each caller treats empty as
    // kErrorInvalidFileName.
    std::wstring target = PathInside(folder, name);
    if (target.empty())
    {
        LogWarnF(L"refused name : %s", name.c_str());
        ZP_LOG_ERROR(kErrorInvalidFileName, where);
    }
    return target;
}

} // namespace

int CPak::VerifyStored(const CFileInfo* record)
{
    if (!record) return kErrorInvalidPointer;
    const bool transformed = record->base.zip != 0 || record->base.enc != 0;
    // Stored bytes are checked against the Zip values when the data is compressed or encrypted,
    // and against the Org values when it is plain.
    const uint32_t expectedCrc = transformed ? record->base.ZipCrc : record->base.OrgCrc;
    const uint32_t expectedSum = transformed ? record->base.ZipSum : record->base.OrgSum;
    // A zero CRC or sum is treated as having no check values at all.
    if (!record->HasCrc() || expectedCrc == 0 || expectedSum == 0) return kErrorNoCrc;
    int32_t sum = 0;
    uint32_t crc = 0;
    // The data is read in 1 MiB pieces: a 2.5 MiB record is read as 1 MiB, 1 MiB, then 0.5 MiB,
    // with the CRC and sum carried across pieces.
    std::vector<char> piece(1 << 20);
    uint32_t done = 0;
    if (!SeekTo(record->base.FilePos)) return kErrorFileRead;
    while (done < record->base.size)
    {
        if (CStopper::IsStopRequested()) return kErrorStopped;
        uint32_t want = record->base.size - done < piece.size() ? record->base.size - done
                                                                : static_cast<uint32_t>(piece.size());
        uint32_t got = m_file->Read(piece.data(), want);
        // A read that returns nothing before size is reached means the record runs past the data
        // that can be read, and this is reported as a mismatch.
        if (got == 0) return kErrorCrcMismatch;
        crc = CCrc32::Get().Update(piece.data(), got, crc, &sum);
        done += got;
    }
    if (crc != expectedCrc) return kErrorCrcMismatch;
    if (static_cast<uint32_t>(sum) != expectedSum) return kErrorSumMismatch;
    return kResultOk;
}

int CPak::CheckRecord(const CFileInfo& record, bool skipEncrypted, bool bytesChecked)
{
    const sFileInfoBase& b = record.base;
    // A record without bytes has nothing that could be damaged, but it must describe an empty file.
    if (b.size == 0) return b.OrgSize == 0 ? kResultOk : kErrorDataSize;
    // Stored data never lies inside the header or the info table: the record itself is garbage.
    if (b.FilePos <= m_tableEnd) return kErrorPakBroken;
    const bool plain = b.zip == 0 && b.enc == 0;
    // What the record promises must be what a reader can produce: plain bytes are the file, and a
    // compressed file unpacks to its own size, small enough to decode in one buffer.
    if (plain ? b.size != b.OrgSize
              : (b.zip != 0 && b.unzipsize != b.OrgSize) ||
                    (b.size < kLargeFileBytes && b.OrgSize > kMaxDecodedBytes))
        return kErrorDataSize;
    // bytesChecked lets a caller that already verified the stored bytes skip this second full
    // read.
    int r = bytesChecked ? kResultOk : VerifyStored(&record);
    // Other codes, such as kErrorNoCrc, fall through, so a record without check values is still
    // checked by decoding it.
    if (r == kErrorCrcMismatch || r == kErrorSumMismatch || r == kErrorStopped || r == kErrorFileRead)
        return r;
    if (plain || (skipEncrypted && b.enc != 0))
        return kResultOk; // decoding would only repeat the check just made over the same bytes
    char* data = nullptr;
    uint32_t length = 0;
    // The decode through ReadFileData also checks the result against OrgCrc and OrgSum when the
    // record has them.
    r = ReadFileData(&record, true, &data, &length);
    if (r == kResultOk)
    {
        FreeBuffer(data);
        return length == b.OrgSize ? kResultOk : kErrorDataSize;
    }
    // 14003: too large to decode in memory; its stored bytes were checked above.
    return r == kErrorInvalidPointer ? kResultOk : r;
}

int CPak::ReadFileData(const CFileInfo* record, bool keep, char** buffer, uint32_t* length)
{
    // Size zero and sizes of kLargeFileBytes or more are refused, because the whole record is
    // decoded in memory.
    if (!record || !buffer || !length || record->base.size == 0 || record->base.size >= kLargeFileBytes)
        return kErrorInvalidPointer;
    if (record->HasCrc())
    {
        int verified = VerifyStored(record);
        if (verified != kResultOk)
        {
            ReportBroken(record, kErrorCrcMismatch);
            return verified;
        }
    }
    BufferPtr data(AllocBuffer(record->base.size));
    if (!data || !ReadAt(record->base.FilePos, data.get(), record->base.size)) return kErrorFileRead;
    uint32_t current = record->base.size;
    // Decryption runs first and yields EncSize bytes. Decompression then works on that result and
    // yields unzipsize bytes.
    if (record->base.enc != 0)
    {
        char* plain = nullptr;
        // Only the low byte of enc selects the decryption method; zip is treated the same way
        // below.
        if (!Decrypt(static_cast<int>(record->base.enc & 0xFF), &plain, record->base.EncSize, data.get(),
                     current))
            return kErrorDecrypt;
        data.reset(plain);
        current = record->base.EncSize;
    }
    if (current > 0 && record->base.zip != 0)
    {
        char* plain = nullptr;
        if (!Decompress(static_cast<int>(record->base.zip & 0xFF), &plain, record->base.unzipsize, data.get(),
                        current))
        {
            ReportBroken(record, kErrorDecompress);
            return kErrorDecompress;
        }
        data.reset(plain);
        current = record->base.unzipsize;
    }
    // The final check compares the decoded bytes with the original file's CRC and sum.
    if (current > 0 && record->HasCrc())
    {
        int32_t sum = 0;
        uint32_t crc = CCrc32::Get().Update(data.get(), current, 0, &sum);
        if (crc != record->base.OrgCrc || static_cast<uint32_t>(sum) != record->base.OrgSum)
        {
            ReportBroken(record, kErrorCrcMismatch);
            return kErrorCrcMismatch;
        }
    }
    *length = current;
    // With keep, ownership of the buffer passes to the caller, who must release it with
    // FreeBuffer. Without keep, the bytes are copied into the caller's buffer.
    if (keep)
        *buffer = data.release();
    else
    {
        // The caller's buffer holds OrgSize bytes: never write more than that.
        if (current > record->base.OrgSize || !*buffer) return kErrorDataSize;
        std::copy(data.get(), data.get() + current, *buffer);
    }
    return kResultOk;
}

// Writes the stored bytes exactly as they are, with no decoding and no CRC check. keepPath false
// keeps only the file name.
int CPak::ExtractRaw(const CFileInfo* record, const std::wstring& targetFolder, bool keepPath)
{
    if (!record) return kErrorInvalidPointer;
    std::wstring target = TargetFor(
        targetFolder, keepPath ? record->Name() : GetFileNameWithExt(record->Name()), "CPak::ExtractRaw");
    if (target.empty()) return kErrorInvalidFileName;
    CFile out;
    if (out.Open(target.c_str(), kModeCreate, 0) != kResultOk) return kErrorFileCreate;
    std::vector<char> piece(kMoveChunk);
    uint32_t done = 0;
    if (!SeekTo(record->base.FilePos)) return kErrorFileRead;
    while (done < record->base.size)
    {
        if (CStopper::IsStopRequested()) return kErrorStopped;
        uint32_t want = record->base.size - done < kMoveChunk ? record->base.size - done : kMoveChunk;
        uint32_t got = m_file->Read(piece.data(), want);
        if (got == 0) return kErrorFileRead;
        if (out.Write(piece.data(), got) != got) return kErrorFileWrite;
        done += got;
        // Progress is reported after each kMoveChunk piece, measured in stored bytes.
        Notify(GetNotifyHooks().byteProgress, static_cast<uint64_t>(record->base.size),
               static_cast<uint64_t>(done));
    }
    return kResultOk;
}

int CPak::ExtractFile(const CFileInfo* record, const std::wstring& targetFolder)
{
    if (!record) return kErrorInvalidPointer;
    if (record->base.size == 0 && record->base.OrgSize != 0)
    {
        // No bytes were stored for content the record promises: an empty file would be a lie.
        ZP_LOG_ERROR(kErrorDataSize, "CPak::ExtractFile");
        return kErrorDataSize;
    }
    std::wstring target = TargetFor(targetFolder, record->Name(), "CPak::ExtractFile");
    if (target.empty()) return kErrorInvalidFileName;
    const bool plain = record->base.zip == 0 && record->base.enc == 0;
    // Empty, very large and plain records take the streaming paths. A transformed record of
    // kLargeFileBytes or more is written in its stored form by ExtractRaw.
    if (record->base.size == 0 || record->base.size >= kLargeFileBytes || plain)
    {
        // Stored as it is: streamed in one pass, checked against its values on the way, instead
        // of verified and then read again into one buffer.
        int copied = plain ? ExtractStreamed(record, target) : ExtractRaw(record, targetFolder, true);
        CFile out;
        // The helpers close their own output file, so the file is reopened here just to set its
        // timestamp. A failed reopen leaves the file intact but untimed.
        if (copied == kResultOk && out.Open(target.c_str(), kModeReadWrite, 0) == kResultOk)
            out.SetLastWriteTime(static_cast<time_t>(record->base.FileTime));
        return copied;
    }
    char* data = nullptr;
    uint32_t length = 0;
    int r = ReadFileData(record, true, &data, &length);
    if (r != kResultOk)
    {
        ZP_LOG_ERROR(r, "CPak::ExtractFile");
        return r;
    }
    BufferPtr owned(data);
    CFile out;
    if (out.Open(target.c_str(), kModeCreate, 0) != kResultOk) return kErrorFileCreate;
    bool ok = length == 0 || out.Write(owned.get(), length) == length;
    Notify(GetNotifyHooks().byteProgress, static_cast<uint64_t>(record->base.size),
           static_cast<uint64_t>(length));
    out.SetLastWriteTime(static_cast<time_t>(record->base.FileTime));
    return ok ? kResultOk : kErrorFileWrite;
}

int CPak::ExtractStreamed(const CFileInfo* record, const std::wstring& target)
{
    CFile out;
    if (out.Open(target.c_str(), kModeCreate, 0) != kResultOk) return kErrorFileCreate;
    if (!SeekTo(record->base.FilePos)) return kErrorFileRead;
    constexpr uint32_t kPiece = 1u << 20;
    // The buffer is capped at the record size, so a small file does not allocate a full megabyte,
    // and an empty record allocates nothing.
    std::vector<char> piece(record->base.size < kPiece ? record->base.size : kPiece);
    uint32_t crc = 0;
    int32_t sum = 0;
    uint32_t done = 0;
    while (done < record->base.size)
    {
        if (CStopper::IsStopRequested()) return kErrorStopped;
        uint32_t want = record->base.size - done < kPiece ? record->base.size - done : kPiece;
        uint32_t got = m_file->Read(piece.data(), want);
        if (got == 0) return kErrorFileRead;
        if (out.Write(piece.data(), got) != got) return kErrorFileWrite;
        crc = CCrc32::Get().Update(piece.data(), got, crc, &sum);
        done += got;
        Notify(GetNotifyHooks().byteProgress, static_cast<uint64_t>(record->base.size),
               static_cast<uint64_t>(done));
    }
    // The CRC is computed over the same pieces as they are written, and it matches OrgCrc only
    // because plain bytes are the file itself.
    if (record->HasCrc() && (crc != record->base.OrgCrc || static_cast<uint32_t>(sum) != record->base.OrgSum))
    {
        out.Close();
        // On a mismatch the output is closed and deleted, so no damaged file is left behind.
        DeleteFile(target);
        ReportBroken(record, kErrorCrcMismatch);
        ZP_LOG_ERROR(kErrorCrcMismatch, "CPak::ExtractFile");
        return kErrorCrcMismatch;
    }
    return kResultOk;
}

bool CPak::CopyLooseFile(const CFileInfo* record, const std::wstring& targetFolder)
{
    // Only loose records with a safe relative name are copied.
    if (!record || record->base.Loc != kLocLoose || !IsSafeRelativeName(record->Name())) return false;
    std::wstring target = TargetFor(targetFolder, record->Name(), "CPak::CopyLooseFile");
    // A loose record's file lives in the game folder, beside the pak: not in whatever folder the
    // process runs in.
    std::wstring folder = GetFolderPart(BackslashToSlash(m_path));
    std::wstring source = PathInside(folder.empty() ? std::wstring(L".") : folder, record->Name());
    if (target.empty() || source.empty() || !FileExists(source)) return false;
    CreateParentFolders(target);
    return CopyFile(source, target, true);
}

int CPak::ExtractAll(const std::wstring& targetFolder)
{
    // An empty target folder falls back to DefaultFolder, and the path uses forward slashes
    // throughout.
    std::wstring folder = BackslashToSlash(targetFolder.empty() ? DefaultFolder(L"") : targetFolder);
    if (!FolderExists(folder)) CreateFolderTree(folder);
    sNotifyHooks& hooks = GetNotifyHooks();
    uint32_t count = static_cast<uint32_t>(m_index.Count());
    Notify(hooks.extractStart, count);
    uint32_t index = 0;
    // The loop runs over a copy of the index's record pointers.
    std::vector<CFileInfo*> records = m_index.AllRecords().Raw();
    for (CFileInfo* r : records)
    {
        // index counts every entry, skipped ones included, so extractProgress can reach count.
        ++index;
        // Stopped, the extraction failed like any other (the caller hears kErrorUnpack).
        if (CStopper::IsStopRequested()) return kErrorUnpack;
        if (!r || r->base.deleted != 0) continue;
        Notify(hooks.extractFileBegin, r->Name().c_str());
        bool ok = true;
        // Records that are neither in the pak nor loose are passed over but still reported as
        // extracted.
        if (r->base.Loc == kLocPak)
            ok = ExtractFile(r, folder) == kResultOk;
        else if (r->base.Loc == kLocLoose)
            ok = CopyLooseFile(r, folder);
        if (!ok)
        {
            LogWarnF(L"extract failed : %s", r->Name().c_str());
            // The caller learns what is wrong with the record, not only that extraction stopped.
            int code = r->base.Loc == kLocPak ? CheckRecord(*r, false) : kErrorFileMissing;
            return code == kResultOk ? kErrorUnpack : code;
        }
        Notify(hooks.extractFileEnd, r->Name().c_str(), static_cast<uint64_t>(r->base.OrgSize));
        Notify(hooks.extractProgress, count, index);
    }
    Notify(hooks.extractEnd);
    return kResultOk;
}

int CPak::OpenAndExtract(const std::wstring& path, const std::wstring& targetFolder)
{
    sNotifyHooks& hooks = GetNotifyHooks();
    Notify(hooks.statusText, L"팩 파일 열기.");
    // The pak is opened read-only for extraction.
    if (Open(path, false) != kResultOk || !IsOpen())
    {
        Notify(hooks.failureText, L"팩 파일 열기 실패.");
        return kErrorFileOpen;
    }
    if (m_damage.Any())
    {
        // Extracting what happens to be readable would pass a partial game off as a whole one.
        Notify(hooks.failureText, L"팩 파일 열기 실패.");
        ZP_LOG_ERROR(kErrorPakBroken, "CPak::OpenAndExtract");
        // Every exit path after a successful open closes the pak, which lets CPakMgr::Unpack reuse
        // one CPak for each volume.
        Close();
        return kErrorPakBroken;
    }
    Notify(hooks.statusText, L"지정 위치에 팩 풀기 시작.");
    if (int r = ExtractAll(targetFolder); r != kResultOk)
    {
        Notify(hooks.failureText, L"지정 위치에 팩 풀기 실패.");
        Close();
        return r;
    }
    Close();
    return kResultOk;
}

} // namespace ZP
