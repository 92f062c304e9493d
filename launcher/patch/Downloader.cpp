#include "launcher/patch/Downloader.h"

#include "launcher/patch/PackedPrefetch.h"

#include "platform/fs/Executable.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/net/HttpFetcher.h"
#include "platform/net/HttpReader.h"
#include "platform/text/TextCodec.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/PathSafety.h"
#include "zpak/common/Stopper.h"
#include "zpak/common/SystemDir.h"
#include "zpak/file/File.h"
#include "zpak/file/FileHttp.h"
#include "zpak/file/FileMemory.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

using namespace ZP;

namespace
{
std::unique_ptr<IFileBase> NewHttpFile()
{
    return std::unique_ptr<IFileBase>(GetFileHttpFactory()->Create());
}

// The list report of records sorted by name; the records' owner keeps its order.
void WriteSortedReport(const std::vector<CFileInfo*>& records, const std::wstring& stem, uint64_t elapsedMs,
                       bool open)
{
    std::vector<CFileInfo*> sorted(records);
    SortRecords(sorted, kSortByName);
    CFileInfoUtil::WriteListReport(stem, {sorted.data(), sorted.size()}, static_cast<uint32_t>(elapsedMs),
                                   open);
}

uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
} // namespace

CDownloader::CDownloader()
{
    m_servers.SetNote([this](const std::wstring& text) { Status(text); });
}
CDownloader::~CDownloader()
{
    Reset();
}

void CDownloader::Status(const std::wstring& text)
{
    if (m_hooks.logText)
        m_hooks.logText(text.c_str());
    else
        LogF(L"%s", text.c_str());
}

void CDownloader::Error(const std::wstring& text)
{
    if (m_hooks.errorText)
        m_hooks.errorText(text.c_str());
    else
        LogWarnF(L"%s", text.c_str());
}

void CDownloader::AddUrl(const std::wstring& url)
{
    m_servers.Add(url);
}

void CDownloader::Reset()
{
    DropStage();
    m_paks.CloseAll();
    m_lock.Release();
    m_downloadedList.clear();
    m_downloadList.Clear();
    m_deleteList.Clear();
    m_serverList.Clear();
    m_servers.Clear();
    m_refusedNames.clear();
    m_refusedKeys.clear();
}

int CDownloader::OpenUrl(IFileBase* http, const std::wstring& url)
{
    int r = http->Open(url.c_str(), kModeRead, 0);
    if (r == 1) return 1;
    m_servers.NoteAnswer(http, r);
    // The same URL again would only be answered alike.
    std::wstring escaped;
    if (EscapeUrl(url, escaped) == 1 && escaped.size() < 512 && escaped != url)
    {
        int second = http->Open(escaped.c_str(), kModeRead, 0);
        if (second == 1) return 1;
    }
    Status(FormatWide(1023, L"[Url Open 실패] [ErrCode:%d] %s", r, url.c_str()));
    return r;
}

int CDownloader::DownloadToFile(const std::wstring& url, const std::wstring& folder,
                                const std::wstring& fileName)
{
    if (url.empty() || fileName.empty()) return kErrorInvalidPointer;
    std::wstring path = PathInside(folder, fileName);
    if (path.empty()) return kErrorInvalidFileName;
    CFile out;
    if (int opened = out.Open(path.c_str(), kModeCreate, 0); opened != 1)
        return opened == kErrorFileIsLink ? opened : kErrorFileOpen;
    auto http = NewHttpFile();
    std::wstring escaped;
    int r = 0;
    const bool escapes = EscapeUrl(url, escaped) == 1 && escaped.size() < 512 && escaped != url;
    if (escapes) r = http->Open(escaped.c_str(), kModeRead, 0);
    if (r != 1)
    {
        r = http->Open(url.c_str(), kModeRead, 0);
        if (r != 1)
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
    if (r != 1)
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
            if (result != 1) return result;
            CFileMemory file(std::move(body));
            uint32_t read = 0;
            result = CFileInfoUtil::ReadVersionRecord(&file, &record, &read);
            return result == 1 && read != kVersionRecordBytes ? kErrorDataSize : result;
        });
}

