/*
 * Manages a pak set as a list of CPak volumes, with the main pak at index 0 and its numbered
 * volumes after it, plus a merged record list built over all of them and a path map built from
 * that list. OpenSet and RebuildIndex fill these structures. AddFile puts new data into the first
 * volume with room and opens the next numbered volume when none has room. Synchronise compares the
 * merged index and the game folder with a server list, applies the deletions volume by volume, and
 * then lists what must be downloaded. The batching calls fan out to every volume, and Unpack
 * extracts a set from disk without touching the opened one.
 */
#include "zpak/pak/PakMgr.h"

#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/PathSafety.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/FileBase.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/pak/LooseFile.h"
#include "zpak/scan/LocalFile.h"

#include <unordered_set>

namespace ZP
{

std::wstring CPakMgr::VolumeName(const std::wstring& mainPath, size_t number)
{
    // Numbers are zero-padded to three digits: mainPath "data.pak" with number 2 gives
    // "data.pak.002". Numbers of 1000 or more come out with four digits.
    return FormatWide(1023, L"%s.%03d", mainPath.c_str(), static_cast<int>(number));
}

void CPakMgr::CloseAll()
{
    // The map and the merged list are cleared before the volumes close, because the merged list
    // borrows the volumes' records.
    m_mergedByPath.Clear();
    m_merged.ReleaseAll();
    for (auto& volume : m_volumes)
        volume->Close();
    m_volumes.clear();
}

int CPakMgr::OpenSet(const std::wstring& path, bool writable, bool rebuildDamaged)
{
    // Any previously opened set is released first, so a failed open leaves the manager empty
    // rather than holding the old set.
    CloseAll();
    if (path.empty()) return kErrorInvalidString;
    if (!FileExists(path))
    {
        if (!writable) return kErrorFileOpen;
        // A missing main pak is allowed only for writing, and its folders are created before
        // CPak::Open runs.
        CreateParentFolders(path);
    }
    auto main = std::make_unique<CPak>();
    int r = main->Open(path, writable, rebuildDamaged);
    if (r != kResultOk) return r;
    m_volumes.push_back(std::move(main));
    // Volumes are probed from .001 upward and the scan stops at the first missing number. With
    // .001 and .003 on disk, only .001 is opened.
    for (size_t n = 1;; ++n)
    {
        std::wstring name = VolumeName(path, n);
        if (!FileExists(name)) break;
        auto volume = std::make_unique<CPak>();
        // A volume that would have to be rebuilt fails the set when rebuilding is not allowed, and
        // a link a writer must not follow fails it always; any other failure of a volume leaves
        // the set usable, as it always has.
        const int opened = volume->Open(name, writable, rebuildDamaged);
        if (opened == kErrorPakBroken || opened == kErrorFileIsLink)
        {
            CloseAll();
            return opened;
        }
        m_volumes.push_back(std::move(volume));
    }
    // m_path is set only once every volume has been accepted, so AddFile names new volumes after
    // the set that actually opened.
    m_path = path;
    return RebuildIndex();
}

int CPakMgr::RebuildIndex()
{
    m_mergedByPath.Clear();
    m_merged.ReleaseAll();
    size_t total = 0;
    for (auto& volume : m_volumes)
        total += volume->Records().Count();
    // The reserve sums every volume's record count, null entries included, so the Add calls below
    // do not reallocate.
    m_merged.Raw().reserve(total);
    for (size_t i = 0; i < m_volumes.size(); ++i)
        for (CFileInfo* r : m_volumes[i]->Records())
        {
            // A stop leaves the merged list partly filled and the path map empty until the next
            // rebuild.
            if (CStopper::IsStopRequested()) return kErrorStopped;
            if (!r) continue;
            // Each record is stamped with its volume index; ApplyDeletions later uses it through
            // VolumeAt to reach the owning CPak.
            r->Volume = static_cast<uint32_t>(i);
            m_merged.Add(r);
        }
    m_merged.BuildPathMap(m_mergedByPath);
    return kResultOk;
}

int CPakMgr::AddFile(IFileBase* source, const CFileInfo* sourceRecord, bool download, bool predecoded)
{
    if (!source || !sourceRecord || m_volumes.empty()) return kErrorInvalidPointer;
    uint64_t needed = source->GetSize();
    // When the source cannot report its size, the record gives it: OrgSize for a download, the
    // stored size otherwise.
    if (needed == 0) needed = download ? sourceRecord->base.OrgSize : sourceRecord->base.size;
    // First fit in volume order against kVolumeLimit, so the main pak fills before any numbered
    // volume.
    for (auto& volume : m_volumes)
        if (volume->CanTake(needed, kVolumeLimit))
            return volume->AddFileData(source, sourceRecord, download, predecoded);
    auto volume = std::make_unique<CPak>();
    // The new volume is numbered by the current count: with main, .001 and .002 open, it becomes
    // .003. Its records reach the merged index only at the next RebuildIndex, which FindByPathAll
    // covers by asking each volume.
    int r = volume->Open(VolumeName(m_path, m_volumes.size()), true);
    if (r != kResultOk) return r;
    // Volumes opened here inherit the batching mode, so their records are committed with the rest.
    volume->SetDeferredRecords(m_deferred);
    m_volumes.push_back(std::move(volume));
    return m_volumes.back()->AddFileData(source, sourceRecord, download, predecoded);
}

bool CPakMgr::AddLooseRecord(CFileInfo* record, bool write)
{
    // Loose records are always kept in the main pak.
    return !m_volumes.empty() && record && m_volumes.front()->AddRecord(record, write) == kResultOk;
}

bool CPakMgr::CompareWithServer(const std::wstring& gameFolder, const vFileInfo& serverList,
                                vFileInfo& output)
{
    mapFileInfo serverByPath;
    serverList.BuildPathMap(serverByPath);
    for (CFileInfo* r : m_merged)
    {
        if (CStopper::IsStopRequested()) return false;
        // Pak records already marked deleted are neither compared nor reported.
        if (!r || (r->base.Loc == kLocPak && r->base.deleted == 1)) continue;
        bool listed = serverByPath.ContainsEqual(r, NameKeyOf(r->Name()));
        bool present = false;
        // A pak record counts as current whenever it is present; only loose records are checked
        // against the file on disk.
        bool current = r->base.Loc == kLocPak || LooseFileIsCurrent(gameFolder, *r, false, &present);
        if (!listed || !current) output.AddCopy(r);
    }

    // Files on disk that the server does not name: only movie and release files are removed.
    CLocalFile scan;
    // When the scan fails, the deletion list built so far still stands, and the result is false
    // only if a stop was requested.
    if (!scan.Scan(gameFolder, true, true, nullptr, true)) return !CStopper::IsStopRequested();
    std::unordered_set<std::wstring> named;
    named.reserve(serverList.Count());
    for (const CFileInfo* s : serverList)
        if (s && !(s->base.Loc == kLocPak && s->base.deleted == 1)) named.insert(s->Name());
    for (const std::wstring& name : scan.Paths())
    {
        if (CStopper::IsStopRequested()) return false;
        if (named.count(name)) continue;
        if (name.find(L"KVGame/Movies") == std::wstring::npos &&
            name.find(L"KVGame/ReleasePC") == std::wstring::npos)
            continue;
        // An empty path means the name would resolve outside the game folder, so nothing is
        // deleted.
        std::wstring path = PathInside(gameFolder, name);
        if (!path.empty())
        {
            LogF(L"stray file deleted : %s", name.c_str());
            DeleteFile(path);
        }
    }
    return true;
}

bool CPakMgr::ApplyDeletions(const std::wstring& gameFolder, const vFileInfo& list)
{
    for (const CFileInfo* wanted : list)
    {
        if (CStopper::IsStopRequested()) return false;
        if (!wanted) continue;
        CPak* volume = VolumeAt(wanted->Volume);
        if (!volume) continue;
        // The list holds copies: act on the volume's own record of that name.
        if (CFileInfo* mine = volume->FindIndexed(wanted->Name(), wanted->base.InfoPos))
            volume->DeleteRecord(gameFolder, mine);
    }
    // The index is rebuilt so that BuildDownloadList no longer sees the deleted records.
    return RebuildIndex() == kResultOk;
}

bool CPakMgr::BuildDownloadList(const std::wstring& gameFolder, const vFileInfo& serverList,
                                vFileInfo& output)
{
    for (const CFileInfo* s : serverList)
    {
        if (CStopper::IsStopRequested()) return false;
        if (!s || s->base.Loc == kLocNoList || s->base.deleted == 1) continue;
        bool held = m_mergedByPath.ContainsEqual(s, NameKeyOf(s->Name()));
        // A non-loose server record is fetched only when no equal record is held in the set.
        if (s->base.Loc != kLocLoose)
        {
            if (!held) output.AddCopy(s);
            continue;
        }
        bool present = false;
        bool current = LooseFileIsCurrent(gameFolder, *s, true, &present);
        // A loose file is fetched when it is missing, outdated, or absent from the index.
        if (!present || !current || !held) output.AddCopy(s);
    }
    return true;
}

bool CPakMgr::Synchronise(const std::wstring& gameFolder, const vFileInfo& serverList, vFileInfo& downloads,
                          vFileInfo& deletions)
{
    // The steps short-circuit: deletions are applied before downloads are listed, and a stop or
    // failure skips every later step.
    return CompareWithServer(gameFolder, serverList, deletions) && ApplyDeletions(gameFolder, deletions) &&
           BuildDownloadList(gameFolder, serverList, downloads);
}

int CPakMgr::MarkDeletedAny(const std::wstring& name)
{
    int result = kResultFail;
    // Every volume is asked even after a hit, so a name held by several volumes is marked in each
    // of them.
    for (auto& volume : m_volumes)
        if (volume->MarkDeletedByPath(name) == kResultOk) result = kResultOk;
    return result;
}

CFileInfo* CPakMgr::FindByPathAll(const std::wstring& name) const
{
    // One look-up in the merged map; volumes are asked one by one only for records added since
    // the index was last rebuilt.
    if (CFileInfo* r = m_mergedByPath.FindByName(name, kFindFullName)) return r;
    for (const auto& volume : m_volumes)
        if (CFileInfo* r = volume->FindByPath(name)) return r;
    return nullptr;
}

int CPakMgr::ListDirAll(const std::wstring& directory, std::vector<std::wstring>& names) const
{
    names.clear();
    // names is cleared once, and each volume's ListDir then adds to it in volume order.
    for (const auto& volume : m_volumes)
        volume->ListDir(directory, names);
    return kResultOk;
}

int CPakMgr::ListAllNames(std::vector<std::wstring>& names) const
{
    names.clear();
    for (const auto& volume : m_volumes)
        volume->ListAll(names);
    return kResultOk;
}

namespace
{
// Converts each wide name to UTF-8 in the same order and replaces the previous contents of names.
void ToUtf8(const std::vector<std::wstring>& wide, std::vector<std::string>& names)
{
    names.clear();
    names.reserve(wide.size());
    for (const std::wstring& name : wide)
        names.push_back(platform::text::WideToUtf8(name));
}
} // namespace

int CPakMgr::ListDirAllUtf8(const std::string& directory, std::vector<std::string>& names) const
{
    std::vector<std::wstring> wide;
    ListDirAll(platform::text::Utf8ToWide(directory), wide);
    ToUtf8(wide, names);
    return kResultOk;
}

int CPakMgr::ListAllNamesUtf8(std::vector<std::string>& names) const
{
    std::vector<std::wstring> wide;
    ListAllNames(wide);
    ToUtf8(wide, names);
    return kResultOk;
}

bool CPakMgr::CompactAll(bool closeAfter)
{
    sNotifyHooks& hooks = GetNotifyHooks();
    uint32_t count = static_cast<uint32_t>(m_volumes.size());
    Notify(hooks.compactStart, count);
    bool result = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        // result holds only the latest volume's outcome; the loop breaks right after a failure, so
        // false means that volume failed.
        result = m_volumes[i]->Compact() == kResultOk;
        if (closeAfter) m_volumes[i]->Close();
        Notify(hooks.compactVolumeProgress, count, i + 1);
        if (!result) break;
    }
    // compactEnd is sent even after a failure, so listeners always see the run close.
    Notify(hooks.compactEnd);
    // With the volumes left open, the index is rebuilt because compaction can move records. After
    // closing, it is only cleared, so nothing keeps pointing into closed volumes.
    if (!closeAfter)
        RebuildIndex();
    else
    {
        m_mergedByPath.Clear();
        m_merged.ReleaseAll();
    }
    return result;
}

