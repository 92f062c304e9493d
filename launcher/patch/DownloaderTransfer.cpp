// The downloads themselves: opening a server's file, storing packed files in the paks (fetched
// one by one or ahead over several connections), writing loose files beside them, and the room on
// disk all of it needs.
#include "launcher/app/AppLimits.h"
#include "launcher/info/InfoLimits.h"
#include "launcher/patch/Downloader.h"

#include "launcher/patch/PackedPrefetch.h"
#include "platform/fs/Executable.h"
#include "platform/fs/FileSystem.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/PathSafety.h"
#include "zpak/common/Stopper.h"
#include "zpak/crc/Crc32.h"
#include "zpak/file/File.h"
#include "zpak/file/FileHttp.h"
#include "zpak/file/FileMemory.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>
#include <memory>

using namespace ZP;

std::unique_ptr<IFileBase> CDownloader::NewHttpFile()
{
    return std::unique_ptr<IFileBase>(GetFileHttpFactory()->Create());
}

int CDownloader::OpenUrl(IFileBase* http, const std::wstring& url)
{
    int r = http->Open(url.c_str(), kModeRead, 0);
    if (r == kResultOk) return kResultOk;
    m_servers.NoteAnswer(http, r);
    // The same URL again would only be answered alike.
    std::wstring escaped;
    if (EscapeUrl(url, escaped) == kResultOk && escaped.size() < info_limits::kEscapedUrlChars &&
        escaped != url)
    {
        int second = http->Open(escaped.c_str(), kModeRead, 0);
        if (second == kResultOk) return kResultOk;
    }
    Status(FormatWide(app_limits::kMessageChars, L"[Url Open 실패] [ErrCode:%d] %s", r, url.c_str()));
    return r;
}

int CDownloader::FetchBody(const std::wstring& url, uint32_t ceiling, bool small, std::string& body)
{
    body.clear();
    auto http = NewHttpFile();
    int r = OpenUrl(http.get(), url);
    if (r != kResultOk) return r;
    r = FetchWholeBody(http.get(), ceiling, small, body);
    http->Close();
    return r;
}

std::wstring CDownloader::ServerFilePath(const CFileInfo& record)
{
    return DataFilePath(record);
}

std::wstring CDownloader::ServerFileUrl(const CFileInfo& record, const std::wstring& base)
{
    return DataFileUrl(base, record);
}

int CDownloader::OpenServerFile(IFileBase* http, const CFileInfo& record)
{
    std::wstring base = NextUrl();
    if (base.empty()) return kErrorInvalidPointer;
    return OpenUrl(http, ServerFileUrl(record, base));
}

int CDownloader::DownloadPacked(CFileInfo* record)
{
    Status(FormatWide(app_limits::kMessageChars, L"[패킹파일 다운로드 시작] %s", record->Name().c_str()));
    Notify(m_hooks.statusText, record->Name().c_str());
    if (StagedRun())
    {
        // Only the copy whose signature was checked reaches the pak.
        auto staged = OpenStaged(record);
        if (!staged) return kErrorSignatureMissing;
        int r = m_paks.AddFile(staged.get(), record, true);
        if (r == kResultOk) m_downloadedBytes += record->base.size;
        return r;
    }
    if (CheckedByManifest())
    {
        // Only a body whose content the manifest vouches for reaches the pak.
        std::string body;
        int r = FetchCheckedData(*record, body);
        if (r != kResultOk) return r;
        CFileMemory source{std::string_view(body)};
        r = m_paks.AddFile(&source, record, true);
        if (r == kResultOk) m_downloadedBytes += record->base.size;
        return r;
    }
    // When every URL failed, the caller hears why the last one did, not that none was left. No
    // other server makes room on a full disk.
    return OnEachServer(
        [&](const std::wstring& base)
        {
            auto http = NewHttpFile();
            int r = OpenUrl(http.get(), ServerFileUrl(*record, base));
            if (r != kResultOk) return r;
            r = m_paks.AddFile(http.get(), record, true);
            http->Close();
            if (r == kResultOk) m_downloadedBytes += record->base.size;
            if (r != kResultOk && CStopper::IsStopRequested()) return kErrorStopped;
            return r;
        });
}