int CDownloader::FetchBody(const std::wstring& url, uint32_t ceiling, bool small, std::string& body)
{
    body.clear();
    auto http = NewHttpFile();
    int r = OpenUrl(http.get(), url);
    if (r != 1) return r;
    r = FetchWholeBody(http.get(), ceiling, small, body);
    http->Close();
    return r;
}

int CDownloader::VerifyServerFile(const std::wstring& base, const std::wstring& serverPath,
                                  std::string_view bytes)
{
    const ZP::sPublicKey* key = TrustedKey();
    if (!key) return 1;
    std::string signature;
    int r = FetchBody(base + L"/" + SignatureOf(serverPath), kSignatureFileCeiling, true, signature);
    if (r == kErrorHttp404) r = kErrorSignatureMissing;
    if (r == 1) r = VerifyFileBytes(*key, platform::text::WideToUtf8(serverPath), bytes, signature);
    if (r != 1)
    {
        Error(FormatWide(1023, L"%s - %d : %s", GetMessageText(r), r, serverPath.c_str()));
        ZP_LOG_ERROR(r, "CDownloader::VerifyServerFile");
        m_failedSubject = serverPath;
    }
    return r;
}

int CDownloader::ReadSignedListVersion(sListVersion& record)
{
    const std::wstring path = VersionRecordPath();
    return OnEachServer(
        [&](const std::wstring& base)
        {
            std::string body;
            int result = FetchBody(base + L"/" + path, kVersionRecordBytes, true, body);
            if (result == 1 && body.size() != kVersionRecordBytes) result = kErrorDataSize;
            if (result == 1) result = VerifyServerFile(base, path, body);
            if (result != 1) return result;
            CFileMemory file(std::move(body));
            uint32_t read = 0;
            return CFileInfoUtil::ReadVersionRecord(&file, &record, &read);
        });
}

int CDownloader::FetchListFile(const std::wstring& base, const std::wstring& listPath,
                               const std::wstring& folder, const std::wstring& local)
{
    if (!TrustedKey()) return DownloadToFile(base + L"/" + listPath, folder, GetFileNameWithExt(listPath));
    // With a key a list is read only once its signature holds.
    std::string body;
    int result = FetchBody(base + L"/" + listPath, m_listCeiling, false, body);
    if (result == 1) result = VerifyServerFile(base, listPath, body);
    if (result == 1 && !WriteWholeFile(local, body)) result = kErrorFileWrite;
    return result;
}

uint32_t CDownloader::AcceptedListVersion(const std::wstring& gameFolder)
{
    std::string text;
    if (!ReadWholeFile(JoinPath(gameFolder, kAcceptedVersionFile), text)) return 0;
    uint64_t version = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9') break;
        version = version * 10 + static_cast<uint64_t>(c - '0');
        if (version > 0xFFFFFFFFu) return 0;
    }
    return static_cast<uint32_t>(version);
}

