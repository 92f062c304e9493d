// The server's file list: the version record naming it, fetching the list (plain or archived,
// from one server after the other) into a private work folder, reading it, and refusing the names
// in it that could lead out of the game folder or onto the patcher's own files.
#include "launcher/app/AppLimits.h"
#include "launcher/info/InfoLimits.h"
#include "launcher/patch/Downloader.h"

#include "platform/fs/FileSystem.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/PathSafety.h"
#include "zpak/common/SystemDir.h"
#include "zpak/file/File.h"
#include "zpak/file/FileHttp.h"
#include "zpak/file/FileMemory.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>

using namespace ZP;

int CDownloader::DownloadToFile(const std::wstring& url, const std::wstring& folder,
                                const std::wstring& fileName)
{
    if (url.empty() || fileName.empty()) return kErrorInvalidPointer;
    std::wstring path = PathInside(folder, fileName);
    if (path.empty()) return kErrorInvalidFileName;
    CFile out;
    if (int opened = out.Open(path.c_str(), kModeCreate, 0); opened != kResultOk)
        return opened == kErrorFileIsLink ? opened : kErrorFileOpen;
    auto http = NewHttpFile();
    std::wstring escaped;
    int r = 0;
    const bool escapes = EscapeUrl(url, escaped) == kResultOk &&
                         escaped.size() < info_limits::kEscapedUrlChars && escaped != url;
    if (escapes) r = http->Open(escaped.c_str(), kModeRead, 0);
    if (r != kResultOk)
    {
        r = http->Open(url.c_str(), kModeRead, 0);
        if (r != kResultOk)
        {
            m_servers.NoteAnswer(http.get(), r);
            out.Close();
            DeleteFile(path);
            return r;
        }
    }
    // A body without a length is taken to its clean end, but never past the ceiling; one with a
    // length must reach it.
    const int64_t announced = static_cast<CFileHttp*>(http.get())->GetContentLength();
    if (announced > static_cast<int64_t>(m_listCeiling))
        r = kErrorDownloadTooLarge;
    else
    {
        CFileCopyTarget target(&out, 0, true);
        sCopyRequest request{.total = announced >= 0 ? static_cast<uint32_t>(announced) : m_listCeiling + 1,
                             .block = kPiece,
                             .toEnd = announced < 0};
        r = CopyResumable(http.get(), target, request);
        if (announced < 0 && r == kErrorDataSize) r = kErrorDownloadTooLarge;
    }
    if (r != kResultOk)
    {
        out.Close();
        DeleteFile(path);
    }
    return r;
}

int CDownloader::ReadListVersion(sListVersion& record)
{
    if (TrustedKey()) return ReadSignedListVersion(record);
    return OnEachServer(
        [&](const std::wstring& base)
        {
            std::string body;
            int result = FetchBody(base + L"/" + VersionRecordPath(), kVersionRecordBytes, true, body);
            if (result != kResultOk) return result;
            CFileMemory file(std::move(body));
            uint32_t read = 0;
            result = CFileInfoUtil::ReadVersionRecord(&file, &record, &read);
            return result == kResultOk && read != kVersionRecordBytes ? kErrorDataSize : result;
        });
}

int CDownloader::FetchListFile(const std::wstring& base, const std::wstring& listPath,
                               const std::wstring& folder, const std::wstring& local)
{
    if (!TrustedKey()) return DownloadToFile(base + L"/" + listPath, folder, GetFileNameWithExt(listPath));
    // With a key a list is read only once its signature holds.
    std::string body;
    int result = FetchBody(base + L"/" + listPath, m_listCeiling, false, body);
    if (result == kResultOk) result = VerifyServerFile(base, listPath, body);
    if (result == kResultOk && !WriteWholeFile(local, body)) result = kErrorFileWrite;
    return result;
}

bool CDownloader::MakeWorkFolder(std::wstring& folder)
{
    // A folder of its own for every run: a fixed name in a shared temporary folder could be
    // planted (as a link to somewhere else) or be in use by another run at the same time.
    std::wstring temp;
    CSystemDir::Get().GetFolder(CSystemDir::Temporary, temp);
    return platform::fs::CreatePrivateDirectory(RemoveTrailingSeparator(BackslashToSlash(temp)),
                                                L"velmora-list-", folder);
}

int CDownloader::LoadZippedList(const std::wstring& listPath, sFileListSaveLoad* header)
{
    if (listPath.empty() || !header) return kErrorInvalidPointer;
    std::wstring work;
    if (!MakeWorkFolder(work))
    {
        ZP_LOG_ERROR(kErrorFileCreate, "CDownloader::LoadZippedList");
        return kErrorFileCreate;
    }
    const std::wstring local = JoinPath(work, GetFileNameWithExt(listPath));
    int result = OnEachServer(
        [&](const std::wstring& base)
        {
            int r = FetchListFile(base, listPath, work, local);
            if (r != kResultOk) return r;
            std::wstring info = local;
            if (IsListArchive(local))
            {
                r = ExtractZip(local, work);
                if (r != kResultOk) return r;
                info = work + L"/" + ListEntryInArchive(GetFileTitle(local));
            }
            CFile file;
            r = file.Open(info.c_str(), kModeRead, 0);
            return r == kResultOk ? CFileInfoUtil::LoadFileList(&file, header) : r;
        });
    platform::fs::RemoveTree(work);
    return result;
}