int CDownloader::StorePrefetched(CFileInfo* record, CPackedPrefetch& prefetch, sPrefetchedBody body)
{
    Status(FormatWide(app_limits::kMessageChars, L"[패킹파일 다운로드 시작] %s", record->Name().c_str()));
    Notify(m_hooks.statusText, record->Name().c_str());
    // A signed run stores a prefetched body only when the manifest vouches for it; any other is
    // asked for again, and refused if the server sends it alike.
    if (CheckedByManifest() && (body.hashed    ? CheckHash(*record, body.Hash(), body.bytes.size())
                                : body.decoded ? CheckContent(*record, body.bytes)
                                               : CheckServedBody(*record, body.bytes)) != kResultOk)
    {
        prefetch.Recycle(std::move(body.bytes));
        return DownloadPacked(record);
    }
    CFileMemory source{std::string_view(body.bytes)};
    int r = m_paks.AddFile(&source, record, true, body.decoded);
    source.Close();
    prefetch.Recycle(std::move(body.bytes));
    if (r == kResultOk)
    {
        m_downloadedBytes += record->base.size;
        return kResultOk;
    }
    if (r == kErrorStopped || CStopper::IsStopRequested()) return kErrorStopped;
    if (r == kErrorNoDiskSpace || r == kErrorDiskFull) return r;
    // Bytes that do not match their record come again the ordinary way.
    return DownloadPacked(record);
}

bool CDownloader::IsLooseFileCurrent(const std::wstring& path, const CFileInfo& record)
{
    platform::fs::sFileStat st;
    if (path.empty() || !platform::fs::Stat(path, st) || st.isDirectory) return false;
    // A link in the file's place is never taken for the file: the download's rename replaces it.
    if (platform::fs::IsSymlink(path)) return false;
    CFile probe;
    if (probe.Open(path.c_str(), kModeRead, 0) != kResultOk) return false;
    if (!record.MatchesLooseFile(st.size, st.lastWrite.seconds)) return false;
    // Only a file the pak set holds no equal record of comes here (one left by an earlier install,
    // say), and its size and time may agree with other content: where the record knows the
    // content's CRC, the file must have it too.
    if (record.HasCrc() && record.base.OrgCrc != 0 && record.base.OrgSize != 0 &&
        CCrc32::Get().UpdateFile(path, 0, 0) != record.base.OrgCrc)
        return false;
    Status(FormatWide(app_limits::kMessageChars, L"[팩 외부파일이 이미 존재 함] %s", path.c_str()));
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
    if (int opened = out.Open(part.c_str(), kModeCreate, 0); opened != kResultOk)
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
    return kResultOk;
}

int CDownloader::DownloadLooseData(const std::wstring& path, CFileInfo* record)
{
    ResetUrlCursor();
    int r = kResultOk;
    if (TrustedKey())
    {
        // The game's programs come this way: only the checked copy lands beside the paks.
        std::unique_ptr<IFileBase> checked;
        std::string body;
        if (StagedRun())
            checked = OpenStaged(record);
        else if ((r = FetchCheckedData(*record, body)) == kResultOk)
            checked = std::make_unique<CFileMemory>(std::string_view(body));
        if (r == kResultOk) r = checked ? SaveLooseFile(checked.get(), path, record) : kErrorSignatureMissing;
    }
    else
        r = OnEachServer(
            [&](const std::wstring& base)
            {
                auto source = NewHttpFile();
                int opened = OpenUrl(source.get(), ServerFileUrl(*record, base));
                return opened == kResultOk ? SaveLooseFile(source.get(), path, record) : opened;
            });
    // The list carries no permissions: the game's own programs must still start.
    if (r == kResultOk && platform::fs::IsProgramFile(path)) platform::fs::MarkExecutable(path);
    return r;
}

