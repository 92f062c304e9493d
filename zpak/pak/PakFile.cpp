// Opening, creating, closing, the header and info table, overlap repair and compaction.
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/File.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/pak/Pak.h"

#include <cstring>
#include <vector>

namespace ZP
{
namespace
{
// Four-byte markers written and compared byte by byte: the pak start, the two words opening the
// info table, the table's closing marker and the header sign.
const uint8_t kPaks[4] = {'P', 'A', 'K', 'S'};
const uint8_t kFils[4] = {'F', 'I', 'L', 'S'};
const uint8_t kFilz[4] = {'F', 'I', 'L', 'Z'};
const uint8_t kFile[4] = {'F', 'I', 'L', 'E'};
const uint8_t kZphs[4] = {'Z', 'P', 'H', 'S'};

// Header fields in their on-disk order, so that reading and writing walk one table: field i sits
// at byte 4 + 4 * i, which puts HeaderSign (i = 8) at byte 36.
uint32_t sPakHeader::*const kHeaderFields[10] = {
    &sPakHeader::reserved0,  &sPakHeader::Version,    &sPakHeader::reserved8, &sPakHeader::RecordCount,
    &sPakHeader::FileCount,  &sPakHeader::FreeCount,  &sPakHeader::DataEnd,   &sPakHeader::reserved28,
    &sPakHeader::HeaderSign, &sPakHeader::reserved36,
};
} // namespace

CPak::CPak() : m_file(GetFileFactory()->Create()) {}

CPak::~CPak()
{
    Close();
}

bool CPak::IsOpen() const
{
    return m_file && m_file->IsOpened();
}

bool CPak::SeekTo(uint64_t position)
{
    // A position past 32 bits fails instead of being truncated, and a seek counts only when the
    // file reports exactly that position.
    return position <= 0xFFFFFFFFULL && m_file->Seek(static_cast<uint32_t>(position)) == position;
}

bool CPak::ReadAt(uint64_t position, void* buffer, uint32_t size)
{
    return SeekTo(position) && m_file->Read(buffer, size) == size;
}

bool CPak::WriteU32(uint32_t value)
{
    return m_file->WriteUInt32(value) == 4;
}

void CPak::Reset()
{
    // A sync still running uses the file: it ends before anything goes.
    if (m_syncJob.valid()) m_syncJob.wait();
    m_index.Clear();
    m_header = sPakHeader();
    m_tableEnd = 0;
    m_base = 0;
    m_damage = sPakDamage();
    m_leftOut.Clear();
}

uint32_t CPak::FindBase()
{
    // The position is saved and restored, so probing leaves the file where the caller had it.
    uint32_t saved = m_file->GetPosition();
    uint64_t size = m_file->GetSize();
    uint32_t base = 0;
    if (size > 0)
    {
        // Probes each kStep boundary for the pak marker. For a 2.5 MiB file without one, k = 0 and
        // k = 1 find nothing, then at k = 2 the next boundary (3 MiB) lies past the end, so the
        // base becomes 2 MiB + 2 MiB = 4 MiB, past the existing content.
        for (uint64_t k = 0;; ++k)
        {
            uint8_t marker[4];
            if (ReadAt(k * kStep, marker, 4) && std::memcmp(marker, kPaks, 4) == 0)
            {
                base = static_cast<uint32_t>(k * kStep);
                break;
            }
            if ((k + 1) * kStep > size)
            {
                uint64_t fresh = k * kStep + 2 * kStep;
                // A fresh base that would not fit in 32 bits falls back to 0.
                base = fresh > 0xFFFFFFFFULL ? 0 : static_cast<uint32_t>(fresh);
                break;
            }
        }
    }
    m_file->Seek(saved);
    return base;
}

bool CPak::ReadHeader()
{
    uint8_t raw[44];
    // The header is the 4-byte marker followed by ten 32-bit fields, 44 bytes in all.
    if (!ReadAt(m_base, raw, sizeof(raw)) || std::memcmp(raw, kPaks, 4) != 0) return false;
    for (size_t i = 0; i < 10; ++i)
        m_header.*kHeaderFields[i] = ReadU32(raw + 4 + i * 4);
    // The fields are filled even when the sign does not match; only the result tells the caller to
    // distrust them.
    return std::memcmp(raw + 4 + 32, kZphs, 4) == 0;
}

bool CPak::WriteHeader()
{
    // Version and sign are forced before every write, so each header written carries kPakVersion.
    m_header.Version = kPakVersion;
    std::memcpy(&m_header.HeaderSign, kZphs, 4);
    uint8_t raw[44];
    std::memcpy(raw, kPaks, 4);
    for (size_t i = 0; i < 10; ++i)
        ZP::WriteU32(raw + 4 + i * 4, m_header.*kHeaderFields[i]);
    std::memcpy(raw + 4 + 32, kZphs, 4);
    return SeekTo(m_base) && m_file->Write(raw, sizeof(raw)) == sizeof(raw);
}

int CPak::Create(const std::wstring& path)
{
    m_index.Clear();
    if (path.empty()) return kErrorInvalidString;
    CreateParentFolders(path);
    m_file->Close();
    // A pak of its own replaces the file; one placed behind other content keeps that content.
    int r = m_file->Open(path.c_str(), m_base == 0 ? kModeCreate : kModeReadWrite, 0);
    if (r != kResultOk)
    {
        if (r != kErrorFileIsLink) r = kErrorFileCreate;
        ZP_LOG_ERROR(r, "CPak::Create");
        return r;
    }
    m_writable = true;
    m_header = sPakHeader();
    m_header.Version = kPakVersion;
    // A new pak has an empty data area and its table end at the table start, so the first
    // WriteRecord puts its record just after the 12-byte table head.
    m_header.DataEnd = m_base + kDataOffset;
    m_tableEnd = m_base + kTableOffset;
    WriteHeader();
    m_path = path;
    return kResultOk;
}

int CPak::Open(const std::wstring& path, bool writable, bool rebuildDamaged)
{
    Reset();
    if (path.empty()) return kErrorInvalidString;
    m_writable = writable;
    int r = m_file->Open(path.c_str(), writable ? kModeReadWrite : kModeRead, 0);
    if (r != kResultOk)
    {
        // A pak the user linked in from elsewhere, or a link planted to send the game's data to
        // another file: either way it is not written through, and not silently replaced either.
        if (!writable || r == kErrorFileIsLink)
        {
            if (r == kErrorFileIsLink) ZP_LOG_ERROR(r, "CPak::Open");
            return r;
        }
        // A writable open of a file that will not open, for any reason but a link, creates the
        // pak.
        return Create(path);
    }
    m_path = path;
    const uint64_t fileSize = m_file->GetSize();
    m_base = FindBase();
    const bool header = ReadHeader();
    // An empty file, or a pak created with nothing added yet, has no table: that is not damage.
    m_damage.notAPak = fileSize > 0 && !header;
    if (ReadInfoTable(writable))
    {
        // Falls through only when records were dropped from a writable open that may not rebuild;
        // that open then fails below with kErrorPakBroken.
        if (m_damage.dropped == 0 || !writable || rebuildDamaged)
        {
            RepairOverlaps(true, nullptr);
            return kResultOk;
        }
    }
    else
    {
        m_index.Clear();
        // Records read before the table broke off say nothing more than that it did.
        m_damage.dropped = 0;
        m_leftOut.Clear();
        // Either the header claims data or records, or a nonzero word sits where the table starts;
        // both mean a table was written and is now unreadable.
        const bool stored = header && (m_header.DataEnd > m_base + kDataOffset || m_header.RecordCount > 0);
        uint8_t marker[4] = {0, 0, 0, 0};
        const bool written = ReadAt(static_cast<uint64_t>(m_base) + kTableOffset, marker, 4) &&
                             (marker[0] | marker[1] | marker[2] | marker[3]) != 0;
        m_damage.tableUnreadable = stored || written;
        if (!writable) return kResultOk;
        if (!m_damage.Any()) return Create(path); // nothing added yet: the table comes with the first record
    }
    if (!writable) return kResultOk;
    if (!rebuildDamaged)
    {
        LogWarnF(L"damaged pak left as it is : %s", path.c_str());
        ZP_LOG_ERROR(kErrorPakBroken, "CPak::Open");
        m_file->Close();
        m_index.Clear();
        return kErrorPakBroken;
    }
    LogWarnF(L"damaged pak table, recreating : %s", path.c_str());
    // m_base is kept, so Create replaces a standalone pak with kModeCreate but reopens a pak
    // placed behind other content read-write.
    return Create(path);
}

bool CPak::ReadInfoTable(bool scanGaps)
{
    m_pending.clear(); // the records they were are gone with the index
    m_pendingBytes = 0;
    m_index.Clear();
    m_leftOut.Clear();
    m_damage.dropped = 0;
    const uint64_t fileSize = m_file->GetSize();
    const uint64_t tableStart = static_cast<uint64_t>(m_base) + kTableOffset;
    const uint64_t dataStart = static_cast<uint64_t>(m_base) + kDataOffset;
    uint8_t head[12];
    if (!ReadAt(tableStart, head, sizeof(head)) || std::memcmp(head, kFils, 4) != 0) return false;
    const uint32_t count = ReadU32(head + 8);
    // The table must lie between its start and the data area, and inside the file; a count that
    // claims more is damage, not a reason to read (or allocate) more.
    const uint64_t recordsStart = tableStart + sizeof(head);
    // The table may run up to the data area or to the end of the file, whichever comes first.
    const uint64_t limit = (fileSize < dataStart ? fileSize : dataStart);
    if (recordsStart > limit || static_cast<uint64_t>(count) * kRecordWithNameBytes > limit - recordsStart)
        return false;
    // Four bytes beyond the records leave room for the closing marker; reading stops at limit, so
    // any bytes past it stay zero.
    std::vector<uint8_t> table(static_cast<size_t>(count) * kRecordWithNameBytes + 4);
    uint64_t readable = limit - recordsStart;
    uint32_t toRead = static_cast<uint32_t>(table.size() < readable ? table.size() : readable);
    if (!SeekTo(recordsStart) || m_file->Read(table.data(), toRead) != toRead) return false;

    m_index.Reserve(count);
    uint64_t position = recordsStart;
    auto parse = [&](const uint8_t* bytes) -> bool
    {
        auto* record = new CFileInfo;
        record->ReadRecord(bytes);
        record->ReadName(bytes + kRecordBytes);
        // Each record remembers where it lies in the table, so WriteRecord can rewrite it in place
        // later.
        record->base.InfoPos = static_cast<uint32_t>(position);
        record->FillDateTimeIfEmpty();
        bool valid = record->IsValid();
        bool inside = static_cast<uint64_t>(record->base.FilePos) + record->base.size <= fileSize;
        // Three outcomes: an invalid or outside record is counted as dropped (and copied when
        // valid), a duplicate is silently discarded, and the rest stay indexed.
        if (!valid || !inside || !m_index.Add(record))
        {
            // A record that is not one, or whose data the file no longer holds, is lost data; an
            // equal record indexed twice loses nothing.
            if (!valid || !inside)
            {
                ++m_damage.dropped;
                if (valid) m_leftOut.AddCopy(record);
            }
            delete record;
            return valid;
        }
        // Listed as free as they are, without AddFree, so their stored flags and location are
        // kept.
        if (record->base.deleted == 1) m_index.ListAsFree(record);
        return true;
    };
    for (uint32_t i = 0; i < count; ++i)
    {
        // A stop request empties the index and fails the read.
        if (CStopper::IsStopRequested())
        {
            m_index.Clear();
            return false;
        }
        parse(table.data() + static_cast<size_t>(i) * kRecordWithNameBytes);
        position += kRecordWithNameBytes;
    }
    uint8_t marker[4];
    if (!ReadAt(position, marker, 4))
    {
        m_index.Clear();
        return false;
    }
    // A record written just before its count (a run cut between the two writes) follows the last
    // counted one; keep reading records while they are sound, up to the closing marker.
    while (std::memcmp(marker, kFile, 4) != 0)
    {
        uint8_t extra[kRecordWithNameBytes];
        // An uncounted record is accepted only when it fits before limit with room for a marker
        // after it, and carries FILEINFO_SIGN at byte 68; anything else makes the whole table
        // unreadable.
        if (position + kRecordWithNameBytes + 4 > limit || !ReadAt(position, extra, sizeof(extra)) ||
            ReadU32(extra + 68) != FILEINFO_SIGN)
        {
            m_index.Clear();
            return false;
        }
        parse(extra);
        position += kRecordWithNameBytes;
        if (!ReadAt(position, marker, 4))
        {
            m_index.Clear();
            return false;
        }
    }
    // The table end is the position of the closing marker, just past the last record.
    m_tableEnd = static_cast<uint32_t>(position);
    // Open passes its writable flag here, so holes become free records only for a pak that may be
    // written.
    if (scanGaps) m_index.ScanGaps(m_base, m_tableEnd);
    return true;
}

bool CPak::WriteRecord(CFileInfo* record)
{
    if (!record || !IsOpen()) return false;
    const uint32_t tableStart = m_base + kTableOffset;
    const uint32_t firstRecord = tableStart + 12;
    // A record without a table place is appended: in a new pak the table end equals the table
    // start T, so it goes to T + 12, and later ones go to the current table end.
    if (record->base.InfoPos < firstRecord)
        record->base.InfoPos = firstRecord > m_tableEnd ? firstRecord : m_tableEnd;
    // The record goes first and the count last, so a run cut in between leaves a table that
    // still reads (see ReadInfoTable).
    uint8_t bytes[kRecordWithNameBytes];
    record->WriteRecord(bytes);
    record->WriteName(bytes + kRecordBytes);
    if (!SeekTo(record->base.InfoPos) || m_file->Write(bytes, sizeof(bytes)) != sizeof(bytes)) return false;
    uint32_t end = record->base.InfoPos + static_cast<uint32_t>(kRecordWithNameBytes);
    if (end > m_tableEnd)
    {
        m_tableEnd = end;
        // The closing marker is written right after the record, where the file stands after the
        // record write.
        if (m_file->Write(kFile, 4) != 4) return false;
    }
    // The count names only the records that have their place in the table on disk.
    return SeekTo(tableStart) && m_file->Write(kFils, 4) == 4 && m_file->Write(kFilz, 4) == 4 &&
           WriteU32(static_cast<uint32_t>(m_index.Count()) - UnwrittenCount());
}

int CPak::WriteInfoTable()
{
    if (!IsOpen()) return kErrorNotOpen;
    const uint32_t tableStart = m_base + kTableOffset;
    std::vector<uint8_t> table;
    table.reserve(12 + m_index.Count() * kRecordWithNameBytes + 4);
    table.insert(table.end(), kFils, kFils + 4);
    table.insert(table.end(), kFilz, kFilz + 4);
    uint8_t word[4];
    ZP::WriteU32(word, static_cast<uint32_t>(m_index.Count()));
    table.insert(table.end(), word, word + 4);
    uint32_t position = tableStart + 12;
    uint8_t bytes[kRecordWithNameBytes];
    for (CFileInfo* r : m_index.AllRecords())
    {
        if (!r) continue;
        // Every record is renumbered in list order, so the table on disk becomes contiguous and
        // its count equals the whole index.
        r->base.InfoPos = position;
        r->WriteRecord(bytes);
        r->WriteName(bytes + kRecordBytes);
        table.insert(table.end(), bytes, bytes + sizeof(bytes));
        position += static_cast<uint32_t>(kRecordWithNameBytes);
    }
    table.insert(table.end(), kFile, kFile + 4);
    m_tableEnd = position;
    if (!SeekTo(tableStart) ||
        m_file->Write(table.data(), static_cast<uint32_t>(table.size())) != table.size())
    {
        ZP_LOG_ERROR(kErrorFileWrite, "CPak::WriteInfoTable");
        return kErrorFileWrite;
    }
    return kResultOk;
}

void CPak::MarkAndCollect(bool addToFree, CFileInfo* record, vFileInfo* output)
{
    record->base.deleted = 1;
    // A read-only pak only counts and copies the record; a writable one lists it as free when
    // asked.
    if (!m_writable)
    {
        ++m_damage.overlapping;
        m_leftOut.AddCopy(record);
    }
    else if (addToFree)
        m_index.ListAsFree(record);
    // The output gets copies: compaction deletes the free records themselves.
    if (output)
    {
        auto* copy = new CFileInfo;
        copy->CopyFrom(*record);
        output->Add(copy);
    }
}

void CPak::RepairOverlaps(bool addToFree, vFileInfo* output)
{
    m_index.AllRecords().Sort(kSortByPosition);
    if (output) output->Clear();
    uint64_t furthest = 0;
    CFileInfo* owner = nullptr;
    bool any = false;
    std::vector<CFileInfo*> ordered = m_index.AllRecords().Raw();
    for (CFileInfo* r : ordered)
    {
        if (!r || r->base.deleted == 1 || r->base.Loc != kLocPak) continue;
        uint64_t end = static_cast<uint64_t>(r->base.FilePos) + r->base.size;
        // Example: A at 100 with size 50 ends at 150; B at 120 starts before 150, so B and A are
        // both marked. B ends at 130, so A stays the owner, and a later record starting before 150
        // is also caught.
        if (owner && r->base.FilePos < furthest)
        {
            any = true;
            MarkAndCollect(addToFree, r, output);
            // The deleted check keeps an owner that overlaps several records from being listed as
            // free or copied more than once.
            if (owner->base.deleted != 1) MarkAndCollect(addToFree, owner, output);
        }
        // The first record always becomes the owner; after that, only one reaching further takes
        // over.
        if (end > furthest || !owner)
        {
            furthest = end;
            owner = r;
        }
    }
    if (!any) return;
    if (!m_writable)
    {
        // Inspecting never writes: the overlapping records are only read around.
        LogWarnF(L"overlapping records left out : %s", m_path.c_str());
        return;
    }
    LogWarnF(L"overlapping records dropped : %s", m_path.c_str());
    if (Reopen(true)) Compact();
}

bool CPak::Reopen(bool rebuild)
{
    // The table end, data end and file position are saved because reopening and rewriting the
    // table change them.
    uint32_t tableEnd = m_tableEnd;
    uint32_t dataEnd = m_header.DataEnd;
    uint32_t position = m_file->GetPosition();
    m_file->Close();
    if (m_file->Open(m_path.c_str(), rebuild ? kModeReadWrite : kModeRead, 0) != kResultOk) return false;
    m_writable = rebuild;
    if (rebuild)
    {
        WriteInfoTable();
        WriteHeader();
        m_index.ScanGaps(m_base, m_tableEnd);
    }
    // The larger table end is kept, whether the saved one or the one the rewrite and the gap scan
    // produced.
    m_tableEnd = tableEnd > m_tableEnd ? tableEnd : m_tableEnd;
    m_header.DataEnd = dataEnd;
    m_file->Seek(position);
    return true;
}

int CPak::Compact()
{
    if (m_index.FreeRecords().empty() || !IsOpen()) return kResultOk;
    // The free records leave the index and are deleted first, so the table written below no longer
    // holds them.
    m_index.DropFreeRecords(true);
    m_index.AllRecords().Sort(kSortByPosition);
    uint64_t writePos = static_cast<uint64_t>(m_base) + kDataOffset;
    std::vector<char> chunk(kMoveChunk);
    for (CFileInfo* r : m_index.AllRecords())
    {
        // A stop ends compaction with kErrorStopped before the table and header are rewritten.
        if (CStopper::IsStopRequested()) return kErrorStopped;
        if (!r || r->base.deleted == 1 || r->base.Loc != kLocPak) continue;
        // Data only moves down; a record already at or below writePos stays where it is.
        if (writePos < r->base.FilePos)
        {
            uint32_t from = r->base.FilePos;
            uint32_t to = static_cast<uint32_t>(writePos);
            // Copied front to back in kMoveChunk pieces (250000 bytes move as 100000, 100000 and
            // 50000); the destination always lies below the source, so each piece is read before
            // anything is written over it.
            for (uint32_t done = 0; done < r->base.size;)
            {
                uint32_t n = r->base.size - done < kMoveChunk ? r->base.size - done : kMoveChunk;
                int moved = kResultOk;
                if (!ReadAt(from + done, chunk.data(), n))
                    moved = kErrorFileRead;
                else if (!SeekTo(to + done) || m_file->Write(chunk.data(), n) != n)
                    moved = kErrorFileWrite;
                if (moved != kResultOk)
                {
                    ZP_LOG_ERROR(moved, "CPak::Compact");
                    return moved;
                }
                done += n;
            }
            r->base.FilePos = to;
        }
        uint64_t end = static_cast<uint64_t>(r->base.FilePos) + r->base.size;
        if (end > writePos) writePos = end;
    }
    // The file is cut right after the last live data, and the header's data end and free count
    // follow it.
    m_file->Truncate(static_cast<uint32_t>(writePos));
    m_header.DataEnd = static_cast<uint32_t>(writePos);
    m_header.FreeCount = 0;
    WriteInfoTable();
    WriteHeader();
    return kResultOk;
}

void CPak::Close()
{
    if (m_syncJob.valid()) m_syncJob.wait();
    if (IsOpen())
    {
        if (m_writable)
        {
            // Pending records are committed first; the flags are then cleared, so records whose
            // data could not be made durable are never written.
            CommitPending();
            m_deferred = false;
            m_pending.clear(); // when the data could not be made durable, its records stay unwritten
            // The whole table is rewritten only for a pak of an older version, while the header is
            // always rewritten and so carries kPakVersion.
            if (m_header.Version < kPakVersion) WriteInfoTable();
            WriteHeader();
        }
        m_file->Close();
    }
    m_index.Clear();
}

} // namespace ZP
