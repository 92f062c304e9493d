// ".info" list files and the list version record.
#include "platform/text/TextCodec.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/FileBase.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/log/ZpakLog.h"

#include <cstring>
#include <vector>

namespace ZP
{
namespace
{
// The start, table and end tags of a list file; LoadFileList checks only the start and end tags,
// and FindRecordTable checks the start and table tags.
const uint8_t kMagicStart[4] = {'F', 'I', 'L', 'S'};
const uint8_t kMagicTable[4] = {'F', 'I', 'L', 'Z'};
const uint8_t kMagicEnd[4] = {'F', 'I', 'L', 'E'};

bool WriteAll(IFileBase* file, const void* data, uint32_t size)
{
    // A zero size succeeds without calling Write; otherwise a partial write counts as failure.
    return size == 0 || file->Write(data, size) == size;
}

// Encodes with WriteU32, the counterpart of the ReadU32 that LoadFileList and FindRecordTable
// decode with.
bool WriteU32To(IFileBase* file, uint32_t v)
{
    uint8_t b[4];
    WriteU32(b, v);
    return WriteAll(file, b, 4);
}

// The result is always exactly units * 2 bytes, each unit low byte first: a shorter string is
// padded with zeros, a longer one is cut. For example, units 3 and "ab" give 61 00 62 00 00 00.
std::vector<uint8_t> Utf16Bytes(const std::u16string& s, uint32_t units)
{
    std::vector<uint8_t> out(static_cast<size_t>(units) * 2, 0);
    for (size_t i = 0; i < units && i < s.size(); ++i)
    {
        out[i * 2] = static_cast<uint8_t>(s[i]);
        out[i * 2 + 1] = static_cast<uint8_t>(s[i] >> 8);
    }
    return out;
}

// Reads a header string of units UTF-16 units; fails when the file cannot hold it.
bool ReadString(IFileBase* file, uint32_t units, std::u16string& out)
{
    // The size is taken in 64 bits so that a count near 2^32 cannot wrap, and it is checked
    // against the bytes left before anything is allocated, so a corrupt length fails instead of
    // reserving memory it cannot fill.
    uint64_t bytes = static_cast<uint64_t>(units) * 2;
    if (bytes > static_cast<uint64_t>(file->GetSize() - file->GetPosition())) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(bytes));
    if (file->Read(raw.data(), static_cast<uint32_t>(bytes)) != bytes) return false;
    out.assign(units, u'\0');
    for (size_t i = 0; i < units; ++i)
        out[i] = static_cast<char16_t>(raw[i * 2] | (raw[i * 2 + 1] << 8));
    return true;
}

// Closes the file on every call, logs only codes other than kResultOk, and hands the code back so
// that callers can end with return CloseWith(...).
int CloseWith(IFileBase* file, int code, const char* where)
{
    file->Close();
    if (code != kResultOk) ZP_LOG_ERROR(code, where);
    return code;
}
} // namespace

// The table offset counts the 20 fixed bytes plus two bytes per unit of len1 (offset 8) and len2
// (offset 12). For example, len1 5 and len2 0 put the table tag at 30, the count at 34 and the
// first record at 38.
bool CFileInfoUtil::FindRecordTable(std::string_view list, size_t& start, uint32_t& count)
{
    // The layout SaveFileList writes: start magic, four sizes, two strings, table magic, count,
    // the records, the header length and the end magic.
    auto u32 = [&](size_t at) { return ReadU32(reinterpret_cast<const uint8_t*>(list.data()) + at); };
    if (list.size() < 20 || std::memcmp(list.data(), kMagicStart, 4) != 0) return false;
    // Computed in 64 bits so that huge stated lengths cannot wrap past the bounds check.
    const uint64_t table = 20 + 2 * static_cast<uint64_t>(u32(8)) + 2 * static_cast<uint64_t>(u32(12));
    if (table + 8 > list.size() || std::memcmp(list.data() + table, kMagicTable, 4) != 0) return false;
    count = u32(static_cast<size_t>(table) + 4);
    start = static_cast<size_t>(table) + 8;
    // True only when the records plus the trailing 8 bytes (header length and end tag) end exactly
    // at the list's end; a short table or extra bytes both fail.
    return start + static_cast<uint64_t>(count) * kRecordWithNameBytes + 8 == list.size();
}