int CDownloader::DownloadLoose(CFileInfo* record)
{
    std::wstring target = PathInside(m_gameFolder, record->Name());
    if (target.empty()) return kErrorInvalidFileName;
    Status(FormatWide(app_limits::kMessageChars, L"[팩 외부파일 다운로드 시작] %s", record->Name().c_str()));
    Notify(m_hooks.prefixedStatusText, record->Name().c_str());
    if (!IsLooseFileCurrent(target, *record))
    {
        Notify(m_hooks.statusText, record->Name().c_str());
        CreateParentFolders(target);
        const int r = DownloadLooseData(target, record);
        if (r != kResultOk)
        {
            if (CStopper::IsStopRequested()) return kErrorStopped;
            // A refusal of a checked body keeps its code; a failed transfer is a failed download.
            return r == kErrorHashMismatch || r == kErrorDownloadTooLarge || r == kErrorSignatureMissing
                       ? r
                       : kErrorDownload;
        }
    }
    auto copy = std::make_unique<CFileInfo>();
    copy->CopyFrom(*record);
    if (!m_paks.AddLooseRecord(copy.get(), true))
    {
        // Already registered by a run that was cut short after writing it: nothing is missing.
        bool known = m_paks.VolumeAt(0) && m_paks.VolumeAt(0)->ContainsEqual(copy.get());
        return known ? kResultOk : ZP::kErrorAddFileInfo;
    }
    copy.release(); // the pak set's index owns it now
    return kResultOk;
}

uint64_t CDownloader::BytesNeededFrom(size_t from) const
{
    uint64_t needed = 0;
    for (size_t i = from; i < m_downloadList.Count(); ++i)
        if (const CFileInfo* record = m_downloadList.At(i))
            needed += std::max(record->base.OrgSize, record->base.size);
    return needed;
}

int CDownloader::ReportDiskFull(uint64_t needed, uint64_t available)
{
    m_failedSubject =
        FormatWide(app_limits::kMessageChars, L"%s (%llu bytes needed, %llu free)", m_gameFolder.c_str(),
                   static_cast<unsigned long long>(needed), static_cast<unsigned long long>(available));
    Error(FormatWide(app_limits::kMessageChars, L"%s - %d : %s", GetMessageText(kErrorDiskFull),
                     kErrorDiskFull, m_failedSubject.c_str()));
    ZP_LOG_ERROR(kErrorDiskFull, "CDownloader::DownloadAll");
    return kErrorDiskFull;
}

int CDownloader::CheckFreeSpace()
{
    const uint64_t needed = BytesNeededFrom(0);
    uint64_t available = 0;
    // A disk whose free space cannot be asked is left to the per-file checks.
    if (needed == 0 || !GetFreeSpace(m_gameFolder, available) || available > needed) return kResultOk;
    return ReportDiskFull(needed, available);
}

int CDownloader::StoreFailure(int result, size_t at)
{
    // The pak writer's own check names the disk; a write that failed halfway only shows as a
    // transfer that wrote nothing, so the disk is asked whether it still has room for this file.
    const bool diskSaid = result == kErrorNoDiskSpace || result == kErrorDiskFull;
    const bool maybeDisk = result == kErrorDownload || result == kErrorFileWrite;
    if (!diskSaid && !maybeDisk) return result;
    uint64_t available = 0;
    const bool asked = GetFreeSpace(m_gameFolder, available);
    const uint64_t needed = BytesNeededFrom(at);
    const uint64_t file = needed - BytesNeededFrom(at + 1);
    // A transfer that broke off while the disk still has room for the file was the server's doing.
    if (!diskSaid && (!asked || available >= std::max<uint64_t>(file, 1))) return result;
    return asked ? ReportDiskFull(needed, available) : kErrorDiskFull;
}