int CDownloader::CheckListVersion(bool record)
{
    if (!TrustedKey() || m_gameFolder.empty()) return 1;
    const uint32_t accepted = AcceptedListVersion(m_gameFolder);
    if (m_listVersion < accepted)
    {
        m_failedSubject = FormatWide(1023, L"%s (list version %u, accepted %u)", VersionRecordPath().c_str(),
                                     m_listVersion, accepted);
        Error(FormatWide(1023, L"%s - %d : %s", GetMessageText(kErrorListRollback), kErrorListRollback,
                         m_failedSubject.c_str()));
        ZP_LOG_ERROR(kErrorListRollback, "CDownloader::CheckListVersion");
        return kErrorListRollback;
    }
    if (!record || m_listVersion <= accepted) return 1;
    // Replaced as one step: a run killed while writing leaves the old or the new version, never none.
    const std::string text = std::to_string(m_listVersion) + "\n";
    if (platform::fs::ReplaceFileContents(JoinPath(m_gameFolder, kAcceptedVersionFile), text.data(),
                                          text.size()) != platform::fs::eReplaceResult::Done)
    {
        m_failedSubject = JoinPath(m_gameFolder, kAcceptedVersionFile);
        ZP_LOG_ERROR(kErrorFileWrite, "CDownloader::CheckListVersion");
        return kErrorFileWrite;
    }
    return 1;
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
            if (r != 1) return r;
            std::wstring info = local;
            if (IsListArchive(local))
            {
                r = ExtractZip(local, work);
                if (r != 1) return r;
                info = work + L"/" + ListEntryInArchive(GetFileTitle(local));
            }
            CFile file;
            r = file.Open(info.c_str(), kModeRead, 0);
            return r == 1 ? CFileInfoUtil::LoadFileList(&file, header) : r;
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
            if (r != 1) return r;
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
            Error(FormatWide(1023, L"refused server file name : %s (%s)", (*it)->Name().c_str(),
                             CListNameCheck::Describe(verdicts[index])));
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
    if (keyed)
    {
        // A signed server names its list in its signed version record; without that record there
        // is no telling which list is the current one.
        if (r == 1 && version.listPath.empty()) r = kErrorInvalidData;
        if (r != 1)
        {
            if (m_failedSubject.empty()) m_failedSubject = VersionRecordPath();
            ZP_LOG_ERROR(r, "CDownloader::FetchServerList");
            return r;
        }
        m_listVersion = version.version;
        if ((r = CheckListVersion(false)) != 1) return r;
    }
    if (r == 1 && !version.listPath.empty()) listPath = BackslashToSlash(version.listPath);
    sFileListSaveLoad header;
    header.list = &m_serverList;
    m_refusedNames.clear();
    m_refusedKeys.clear();
    r = LoadZippedList(listPath, &header);
    if (r == 1)
        DropHostileRecords();
    else
        m_failedSubject = listPath;
    Status(L"파일리스트 가져오기 완료.");
    return r;
}

int CDownloader::LoadPakSet()
{
    if (m_pakName.empty()) return kErrorInvalidPointer;
    Status(L"팩파일 열기 시작.");
    const std::wstring pak = JoinPath(m_gameFolder, m_pakName);
    int r =
        m_lock.IsHeld() ? 1 : m_lock.Acquire({m_gameFolder, CPakLock::FolderOfPak(pak)}, true, m_waitForLock);
    if (r == 1) r = m_paks.OpenSet(pak, true);
    Status(r == 1 ? L"팩파일 열기 완료." : L"팩파일 열기 실패.");
    if (r != 1) m_failedSubject = JoinPath(m_gameFolder, m_pakName);
    return r;
}

int CDownloader::CheckRepairList()
{
    Status(L"복구리스트 확인 시작.");
    m_repair.ResetCounter();
    m_repair.SetSkipEncrypted(true);
    int r = m_repair.Run(&m_paks, m_pakName, m_gameFolder, true);
    if (r == kErrorFileMissing)
    {
        Status(L"복구리스트 없음.");
        return 1;
    }
    if (r != 1)
    {
        Status(L"팩 파일 복구 실패.");
        return r;
    }
    Status(L"복구리스트 확인 완료.");
    return 1;
}

void CDownloader::KeepRefusedLocalRecords()
{
    // The list is not to be believed about a name it refused (a name it names twice may well be a
    // file the player has): what the game folder holds under it stays as it is.
    if (m_refusedKeys.empty()) return;
    auto& items = m_deleteList.Raw();
    for (auto it = items.begin(); it != items.end();)
    {
        if (*it && m_refusedKeys.count(CListNameCheck::CompareKey((*it)->Name())))
        {
            delete *it;
            it = items.erase(it);
        }
        else
            ++it;
    }
}

