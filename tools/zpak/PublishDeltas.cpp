/*
 * Builds the delta side of a publish: the history of the tree's last versions, a delta per changed
 * file from each earlier content, the manifest of the new version, and the pruning of files no
 * kept version serves. CDeltaPublisher reads the past lists at construction; AddFile is called
 * once per file of the new list, in list order, because entries are later paired with records by
 * index (NameFilesOf, ReckonUpdate); WriteManifest then writes the gathered entries. FindUnneeded
 * and PruneTree work only from the manifests found on disk.
 */
#include "tools/zpak/PublishDeltas.h"

#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/ServedFile.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/crc/Crc32.h"
#include "zpak/delta/Delta.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <set>

namespace zpak_cli
{
namespace
{
// A delta is kept only when it saves at least a quarter of the file as served: below that, the
// second request and the work of applying it are not worth it.
bool ClearlySmaller(size_t delta, uint32_t served)
{
    // Widened so served * 3 cannot overflow 32 bits; with served 1000 a delta must be under 750
    // bytes.
    return delta * 4 < uint64_t{served} * 3;
}

// The publisher spends time for bytes every player saves; large files get a faster level (their
// deltas still find every long match through the long-distance matcher).
ZP::sDeltaOptions OptionsFor(size_t size)
{
    // Below 8 MiB the level is 19, from 8 MiB on it is 9.
    return {.level = size < (8u << 20) ? 19 : 9, .workers = 2};
}

// The list versions whose manifests the tree holds, newest first.
std::vector<uint32_t> PublishedVersions(const std::wstring& root)
{
    std::vector<uint32_t> published;
    std::vector<platform::fs::sDirEntry> entries;
    platform::fs::ListDirectory(root + L"/Info", entries);
    for (const auto& entry : entries)
    {
        unsigned long version = 0;
        wchar_t tail[8] = {};
        // %7ls fills at most 7 characters of tail[8]. A name that scans but is not exactly what
        // ManifestPath gives for that number is not counted.
        if (std::swscanf(entry.name.c_str(), L"Manifest_%lu.%7ls", &version, tail) == 2 &&
            version <= UINT32_MAX && std::wstring(tail) == L"vmf" &&
            L"Info/" + entry.name == ZP::ManifestPath(static_cast<uint32_t>(version)))
            published.push_back(static_cast<uint32_t>(version));
    }
    // Sorting in reverse puts the highest, newest version first.
    std::sort(published.rbegin(), published.rend());
    return published;
}

bool ParseList(const std::string& bytes, ZP::vFileInfo& list)
{
    ZP::CFileMemory file{std::string_view(bytes)};
    ZP::sFileListSaveLoad header;
    header.list = &list;
    return ZP::CFileInfoUtil::LoadFileList(&file, &header) == ZP::kResultOk;
}
} // namespace

struct CDeltaPublisher::sPast
{
    uint32_t version = 0;
    ZP::vFileInfo list;
    ZP::mapFileInfo byName;
};

CDeltaPublisher::CDeltaPublisher(const std::wstring& root, uint32_t versions, const std::string& freshTree,
                                 eDeltaOutput output)
    : m_root(root), m_output(output)
{
    // Unreadable versions are skipped without counting toward `versions`, so an older readable one
    // takes their place: with versions 3 and the newest unreadable, the next three readable are
    // loaded.
    const std::vector<uint32_t> published = PublishedVersions(root);
    for (uint32_t version : published)
    {
        if (m_past.size() >= versions) break;
        std::string bytes;
        ZP::sManifest manifest;
        const std::wstring path = root + L"/" + ZP::ManifestPath(version);
        if (!ZP::ReadWholeFile(path, bytes) || ZP::ReadManifest(bytes, manifest) != ZP::kResultOk ||
            !LoadPast(version, manifest.list))
        {
            std::fprintf(stderr, "%s: %s: not read, no deltas from it\n", CommandPrefix().c_str(),
                         platform::text::WideToUtf8(path).c_str());
            continue;
        }
        // The name comes from the newest manifest that was read.
        if (m_tree.empty()) m_tree = manifest.tree;
    }
    // A tree published before manifests: its current list is the one earlier version there is.
    if (published.empty() && versions > 0)
    {
        std::wstring work;
        if (platform::fs::CreatePrivateDirectory(platform::fs::TempDirectory(), L"zpak-publish-", work))
        {
            std::string bytes;
            if (ZP::ExtractZip(root + L"/" + ZP::DefaultListArchivePath(), work) == ZP::kResultOk &&
                ZP::ReadWholeFile(work + L"/" + ZP::ListEntryInArchive(ZP::DefaultListTitle()), bytes))
                LoadPast(0, bytes);
            // The temporary folder is removed whether or not the extraction worked; if it cannot
            // be created there is simply no history.
            platform::fs::RemoveTree(work);
        }
    }
    // A tree keeps its name for every manifest it ever publishes. Manifests older than the last K
    // versions are not read, so the name is taken from the newest that is.
    if (m_tree.empty()) m_tree = freshTree.empty() ? "game" : freshTree;
}

CDeltaPublisher::~CDeltaPublisher()
{
    // m_past owns its entries, allocated in LoadPast.
    for (sPast* past : m_past)
        delete past;
}

bool CDeltaPublisher::LoadPast(uint32_t version, const std::string& list)
{
    // A list that fails to parse is freed at once, so m_past only holds parsed lists. Each sPast
    // lives on the heap, so the list pointers PastLists hands out stay valid while the publisher
    // does.
    auto* past = new sPast;
    past->version = version;
    if (!ParseList(list, past->list))
    {
        delete past;
        return false;
    }
    past->list.BuildPathMap(past->byName);
    m_past.push_back(past);
    return true;
}

bool CDeltaPublisher::BaseContent(const ZP::CFileInfo& old, std::string& plain) const
{
    // A player's pak keeps LZMA records coded: they travel whole, so they are never a base.
    if (old.base.zip == ZP::kZipLzma || old.base.OrgSize > ZP::kDeltaLargestFile) return false;
    std::string served;
    if (!ZP::ReadWholeFile(m_root + L"/" + ZP::DataFilePath(old), served)) return false;
    // A record without an unpacked size travels byte for byte (a large file).
    if (old.base.unzipsize == 0)
        plain = std::move(served);
    else if (!ZP::CFileInfoUtil::DecodeBody(served, old, static_cast<uint32_t>(ZP::kDeltaLargestFile), plain))
        return false;
    // Both the size and the CRC must match the record, so a data file whose content differs from
    // what the record states is never used as a base.
    int32_t sum = 0;
    return plain.size() == old.base.OrgSize &&
           ZP::CCrc32::Get().Update(plain.data(), plain.size(), 0, &sum) == old.base.OrgCrc;
}

int CDeltaPublisher::AddFile(const ZP::CFileInfo& record, const std::string& plain, uint32_t servedSize)
{
    ZP::sManifestEntry entry;
    // The hash is computed for every file, including those too large for deltas.
    entry.hash = ZP::ContentHash(plain);
    if (plain.size() <= ZP::kDeltaLargestFile)
    {
        // Base contents already handled, as (size, CRC): with v5 and v4 both holding content
        // (1200, X), only v5's record, met first, is tried. The key is inserted before the
        // attempt, so a failed one is not retried for an older version.
        std::set<std::pair<uint32_t, uint32_t>> done;
        for (const sPast* past : m_past)
        {
            const ZP::CFileInfo* old = past->byName.FindByName(record.Name(), ZP::kFindFullName);
            if (!old) continue;
            const auto key = std::make_pair(old->base.OrgSize, old->base.OrgCrc);
            if ((key.first == record.base.OrgSize && key.second == record.base.OrgCrc) ||
                !done.insert(key).second)
                continue;
            std::string base, delta;
            if (!BaseContent(*old, base)) continue; // pruned or damaged: that version gets the whole file
            if (ZP::MakeDelta(base, plain, OptionsFor(plain.size()), delta) != ZP::kResultOk ||
                !ClearlySmaller(delta.size(), servedSize))
                continue;
            const std::wstring path = m_root + L"/" + ZP::DeltaFilePath(record, key.first, key.second);
            // With SizesOnly the delta is still made and counted but not written.
            if (m_output == eDeltaOutput::Tree && PutServedFile(path, delta) != ZP::kResultOk)
                return ZP::kErrorFileWrite;
            entry.deltas.push_back({key.first, key.second, static_cast<uint32_t>(delta.size())});
            ++m_deltaCount;
            m_deltaBytes += delta.size();
        }
    }
    // Every file gets an entry, deltas or not, keeping entries aligned with the list's indices.
    m_entries.push_back(std::move(entry));
    return ZP::kResultOk;
}

std::vector<sPastList> CDeltaPublisher::PastLists() const
{
    std::vector<sPastList> lists;
    for (const sPast* past : m_past)
        lists.push_back({past->version, &past->list});
    return lists;
}

int CDeltaPublisher::WriteManifest(uint32_t listVersion, const std::string& list, std::wstring& path)
{
    ZP::sManifest manifest;
    manifest.listVersion = listVersion;
    manifest.tree = m_tree;
    manifest.list = list;
    manifest.entries = m_entries;
    std::string bytes;
    int r = ZP::WriteManifest(manifest, bytes);
    if (r != ZP::kResultOk) return r;
    path = ZP::ManifestPath(listVersion);
    // path is returned relative to root; any write failure is reported as kErrorFileWrite.
    return PutServedFile(m_root + L"/" + path, bytes) == ZP::kResultOk ? ZP::kResultOk : ZP::kErrorFileWrite;
}
namespace
{
// Every file below folder (relative to root, "/" between names).
void ListFiles(const std::wstring& root, const std::wstring& folder, std::vector<std::wstring>& out)
{
    std::vector<platform::fs::sDirEntry> entries;
    // A folder that cannot be listed adds nothing.
    if (!platform::fs::ListDirectory(root + L"/" + folder, entries)) return;
    for (const auto& entry : entries)
    {
        const std::wstring path = folder + L"/" + entry.name;
        // Symlinks are neither followed nor listed, so nothing reached through them is ever
        // removed.
        if (entry.stat.isSymlink) continue; // not the publisher's: left alone
        if (entry.stat.isDirectory)
            ListFiles(root, path, out);
        else
            out.push_back(path);
    }
}
} // namespace

void NameFilesOf(const ZP::vFileInfo& list, const std::vector<ZP::sManifestEntry>& entries,
                 std::set<std::wstring>& names)
{
    // Records past the shorter of list and entries name nothing.
    for (size_t r = 0; r < list.Count() && r < entries.size(); ++r)
    {
        const ZP::CFileInfo& record = *list.At(r);
        names.insert(ZP::DataFilePath(record));
        for (const auto& delta : entries[r].deltas)
            names.insert(ZP::DeltaFilePath(record, delta.baseSize, delta.baseCrc));
    }
}

int FindUnneeded(const std::wstring& root, uint32_t versions, const std::set<std::wstring>* pending,
                 std::vector<sTreeFile>& unneeded)
{
    unneeded.clear();
    const std::vector<uint32_t> published = PublishedVersions(root);
    // versions 0 keeps everything, as does a tree without manifests when nothing is pending.
    if ((published.empty() && !pending) || versions == 0) return ZP::kResultOk;
    std::set<std::wstring> needed;
    if (pending) needed = *pending;
    // The version not yet in the tree is the newest of the last `versions`.
    const size_t kept = pending ? versions - 1 : versions;
    for (size_t i = 0; i < published.size() && i < kept; ++i)
    {
        std::string bytes;
        ZP::sManifest manifest;
        ZP::vFileInfo list;
        const std::wstring path = root + L"/" + ZP::ManifestPath(published[i]);
        // A manifest that cannot be read might name anything: nothing is removed then.
        if (!ZP::ReadWholeFile(path, bytes) || ZP::ReadManifest(bytes, manifest) != ZP::kResultOk ||
            !ParseList(manifest.list, list) || list.Count() != manifest.entries.size())
        {
            std::fprintf(stderr, "%s: %s: not read, nothing removed\n", CommandPrefix().c_str(),
                         platform::text::WideToUtf8(path).c_str());
            // unneeded was cleared above, so a failure leaves it empty.
            return ZP::kErrorManifestBad;
        }
        NameFilesOf(list, manifest.entries, needed);
    }
    std::vector<std::wstring> files;
    ListFiles(root, L"Datas", files);
    ListFiles(root, L"Deltas", files);
    // Manifests older than the kept ones become candidates; needed only names data and delta
    // files, so they are always unneeded.
    for (size_t i = kept; i < published.size(); ++i)
        files.push_back(ZP::ManifestPath(published[i]));
    // The suffix a signature adds; a signature is kept exactly when the file it belongs to is
    // needed, and the length test keeps a bare suffix from giving an empty owner.
    const std::wstring suffix = ZP::SignatureOf(L"");
    for (const std::wstring& file : files)
    {
        const bool signature = file.size() > suffix.size() && file.ends_with(suffix);
        const std::wstring owner = signature ? file.substr(0, file.size() - suffix.size()) : file;
        if (needed.count(owner)) continue;
        platform::fs::sFileStat stat;
        // A file whose stat fails is listed with size 0.
        unneeded.push_back({file, platform::fs::Stat(root + L"/" + file, stat) ? stat.size : 0});
    }
    return ZP::kResultOk;
}

int PruneTree(const std::wstring& root, uint32_t versions, uint64_t& removedFiles, uint64_t& removedBytes)
{
    removedFiles = removedBytes = 0;
    std::vector<sTreeFile> unneeded;
    // No pending set: the new version's manifest must already be in the tree to be counted among
    // the newest.
    if (int r = FindUnneeded(root, versions, nullptr, unneeded); r != ZP::kResultOk) return r;
    for (const sTreeFile& file : unneeded)
    {
        const std::wstring full = root + L"/" + file.path;
        // Removal stops at the first failure; the counts then cover only the files removed before
        // it.
        if (!ZP::DeleteFile(full))
            return PrintError(ZP::kErrorFileWrite, "remove", full), ZP::kErrorFileWrite;
        ++removedFiles;
        removedBytes += file.size;
    }
    return ZP::kResultOk;
}
} // namespace zpak_cli
