#pragma once
// One patch of a game folder against the patch server: the server's file list, the local pak set,
// the repair step, the comparison, the downloads (into the paks or as loose files) and the final
// check of the paks.
#include "launcher/patch/PackedPrefetch.h"
#include "launcher/patch/PatchLimits.h"
#include "launcher/patch/ServerRotation.h"
#include "platform/PlatformLimits.h"
#include "zpak/common/PathSafety.h"
#include "zpak/common/ZpakLimits.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/info/Manifest.h"
#include "zpak/pak/PakLock.h"
#include "zpak/pak/PakMgr.h"
#include "zpak/repair/PakRepairUtil.h"
#include "zpak/sign/Signature.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ZP
{
class IFileBase;
} // namespace ZP

// Notification hooks of one downloader; each is optional and carries its own context. They are
// called on the thread that runs the downloader's steps.
struct sDownloaderHooks
{
    std::function<void(uint32_t total, uint32_t done)> fileCountProgress;
    // The download step's bytes: those fetched so far of all it fetches (whole files as served,
    // deltas), never falling; reported while a file arrives too, also one the connections fetch
    // ahead of the writer.
    std::function<void(uint64_t total, uint64_t done)> byteCountProgress;
    std::function<void(const wchar_t* text)> statusText;         // the file being worked on
    std::function<void(const wchar_t* text)> prefixedStatusText; // the same, shown with a prefix
    std::function<void(const wchar_t* text)> logText;            // step texts
    std::function<void(const wchar_t* text)> errorText;
};

class CDownloader
{
public:
    CDownloader();
    virtual ~CDownloader();
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

    int Run(const std::wstring& gameFolder, const std::wstring& pakName);
    int ReportWillDownload(const std::wstring& gameFolder, const std::wstring& pakName, bool open);
    int ReportServerList(bool open);
    void Reset();
    void AddUrl(const std::wstring& url);
    // Set before a run, not during one.
    sDownloaderHooks& Hooks() { return m_hooks; }
    bool HasUrls() const { return !m_servers.Empty(); }
    int DownloadToFile(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName);
    int FetchServerList();
    int LoadPakSet();
    int CheckRepairList();
    int BuildLists();
    int DownloadAll();
    // Before any byte is downloaded: 1 when the game folder's disk has room for everything the
    // download list brings; else 14091, with the bytes needed and free in the failed subject.
    int CheckFreeSpace();
    // With a key and a tree without a manifest, BuildLists calls this before anything in the game
    // folder changes: every file of the download list is fetched (at most its listed size) into a
    // private folder inside the game folder and checked against its signature. Only when all of
    // them hold are the outdated records removed; DownloadAll then stores the checked files. The
    // first refusal ends it with its code.
    int StageSignedFiles();
    // Whether this run's list came from the served version's manifest (DownloaderManifest.cpp).
    bool HasManifest() const { return m_manifest != nullptr; }
    int CheckPaks();
    int Prepare(const std::wstring& gameFolder, const std::wstring& pakName);
    int ReadListVersion(ZP::sListVersion& record);
    int LoadListDirect(const std::wstring& listPath, ZP::sFileListSaveLoad& header);
    int LoadZippedList(const std::wstring& listPath, ZP::sFileListSaveLoad* header);
    static std::wstring ServerFileUrl(const ZP::CFileInfo& record, const std::wstring& base);
    // The same below the server root: "Datas/<name>_<date>_<time>.dat", the path its signature covers.
    static std::wstring ServerFilePath(const ZP::CFileInfo& record);
    int DownloadLoose(ZP::CFileInfo* record);
    bool IsLooseFileCurrent(const std::wstring& path, const ZP::CFileInfo& record);
    // 1, or why the file did not come (a refused body keeps its code: 14122, 14115).
    int DownloadLooseData(const std::wstring& path, ZP::CFileInfo* record);
    int OpenUrl(ZP::IFileBase* http, const std::wstring& url);
    int OpenServerFile(ZP::IFileBase* http, const ZP::CFileInfo& record);
    int SaveLooseFile(ZP::IFileBase* http, const std::wstring& path, ZP::CFileInfo* record);
    int DownloadPacked(ZP::CFileInfo* record);
    // Stores a body that arrived whole over the parallel connections; falls back to DownloadPacked
    // when the pak refuses it for anything but a stop or a full disk.
    int StorePrefetched(ZP::CFileInfo* record, CPackedPrefetch& prefetch, sPrefetchedBody body);
    void ReportDownloaded(uint64_t startTick);
    ZP::CPakMgr& GetPakManager() { return m_paks; }
    ZP::CPakRepairUtil& GetRepairUtil() { return m_repair; }
    void ResetUrlCursor() { m_servers.Restart(); }
    // The next URL to try after ResetUrlCursor: the preferred one, then the others in order;
    // empty when none is left. The URL returned becomes the preferred one.
    std::wstring NextUrl() { return m_servers.NextUrl(); }