int CDownloader::LoadListDirect(const std::wstring& listPath, sFileListSaveLoad& header)
{
    // A signed list is fetched whole and checked before it is read (LoadZippedList reads plain
    // lists as well).
    if (TrustedKey()) return LoadZippedList(listPath, &header);
    return OnEachServer(
        [&](const std::wstring& base)
        {
            std::string body;
            int r = FetchBody(base + L"/" + listPath, m_listCeiling, false, body);
            if (r != kResultOk) return r;
            CFileMemory file(std::move(body));
            return CFileInfoUtil::LoadFileList(&file, &header);
        });
}

ZP::CListNameCheck CDownloader::ServerNameCheck() const
{
    ZP::CListNameCheck check = m_reserved;
    check.ReservePakSet(m_pakName);
    // The lock, the accepted list version and the signed run's stage folders are all of this family,
    // as is any state file a later version keeps beside them.
    check.ReserveName(CPakLock::kFileName);
    check.ReserveName(kAcceptedVersionFile);
    check.ReservePrefix(L".zpak.");
    check.ReservePrefix(kStagePrefix);
    check.ReserveFolder(m_repair.ListFolder());
    check.ReserveFolder(kReportFolder);
    return check;
}

void CDownloader::DropHostileRecords()
{
    // Names from the server are untrusted: one that could lead out of the game folder, land on a
    // file the patcher keeps, or name a file twice is refused before anything compares, deletes or
    // downloads by it. Every record of a name named twice goes: neither can be told to be the one.
    auto& items = m_serverList.Raw();
    std::vector<std::wstring_view> names;
    names.reserve(items.size());
    for (const CFileInfo* record : items)
        names.push_back(record ? std::wstring_view(record->Name()) : std::wstring_view(L"."));
    const std::vector<CListNameCheck::eRefusal> verdicts = ServerNameCheck().CheckList(names);
    size_t index = 0;
    for (auto it = items.begin(); it != items.end(); ++index)
    {
        if (*it && verdicts[index] != CListNameCheck::eRefusal::None)
        {
            Error(FormatWide(app_limits::kMessageChars, L"refused server file name : %s (%s)",
                             (*it)->Name().c_str(), CListNameCheck::Describe(verdicts[index])));
            ZP_LOG_ERROR(kErrorInvalidFileName, "CDownloader::FetchServerList");
            if (std::find(m_refusedNames.begin(), m_refusedNames.end(), (*it)->Name()) ==
                m_refusedNames.end())
                m_refusedNames.push_back((*it)->Name());
            m_refusedKeys.insert(CListNameCheck::CompareKey((*it)->Name()));
            delete *it;
            it = items.erase(it);
        }
        else
            ++it;
    }
}

int CDownloader::FetchServerList()
{
    Status(L"파일리스트 가져오기 시작.");
    sListVersion version;
    std::wstring listPath = DefaultListArchivePath();
    const bool keyed = TrustedKey() != nullptr;
    m_listVersion = 0;
    int r = ReadListVersion(version);
    m_servedListVersion = r == kResultOk ? version.version : 0;
    if (keyed)
    {
        // A signed server names its list in its signed version record; without that record there
        // is no telling which list is the current one.
        if (r == kResultOk && version.listPath.empty()) r = kErrorInvalidData;
        if (r != kResultOk)
        {
            if (m_failedSubject.empty()) m_failedSubject = VersionRecordPath();
            ZP_LOG_ERROR(r, "CDownloader::FetchServerList");
            return r;
        }
        m_listVersion = version.version;
        if ((r = CheckListVersion(false)) != kResultOk) return r;
    }
    if (r == kResultOk && !version.listPath.empty()) listPath = BackslashToSlash(version.listPath);
    m_refusedNames.clear();
    m_refusedKeys.clear();
    // The manifest embeds the list: with one, the list archive is not fetched at all.
    const int manifest = LoadManifest();
    if (manifest == kResultOk)
        r = kResultOk;
    else if (keyed && manifest != kErrorHttp404)
        return manifest;
    else
    {
        if (m_servedListVersion != 0)
            LogF(L"No manifest for list version %u [%d]: the list archive", m_servedListVersion, manifest);
        sFileListSaveLoad header;
        header.list = &m_serverList;
        r = LoadZippedList(listPath, &header);
    }
    if (r == kResultOk)
        DropHostileRecords();
    else
        m_failedSubject = HasManifest() ? ManifestPath(m_servedListVersion) : listPath;
    Status(L"파일리스트 가져오기 완료.");
    return r;
}
