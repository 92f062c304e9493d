// Delta patches. When the server publishes a manifest for its list version, a file to update whose
// copy in the player's pak set is the base of one of its deltas is rebuilt from that copy and the
// small delta, before the outdated records are removed, into a private folder of the game folder;
// the transfer then stores the rebuilt content in place of a download. Every rebuilt file must give
// the list's CRC-32 and the manifest's strong hash; anything else (no manifest, no matching base, a
// damaged base, a bad delta, a hash that differs) leaves the file to the whole-file download, with
// a log line saying why. With a key the manifest was checked against its signature when it was
// fetched, and its hash is what makes a rebuilt file trusted.
#include "launcher/patch/Downloader.h"

#include "platform/fs/FileSystem.h"
#include "platform/net/HttpFetcher.h"
#include "platform/text/TextCodec.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/Stopper.h"
#include "zpak/crc/Crc32.h"
#include "zpak/delta/Delta.h"
#include "zpak/file/File.h"
#include "zpak/file/FileMemory.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/info/Manifest.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/pak/Pak.h"

using namespace ZP;

namespace
{
// The live packed record of a name in the set, the copy a delta would start from.
struct sHeld
{
    CPak* volume = nullptr;
    const CFileInfo* record = nullptr;
};
sHeld HeldRecord(CPakMgr& paks, const std::wstring& name)
{
    for (size_t v = 0; CPak* volume = paks.VolumeAt(v); ++v)
        if (const CFileInfo* record = volume->FindByPath(name); record && record->base.Loc == kLocPak)
            return {volume, record};
    return {};
}

// The plain content of a held record, or false. The pak reads small records into memory itself; a
// large one is extracted into scratch (a private folder) and read from there.
bool ReadBase(const sHeld& held, const std::wstring& scratch, std::string& plain)
{
    if (held.record->base.size < kLargeFileBytes)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        if (held.volume->ReadFileData(held.record, true, &buffer, &length) != kResultOk) return false;
        plain.assign(buffer ? buffer : "", length);
        FreeBuffer(buffer);
        return true;
    }
    const std::wstring folder = scratch + L"/base";
    const bool read = held.volume->ExtractFile(held.record, folder) == kResultOk &&
                      ReadWholeFile(JoinPath(folder, held.record->Name()), plain);
    platform::fs::RemoveTree(folder);
    return read;
}

bool StopRequested(void*)
{
    return CStopper::IsStopRequested();
}

uint32_t CrcOf(std::string_view bytes)
{
    return CCrc32::Get().Update(bytes.data(), bytes.size(), 0);
}
} // namespace

void CDownloader::DropDeltaStage()
{
    m_deltaResults.clear();
    if (!m_deltaFolder.empty()) platform::fs::RemoveTree(m_deltaFolder);
    m_deltaFolder.clear();
}