void CPakMgr::SetDeferredRecords(bool deferred)
{
    // The flag is kept so that volumes opened later by AddFile take the same mode, and the batch
    // clock restarts.
    m_deferred = deferred;
    m_batchStart = std::chrono::steady_clock::now();
    for (auto& volume : m_volumes)
        volume->SetDeferredRecords(deferred);
}

int CPakMgr::CommitPending()
{
    // The clock restarts before committing, so the kBatchAge limit in BatchFull counts from the
    // start of this commit.
    m_batchStart = std::chrono::steady_clock::now();
    int result = kResultOk;
    for (auto& volume : m_volumes)
        if (int r = volume->CommitPending(); r != kResultOk) result = r;
    return result;
}

int CPakMgr::BeginCommit()
{
    m_batchStart = std::chrono::steady_clock::now();
    int result = kResultOk;
    // As in CommitPending, every volume is attempted and the last failing code wins.
    for (auto& volume : m_volumes)
        if (int r = volume->BeginCommit(); r != kResultOk) result = r;
    return result;
}

int CPakMgr::FinishDurableCommits()
{
    int result = kResultOk;
    for (auto& volume : m_volumes)
        if (int r = volume->FinishCommitIfDurable(); r != kResultOk) result = r;
    return result;
}

bool CPakMgr::BatchFull() const
{
    size_t files = 0;
    uint64_t bytes = 0;
    for (const auto& volume : m_volumes)
    {
        files += volume->PendingCount();
        bytes += volume->PendingBytes();
    }
    // Worked example: 10 pending files of 5 MiB in total, 2.5 s after the clock last reset, is
    // full by age. With no pending files the age test never fires.
    return files >= kBatchFiles || bytes >= kBatchBytes ||
           (files > 0 && std::chrono::steady_clock::now() - m_batchStart >= kBatchAge);
}