int CDownloader::BuildLists()
{
    Status(L"다운로드 될 파일리스트 가져오기 시작.");
    m_deleteList.Clear();
    m_downloadList.Clear();
    m_downloadCount = m_deleteCount = 0;
    DropStage();
    const bool compared = m_paks.CompareWithServer(m_gameFolder, m_serverList, m_deleteList);
    if (compared) KeepRefusedLocalRecords();
    if (TrustedKey())
    {
        // Outdated records (and loose files) go only once every new file has proved signed: a
        // refused run leaves the game folder as it was.
        int r = compared && m_paks.BuildDownloadList(m_gameFolder, m_serverList, m_downloadList) ? 1 : 0;
        if (r == 1) r = StageSignedFiles();
        if (r == 1 && !m_paks.ApplyDeletions(m_gameFolder, m_deleteList)) r = 0;
        if (r != 1)
        {
            DropStage();
            m_downloadList.Clear();
            m_deleteList.Clear();
            Status(L"다운로드 될 파일리스트 가져오기 실패.");
            return r;
        }
    }
    else if (!compared || !m_paks.ApplyDeletions(m_gameFolder, m_deleteList) ||
             !m_paks.BuildDownloadList(m_gameFolder, m_serverList, m_downloadList))
    {
        Status(L"다운로드 될 파일리스트 가져오기 실패.");
        return 0;
    }
    m_downloadCount = static_cast<uint32_t>(m_downloadList.Count());
    m_deleteCount = static_cast<uint32_t>(m_deleteList.Count());
    Status(L"다운로드 될 파일리스트 가져오기 완료.");
    return 1;
}

std::wstring CDownloader::ServerFilePath(const CFileInfo& record)
{
    return DataFilePath(record);
}

std::wstring CDownloader::ServerFileUrl(const CFileInfo& record, const std::wstring& base)
{
    return base + L"/" + ServerFilePath(record);
}

int CDownloader::FetchSignedData(const std::wstring& base, const CFileInfo& record, std::string& body)
{
    const std::wstring path = ServerFilePath(record);
    // The signed list states the size: a server sending more is cut off there.
    int r = FetchBody(base + L"/" + path, record.base.size, false, body);
    if (r == 1 && body.size() != record.base.size) r = kErrorDataSize;
    if (r == 1) r = VerifyServerFile(base, path, body);
    return r;
}

int CDownloader::OpenServerFile(IFileBase* http, const CFileInfo& record)
{
    std::wstring base = NextUrl();
    if (base.empty()) return kErrorInvalidPointer;
    return OpenUrl(http, ServerFileUrl(record, base));
}

int CDownloader::DownloadPacked(CFileInfo* record)
{
    Status(FormatWide(1023, L"[패킹파일 다운로드 시작] %s", record->Name().c_str()));
    Notify(m_hooks.statusText, record->Name().c_str());
    if (TrustedKey())
    {
        // Only the copy whose signature was checked reaches the pak.
        auto staged = OpenStaged(record);
        if (!staged) return kErrorSignatureMissing;
        int r = m_paks.AddFile(staged.get(), record, true);
        if (r == 1) m_downloadedBytes += record->base.size;
        return r;
    }
    // When every URL failed, the caller hears why the last one did, not that none was left. No
    // other server makes room on a full disk.
    return OnEachServer(
        [&](const std::wstring& base)
        {
            auto http = NewHttpFile();
            int r = OpenUrl(http.get(), ServerFileUrl(*record, base));
            if (r != 1) return r;
            r = m_paks.AddFile(http.get(), record, true);
            http->Close();
            if (r == 1) m_downloadedBytes += record->base.size;
            if (r != 1 && CStopper::IsStopRequested()) return kErrorStopped;
            return r;
        });
}

int CDownloader::StorePrefetched(CFileInfo* record, CPackedPrefetch& prefetch, sPrefetchedBody body)
{
    Status(FormatWide(1023, L"[패킹파일 다운로드 시작] %s", record->Name().c_str()));
    Notify(m_hooks.statusText, record->Name().c_str());
    CFileMemory source{std::string_view(body.bytes)};
    int r = m_paks.AddFile(&source, record, true, body.decoded);
    source.Close();
    prefetch.Recycle(std::move(body.bytes));
    if (r == 1)
    {
        m_downloadedBytes += record->base.size;
        return 1;
    }
    if (r == kErrorStopped || CStopper::IsStopRequested()) return kErrorStopped;
    if (r == kErrorNoDiskSpace || r == kErrorDiskFull) return r;
    // Bytes that do not match their record come again the ordinary way.
    return DownloadPacked(record);
}

