#pragma once
// One pak archive: a header, an info table of file records and a data area, possibly inside a
// larger file at a 1 MiB boundary. Supports in-place updates (appends, free-space reuse, deletes)
// and compaction.
#include "zpak/message/ResultCodes.h"
#include "zpak/pak/HashTable.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace ZP
{

class IFileBase;

constexpr uint32_t kPakVersion = 0x02040100; // 2.4.1.0

struct sPakHeader
{
    uint32_t reserved0 = 0;
    uint32_t Version = 0;
    uint32_t reserved8 = 0;
    uint32_t RecordCount = 0;
    uint32_t FileCount = 0;
    uint32_t FreeCount = 0;
    uint32_t DataEnd = 0;
    uint32_t reserved28 = 0;
    uint32_t HeaderSign = 0;
    uint32_t reserved36 = 0;
};

// What an open found wrong with a pak. A read-only open reads around all of it; a writable open
// repairs overlaps, and rebuilds the rest only when asked to (see Open).
struct sPakDamage
{
    bool notAPak = false;         // content without a readable pak header
    bool tableUnreadable = false; // the info table cannot be read to its end marker
    uint32_t dropped = 0;         // records left out: no record sign, or data past the end of the file
    uint32_t overlapping = 0;     // live records whose data overlap (left out of a read-only open)
    bool Any() const { return notAPak || tableUnreadable || dropped > 0 || overlapping > 0; }
};

// Every result is a code: kResultOk, or the code of what went wrong (ResultCodes.h).
class CPak
{
public:
    CPak();
    ~CPak();
    CPak(const CPak&) = delete;
    CPak& operator=(const CPak&) = delete;

    // rebuildDamaged (writable only): a pak whose table cannot be read, or that lost records, is
    // recreated empty, as the patcher wants for a pak it refills from the server; without it the
    // open fails with kErrorPakBroken and the file is left as it is.
    int Open(const std::wstring& path, bool writable, bool rebuildDamaged = true);
    void Close();
    const sPakDamage& Damage() const { return m_damage; }
    // Copies of the records an open left out (dropped with a readable name, or overlapping).
    const vFileInfo& LeftOut() const { return m_leftOut; }
    const std::wstring& Path() const { return m_path; }
    uint32_t Base() const { return m_base; }
    const sPakHeader& Header() const { return m_header; }

    // The index: every record in info-table order (the pak owns them), and the free ones.
    const vFileInfo& Records() const { return m_index.AllRecords(); }
    const std::vector<CFileInfo*>& FreeRecords() const { return m_index.FreeRecords(); }
    // The live record of that path.
    CFileInfo* FindByPath(const std::wstring& name) const { return m_index.Find(name, kFindFullName); }
    // The indexed record of that path whatever its state; with several, the one at infoPos.
    CFileInfo* FindIndexed(const std::wstring& name, uint32_t infoPos = 0) const
    {
        return m_index.FindIndexed(name, infoPos);
    }
    bool ContainsEqual(const CFileInfo* record) const { return m_index.ContainsEqual(record); }
    // The names of the live records in that folder, or of all live records, appended to names.
    void ListDir(const std::wstring& directory, std::vector<std::wstring>& names) const
    {
        m_index.ListDir(directory, names);
    }
    void ListAll(std::vector<std::wstring>& names) const { m_index.ListAll(names); }

    // keep: *buffer receives a new buffer (FreeBuffer); else the bytes are copied into *buffer,
    // which must hold OrgSize bytes.
    int ReadFileData(const CFileInfo* record, bool keep, char** buffer, uint32_t* length);
    // Whether the stored bytes match the record's check values (kErrorNoCrc when it has none).
    int VerifyStored(const CFileInfo* record);
    // The verdict on one live packed record: kResultOk when its stored bytes match their check
    // values and decode to OrgSize bytes (a record without bytes must have OrgSize 0), or when it
    // cannot be judged (too large to decode, encrypted while skipEncrypted); else the code of what
    // is wrong. bytesChecked: the stored bytes were checked against the record as they were
    // written, so only the record's shape and the decoding are judged, without reading them back.
    int CheckRecord(const CFileInfo& record, bool skipEncrypted, bool bytesChecked = false);

    // Whether that many more bytes fit: a free slot holds them, or the table has room for one more
    // record and the file stays below sizeLimit.
    bool CanTake(uint64_t bytes, uint64_t sizeLimit) const;
    // transport: the source holds the server's form of the data, decoded and checked on the way in;
    // predecoded: a memory source already holds the plain bytes DecodeBody made and checked.
    int AddFileData(IFileBase* source, const CFileInfo* sourceRecord, bool transport,
                    bool predecoded = false);
    // Indexes a record without data (a loose file, an empty file); the pak then owns it.
    // kErrorAddFileInfo when an equal record is indexed already (the record stays the caller's).
    int AddRecord(CFileInfo* record, bool write);

    // A packed record becomes free space; a loose one goes, with its file below gameFolder.
    int DeleteRecord(const std::wstring& gameFolder, CFileInfo* record);
    // Flags the live record of that path deleted, in memory only (kErrorFileSearch without one).
    int MarkDeletedByPath(const std::wstring& name);
    // Hands packed records flagged deleted in memory (MarkDeletedByPath) to the free list, so that
    // compaction, which squeezes out the free list alone, removes them for good.
    void ReleaseFlaggedRecords();

    // The record's file below targetFolder, decoded and checked.
    int ExtractFile(const CFileInfo* record, const std::wstring& targetFolder);
    // The record's stored bytes as they are, below targetFolder (or at its top without keepPath).
    int ExtractRaw(const CFileInfo* record, const std::wstring& targetFolder, bool keepPath);
    // Opens the pak read-only and extracts every live record: kResultOk, or what stopped it (the
    // open's code, kErrorPakBroken, or the code of the record that could not be extracted).
    int OpenAndExtract(const std::wstring& path, const std::wstring& targetFolder);

    // Moves the live data together over the free space and cuts the file after it.
    int Compact();
    // Marks records whose data overlap as deleted; with any, rebuilds and compacts a writable pak.
    // A read-only pak is never written: the records are only left out of its index in memory.
    void RepairOverlaps(bool addToFree, vFileInfo* output);
    // Rewrites the whole info table from the index.
    int WriteInfoTable();

    // Batched, durable bookkeeping of downloads: while deferred, the record and header rewrites of
    // AddFileData wait in memory, and CommitPending first makes the data on disk durable, then
    // writes them. A record thus never reaches the disk before the data it points to, so neither
    // a killed process nor a power cut leaves a record naming data that is not there; a cut run
    // only loses the files of its last batches. The free space is asked once per batch.
    void SetDeferredRecords(bool deferred);
    // kResultOk, or kErrorFileWrite when the data could not be made durable (the records then
    // stay pending).
    int CommitPending();
    // As CommitPending without waiting: the pending batch's data is made durable on another thread
    // while the next batch is written, and its records are written by the next BeginCommit or
    // CommitPending (or earlier, when a record of it is about to change). Returns the result of
    // finishing the batch before it.
    int BeginCommit();
    // Writes the records of the batch being made durable once its data is on disk, without waiting
    // for it: a run killed between two batches then keeps everything but its newest work. kResultOk
    // also when there is nothing to finish yet; kErrorFileWrite as FinishCommit.
    int FinishCommitIfDurable();
    size_t PendingCount() const { return m_pending.size(); }
    uint64_t PendingBytes() const { return m_pendingBytes; }

    // Where the info table and the data area start, from the pak's base.
    static constexpr uint32_t kTableOffset = CHashTable::kTableOffset;
    static constexpr uint32_t kDataOffset = CHashTable::kDataOffset;
    static constexpr uint32_t kStep = 1048576;
    static constexpr uint32_t kMoveChunk = 100000;
    // Largest plain size a record may decode to in memory.
    static constexpr uint32_t kMaxDecodedBytes = 1u << 30;

private:
    bool IsOpen() const;
    void Reset();
    int Create(const std::wstring& path);
    uint32_t FindBase();
    bool ReadHeader();
    bool WriteHeader();
    bool ReadInfoTable(bool scanGaps);
    bool WriteRecord(CFileInfo* record);
    void MarkAndCollect(bool addToFree, CFileInfo* record, vFileInfo* output);
    bool Reopen(bool rebuild);
    // Every live record below targetFolder: kResultOk, or the code of the record that stopped it.
    int ExtractAll(const std::wstring& targetFolder);
    int ExtractStreamed(const CFileInfo* record, const std::wstring& target);
    bool CopyLooseFile(const CFileInfo* record, const std::wstring& targetFolder);
    bool CheckDiskSpace(uint64_t bytes);
    CFileInfo* TakeFreeSlot(uint32_t minimumSize);
    CFileInfo* NewRecord();
    CFileInfo* PrepareRecord(const CFileInfo* source, uint32_t neededSize, bool& appended);
    int TransferData(IFileBase* source, IFileBase* destination, const CFileInfo* sourceRecord,
                     CFileInfo* pakRecord, bool transport, bool predecoded, uint32_t& written);
    // Every index and free record keeps pointing at live memory through these helpers.
    bool SeekTo(uint64_t position);
    bool ReadAt(uint64_t position, void* buffer, uint32_t size);
    bool WriteU32(uint32_t value);
    bool TableBelowFreeLimit() const { return m_tableEnd - m_base < CHashTable::kFreeRecordTableLimit; }
    // Records of the index that have no place in the table on disk yet (pending new records).
    uint32_t UnwrittenCount() const;
    bool SyncData();
    // Waits for the batch being made durable and writes its records; kResultOk or kErrorFileWrite.
    int FinishCommit();
    bool IsSyncing(const CFileInfo* record) const;

    CHashTable m_index;
    std::unique_ptr<IFileBase> m_file;
    sPakHeader m_header;
    uint32_t m_tableEnd = 0;
    uint32_t m_base = 0;
    bool m_writable = false;
    std::wstring m_path;
    sPakDamage m_damage;
    vFileInfo m_leftOut;
    bool m_deferred = false;
    std::vector<CFileInfo*> m_pending; // written but not yet on disk; owned by the index
    std::vector<CFileInfo*> m_syncing; // the batch whose data m_syncJob makes durable
    std::future<bool> m_syncJob;
    uint64_t m_pendingBytes = 0;
    uint64_t m_spaceBudget = 0; // free bytes known from this batch's query, less what was used since
};

} // namespace ZP