void CDownloader::PrepareDeltas()
{
    DropDeltaStage();
    m_deltaFiles = 0;
    m_deltaBytes = 0;
    if (!m_manifest || m_downloadList.Count() == 0) return;
    // Swept here too: a run killed while rebuilding leaves its folder, and under the folder's lock
    // no other run uses one.
    std::vector<platform::fs::sDirEntry> entries;
    if (platform::fs::ListDirectory(m_gameFolder, entries))
        for (const platform::fs::sDirEntry& entry : entries)
            if (entry.name.rfind(kStagePrefix, 0) == 0)
                platform::fs::RemoveTree(JoinPath(m_gameFolder, entry.name));

    // First which files a delta can rebuild: the player's copy must be a delta's base.
    struct sJob
    {
        size_t index;
        CFileInfo* record;
        const sManifestEntry* entry;
        const sManifestDelta* delta;
        sHeld held;
    };
    std::vector<sJob> jobs;
    for (size_t i = 0; i < m_downloadList.Count(); ++i)
    {
        CFileInfo* record = m_downloadList.At(i);
        if (!record || !TakesDeltas(*record)) continue;
        const sManifestEntry* entry = ManifestEntryOf(*record);
        if (!entry || entry->deltas.empty()) continue;
        const sHeld held = HeldRecord(m_paks, record->Name());
        if (!held.record) continue;
        for (const sManifestDelta& d : entry->deltas)
            if (d.baseSize == held.record->base.OrgSize && d.baseCrc == held.record->base.OrgCrc)
            {
                jobs.push_back({i, record, entry, &d, held});
                break;
            }
    }
    if (jobs.empty()) return;
    // Room for everything the run may bring, checked before the rebuilt files take any; a disk
    // without it is reported by the transfer, which checks again.
    if (CheckFreeSpace() != kResultOk) return;
    if (!platform::fs::CreatePrivateDirectory(m_gameFolder, kStagePrefix, m_deltaFolder))
    {
        m_deltaFolder.clear();
        ZP_LOG_ERROR(kErrorFileCreate, "CDownloader::PrepareDeltas");
        return;
    }
    // The deltas come over the run's parallel connections from the preferred server, within its
    // rate limit and stop flag; one that does not arrive there is asked of the other servers.
    ResetUrlCursor();
    const std::wstring preferred = NextUrl();
    std::vector<platform::net::sFetchItem> items;
    for (const sJob& job : jobs)
    {
        std::wstring url = preferred + L"/" +
                           DeltaFilePath(*job.record, job.delta->baseSize, job.delta->baseCrc),
                     escaped;
        if (EscapeUrl(url, escaped) == kResultOk) url = escaped;
        items.push_back({platform::text::WideToUtf8(url), job.delta->size, job.delta->size});
    }
    sBodyFetch fetch;
    if (preferred.empty() ||
        StartBodyFetch(std::move(items), m_connections, GetTransferLimits().rateLimit,
                       patch_limits::kFetchWindowBytes, &StopRequested, nullptr, fetch) != kResultOk)
        fetch = {};

    for (size_t j = 0; j < jobs.size() && !CStopper::IsStopRequested(); ++j)
    {
        const sJob& job = jobs[j];
        CFileInfo* record = job.record;
        const sManifestDelta* delta = job.delta;
        std::string bytes, base, plain;
        int r = kErrorDownload;
        if (fetch.fetcher)
        {
            platform::net::sFetchedBody fetched;
            if (fetch.fetcher->Take(j, fetched) == platform::net::kInternetOk &&
                fetched.result == platform::net::kInternetOk && fetched.status == 200)
            {
                bytes = std::move(fetched.body);
                r = kResultOk;
            }
        }
        if (r != kResultOk)
        {
            const std::wstring path = DeltaFilePath(*record, delta->baseSize, delta->baseCrc);
            r = OnEachServer([&](const std::wstring& url)
                             { return FetchBody(url + L"/" + path, delta->size, false, bytes); });
        }
        if (r == kResultOk && bytes.size() != delta->size) r = kErrorDataSize;
        if (r == kResultOk && !ReadBase(job.held, m_deltaFolder, base)) r = kErrorPakBroken;
        // A damaged copy of the player's is repaired by the whole file.
        if (r == kResultOk && (base.size() != delta->baseSize || CrcOf(base) != delta->baseCrc))
            r = kErrorPakBroken;
        if (r == kResultOk) r = ApplyDelta(base, bytes, record->base.OrgSize, plain);
        if (r == kResultOk &&
            (CrcOf(plain) != record->base.OrgCrc || !(ContentHash(plain) == job.entry->hash)))
            r = kErrorHashMismatch;
        std::wstring staged;
        if (r == kResultOk)
        {
            staged = m_deltaFolder + L"/" + std::to_wstring(job.index);
            CFile out;
            r = out.Open(staged.c_str(), kModeCreate, 0);
            if (r == kResultOk &&
                out.Write(plain.data(), static_cast<uint32_t>(plain.size())) != plain.size())
                r = kErrorFileWrite;
        }
        if (r != kResultOk)
        {
            LogF(L"Delta of %s not used [%d]: the whole file comes", record->Name().c_str(), r);
            continue;
        }
        m_deltaResults.emplace(record, std::make_pair(staged, static_cast<uint64_t>(bytes.size())));
        ++m_deltaFiles;
        m_deltaBytes += bytes.size();
    }
    if (m_deltaFiles > 0)
        LogF(L"%u files rebuilt from deltas (%llu bytes fetched)", m_deltaFiles,
             static_cast<unsigned long long>(m_deltaBytes));
}

int CDownloader::StoreDeltaResult(CFileInfo* record, bool& stored)
{
    stored = false;
    auto it = m_deltaResults.find(record);
    if (it == m_deltaResults.end()) return kResultOk;
    std::string plain;
    if (!ReadWholeFile(it->second.first, plain) || plain.size() != record->base.OrgSize) return kResultOk;
    CFileMemory source{std::string_view(plain)};
    // A zlib-coded record's writer decodes: the rebuilt content is what decoding gives. A record
    // moved byte for byte is its content.
    const bool decoded = record->base.unzipsize != 0;
    int r = m_paks.AddFile(&source, record, true, decoded);
    source.Close();
    if (r != kResultOk)
        return r == kErrorStopped || r == kErrorNoDiskSpace || r == kErrorDiskFull ? r : kResultOk;
    m_downloadedBytes += it->second.second;
    stored = true;
    return kResultOk;
}
