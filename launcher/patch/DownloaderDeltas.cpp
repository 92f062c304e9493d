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
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/Stopper.h"
#include "zpak/crc/Crc32.h"
#include "zpak/delta/Delta.h"
#include "zpak/file/File.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/Manifest.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/pak/Pak.h"

using namespace ZP;

namespace
{
// The plain content of name's live record in the set, or false. The pak reads small records into
// memory itself; a large one is extracted into scratch (a private folder) and read from there.
bool ReadBase(CPakMgr& paks, const std::wstring& name, const std::wstring& scratch, std::string& plain,
              const CFileInfo** found)
{
    for (size_t v = 0; CPak* volume = paks.VolumeAt(v); ++v)
    {
        const CFileInfo* record = volume->FindByPath(name);
        if (!record || record->base.Loc != kLocPak) continue;
        *found = record;
        if (record->base.size < kLargeFileBytes)
        {
            char* buffer = nullptr;
            uint32_t length = 0;
            if (volume->ReadFileData(record, true, &buffer, &length) != kResultOk) return false;
            plain.assign(buffer ? buffer : "", length);
            FreeBuffer(buffer);
            return true;
        }
        const std::wstring folder = scratch + L"/base";
        const bool read = volume->ExtractFile(record, folder) == kResultOk &&
                          ReadWholeFile(JoinPath(folder, record->Name()), plain);
        platform::fs::RemoveTree(folder);
        return read;
    }
    return false;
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

    for (size_t i = 0; i < m_downloadList.Count() && !CStopper::IsStopRequested(); ++i)
    {
        CFileInfo* record = m_downloadList.At(i);
        if (!record || !TakesDeltas(*record)) continue;
        const sManifestEntry* listed = ManifestEntryOf(*record);
        if (!listed || listed->deltas.empty()) continue;
        const sManifestEntry& entry = *listed;
        // Only a file the player already holds another version of can be rebuilt.
        if (!m_paks.FindByPathAll(record->Name())) continue;
        if (m_deltaFolder.empty() &&
            !platform::fs::CreatePrivateDirectory(m_gameFolder, kStagePrefix, m_deltaFolder))
        {
            ZP_LOG_ERROR(kErrorFileCreate, "CDownloader::PrepareDeltas");
            return;
        }
        std::string base;
        const CFileInfo* held = nullptr;
        if (!ReadBase(m_paks, record->Name(), m_deltaFolder, base, &held)) continue;
        const sManifestDelta* delta = nullptr;
        for (const auto& d : entry.deltas)
            if (d.baseSize == held->base.OrgSize && d.baseCrc == held->base.OrgCrc) delta = &d;
        if (!delta) continue;
        int r = kResultOk;
        std::string bytes, plain;
        if (base.size() != delta->baseSize || CrcOf(base) != delta->baseCrc)
            r = kErrorPakBroken; // the player's copy is damaged: the whole file repairs it
        if (r == kResultOk)
        {
            const std::wstring path = DeltaFilePath(*record, delta->baseSize, delta->baseCrc);
            r = OnEachServer([&](const std::wstring& url)
                             { return FetchBody(url + L"/" + path, delta->size, false, bytes); });
            if (r == kResultOk && bytes.size() != delta->size) r = kErrorDataSize;
        }
        if (r == kResultOk) r = ApplyDelta(base, bytes, record->base.OrgSize, plain);
        if (r == kResultOk && (CrcOf(plain) != record->base.OrgCrc || !(ContentHash(plain) == entry.hash)))
            r = kErrorHashMismatch;
        std::wstring staged;
        if (r == kResultOk)
        {
            staged = m_deltaFolder + L"/" + std::to_wstring(i);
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