// Writes the whole layout from offset 0 and leaves the file open. Once one write fails, ok stays
// false and no later write is attempted, but listStart and listEnd still fire. Returns 1 on
// success.
int CFileInfoUtil::SaveFileList(IFileBase* file, sFileListSaveLoad* header)
{
    static const char* const kWhere = "CFileInfoUtil::SaveFileList";
    if (!file || !header || !header->list)
        return ZP_LOG_ERROR(kErrorInvalidPointer, kWhere), kErrorInvalidPointer;
    if (!file->IsOpened()) return ZP_LOG_ERROR(kErrorNotOpen, kWhere), kErrorNotOpen;
    const sFileListStringSize& s = header->sizes;
    file->Seek(0);
    bool ok = WriteAll(file, kMagicStart, 4) && WriteU32To(file, s.reserved) && WriteU32To(file, s.len1) &&
              WriteU32To(file, s.len2) && WriteU32To(file, s.len3);
    // Only string1 and string2 get payloads; len3 is written as a size with no bytes behind it.
    if (ok && s.len1)
    {
        std::vector<uint8_t> b = Utf16Bytes(header->string1, s.len1);
        ok = WriteAll(file, b.data(), static_cast<uint32_t>(b.size()));
    }
    if (ok && s.len2)
    {
        std::vector<uint8_t> b = Utf16Bytes(header->string2, s.len2);
        ok = WriteAll(file, b.data(), static_cast<uint32_t>(b.size()));
    }
    const vFileInfo& list = *header->list;
    ok = ok && WriteAll(file, kMagicTable, 4) && WriteU32To(file, static_cast<uint32_t>(list.Count()));
    sNotifyHooks& hooks = GetNotifyHooks();
    Notify(hooks.listStart, static_cast<uint32_t>(list.Count()));
    // One buffer holds the fixed record, then the name at kRecordBytes, so each record goes out in
    // one write.
    uint8_t record[kRecordWithNameBytes];
    uint64_t bytes = 0;
    uint32_t index = 0;
    for (const CFileInfo* r : list)
    {
        if (!ok) break;
        // index also counts null entries, which are skipped, so the progress notification still
        // reaches list.Count().
        ++index;
        if (!r) continue;
        r->WriteRecord(record);
        r->WriteName(record + kRecordBytes);
        ok = WriteAll(file, record, sizeof(record));
        bytes += sizeof(record);
        Notify(hooks.recordName, r->Name().c_str());
        Notify(hooks.listByteCount, bytes, bytes);
        Notify(hooks.listIndexProgress, static_cast<uint32_t>(list.Count()), index);
    }
    // Covers the start tag, the four sizes, the strings and the table tag, but not the count. For
    // example, len1 5 and len2 0 give 4 + 16 + 10 + 0 + 4 = 34.
    uint32_t headerLength = 4 + 16 + 2 * s.len1 + 2 * s.len2 + 4;
    ok = ok && WriteU32To(file, headerLength) && WriteAll(file, kMagicEnd, 4);
    Notify(hooks.listEnd);
    if (!ok) return ZP_LOG_ERROR(kErrorFileWrite, kWhere), kErrorFileWrite;
    return 1;
}

