// The manifest of the served list version: when the server publishes one, it is the run's list
// (one small download instead of the list archive), its hashes check every body of a signed run
// as it arrives, and its deltas rebuild files from the player's old copies. With a key the manifest
// is the one data file whose signature is fetched: a body is stored only when its content gives
// the manifest's strong hash, so no file is staged and no ".sig" beside a data file is asked for.
// A tree without a manifest is patched as before (the signed run then stages, DownloaderSigned).
#include "launcher/app/AppLimits.h"
#include "launcher/patch/Downloader.h"

#include "platform/text/TextCodec.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/Manifest.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

using namespace ZP;

namespace
{
struct sBuffer
{
    char* data = nullptr;
    ~sBuffer() { FreeBuffer(data); }
};
} // namespace

void CDownloader::DropManifest()
{
    m_manifest.reset();
    m_manifestIndex.clear();
}

int CDownloader::RefuseManifest(int code, const std::wstring& why)
{
    m_failedSubject = ManifestPath(m_servedListVersion) + L" (" + why + L")";
    Error(FormatWide(app_limits::kMessageChars, L"%s - %d : %s", GetMessageText(code), code,
                     m_failedSubject.c_str()));
    ZP_LOG_ERROR(code, "CDownloader::LoadManifest");
    DropManifest();
    return code;
}

int CDownloader::LoadManifest()
{
    DropManifest();
    if (m_servedListVersion == 0) return kErrorFileMissing;
    const std::wstring path = ManifestPath(m_servedListVersion);
    const bool keyed = TrustedKey() != nullptr;
    std::string body;
    int r = OnEachServer(
        [&](const std::wstring& base)
        {
            int got = FetchBody(base + L"/" + path, static_cast<uint32_t>(kManifestLargest), false, body);
            // Checked before a byte of it is parsed: the signature covers its path, so the
            // manifest of another version cannot stand in for this one's.
            if (got == kResultOk && keyed) got = VerifyServerFile(base, path, body);
            return got;
        });
    if (r == kErrorHttp404) return r; // a tree published before manifests
    if (r != kResultOk) return keyed ? RefuseManifest(r, L"not fetched") : r;
    auto manifest = std::make_unique<sManifest>();
    if ((r = ReadManifest(body, *manifest)) != kResultOk) return RefuseManifest(r, L"not a manifest");
    if (manifest->listVersion != m_servedListVersion)
        return RefuseManifest(kErrorManifestBad, FormatWide(app_limits::kMessageChars,
                                                            L"list version %u, the version record names %u",
                                                            manifest->listVersion, m_servedListVersion));
    if (keyed && !m_gameFolder.empty())
    {
        const std::string accepted = AcceptedTree(m_gameFolder);
        if (!accepted.empty() && accepted != manifest->tree)
            return RefuseManifest(kErrorManifestBad,
                                  L"the tree " + platform::text::Utf8ToWide(manifest->tree) +
                                      L", this folder follows " + platform::text::Utf8ToWide(accepted));
    }
    // The list the manifest embeds is the run's list; its records are the entries, in order.
    m_serverList.Clear();
    {
        CFileMemory file{std::string_view(manifest->list)};
        sFileListSaveLoad header;
        header.list = &m_serverList;
        if (CFileInfoUtil::LoadFileList(&file, &header) != kResultOk ||
            m_serverList.Count() != manifest->entries.size())
        {
            m_serverList.Clear();
            return RefuseManifest(kErrorManifestBad, L"its list does not fit its entries");
        }
    }
    m_manifest = std::move(manifest);
    return kResultOk;
}

void CDownloader::IndexManifest()
{
    // Only a run with something to fetch looks entries up: a run with nothing to do never pays for
    // the index, and the server list may have lost refused records meanwhile, so the names come
    // from the manifest's own list.
    if (!m_manifest || !m_manifestIndex.empty()) return;
    vFileInfo listed;
    CFileMemory file{std::string_view(m_manifest->list)};
    sFileListSaveLoad header;
    header.list = &listed;
    if (CFileInfoUtil::LoadFileList(&file, &header) != kResultOk) return;
    m_manifestIndex.reserve(listed.Count());
    for (size_t i = 0; i < listed.Count(); ++i)
        if (const CFileInfo* record = listed.At(i))
            m_manifestIndex.emplace(CListNameCheck::CompareKey(record->Name()), i);
}

const sManifestEntry* CDownloader::ManifestEntryOf(const CFileInfo& record) const
{
    if (!m_manifest) return nullptr;
    auto it = m_manifestIndex.find(CListNameCheck::CompareKey(record.Name()));
    return it == m_manifestIndex.end() ? nullptr : &m_manifest->entries[it->second];
}

int CDownloader::CheckHash(const CFileInfo& record, const sContentHash& hash, uint64_t size) const
{
    const sManifestEntry* entry = ManifestEntryOf(record);
    if (!entry || size != record.base.OrgSize || !(hash == entry->hash)) return kErrorHashMismatch;
    return kResultOk;
}

int CDownloader::CheckContent(const CFileInfo& record, std::string_view plain) const
{
    return CheckHash(record, ContentHash(plain), plain.size());
}

int CDownloader::CheckServedBody(const CFileInfo& record, std::string_view body) const
{
    if (body.size() != record.base.size) return kErrorHashMismatch; // not the body the manifest states
    // The manifest hashes the file's content: a body that travels coded is decoded to be checked.
    if (record.base.unzipsize == 0) return CheckContent(record, body);
    std::string plain;
    if (record.base.zip == kZipLzma)
    {
        sBuffer decoded;
        if (!Decompress(kZipLzma, &decoded.data, record.base.unzipsize, body.data(),
                        static_cast<uint32_t>(body.size())))
            return kErrorHashMismatch;
        return CheckContent(record, std::string_view(decoded.data, record.base.unzipsize));
    }
    if (!CFileInfoUtil::DecodeBody(body, record, record.base.unzipsize, plain)) return kErrorHashMismatch;
    return CheckContent(record, plain);
}

int CDownloader::FetchCheckedData(const CFileInfo& record, std::string& body)
{
    const std::wstring path = ServerFilePath(record);
    ResetUrlCursor();
    int r = OnEachServer(
        [&](const std::wstring& base)
        {
            // The signed list states the size: a server sending more is cut off there.
            int got = FetchBody(base + L"/" + path, record.base.size, false, body);
            return got == kResultOk ? CheckServedBody(record, body) : got;
        });
    if (r != kResultOk && r != kErrorStopped)
    {
        m_failedSubject = record.Name();
        Error(FormatWide(app_limits::kMessageChars, L"%s - %d : %s", GetMessageText(r), r, path.c_str()));
        ZP_LOG_ERROR(r, "CDownloader::FetchCheckedData");
    }
    return r;
}