int CDownloader::DownloadAll()
{
    Status(L"다운로드 및 패킹 시작.");
    m_downloadCount = 0;
    const uint32_t count = static_cast<uint32_t>(m_downloadList.Count());
    if (count == 0)
    {
        Error(L"다운로드 될 파일이 없습니다.");
        return kResultOk;
    }
    Status(FormatWide(app_limits::kMessageChars, L"[%d]개 다운로드 시작.", count));
    m_downloadedList.clear();
    // A signed run on a tree without a manifest stores the files it staged and checked in
    // BuildLists (after checking the room for them): nothing is fetched here.
    const bool staged = StagedRun();
    if (int room = staged ? kResultOk : CheckFreeSpace(); room != kResultOk) return room;
    // With several connections the packed files are fetched ahead from the preferred server.
    std::unique_ptr<CPackedPrefetch> prefetch;
    if (m_connections > 1 && !staged)
    {
        ResetUrlCursor();
        std::wstring base = NextUrl();
        prefetch = std::make_unique<CPackedPrefetch>(m_connections, GetTransferLimits().rateLimit, true);
        prefetch->SetContentHashing(CheckedByManifest());
        // Files rebuilt from deltas are not fetched again.
        ZP::vFileInfo fetched;
        for (CFileInfo* record : m_downloadList)
            if (!m_deltaResults.count(record)) fetched.Add(record);
        prefetch->SetWaitTick([this] { ReportBytes(0); });
        if (base.empty() || prefetch->Start(fetched, base) != kResultOk) prefetch.reset();
        fetched.ReleaseAll();
    }
    m_byteCount = sByteCount{};
    m_byteCount.planned = PlannedBytes();
    m_byteCount.prefetch = prefetch.get();
    // The transfer routines' byte progress of a file still reaches whoever listens (the file bar);
    // the bytes of a file fetched straight from a server count towards the step's bytes as well.
    ZP::sNotifyHooks counting;
    counting.byteProgress = [this, outer = GetNotifyHooks().byteProgress](uint64_t total, uint64_t done)
    {
        Notify(outer, total, done);
        if (m_byteCount.streaming) ReportBytes(done);
    };
    CNotifyHooksScope countingScope(counting);
    ReportBytes(0);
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
        bool rebuilt = false;
        const int stored = m_deltaResults.empty() ? 1 : StoreDeltaResult(record, rebuilt);
        if (stored != kResultOk || rebuilt)
            result = stored;
        else if (record->base.Loc == kLocLoose)
        {
            m_byteCount.streaming = true;
            result = DownloadLoose(record);
        }
        else if (prefetch && prefetch->Take(record, body))
        {
            result = StorePrefetched(record, *prefetch, std::move(body));
            m_byteCount.prefetchStored += record->base.size;
        }
        else
        {
            m_byteCount.streaming = true;
            result = DownloadPacked(record);
        }
        m_byteCount.streaming = false;
        ReportBytes(0);
        if (result != kResultOk)
        {
            Error(FormatWide(app_limits::kMessageChars, L"[다운로드 실패] [ErrCode:%d] %s.", result,
                             record->Name().c_str()));
            m_failedSubject = record->Name();
            result = StoreFailure(result, i);
            break;
        }
        m_downloadedList.push_back(record);
        ++downloaded;
        if (m_paks.FinishDurableCommits() != kResultOk ||
            (m_paks.BatchFull() && m_paks.BeginCommit() != kResultOk))
        {
            m_failedSubject = m_gameFolder;
            result = StoreFailure(kErrorFileWrite, i + 1);
            break;
        }
        Notify(m_hooks.fileCountProgress, count, i + 1);
    }
    if (int committed = m_paks.CommitPending(); committed != kResultOk && result == kResultOk)
        result = StoreFailure(committed, count);
    m_paks.SetDeferredRecords(false);
    // A run that failed leaves the bar where it stopped: a full bar would say everything arrived.
    if (result == kResultOk) Notify(m_hooks.fileCountProgress, count, count);
    m_downloadCount = downloaded;
    if (m_deleteCount > 0 || downloaded > 0) m_paks.WriteAllTables();
    m_byteCount.prefetch = nullptr;
    if (staged) DropStage();
    DropDeltaStage();
    Status(FormatWide(app_limits::kMessageChars, L"[%d]개 다운로드 성공.", downloaded));
    Status(L"다운로드 및 패킹 완료.");
    // The downloaded list borrows the download list's records.
    return result;
}