// Closes the file on every return once the pointer and open checks pass. The list is cleared
// first. Records added before a stop or a truncated table stay in it, while a name that is too
// long empties it. header->sizes is filled even when a later step fails.
int CFileInfoUtil::LoadFileList(IFileBase* file, sFileListSaveLoad* header)
{
    static const char* const kWhere = "CFileInfoUtil::LoadFileList";
    if (!file || !header || !header->list)
        return ZP_LOG_ERROR(kErrorInvalidPointer, kWhere), kErrorInvalidPointer;
    if (!file->IsOpened()) return ZP_LOG_ERROR(kErrorNotOpen, kWhere), kErrorNotOpen;
    vFileInfo& list = *header->list;
    list.Clear();
    file->Seek(0);
    uint8_t word[4];
    if (file->Read(word, 4) != 4 || std::memcmp(word, kMagicStart, 4) != 0)
        return CloseWith(file, kErrorInvalidData, kWhere);
    uint8_t block[16];
    if (file->Read(block, 16) != 16) return CloseWith(file, kErrorInvalidData, kWhere);
    sFileListStringSize& s = header->sizes;
    s.reserved = ReadU32(block);
    s.len1 = ReadU32(block + 4);
    s.len2 = ReadU32(block + 8);
    s.len3 = ReadU32(block + 12);
    if ((s.len1 && !ReadString(file, s.len1, header->string1)) ||
        (s.len2 && !ReadString(file, s.len2, header->string2)))
        return CloseWith(file, kErrorInvalidData, kWhere);
    if (s.len3)
    {
        // Skips len3 * 2 bytes of data that is not kept; this is computed in 64 bits so that the
        // end-of-file check cannot wrap.
        uint64_t skip = static_cast<uint64_t>(s.len3) * 2 + file->GetPosition();
        if (skip > file->GetSize()) return CloseWith(file, kErrorInvalidData, kWhere);
        file->Seek(static_cast<uint32_t>(skip));
    }
    // The table magic is not checked: lists with any value there are in use.
    if (file->Read(word, 4) != 4) return CloseWith(file, kErrorInvalidData, kWhere);
    uint32_t count = file->ReadUInt32();
    sNotifyHooks& hooks = GetNotifyHooks();
    Notify(hooks.listStart, count);
    uint8_t record[kRecordBytes];
    uint8_t name[kNameBytes];
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Checked before each record, so a stop leaves the records read so far in the list.
        if (CStopper::IsStopRequested()) return CloseWith(file, kErrorStopped, kWhere);
        // A count larger than the file holds ends at the data's end: nothing is read or kept
        // for records that are not there.
        if (file->Read(record, kRecordBytes) != kRecordBytes) break;
        // r is owned here until list.Add takes it, and it is deleted on each exit before that.
        auto* r = new CFileInfo;
        r->ReadRecord(record);
        r->FillDateTimeIfEmpty();
        // Zeroed for each record, so a short final read leaves zeros after the got bytes.
        std::memset(name, 0, sizeof(name));
        uint32_t got = file->Read(name, kNameBytes);
        // A partial name is still accepted with zero padding; only a read of no bytes ends the
        // table.
        if (got == 0)
        {
            delete r;
            break;
        }
        if (!r->ReadName(name))
        {
            // A name that fills the whole field was longer than a record holds: taken cut, it
            // would name another file.
            LogWarnF(L"name longer than %d characters : %s...", static_cast<int>(kNameUnits - 1),
                     r->Name().c_str());
            delete r;
            list.Clear();
            return CloseWith(file, kErrorNameTooLong, kWhere);
        }
        list.Add(r);
        // Adds the bytes actually read, so a short last name counts only what arrived.
        bytes += kRecordBytes + got;
        Notify(hooks.recordName, r->Name().c_str());
        Notify(hooks.listByteCount, bytes, bytes);
        Notify(hooks.listIndexProgress, count, i + 1);
    }
    Notify(hooks.listEnd);
    file->ReadUInt32(); // header length, not used
    bool closed = file->Read(word, 4) == 4 && std::memcmp(word, kMagicEnd, 4) == 0;
    // Returns 1 only if the end tag follows the records; a truncated table yields
    // kErrorInvalidData even though the list keeps what was read.
    return CloseWith(file, closed ? 1 : kErrorInvalidData, kWhere);
}

// Fills a zeroed record with the version at offset 0 and the path in UTF-16, low byte first, from
// offset 16. Bytes 4 to 15 stay zero. At most kNameUnits - 1 units are copied, so at least one
// zero unit follows the path. The return is 1 whatever Write managed; only *written shows a short
// write.
int CFileInfoUtil::WriteVersionRecord(IFileBase* file, const sListVersion* record, uint32_t* written)
{
    if (!file || !record || !written)
        return ZP_LOG_ERROR(kErrorInvalidPointer, "CFileInfoUtil::WriteVersionRecord"), kErrorInvalidPointer;
    uint8_t raw[kVersionRecordBytes] = {};
    WriteU32(raw, record->version);
    std::u16string units = platform::text::WideToUtf16(record->listPath);
    for (size_t i = 0; i < units.size() && i < kNameUnits - 1; ++i)
    {
        raw[16 + i * 2] = static_cast<uint8_t>(units[i]);
        raw[16 + i * 2 + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    file->Seek(0);
    *written = file->Write(raw, sizeof(raw));
    return 1;
}

int CFileInfoUtil::ReadVersionRecord(IFileBase* file, sListVersion* record, uint32_t* read)
{
    if (!file || !record || !read)
        return ZP_LOG_ERROR(kErrorInvalidPointer, "CFileInfoUtil::ReadVersionRecord"), kErrorInvalidPointer;
    // Zero-initialised, so a short read yields version 0 or a cut path for the missing bytes
    // rather than stale memory.
    uint8_t raw[kVersionRecordBytes] = {};
    file->Seek(0);
    *read = file->Read(raw, sizeof(raw));
    record->version = ReadU32(raw);
    std::u16string units;
    // Stops at the first zero unit or after kNameUnits - 1 units, matching the limit
    // WriteVersionRecord writes.
    for (size_t i = 0; i < kNameUnits - 1; ++i)
    {
        char16_t u = static_cast<char16_t>(raw[16 + i * 2] | (raw[16 + i * 2 + 1] << 8));
        if (u == 0) break;
        units.push_back(u);
    }
    record->listPath = platform::text::Utf16ToWide(units);
    return 1;
}

} // namespace ZP
