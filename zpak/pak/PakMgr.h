#pragma once
// A pak set: the main pak plus its numbered volumes ("<main>.001", "<main>.002", ...), one merged
// index over all of them, and the comparison with a server list that drives a patch.
#include "zpak/pak/Pak.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace ZP
{

class CPakMgr
{
public:
    CPakMgr() = default;
    virtual ~CPakMgr() { CloseAll(); }
    CPakMgr(const CPakMgr&) = delete;
    CPakMgr& operator=(const CPakMgr&) = delete;

    void CloseAll();
    // rebuildDamaged: see CPak::Open; a damaged volume fails the whole set when it is false.
    int OpenSet(const std::wstring& path, bool writable, bool rebuildDamaged = true);
    int Unpack(const std::wstring& path, const std::wstring& targetFolder);
    int AddFile(IFileBase* source, const CFileInfo* sourceRecord, bool download, bool predecoded = false);
    bool AddLooseRecord(CFileInfo* record, bool write);
    // Local records that are outdated go to output (copies); stray movie and release files are deleted.
    bool CompareWithServer(const std::wstring& gameFolder, const vFileInfo& serverList, vFileInfo& output);
    bool ApplyDeletions(const std::wstring& gameFolder, const vFileInfo& list);
    // Server records to download (copies).
    bool BuildDownloadList(const std::wstring& gameFolder, const vFileInfo& serverList, vFileInfo& output);
    bool Synchronise(const std::wstring& gameFolder, const vFileInfo& serverList, vFileInfo& downloads,
                     vFileInfo& deletions);
    int MarkDeletedAny(const std::wstring& name);
    CFileInfo* FindByPathAll(const std::wstring& name) const;
    int ListDirAll(const std::wstring& directory, std::vector<std::wstring>& names) const;
    int ListAllNames(std::vector<std::wstring>& names) const;
    // The same in UTF-8.
    int ListDirAllUtf8(const std::string& directory, std::vector<std::string>& names) const;
    int ListAllNamesUtf8(std::vector<std::string>& names) const;
    bool CompactAll(bool closeAfter);
    bool WriteAllTables();

    // Batched, durable bookkeeping of downloads on every volume, also those opened later (see
    // CPak::SetDeferredRecords). BatchFull says when the pending work should be committed.
    void SetDeferredRecords(bool deferred);
    int CommitPending();
    // True when the pending work is worth a commit: kBatchFiles files, kBatchBytes bytes, or any
    // pending file once kBatchAge has passed since the last commit began (a slow run of small files
    // would otherwise keep minutes of work where a kill loses it).
    bool BatchFull() const;
    // CPak::BeginCommit on every volume.
    int BeginCommit();
    // CPak::FinishCommitIfDurable on every volume; called between files.
    int FinishDurableCommits();
    static constexpr size_t kBatchFiles = 256;
    static constexpr uint64_t kBatchBytes = uint64_t(128) << 20;
    static constexpr std::chrono::milliseconds kBatchAge{2000};
    bool RepairOverlapsAll(bool addToFree, vFileInfo* output);
    CPak* VolumeAt(size_t index) const { return index < m_volumes.size() ? m_volumes[index].get() : nullptr; }
    size_t CountAll() const;
    int RebuildIndex();

    size_t VolumeCount() const { return m_volumes.size(); }
    const vFileInfo& MergedIndex() const { return m_merged; }
    const std::wstring& MainPath() const { return m_path; }
    static std::wstring VolumeName(const std::wstring& mainPath, size_t number);

    static constexpr uint64_t kVolumeLimit = 1610612736; // 1.5 GiB

private:
    bool m_deferred = false;
    std::chrono::steady_clock::time_point m_batchStart{};
    std::vector<std::unique_ptr<CPak>> m_volumes;
    vFileInfo m_merged; // borrows the volumes' records
    mapFileInfo m_mergedByPath{false};
    std::wstring m_path;
};

} // namespace ZP