    // Transfers at once for the packed files of a run, kept within 1-16. With 1 every file is
    // fetched and stored before the next one is asked for; with more, the network runs ahead of
    // the pak writer, which still stores the files in the list's order.
    void SetConnections(int connections);
    static constexpr int kDefaultConnections = platform::limits::kFetchConnections;

    // Whether LoadPakSet waits for another run's lock on the game folder instead of failing with
    // kErrorPakLocked.
    void SetWaitForLock(bool wait) { m_waitForLock = wait; }
    void SetGameFolder(const std::wstring& folder) { m_gameFolder = folder; }
    void SetPakName(const std::wstring& name) { m_pakName = name; }
    const std::wstring& GameFolder() const { return m_gameFolder; }
    const std::wstring& PakName() const { return m_pakName; }
    uint32_t DownloadCount() const { return m_downloadCount; }
    uint32_t DeleteCount() const { return m_deleteCount; }
    uint64_t DownloadedBytes() const { return m_downloadedBytes; }
    // The bytes the download list costs to fetch: each file as served, or its delta.
    uint64_t PlannedBytes() const;
    // Files of the last run rebuilt from deltas, and the delta bytes that cost.
    uint32_t DeltaFiles() const { return m_deltaFiles; }
    uint64_t DeltaBytes() const { return m_deltaBytes; }
    const ZP::vFileInfo& ServerList() const { return m_serverList; }
    const ZP::vFileInfo& DownloadList() const { return m_downloadList; }
    // Server file names the last list fetch refused; the files behind them were not patched.
    const std::vector<std::wstring>& RefusedNames() const { return m_refusedNames; }
    // Names the program around the downloader keeps in the game folder (its own files when it lives
    // there), refused in server lists like the patcher's own: the pak set, its lock and state files,
    // the repair list's folder and the report folder. Reset leaves them.
    ZP::CListNameCheck& ReservedNames() { return m_reserved; }
    // The folder below the game folder the run's reports go to.
    static constexpr const wchar_t* kReportFolder = L"Log";
    // What the last failing step was working on (a list path, the pak set, a file name); empty
    // when nothing failed or the failure concerns no single file.
    const std::wstring& FailedSubject() const { return m_failedSubject; }

    // Signed servers. With a key every file the run uses (the version record, the list archive, each
    // ".dat") must carry a valid signature by it before it is read, stored or written, and the
    // version record may not name a list older than the newest one the game folder accepted.
    // Without one set here the process's pinned key counts; with neither, nothing is checked.
    void SetPublicKey(const ZP::sPublicKey& key) { m_key = key; }
    const ZP::sPublicKey* TrustedKey() const { return m_key ? &*m_key : ZP::PinnedKey(); }
    // With a key: kErrorListRollback (and an error line) when the signed list fetched last is older
    // than the one the game folder accepted; with record (after a complete run, under the folder's
    // lock) a newer one becomes the accepted one. Without a key: 1.
    int CheckListVersion(bool record);
    // The highest list version the game folder was patched to with a key, in a file of the folder
    // itself (kAcceptedVersionFile, one decimal line): 0 when none.
    static uint32_t AcceptedListVersion(const std::wstring& gameFolder);
    // The tree whose signed manifests the game folder follows (the second line of the same file):
    // a manifest of another tree, signed by the same key for another game, is refused. Empty when
    // none was recorded.
    static std::string AcceptedTree(const std::wstring& gameFolder);
    static constexpr const wchar_t* kAcceptedVersionFile = L".zpak.listversion";
    // The name start of the folder a signed run stages its files in, inside the game folder.
    static constexpr const wchar_t* kStagePrefix = L".zpak-signed-";
    // Ceilings of the downloads whose size no signed list states.
    static constexpr uint32_t kListArchiveCeiling = patch_limits::kListArchiveCeiling;
    // The list archive's ceiling for this downloader (kListArchiveCeiling unless set; below 4 GiB):
    // a list archive sent without end stops there with kErrorDownloadTooLarge.
    void SetListArchiveCeiling(uint32_t ceiling) { m_listCeiling = ceiling; }
    // How often a wait between retries looks at the stop flag.
    static constexpr std::chrono::milliseconds kStopPoll = CServerRotation::kStopPoll;

