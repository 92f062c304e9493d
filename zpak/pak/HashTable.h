#pragma once
// The in-memory index of one pak: every record in info-table order (the owner), the same records
// keyed by path, file name and folder, and the free records. CPak holds one; nothing else does.
#include "zpak/info/FileInfoList.h"

#include <string>
#include <vector>

namespace ZP
{

class CHashTable
{
public:
    CHashTable() = default;
    ~CHashTable() { Clear(); }
    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    void Clear();
    bool ContainsEqual(const CFileInfo* record) const;
    // Indexes the record unless an equal one is there; the index then owns it.
    bool Add(CFileInfo* record);
    size_t Count() const { return m_all.Count(); }
    vFileInfo& AllRecords() { return m_all; }
    const vFileInfo& AllRecords() const { return m_all; }
    // Takes this very record out of the maps, the list and the free list; deletes it when asked.
    bool Remove(CFileInfo* record, bool deleteIt);
    // Mode 0: full path; mode 1: file name. Live records only.
    CFileInfo* Find(const std::wstring& name, int mode) const;
    // The indexed record of that path whatever its state or location (no existence rule); with
    // several of that path, the one at infoPos when one is.
    CFileInfo* FindIndexed(const std::wstring& name, uint32_t infoPos = 0) const;
    // How many indexed records carry that path.
    size_t CountIndexed(const std::wstring& name) const;
    // Flags the record as a free pak record and lists it as free.
    void AddFree(CFileInfo* record);
    // Lists the record as free as it is (its flags unchanged), or takes this very record off the list.
    void ListAsFree(CFileInfo* record) { m_free.push_back(record); }
    bool UnlistFree(const CFileInfo* record);
    void DropFreeRecords(bool deleteThem);
    // The new free record, or null when none could be made.
    CFileInfo* MakeFreeRecord(uint32_t offset, uint32_t size);
    // Makes free records for the holes of the data area (see the pak layout).
    void ScanGaps(uint32_t base, uint32_t tableEnd);
    CFileInfo* FindFree(uint32_t minimumSize, uint32_t minimumPosition) const;
    // The names of the live records in that folder, or of all live records, appended.
    void ListDir(const std::wstring& directory, std::vector<std::wstring>& names) const;
    void ListAll(std::vector<std::wstring>& names) const;
    bool MarkDeleted(CFileInfo* record);

    const std::vector<CFileInfo*>& FreeRecords() const { return m_free; }
    // Sizes the maps and the list for a table of that many records.
    void Reserve(size_t records);

    static constexpr uint32_t kDataOffset = 15728640;
    static constexpr uint32_t kTableOffset = 512000;
    static constexpr uint32_t kFreeRecordTableLimit = 14680064;
    static constexpr uint32_t kMinimumGap = 10240;
    static constexpr uint32_t kMinimumFreeSize = 10;
    static constexpr int kFreeNameAttempts = 100;

private:
    mapFileInfo m_byPath{false};
    mapFileInfo m_byName{false};
    mapFileInfo m_byDir{false};
    vFileInfo m_all;
    std::vector<CFileInfo*> m_free;
};

} // namespace ZP
