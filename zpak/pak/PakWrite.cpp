// Adding file data and records, deleting records.
#include "zpak/common/CommonFunction.h"
#include "zpak/common/PathSafety.h"
#include "zpak/file/File.h"
#include "zpak/file/FileBase.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/pak/Pak.h"

#include <algorithm>
#include <chrono>

namespace ZP
{

bool CPak::CheckDiskSpace(uint64_t bytes)
{
    if (!m_deferred) return HasFreeSpace(m_path, bytes);
    if (m_spaceBudget > bytes)
    {
        m_spaceBudget -= bytes;
        return true;
    }
    uint64_t available = 0;
    if (!GetFreeSpace(m_path, available) || available <= bytes) return false;
    m_spaceBudget = available - bytes;
    return true;
}

void CPak::SetDeferredRecords(bool deferred)
{
    if (!deferred) CommitPending();
    m_deferred = deferred;
    m_spaceBudget = 0;
}

bool CPak::SyncData()
{
    auto* local = dynamic_cast<CFile*>(m_file.get());
    return local && local->SyncData();
}

uint32_t CPak::UnwrittenCount() const
{
    const uint32_t firstRecord = m_base + kTableOffset + 12;
    uint32_t n = 0;
    for (const auto* batch : {&m_pending, &m_syncing})
        for (const CFileInfo* r : *batch)
            if (r->base.InfoPos < firstRecord) ++n;
    return n;
}

bool CPak::IsSyncing(const CFileInfo* record) const
{
    return record && std::find(m_syncing.begin(), m_syncing.end(), record) != m_syncing.end();
}

int CPak::FinishCommit()
{
    if (!m_syncJob.valid()) return kResultOk;
    const bool durable = m_syncJob.get();
    if (!durable)
    {
        // Unwritten, the records wait with the next batch for a sync that works.
        m_pending.insert(m_pending.begin(), m_syncing.begin(), m_syncing.end());
        m_syncing.clear();
        ZP_LOG_ERROR(kErrorFileWrite, "CPak::FinishCommit");
        return kErrorFileWrite;
    }
    const uint32_t position = m_file->GetPosition();
    std::vector<CFileInfo*> batch;
    batch.swap(m_syncing);
    // The header first: its data end must cover every record that names data, or a run cut
    // between the two would append over data a record already names. It may cover more (the
    // next batch's data, not yet named by any record on disk): that space is only unused.
    WriteHeader();
    for (CFileInfo* record : batch)
        WriteRecord(record);
    m_file->Seek(position);
    return kResultOk;
}

int CPak::BeginCommit()
{
    int finished = FinishCommit();
    if (finished != kResultOk || m_pending.empty()) return finished;
    m_syncing.swap(m_pending);
    m_pendingBytes = 0;
    // The next batch asks again: other writers may have used the disk meanwhile.
    m_spaceBudget = 0;
    // The file stays open until FinishCommit has waited for this (Close commits first).
    m_syncJob = std::async(std::launch::async, [this] { return SyncData(); });
    return kResultOk;
}

int CPak::FinishCommitIfDurable()
{
    if (!m_syncJob.valid() || m_syncJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return kResultOk;
    return FinishCommit();
}

int CPak::CommitPending()
{
    if (int finished = FinishCommit(); finished != kResultOk) return finished;
    if (BeginCommit() != kResultOk) return kErrorFileWrite;
    return FinishCommit();
}

CFileInfo* CPak::TakeFreeSlot(uint32_t minimumSize)
{
    CFileInfo* slot = m_index.FindFree(minimumSize, m_tableEnd);
    if (!slot) return nullptr;
    // The slot is filed under its old name; it is taken out and filed again under the new one.
    m_index.UnlistFree(slot);
    uint32_t infoPos = slot->base.InfoPos;
    uint32_t filePos = slot->base.FilePos;
    uint32_t size = slot->base.size;
    m_index.Remove(slot, false);
    *slot = CFileInfo();
    slot->base.InfoPos = infoPos;
    slot->base.FilePos = filePos;
    slot->base.size = size;
    return slot;
}

CFileInfo* CPak::NewRecord()
{
    auto* fresh = new CFileInfo;
    fresh->base.FilePos = m_header.DataEnd;
    return fresh;
}

CFileInfo* CPak::PrepareRecord(const CFileInfo* source, uint32_t neededSize, bool& appended)
{
    appended = false;
    if (!source) return nullptr;
    CFileInfo* record = m_index.Find(source->Name(), kFindFullName);
    if (record)
    {
        // Data longer than the old slot would overwrite its neighbour: the old slot is freed and
        // the data goes elsewhere, unless the slot is the last one and can simply grow.
        bool last = static_cast<uint64_t>(record->base.FilePos) + record->base.size >= m_header.DataEnd;
        if (neededSize > record->base.size && !last)
        {
            record->base.deleted = 1;
            m_index.ListAsFree(record);
            WriteRecord(record);
            m_header.FreeCount++;
            if (m_header.FileCount > 0) m_header.FileCount--;
            record = nullptr;
        }
    }
    bool reused = record != nullptr;
    if (!record)
    {
        record = TakeFreeSlot(neededSize);
        if (!record)
        {
            record = NewRecord();
            appended = true;
        }
    }
    const std::wstring& name = source->Name();
    record->SetName(name);
    record->base.NameLen = name.empty() ? 0 : static_cast<uint32_t>(name.size() + 1);
    if (appended) record->base.FilePos = m_header.DataEnd;
    if (record->base.FilePos == 0) record->base.FilePos = m_file->GetPosition();
    const sFileInfoBase& s = source->base;
    record->base.zip = s.zip;
    record->base.unzipsize = s.unzipsize;
    record->base.enc = s.enc;
    record->base.EncSize = s.EncSize;
    record->base.OrgSize = s.OrgSize;
    record->base.FileTime = s.FileTime;
    record->base.Date = s.Date;
    record->base.Time = s.Time;
    record->FillDateTimeIfEmpty();
    record->base.Loc = kLocPak;
    record->base.deleted = 0;
    // A slot taken from the free list is filed again under its new name (reused records keep theirs).
    if (!reused && !appended && !m_index.Add(record))
    {
        delete record;
        return nullptr;
    }
    return record;
}

int CPak::TransferData(IFileBase* source, IFileBase* destination, const CFileInfo* sourceRecord,
                       CFileInfo* pakRecord, bool transport, bool predecoded, uint32_t& written)
{
    CFileInfo working;
    working.CopyFrom(*sourceRecord);
    if (predecoded)
    {
        auto* memory = dynamic_cast<CFileMemory*>(source);
        written = memory ? CFileInfoUtil::StoreDecoded(memory->Bytes(), destination, &working) : 0;
    }
    else if (sourceRecord->IsSpecial(true))
        written = transport
                      ? CFileInfoUtil::DownloadRaw(source, destination, &working)
                      : CFileInfoUtil::StoreCoded(source, destination, sourceRecord->base.size, pakRecord);
    else
        written = transport
                      ? CFileInfoUtil::DownloadDecode(source, destination, &working)
                      : CFileInfoUtil::CopyPlain(source, destination, sourceRecord->base.size, pakRecord);
    if (written == 0 && sourceRecord->base.size != 0)
    {
        source->Close();
        return kErrorDownload;
    }
    if (transport && sourceRecord->HasCrc())
    {
        pakRecord->base.OrgCrc = sourceRecord->base.OrgCrc;
        pakRecord->base.ZipCrc = sourceRecord->base.ZipCrc;
        pakRecord->base.OrgSum = sourceRecord->base.OrgSum;
        pakRecord->base.ZipSum = sourceRecord->base.ZipSum;
        pakRecord->base.CrcSign = sourceRecord->base.CrcSign;
    }
    return kResultOk;
}

int CPak::AddFileData(IFileBase* source, const CFileInfo* sourceRecord, bool transport, bool predecoded)
{
    if (!sourceRecord || sourceRecord->base.Loc != kLocPak || sourceRecord->base.deleted != 0 || !source ||
        !source->IsOpened() || !IsOpen())
        return kResultFail;
    // A server record that promises content it does not carry can never be read back.
    if (transport && sourceRecord->base.size == 0 && sourceRecord->base.OrgSize != 0)
    {
        LogWarnF(L"%s - %d : %s", GetMessageText(kErrorDataSize), kErrorDataSize,
                 sourceRecord->Name().c_str());
        return kErrorDataSize;
    }
    uint32_t needed = sourceRecord->base.OrgSize > sourceRecord->base.size ? sourceRecord->base.OrgSize
                                                                           : sourceRecord->base.size;
    if (!CheckDiskSpace(needed))
    {
        LogWarnF(L"%s - %d", GetMessageText(kErrorNoDiskSpace), kErrorNoDiskSpace);
        return kErrorNoDiskSpace;
    }
    // A record of the batch being made durable must reach the disk as it was before it changes.
    if (!m_syncing.empty() && (IsSyncing(m_index.Find(sourceRecord->Name(), kFindFullName)) ||
                               IsSyncing(m_index.FindFree(needed, m_tableEnd))))
    {
        if (int finished = FinishCommit(); finished != kResultOk) return finished;
    }
    uint32_t savedPosition = m_file->GetPosition();
    bool appended = false;
    CFileInfo* record = PrepareRecord(sourceRecord, needed, appended);
    if (!record)
    {
        LogWarnF(L"%s - %d", GetMessageText(kErrorNoRecord), kErrorNoRecord);
        return kErrorNoRecord;
    }
    m_file->Seek(record->base.FilePos);
    const uint32_t oldSize = appended ? 0 : record->base.size;
    CFileInfo* freedTail = nullptr;
    uint32_t written = 0;
    int r = TransferData(source, m_file.get(), sourceRecord, record, transport, predecoded, written);
    if (r != kResultOk)
    {
        LogWarnF(L"%s - %d", GetMessageText(r), r);
        if (appended) delete record;
        return r;
    }
    record->base.size = written;
    if (appended)
    {
        m_header.DataEnd += written;
        if (m_index.Add(record))
        {
            m_header.RecordCount++;
            m_header.FileCount++;
        }
        else
        {
            delete record;
            record = nullptr;
        }
    }
    else
    {
        if (oldSize > written && oldSize - written > CHashTable::kMinimumGap && TableBelowFreeLimit())
        {
            if ((freedTail = m_index.MakeFreeRecord(record->base.FilePos + written, oldSize - written)))
            {
                m_header.RecordCount++;
                m_header.FreeCount++;
                // Deferred, the tail waits for the record that gave it up: written first, it would
                // overlap that record's old extent on disk.
                if (!(m_deferred && transport)) WriteRecord(freedTail);
            }
        }
        m_header.FileCount++;
        if (m_header.FreeCount > 0) m_header.FreeCount--;
        uint32_t position = m_file->GetPosition();
        if (position > m_header.DataEnd) m_header.DataEnd = position;
    }
    source->Close();
    if (m_deferred && transport)
    {
        if (record)
        {
            m_pending.push_back(record);
            m_pendingBytes += written;
        }
        if (freedTail) m_pending.push_back(freedTail);
    }
    else
    {
        WriteHeader();
        if (record) WriteRecord(record);
    }
    // What arrived from a server is judged before it counts as stored: data that does not match its
    // record, or cannot be decoded, is freed again instead of staying as a file nobody can read. The
    // transfer checked the CRC-32 of exactly the bytes the pak accepted; reading them back from the
    // page cache would only repeat that.
    int checked = transport && record ? CheckRecord(*record, true, true) : kResultOk;
    if (checked != kResultOk)
    {
        LogWarnF(L"%s - %d : %s", GetMessageText(checked), checked, record->Name().c_str());
        // The freed record reaches the disk now; the data end must already cover its extent.
        if (m_deferred) WriteHeader();
        DeleteRecord(std::wstring(), record);
    }
    m_file->Seek(savedPosition);
    return checked;
}

int CPak::AddRecord(CFileInfo* record, bool write)
{
    if (!record) return kErrorInvalidPointer;
    record->base.FilePos = 0;
    record->base.size = 0;
    uint32_t position = m_file->GetPosition();
    if (!m_index.Add(record)) return kErrorAddFileInfo;
    if (write) WriteRecord(record);
    m_file->Seek(position);
    return kResultOk;
}

int CPak::DeleteRecord(const std::wstring& gameFolder, CFileInfo* record)
{
    if (!record) return kErrorInvalidPointer;
    uint32_t position = m_file->GetPosition();
    record->base.deleted = 1;
    if (record->base.Loc == kLocPak)
    {
        WriteRecord(record);
        const std::vector<CFileInfo*>& free = m_index.FreeRecords();
        if (std::find(free.begin(), free.end(), record) == free.end()) m_index.ListAsFree(record);
    }
    else
    {
        // The file on disk goes with its record, unless another record of this pak names the same
        // file (an update written before a run was cut short): that one owns it now.
        if (record->base.Loc == kLocLoose && m_index.CountIndexed(record->Name()) <= 1)
        {
            std::wstring path = PathInside(gameFolder, record->Name());
            if (path.empty())
                ZP_LOG_ERROR(kErrorInvalidFileName, "CPak::DeleteRecord");
            else
                DeleteFile(path);
        }
        m_index.Remove(record, true);
    }
    m_header.FreeCount++;
    if (m_header.FileCount > 0) m_header.FileCount--;
    m_file->Seek(position);
    return kResultOk;
}

int CPak::MarkDeletedByPath(const std::wstring& name)
{
    CFileInfo* record = m_index.Find(name, kFindFullName);
    if (!record) return kErrorFileSearch;
    m_index.MarkDeleted(record);
    return kResultOk;
}

void CPak::ReleaseFlaggedRecords()
{
    const std::vector<CFileInfo*>& free = m_index.FreeRecords();
    for (CFileInfo* r : m_index.AllRecords())
        if (r && r->base.Loc == kLocPak && r->base.deleted == 1 &&
            std::find(free.begin(), free.end(), r) == free.end())
            m_index.AddFree(r);
}

bool CPak::CanTake(uint64_t bytes, uint64_t sizeLimit) const
{
    const bool slot = m_index.FindFree(static_cast<uint32_t>(bytes), m_tableEnd) != nullptr;
    const bool room = m_tableEnd - m_base < CHashTable::kFreeRecordTableLimit &&
                      static_cast<uint64_t>(m_file->GetSize()) + bytes < sizeLimit;
    return slot || room;
}

} // namespace ZP