    static constexpr uint32_t kPiece = ZP::limits::kCopyPiece;

private:
    // The room the download list needs from index `from` on (each file at its larger size).
    uint64_t BytesNeededFrom(size_t from) const;
    // 14091 with the folder, the bytes needed and the bytes free as the failed subject.
    int ReportDiskFull(uint64_t needed, uint64_t available);
    // What a failed store of the file at index `from` really was: a disk without room for what is
    // left turns any write or transfer failure into 14091; other failures keep their code.
    int StoreFailure(int result, size_t from);
    static std::unique_ptr<ZP::IFileBase> NewHttpFile();
    void Status(const std::wstring& text);
    void Error(const std::wstring& text);
    static bool MakeWorkFolder(std::wstring& folder);
    // The check a server list of this run passes: the caller's names and the patcher's own.
    ZP::CListNameCheck ServerNameCheck() const;
    void DropHostileRecords();
    // Takes the records of names the list refused off the delete list.
    void KeepRefusedLocalRecords();
    // The whole body of url, at most ceiling bytes (kErrorDownloadTooLarge beyond); a small file
    // (a version record, a signature) must arrive within the transfer limits' small-file time.
    int FetchBody(const std::wstring& url, uint32_t ceiling, bool small, std::string& body);
    // The servers in turn, each asked again while it is only busy (CServerRotation::OnEachServer).
    int OnEachServer(const std::function<int(const std::wstring& base)>& attempt)
    {
        return m_servers.OnEachServer(attempt);
    }
    // Fetches "<base>/<serverPath>.sig" and checks it against bytes; an error line when it fails.
    int VerifyServerFile(const std::wstring& base, const std::wstring& serverPath, std::string_view bytes);
    int ReadSignedListVersion(ZP::sListVersion& record);
    // One server's copy of the list file at local (in folder): checked against its signature when a
    // key is trusted, else downloaded as it is.
    int FetchListFile(const std::wstring& base, const std::wstring& listPath, const std::wstring& folder,
                      const std::wstring& local);
    // The server base's body of record's ".dat", checked against its signature.
    int FetchSignedData(const std::wstring& base, const ZP::CFileInfo& record, std::string& body);
    // The checked copy StageSignedFiles made of record, opened for reading; null when there is none.
    std::unique_ptr<ZP::IFileBase> OpenStaged(const ZP::CFileInfo* record);
    void DropStage();
    // Deltas (DownloaderDeltas.cpp). PrepareDeltas runs between the comparison and the removal of
    // outdated records, while the player's old copies are still in the set: the files it rebuilds
    // wait in a private folder of the game folder until DownloadAll stores them with
    // StoreDeltaResult (stored false: the record is downloaded whole as before).
    void PrepareDeltas();
    int StoreDeltaResult(ZP::CFileInfo* record, bool& stored);
    void DropDeltaStage();
    // The download step's byte count (byteCountProgress): the stored files, the bytes of the one
    // arriving (inFlight) and those the prefetch holds that are not stored yet.
    void ReportBytes(uint64_t inFlight);
    // The manifest (DownloaderManifest.cpp). LoadManifest fetches the served version's manifest,
    // with a key only with its valid signature, and checks that it belongs to the version record
    // and (with a key) to the tree the folder follows: 1; 14054 when the tree has none; with a key
    // anything else refuses the run with its code and an error line.
    // On success the server list is the manifest's list.
    int LoadManifest();
    int RefuseManifest(int code, const std::wstring& why);
    // Builds the index ManifestEntryOf reads; BuildLists calls it when there is anything to fetch.
    void IndexManifest();
    void DropManifest();
    const ZP::sManifestEntry* ManifestEntryOf(const ZP::CFileInfo& record) const;
    // 1 when a content of size bytes with hash is what the manifest states for record; else 14122.
    int CheckHash(const ZP::CFileInfo& record, const ZP::sContentHash& hash, uint64_t size) const;
    // 1 when plain is the content the manifest states for record; else 14122.
    int CheckContent(const ZP::CFileInfo& record, std::string_view plain) const;
    // The same for a body as served (decoded first where it travels coded).
    int CheckServedBody(const ZP::CFileInfo& record, std::string_view body) const;
    // A signed manifest run: record's body from the servers, at most its listed size, checked
    // against the manifest before the caller stores a byte of it.
    int FetchCheckedData(const ZP::CFileInfo& record, std::string& body);
    // A signed run on a tree without a manifest: its files are staged and checked beforehand.
    bool StagedRun() const { return TrustedKey() && !m_manifest; }
    // A signed run checked by the manifest's hashes.
    bool CheckedByManifest() const { return TrustedKey() && m_manifest; }

