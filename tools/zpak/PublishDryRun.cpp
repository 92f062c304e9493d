/*
 * Works out and prints what a publish would cost its players, writing nothing. ReckonUpdate
 * compares a held list with the new one by full name, counting changed files, their whole size,
 * and their size when a manifest delta from the held content applies. PrintDryRun runs it for each
 * past version the publisher read, then for a fresh install, then sums up the publish;
 * GroupedDigits and Counted format the numbers.
 */
#include "tools/zpak/PublishDryRun.h"

#include "zpak/info/FileInfo.h"
#include "zpak/info/Manifest.h"

#include <cstdio>
#include <string>
#include <unordered_set>

namespace zpak_cli
{
namespace
{
bool Live(const ZP::CFileInfo* record)
{
    // A record counts as held only when it is listed and not deleted.
    return record && record->base.Loc != ZP::kLocNoList && record->base.deleted == 0;
}

std::string Counted(size_t count, const char* what)
{
    // Counted(1, "file") is "1 file", Counted(0, "file") "0 files".
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}
} // namespace

std::string GroupedDigits(uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes before each digit with a multiple of three digits after it: 1234567 becomes
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

sUpdateFigures ReckonUpdate(const ZP::vFileInfo& held, const ZP::vFileInfo& list,
                            const std::vector<ZP::sManifestEntry>& entries)
{
    sUpdateFigures figures;
    ZP::mapFileInfo heldByName;
    held.BuildPathMap(heldByName);
    std::unordered_set<std::wstring> named;
    for (size_t i = 0; i < list.Count(); ++i)
    {
        const ZP::CFileInfo& record = *list.At(i);
        named.insert(record.Name());
        const ZP::CFileInfo* had = heldByName.FindByName(record.Name(), ZP::kFindFullName);
        if (!Live(had)) had = nullptr;
        // An unchanged file costs its players nothing.
        if (had && had->Equals(&record)) continue;
        ++figures.files;
        figures.wholeBytes += record.base.size;
        uint64_t bytes = record.base.size;
        // The delta size counts only when the held copy is in the pak, the new record takes
        // deltas, and an entry at the same list index has a delta whose base size and CRC match
        // the held content; otherwise the whole size counts.
        if (had && had->base.Loc == ZP::kLocPak && ZP::TakesDeltas(record) && i < entries.size())
            for (const ZP::sManifestDelta& delta : entries[i].deltas)
                if (delta.baseSize == had->base.OrgSize && delta.baseCrc == had->base.OrgCrc)
                {
                    bytes = delta.size;
                    ++figures.byDelta;
                    break;
                }
        figures.deltaBytes += bytes;
    }
    // Removed files are live held records whose name the new list lacks.
    for (const ZP::CFileInfo* record : held)
        if (Live(record) && !named.count(record->Name())) ++figures.removed;
    return figures;
}

void PrintDryRun(const CDeltaPublisher& deltas, const sPublishedTree& tree, const ZP::vFileInfo& list)
{
    std::vector<sPastList> past = deltas.PastLists();
    // Without deltas (K = 0) no history is read; the current players are still worth a line.
    if (past.empty() && tree.hasList) past.push_back({0, &tree.list});
    if (past.empty()) std::printf("no earlier version in the tree: every player installs afresh\n");
    for (const sPastList& version : past)
    {
        const sUpdateFigures f = ReckonUpdate(*version.list, list, deltas.Entries());
        std::printf("players on version %u: %s to download, %s bytes whole, %s bytes with deltas (%zu by "
                    "delta); %s removed\n",
                    version.version != 0 || !tree.hasVersion ? version.version : tree.version.version,
                    Counted(f.files, "file").c_str(), GroupedDigits(f.wholeBytes).c_str(),
                    GroupedDigits(f.deltaBytes).c_str(), f.byDelta, Counted(f.removed, "file").c_str());
    }
    // An empty held list makes every file of the new list a download.
    const sUpdateFigures fresh = ReckonUpdate(ZP::vFileInfo(), list, deltas.Entries());
    std::printf("fresh install: %s to download, %s bytes\n", Counted(fresh.files, "file").c_str(),
                GroupedDigits(fresh.wholeBytes).c_str());
    std::printf("dry run: %s, %s (%s bytes) would be published; nothing was written\n",
                Counted(list.Count(), "file").c_str(), Counted(deltas.DeltaCount(), "delta").c_str(),
                GroupedDigits(deltas.DeltaBytes()).c_str());
}

} // namespace zpak_cli