bool CPakMgr::WriteAllTables()
{
    for (auto& volume : m_volumes)
        volume->WriteInfoTable();
    return true;
}

bool CPakMgr::RepairOverlapsAll(bool addToFree, vFileInfo* output)
{
    if (output) output->Clear();
    bool any = false;
    for (auto& volume : m_volumes)
    {
        // The volume counts as repaired when overlaps were found or its free-record list changed
        // size.
        size_t before = volume->FreeRecords().size();
        vFileInfo found;
        volume->RepairOverlaps(addToFree, &found);
        if (found.Count() > 0 || volume->FreeRecords().size() != before) any = true;
        if (output)
            for (CFileInfo* r : found)
                output->AddCopy(r);
        // The loop stops after the first volume in which anything changed, and later volumes are
        // not examined in this call.
        if (any) break;
    }
    // Rebuilt because repairing can alter or remove records the merged list borrowed.
    RebuildIndex();
    return any;
}

size_t CPakMgr::CountAll() const
{
    size_t n = 0;
    // Sums the volumes' own record counts, null entries included, so this can differ from
    // MergedIndex().Count().
    for (const auto& volume : m_volumes)
        n += volume->Records().Count();
    return n;
}

int CPakMgr::Unpack(const std::wstring& path, const std::wstring& targetFolder)
{
    sNotifyHooks& hooks = GetNotifyHooks();
    if (!FileExists(path))
    {
        Notify(hooks.failureText, L"팩 파일 찾기 실패.");
        return kErrorFileOpen;
    }
    Notify(hooks.statusText, FormatWide(1023, L"팩 풀기 시작.[%s]", path.c_str()).c_str());
    CreateFolderTree(targetFolder);
    // A single CPak serves every file of the set; OpenAndExtract closes it after each one, so it
    // can be reopened on the next volume.
    CPak pak;
    int r = pak.OpenAndExtract(path, targetFolder);
    // Extraction continues only while each step succeeds. The first missing volume number ends the
    // run with success.
    for (size_t n = 1; r == kResultOk; ++n)
    {
        // A stop returns without the failure notice.
        if (CStopper::IsStopRequested()) return kErrorStopped;
        std::wstring volume = VolumeName(path, n);
        if (!FileExists(volume))
        {
            Notify(hooks.statusText, L"팩 풀기 성공.");
            return kResultOk;
        }
        Notify(hooks.statusText, FormatWide(1023, L"팩 풀기 시작.[%s]", volume.c_str()).c_str());
        r = pak.OpenAndExtract(volume, targetFolder);
    }
    Notify(hooks.failureText, L"팩 풀기 실패.");
    return r;
}

} // namespace ZP