void CDownloader::SetConnections(int connections)
{
    m_connections = std::clamp(connections, platform::net::sFetchSettings::kMinConnections,
                               platform::net::sFetchSettings::kMaxConnections);
}

bool CDownloader::IsLooseFileCurrent(const std::wstring& path, const CFileInfo& record)
{
    platform::fs::sFileStat st;
    if (path.empty() || !platform::fs::Stat(path, st) || st.isDirectory) return false;
    // A link in the file's place is never taken for the file: the download's rename replaces it.
    if (platform::fs::IsSymlink(path)) return false;
    CFile probe;
    if (probe.Open(path.c_str(), kModeRead, 0) != 1) return false;
    if (!record.MatchesLooseFile(st.size, st.lastWrite.seconds)) return false;
    Status(FormatWide(1023, L"[팩 외부파일이 이미 존재 함] %s", path.c_str()));
    return true;
}

int CDownloader::SaveLooseFile(IFileBase* http, const std::wstring& path, CFileInfo* record)
{
    if (!http || !record || path.empty()) return kErrorInvalidData;
    // The data goes to a side file that replaces the loose file only once complete: a run cut
    // short never leaves a file that looks current.
    const std::wstring part = path + L".part";
    // The side file starts empty anyway, so whatever stands at its name goes first: a link planted
    // there is removed as a link, never written through.
    platform::fs::RemoveFile(part);
    CFile out;
    if (int opened = out.Open(part.c_str(), kModeCreate, 0); opened != 1)
        return opened == kErrorFileIsLink ? opened : kErrorFileOpen;
    uint32_t savedLoc = record->base.Loc;
    record->base.Loc = kLocPak;
    uint32_t written = record->base.size > kLargeFileBytes - 1
                           ? CFileInfoUtil::DownloadRaw(http, &out, record)
                           : CFileInfoUtil::DownloadDecode(http, &out, record);
    record->base.Loc = savedLoc;
    out.SetLastWriteTime(static_cast<time_t>(record->base.FileTime));
    out.Close();
    if (written == 0 || !RenameFile(path, part))
    {
        DeleteFile(part);
        return kErrorDownload;
    }
    m_downloadedBytes += record->base.size;
    return 1;
}

bool CDownloader::DownloadLooseData(const std::wstring& path, CFileInfo* record)
{
    ResetUrlCursor();
    if (TrustedKey())
    {
        // The game's programs come this way: only the checked copy lands beside the paks.
        auto staged = OpenStaged(record);
        if (!staged || SaveLooseFile(staged.get(), path, record) != 1) return false;
        if (platform::fs::IsProgramFile(path)) platform::fs::MarkExecutable(path);
        return true;
    }
    const int r = OnEachServer(
        [&](const std::wstring& base)
        {
            auto source = NewHttpFile();
            int opened = OpenUrl(source.get(), ServerFileUrl(*record, base));
            return opened == 1 ? SaveLooseFile(source.get(), path, record) : opened;
        });
    // The list carries no permissions: the game's own programs must still start.
    if (r == 1 && platform::fs::IsProgramFile(path)) platform::fs::MarkExecutable(path);
    return r == 1;
}

int CDownloader::DownloadLoose(CFileInfo* record)
{
    std::wstring target = PathInside(m_gameFolder, record->Name());
    if (target.empty()) return kErrorInvalidFileName;
    Status(FormatWide(1023, L"[팩 외부파일 다운로드 시작] %s", record->Name().c_str()));
    Notify(m_hooks.prefixedStatusText, record->Name().c_str());
    if (!IsLooseFileCurrent(target, *record))
    {
        Notify(m_hooks.statusText, record->Name().c_str());
        CreateParentFolders(target);
        if (!DownloadLooseData(target, record))
            return CStopper::IsStopRequested() ? kErrorStopped : kErrorDownload;
    }
    auto copy = std::make_unique<CFileInfo>();
    copy->CopyFrom(*record);
    if (!m_paks.AddLooseRecord(copy.get(), true))
    {
        // Already registered by a run that was cut short after writing it: nothing is missing.
        bool known = m_paks.VolumeAt(0) && m_paks.VolumeAt(0)->ContainsEqual(copy.get());
        return known ? 1 : ZP::kErrorAddFileInfo;
    }
    copy.release(); // the pak set's index owns it now
    return 1;
}

