/*
 * Keeps one pak's records in an owning list plus three bucket maps keyed by path, file-name and
 * folder keys, and a separate list of free records. Add puts the same pointer into the three maps
 * and the list, and Remove takes that exact pointer out of each of them and out of the free list.
 * Lookups turn backslashes into slashes, hash the result, then compare names within the bucket.
 * Free records either come from the table already flagged deleted, or are made by ScanGaps for
 * holes between data, and FindFree picks the smallest one that fits.
 */
#include "zpak/pak/HashTable.h"

#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"

#include <algorithm>

namespace ZP
{
namespace
{
// Only the first occurrence of the pointer goes; false when it is absent, so callers may call it
// for records that were never listed.
bool ErasePointer(std::vector<CFileInfo*>& v, const CFileInfo* record)
{
    auto it = std::find(v.begin(), v.end(), record);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}
} // namespace

void CHashTable::Clear()
{
    m_byPath.Clear();
    m_byName.Clear();
    m_byDir.Clear();
    m_free.clear();
    m_all.Clear();
}

void CHashTable::Reserve(size_t records)
{
    m_byPath.Reserve(records);
    m_byName.Reserve(records);
    // Folders are fewer than files: 800 records reserve 800 / 8 + 16 = 116 folder buckets.
    m_byDir.Reserve(records / 8 + 16);
    m_all.Raw().reserve(records);
}

bool CHashTable::ContainsEqual(const CFileInfo* record) const
{
    // Equality is judged only against the records in the bucket of this path key; null is never
    // contained.
    return record && m_byPath.ContainsEqual(record, record->base.PathKey);
}

bool CHashTable::Add(CFileInfo* record)
{
    // A rejected record changes nothing and stays the caller's; an accepted one sits in all three
    // maps and the list.
    if (!record || ContainsEqual(record)) return false;
    m_byPath.Add(record->base.PathKey, record);
    m_byName.Add(record->base.NameKey, record);
    m_byDir.Add(record->base.DirKey, record);
    m_all.Add(record);
    return true;
}

bool CHashTable::Remove(CFileInfo* record, bool deleteIt)
{
    if (!record) return false;
    // The exact pointer goes: an equal twin elsewhere must not lose its place instead.
    auto drop = [record](mapFileInfo& map, uint32_t key)
    {
        // The raw bucket map is used so that a bucket emptied by this removal is erased rather
        // than kept empty.
        mapFileInfo::BucketMap& all = map.MutableBuckets();
        auto it = all.find(key);
        if (it == all.end()) return;
        ErasePointer(it->second, record);
        if (it->second.empty()) all.erase(it);
    };
    drop(m_byPath, record->base.PathKey);
    drop(m_byName, record->base.NameKey);
    drop(m_byDir, record->base.DirKey);
    ErasePointer(m_free, record);
    // Only the list decides the result; removals from the maps and the free list are not reported.
    bool found = m_all.Remove(record);
    if (deleteIt) delete record;
    return found;
}

CFileInfo* CHashTable::Find(const std::wstring& name, int mode) const
{
    // "a\b.txt" and "a/b.txt" normalize to the same text and so hash to the same bucket.
    std::wstring normal = BackslashToSlash(name);
    if (mode == kFindFullName)
    {
        const auto* bucket = m_byPath.Bucket(NameKeyOf(normal));
        return bucket ? FindInRecords(*bucket, normal, mode) : nullptr;
    }
    if (mode == kFindFileName)
    {
        std::wstring file = GetFileNameWithExt(normal);
        const auto* bucket = m_byName.Bucket(NameKeyOf(file));
        return bucket ? FindInRecords(*bucket, file, mode) : nullptr;
    }
    // Any mode other than full path or file name finds nothing.
    return nullptr;
}

CFileInfo* CHashTable::FindIndexed(const std::wstring& name, uint32_t infoPos) const
{
    std::wstring normal = BackslashToSlash(name);
    CFileInfo* first = nullptr;
    if (const auto* bucket = m_byPath.Bucket(NameKeyOf(normal)))
        for (CFileInfo* r : *bucket)
            if (r && CompareNoCase(BackslashToSlash(r->Name()), normal) == 0)
            {
                // With infoPos 0, or with an infoPos that no match carries, the first matching
                // record in bucket order is returned.
                if (infoPos != 0 && r->base.InfoPos == infoPos) return r;
                if (!first) first = r;
            }
    return first;
}

size_t CHashTable::CountIndexed(const std::wstring& name) const
{
    std::wstring normal = BackslashToSlash(name);
    size_t n = 0;
    if (const auto* bucket = m_byPath.Bucket(NameKeyOf(normal)))
        for (const CFileInfo* r : *bucket)
            if (r && CompareNoCase(BackslashToSlash(r->Name()), normal) == 0) ++n;
    return n;
}

void CHashTable::AddFree(CFileInfo* record)
{
    if (!record) return;
    // The record stays in the maps and the list; only its flags change and it joins the free list.
    record->base.deleted = 1;
    record->base.Loc = kLocPak;
    m_free.push_back(record);
}

bool CHashTable::UnlistFree(const CFileInfo* record)
{
    return ErasePointer(m_free, record);
}

void CHashTable::DropFreeRecords(bool deleteThem)
{
    // Remove erases from m_free during the walk, so the walk goes over a copy.
    std::vector<CFileInfo*> free = m_free;
    for (CFileInfo* r : free)
        Remove(r, deleteThem);
    m_free.clear();
}

CFileInfo* CHashTable::MakeFreeRecord(uint32_t offset, uint32_t size)
{
    // A size below kMinimumFreeSize gets no record.
    if (size < kMinimumFreeSize) return nullptr;
    auto* record = new CFileInfo;
    std::wstring stamp = TimeStamp(LocalNow());
    // The same stamp is reused and only the counter changes the name, so an attempt that Add
    // rejects as equal to an indexed record retries under the next name, up to kFreeNameAttempts
    // times.
    for (int i = 0; i < kFreeNameAttempts; ++i)
    {
        record->SetName(FormatWide(255, L"DeletedFile_%s_%d.tmp", stamp.c_str(), i));
        record->base.deleted = 1;
        record->base.FilePos = offset;
        record->base.Loc = kLocPak;
        record->base.size = size;
        record->base.OrgSize = size;
        if (Add(record))
        {
            AddFree(record);
            return record;
        }
    }
    // No attempt was indexed, so the record is still this method's own and is deleted here.
    delete record;
    return nullptr;
}

void CHashTable::ScanGaps(uint32_t base, uint32_t tableEnd)
{
    // Sorting by position lets one pass keep expected as the furthest data end seen so far.
    m_all.Sort(kSortByPosition);
    uint64_t expected = static_cast<uint64_t>(base) + kDataOffset;
    // Copy: new free records are appended to the list while it is walked.
    std::vector<CFileInfo*> ordered = m_all.Raw();
    for (CFileInfo* r : ordered)
    {
        if (!r || r->base.Loc != kLocPak) continue;
        // Each free record made grows tableEnd by one record, so the scan stops once the table
        // reaches kFreeRecordTableLimit past base.
        if (tableEnd - base >= kFreeRecordTableLimit) break;
        // If the data so far ends at X and the next record starts at X + 20000, the 20000-byte
        // hole exceeds kMinimumGap (10240) and becomes a free record at X; a hole of 10240 bytes
        // or less is left alone.
        if (r->base.FilePos > expected + kMinimumGap &&
            MakeFreeRecord(static_cast<uint32_t>(expected),
                           static_cast<uint32_t>(r->base.FilePos - expected)))
            tableEnd += static_cast<uint32_t>(kRecordWithNameBytes);
        uint64_t end = static_cast<uint64_t>(r->base.FilePos) + r->base.size;
        // expected never moves back, so a record lying inside an earlier one's range opens no
        // hole.
        if (end > expected) expected = end;
    }
}

CFileInfo* CHashTable::FindFree(uint32_t minimumSize, uint32_t minimumPosition) const
{
    CFileInfo* best = nullptr;
    for (CFileInfo* r : m_free)
        if (r && r->base.deleted == 1 && r->base.Loc == kLocPak && r->base.size >= minimumSize &&
            r->base.FilePos > minimumPosition && (!best || r->base.size < best->base.size))
            best = r;
    return best;
}

void CHashTable::ListDir(const std::wstring& directory, std::vector<std::wstring>& names) const
{
    // The trailing separator is dropped, so "data/" and "data" find the same folder bucket.
    const auto* bucket = m_byDir.Bucket(NameKeyOf(RemoveTrailingSeparator(BackslashToSlash(directory))));
    if (!bucket) return;
    for (const CFileInfo* r : *bucket)
        if (r && r->base.deleted == 0) names.push_back(r->Name());
}

void CHashTable::ListAll(std::vector<std::wstring>& names) const
{
    for (const CFileInfo* r : m_all)
        if (r && r->base.deleted == 0) names.push_back(r->Name());
}

bool CHashTable::MarkDeleted(CFileInfo* record)
{
    // False when it is already deleted, so the caller learns whether anything changed; the maps
    // and lists are left untouched.
    if (!record || record->base.deleted == 1) return false;
    record->base.deleted = 1;
    return true;
}

} // namespace ZP