    sDownloaderHooks m_hooks;
    CServerRotation m_servers;
    uint32_t m_listCeiling = kListArchiveCeiling;
    std::wstring m_gameFolder;
    std::wstring m_pakName;
    ZP::vFileInfo m_serverList;
    ZP::vFileInfo m_downloadList;
    // The records of the download list that arrived (borrowed from it).
    std::vector<ZP::CFileInfo*> m_downloadedList;
    ZP::vFileInfo m_deleteList;
    uint32_t m_downloadCount = 0;
    uint32_t m_deleteCount = 0;
    uint64_t m_downloadedBytes = 0;
    std::vector<std::wstring> m_refusedNames;
    ZP::CListNameCheck m_reserved;
    // The refused names in the form names compare in (CListNameCheck::CompareKey).
    std::unordered_set<std::wstring> m_refusedKeys;
    std::wstring m_failedSubject;
    // Held from LoadPakSet until Reset: no other run writes the game folder or the pak set meanwhile.
    ZP::CPakLock m_lock;
    bool m_waitForLock = false;
    int m_connections = kDefaultConnections;
    ZP::CPakMgr m_paks;
    ZP::CPakRepairUtil m_repair;
    std::optional<ZP::sPublicKey> m_key;
    uint32_t m_listVersion = 0;
    // The checked files of a signed run, by record of the download list, in m_stageFolder.
    std::unordered_map<const ZP::CFileInfo*, std::wstring> m_staged;
    std::wstring m_stageFolder;
    // The list version the version record named in this run (0: none read).
    uint32_t m_servedListVersion = 0;
    // The files rebuilt from deltas, by record of the download list: staged file and delta bytes.
    std::unordered_map<const ZP::CFileInfo*, std::pair<std::wstring, uint64_t>> m_deltaResults;
    // The served version's manifest when the tree has one, and its entries by name (CompareKey).
    std::unique_ptr<ZP::sManifest> m_manifest;
    std::unordered_map<std::wstring, size_t> m_manifestIndex;
    std::wstring m_deltaFolder;
    uint32_t m_deltaFiles = 0;
    uint64_t m_deltaBytes = 0;
    // The download step's byte count, while it runs.
    struct sByteCount
    {
        uint64_t planned = 0;
        uint64_t reported = 0;
        const CPackedPrefetch* prefetch = nullptr;
        uint64_t prefetchStored = 0; // bytes of prefetched bodies already stored
        bool streaming = false;      // the file in progress comes straight from a server
    } m_byteCount;
};