std::unique_ptr<IFileBase> CDownloader::OpenStaged(const CFileInfo* record)
{
    auto it = m_staged.find(record);
    if (it == m_staged.end()) return nullptr;
    auto file = std::make_unique<CFile>();
    if (file->Open(it->second.c_str(), kModeRead, 0) != 1) return nullptr;
    return file;
}

void CDownloader::DropStage()
{
    m_staged.clear();
    if (!m_stageFolder.empty()) platform::fs::RemoveTree(m_stageFolder);
    m_stageFolder.clear();
}

int CDownloader::StageSignedFiles()
{
    DropStage();
    // A run killed while staging leaves its folder; under the folder's lock no other run uses one.
    std::vector<platform::fs::sDirEntry> entries;
    if (platform::fs::ListDirectory(m_gameFolder, entries))
        for (const platform::fs::sDirEntry& entry : entries)
            if (entry.name.rfind(kStagePrefix, 0) == 0)
                platform::fs::RemoveTree(JoinPath(m_gameFolder, entry.name));
    const uint32_t count = static_cast<uint32_t>(m_downloadList.Count());
    if (count == 0) return 1;
    if (int room = CheckFreeSpace(); room != 1) return room;
    // Inside the game folder: the same disk as the paks, and the checked files never pass through
    // a folder that others can write.
    if (!platform::fs::CreatePrivateDirectory(m_gameFolder, kStagePrefix, m_stageFolder))
    {
        m_stageFolder.clear();
        m_failedSubject = m_gameFolder;
        ZP_LOG_ERROR(kErrorFileCreate, "CDownloader::StageSignedFiles");
        return kErrorFileCreate;
    }
    Status(FormatWide(1023, L"[%d]개 서명 확인 시작.", count));
    // The bodies may arrive over several connections ahead; each is checked all the same.
    std::unique_ptr<CPackedPrefetch> prefetch;
    std::wstring prefetchBase;
    if (m_connections > 1)
    {
        ResetUrlCursor();
        prefetchBase = NextUrl();
        prefetch = std::make_unique<CPackedPrefetch>(m_connections, GetTransferLimits().rateLimit, false);
        if (prefetchBase.empty() || prefetch->Start(m_downloadList, prefetchBase) != 1) prefetch.reset();
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        CFileInfo* record = m_downloadList.At(i);
        if (!record || !record->IsValid() || record->base.Loc >= kLocNoList) continue;
        if (CStopper::IsStopRequested()) return kErrorStopped;
        Notify(m_hooks.statusText, record->Name().c_str());
        std::string body;
        int r = 0;
        if (sPrefetchedBody fetched;
            prefetch && record->base.Loc != kLocLoose && prefetch->Take(record, fetched))
        {
            body = std::move(fetched.bytes);
            r = VerifyServerFile(prefetchBase, ServerFilePath(*record), body);
        }
        // One server after the other; the last one's refusal is the answer.
        if (r != 1)
            r = OnEachServer([&](const std::wstring& base) { return FetchSignedData(base, *record, body); });
        if (r != 1)
        {
            if (r != kErrorStopped) m_failedSubject = record->Name();
            Error(FormatWide(1023, L"[서명 확인 실패] [ErrCode:%d] %s.", r, record->Name().c_str()));
            return r;
        }
        const std::wstring path = FormatWide(1023, L"%s/%u.dat", m_stageFolder.c_str(), i);
        if (!WriteWholeFile(path, body))
        {
            m_failedSubject = m_gameFolder;
            ZP_LOG_ERROR(kErrorFileWrite, "CDownloader::StageSignedFiles");
            return kErrorFileWrite;
        }
        m_staged[record] = path;
        Notify(m_hooks.fileCountProgress, count, i + 1);
    }
    return 1;
}

