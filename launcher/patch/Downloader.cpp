// One run of the downloader, step by step: the server list, the pak set under the folder's lock,
// the repair list, the comparison, the downloads and the final check, and the reports around them.
// Each step's work lives in a file of its concern: DownloaderLists, DownloaderCompare,
// DownloaderTransfer and DownloaderSigned; the servers' order in ServerRotation.
#include "launcher/patch/Downloader.h"
#include "launcher/app/AppLimits.h"

#include "platform/net/HttpFetcher.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>
#include <chrono>

using namespace ZP;

namespace
{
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
    DropDeltaStage();
    DropManifest();
    m_paks.CloseAll();
    m_lock.Release();
    m_downloadedList.clear();
    m_downloadList.Clear();
    m_deleteList.Clear();
    m_serverList.Clear();
    m_servers.Clear();
    m_refusedNames.clear();
    m_refusedKeys.clear();
    // A new run starts without the last one's failure.
    m_failedSubject.clear();
}

int CDownloader::LoadPakSet()
{
    if (m_pakName.empty()) return kErrorInvalidPointer;
    Status(L"팩파일 열기 시작.");
    const std::wstring pak = JoinPath(m_gameFolder, m_pakName);
    int r = m_lock.IsHeld() ? kResultOk
                            : m_lock.Acquire({m_gameFolder, CPakLock::FolderOfPak(pak)}, true, m_waitForLock);
    if (r == kResultOk) r = m_paks.OpenSet(pak, true);
    Status(r == kResultOk ? L"팩파일 열기 완료." : L"팩파일 열기 실패.");
    if (r != kResultOk) m_failedSubject = JoinPath(m_gameFolder, m_pakName);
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
        return kResultOk;
    }
    if (r != kResultOk)
    {
        Status(L"팩 파일 복구 실패.");
        return r;
    }
    Status(L"복구리스트 확인 완료.");
    return kResultOk;
}

void CDownloader::SetConnections(int connections)
{
    m_connections = std::clamp(connections, platform::net::sFetchSettings::kMinConnections,
                               platform::net::sFetchSettings::kMaxConnections);
}

int CDownloader::CheckPaks()
{
    if (m_deleteCount == 0 && m_downloadCount == 0) return kResultOk;
    Status(L"팩 파일 검사 시작.");
    vFileInfo broken;
    bool overlapped = m_paks.RepairOverlapsAll(false, &broken);
    if (overlapped)
    {
        Error(
            FormatWide(app_limits::kMessageChars, L"[%d]개 팩 파일 깨짐.", static_cast<int>(broken.Count())));
        broken.Sort(kSortByPosition);
        CFileInfoUtil::WriteListReport(JoinPath(m_gameFolder, L"Log/BrokenFile.txt"), &broken, 0, false);
        m_failedSubject = JoinPath(m_gameFolder, L"Log/BrokenFile.txt"); // where the damaged files are named
        Status(L"팩 파일 검사 완료.");
        return kErrorPakBroken;
    }
    Status(L"팩 파일 검사 완료.");
    return kResultOk;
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
    if (r == kResultOk) r = LoadPakSet();
    // Again under the folder's lock: another run may have raised the accepted version meanwhile.
    if (r == kResultOk) r = CheckListVersion(false);
    if (r == kResultOk)
    {
        CheckRepairList();
        r = BuildLists();
    }
    return r;
}

int CDownloader::Run(const std::wstring& gameFolder, const std::wstring& pakName)
{
    int r = Prepare(gameFolder, pakName);
    if (r == kResultOk) r = DownloadAll();
    if (r == kResultOk) r = CheckPaks();
    // The folder now holds this list's files: a later run must not bring older ones back. A run
    // that failed leaves the accepted version as it was (with the folder's files of that version).
    if (r == kResultOk && m_refusedNames.empty()) r = CheckListVersion(true);
    // Everything the list named safely is in place, but the game is not complete.
    if (r == kResultOk && !m_refusedNames.empty()) r = kErrorRefusedServerNames;
    if (r != kResultOk)
    {
        std::wstring text = FormatWide(app_limits::kMessageChars, L"%s - %d", GetMessageText(r), r);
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
    if (r != kResultOk)
    {
        Error(FormatWide(app_limits::kMessageChars, L"%s - %d", GetMessageText(r), r));
        return r;
    }
    WriteSortedReport(m_serverList.Raw(), L"Log/ServerFileList", NowMs() - start, open);
    return kResultOk;
}

int CDownloader::ReportWillDownload(const std::wstring& gameFolder, const std::wstring& pakName, bool open)
{
    uint64_t start = NowMs();
    int r = Prepare(gameFolder, pakName);
    if (r != kResultOk)
    {
        Error(FormatWide(app_limits::kMessageChars, L"%s - %d", GetMessageText(r), r));
        return r;
    }
    WriteSortedReport(m_downloadList.Raw(), L"Log/WillDownloadFileList", NowMs() - start, open);
    return kResultOk;
}