int CDownloader::CheckFreeSpace()
{
    uint64_t needed = 0;
    for (size_t i = 0; i < m_downloadList.Count(); ++i)
        if (const CFileInfo* record = m_downloadList.At(i))
            needed += std::max(record->base.OrgSize, record->base.size);
    uint64_t available = 0;
    // A disk whose free space cannot be asked is left to the per-file checks.
    if (needed == 0 || !GetFreeSpace(m_gameFolder, available) || available > needed) return 1;
    m_failedSubject =
        FormatWide(1023, L"%s (%llu bytes needed, %llu free)", m_gameFolder.c_str(),
                   static_cast<unsigned long long>(needed), static_cast<unsigned long long>(available));
    Error(FormatWide(1023, L"%s - %d : %s", GetMessageText(kErrorDiskFull), kErrorDiskFull,
                     m_failedSubject.c_str()));
    ZP_LOG_ERROR(kErrorDiskFull, "CDownloader::CheckFreeSpace");
    return kErrorDiskFull;
}

int CDownloader::DownloadAll()
{
    Status(L"다운로드 및 패킹 시작.");
    m_downloadCount = 0;
    const uint32_t count = static_cast<uint32_t>(m_downloadList.Count());
    if (count == 0)
    {
        Error(L"다운로드 될 파일이 없습니다.");
        return 1;
    }
    Status(FormatWide(1023, L"[%d]개 다운로드 시작.", count));
    m_downloadedList.clear();
    // A signed run stores the files it staged and checked in BuildLists (after checking the room
    // for them): nothing is fetched here.
    const bool keyed = TrustedKey() != nullptr;
    if (int room = keyed ? 1 : CheckFreeSpace(); room != 1) return room;
    // With several connections the packed files are fetched ahead from the preferred server.
    std::unique_ptr<CPackedPrefetch> prefetch;
    if (m_connections > 1 && !keyed)
    {
        ResetUrlCursor();
        std::wstring base = NextUrl();
        prefetch = std::make_unique<CPackedPrefetch>(m_connections, GetTransferLimits().rateLimit, true);
        if (base.empty() || prefetch->Start(m_downloadList, base) != 1) prefetch.reset();
    }
    int result = 0;
    uint32_t downloaded = 0;
    // Records reach the disk in batches, each after its data is durable; a batch is made durable
    // while the next one is written.
    m_paks.SetDeferredRecords(true);
    // The status line of every stored file reaches the log file in batches too.
    ZP::CLogBatch logBatch;
    for (uint32_t i = 0; i < count; ++i)
    {
        CFileInfo* record = m_downloadList.At(i);
        if (!record)
        {
            Error(L"파일인포 NULL");
            continue;
        }
        if (!record->IsValid())
        {
            Error(L"파일인포 FILEINFO_SIGN");
            continue;
        }
        if (record->base.Loc >= kLocNoList)
        {
            Error(L"파일위치 NoList");
            continue;
        }
        if (CStopper::IsStopRequested())
        {
            Error(L"강제종료");
            result = kErrorStopped;
            break;
        }
        sPrefetchedBody body;
        if (record->base.Loc == kLocLoose)
            result = DownloadLoose(record);
        else if (prefetch && prefetch->Take(record, body))
            result = StorePrefetched(record, *prefetch, std::move(body));
        else
            result = DownloadPacked(record);
        if (result != 1)
        {
            Error(FormatWide(1023, L"[다운로드 실패] [ErrCode:%d] %s.", result, record->Name().c_str()));
            m_failedSubject = record->Name();
            break;
        }
        m_downloadedList.push_back(record);
        ++downloaded;
        if (m_paks.FinishDurableCommits() != 1 || (m_paks.BatchFull() && m_paks.BeginCommit() != 1))
        {
            result = kErrorFileWrite;
            m_failedSubject = m_gameFolder;
            break;
        }
        Notify(m_hooks.fileCountProgress, count, i + 1);
    }
    if (int committed = m_paks.CommitPending(); committed != 1 && result == 1) result = committed;
    m_paks.SetDeferredRecords(false);
    Notify(m_hooks.fileCountProgress, count, count);
    m_downloadCount = downloaded;
    if (m_deleteCount > 0 || downloaded > 0) m_paks.WriteAllTables();
    if (keyed) DropStage();
    Status(FormatWide(1023, L"[%d]개 다운로드 성공.", downloaded));
    Status(L"다운로드 및 패킹 완료.");
    // The downloaded list borrows the download list's records.
    return result;
}

int CDownloader::CheckPaks()
{
    if (m_deleteCount == 0 && m_downloadCount == 0) return 1;
    Status(L"팩 파일 검사 시작.");
    vFileInfo broken;
    bool overlapped = m_paks.RepairOverlapsAll(false, &broken);
    if (overlapped)
    {
        Error(FormatWide(1023, L"[%d]개 팩 파일 깨짐.", static_cast<int>(broken.Count())));
        broken.Sort(kSortByPosition);
        CFileInfoUtil::WriteListReport(JoinPath(m_gameFolder, L"Log/BrokenFile.txt"), &broken, 0, false);
        m_failedSubject = JoinPath(m_gameFolder, L"Log/BrokenFile.txt"); // where the damaged files are named
        Status(L"팩 파일 검사 완료.");
        return kErrorPakBroken;
    }
    Status(L"팩 파일 검사 완료.");
    return 1;
}

int CDownloader::Prepare(const std::wstring& gameFolder, const std::wstring& pakName)
{
    if (!HasUrls()) return ZP::kErrorNoUrl;
    // The stop flag is left as it is: the updater clears it before it starts a run, and a stop
    // raised since then must end this one.
    m_gameFolder = gameFolder;
    m_pakName = pakName;
    m_downloadedBytes = 0;
    m_failedSubject.clear();
    int r = FetchServerList();
    if (r == 1) r = LoadPakSet();
    // Again under the folder's lock: another run may have raised the accepted version meanwhile.
    if (r == 1) r = CheckListVersion(false);
    if (r == 1)
    {
        CheckRepairList();
        r = BuildLists();
    }
    return r;
}

int CDownloader::Run(const std::wstring& gameFolder, const std::wstring& pakName)
{
    int r = Prepare(gameFolder, pakName);
    if (r == 1) r = DownloadAll();
    if (r == 1) r = CheckPaks();
    // The folder now holds this list's files: a later run must not bring older ones back. A run
    // that failed leaves the accepted version as it was (with the folder's files of that version).
    if (r == 1 && m_refusedNames.empty()) r = CheckListVersion(true);
    // Everything the list named safely is in place, but the game is not complete.
    if (r == 1 && !m_refusedNames.empty()) r = kErrorRefusedServerNames;
    if (r != 1)
    {
        std::wstring text = FormatWide(1023, L"%s - %d", GetMessageText(r), r);
        Error(text);
    }
    return r;
}

void CDownloader::ReportDownloaded(uint64_t startTick)
{
    if (m_downloadedList.empty()) return;
    Status(L"다운로드 리스트 만들기 시작.");
    WriteSortedReport(m_downloadedList, JoinPath(m_gameFolder, L"Log/DownloadFileList.txt"),
                      NowMs() - startTick, false);
    Status(L"다운로드 리스트 만들기 완료.");
}

int CDownloader::ReportServerList(bool open)
{
    if (!HasUrls()) return ZP::kErrorNoUrl;
    uint64_t start = NowMs();
    int r = FetchServerList();
    if (r != 1)
    {
        Error(FormatWide(1023, L"%s - %d", GetMessageText(r), r));
        return r;
    }
    WriteSortedReport(m_serverList.Raw(), L"Log/ServerFileList", NowMs() - start, open);
    return 1;
}

int CDownloader::ReportWillDownload(const std::wstring& gameFolder, const std::wstring& pakName, bool open)
{
    uint64_t start = NowMs();
    int r = Prepare(gameFolder, pakName);
    if (r != 1)
    {
        Error(FormatWide(1023, L"%s - %d", GetMessageText(r), r));
        return r;
    }
    WriteSortedReport(m_downloadList.Raw(), L"Log/WillDownloadFileList", NowMs() - start, open);
    return 1;
}
