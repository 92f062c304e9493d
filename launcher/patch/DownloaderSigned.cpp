// Signed servers: every file a run uses is checked against its signature before it is read or
// stored, the files of a run are staged and checked before the game folder changes, and the list
// version may never fall below the one the game folder accepted.
#include "launcher/app/AppLimits.h"
#include "launcher/patch/Downloader.h"

#include "launcher/patch/PackedPrefetch.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/PathSafety.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/File.h"
#include "zpak/file/FileMemory.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <algorithm>
#include <memory>

using namespace ZP;

int CDownloader::VerifyServerFile(const std::wstring& base, const std::wstring& serverPath,
                                  std::string_view bytes)
{
    const ZP::sPublicKey* key = TrustedKey();
    if (!key) return kResultOk;
    std::string signature;
    int r = FetchBody(base + L"/" + SignatureOf(serverPath), kSignatureFileCeiling, true, signature);
    if (r == kErrorHttp404) r = kErrorSignatureMissing;
    if (r == kResultOk) r = VerifyFileBytes(*key, platform::text::WideToUtf8(serverPath), bytes, signature);
    if (r != kResultOk)
    {
        Error(
            FormatWide(app_limits::kMessageChars, L"%s - %d : %s", GetMessageText(r), r, serverPath.c_str()));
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
            if (result == kResultOk && body.size() != kVersionRecordBytes) result = kErrorDataSize;
            if (result == kResultOk) result = VerifyServerFile(base, path, body);
            if (result != kResultOk) return result;
            CFileMemory file(std::move(body));
            uint32_t read = 0;
            return CFileInfoUtil::ReadVersionRecord(&file, &record, &read);
        });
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

std::string CDownloader::AcceptedTree(const std::wstring& gameFolder)
{
    std::string text;
    if (!ReadWholeFile(JoinPath(gameFolder, kAcceptedVersionFile), text)) return {};
    const size_t line = text.find('\n');
    if (line == std::string::npos) return {};
    std::string tree = text.substr(line + 1);
    while (!tree.empty() && (tree.back() == '\n' || tree.back() == '\r'))
        tree.pop_back();
    return tree;
}

int CDownloader::CheckListVersion(bool record)
{
    if (!TrustedKey() || m_gameFolder.empty()) return kResultOk;
    const uint32_t accepted = AcceptedListVersion(m_gameFolder);
    if (m_listVersion < accepted)
    {
        m_failedSubject = FormatWide(app_limits::kMessageChars, L"%s (list version %u, accepted %u)",
                                     VersionRecordPath().c_str(), m_listVersion, accepted);
        Error(FormatWide(app_limits::kMessageChars, L"%s - %d : %s", GetMessageText(kErrorListRollback),
                         kErrorListRollback, m_failedSubject.c_str()));
        ZP_LOG_ERROR(kErrorListRollback, "CDownloader::CheckListVersion");
        return kErrorListRollback;
    }
    // The tree of a signed manifest is recorded with the version: from then on the folder follows
    // that tree only. A folder patched before manifests keeps its version and learns its tree now.
    const std::string tree = m_manifest ? m_manifest->tree : AcceptedTree(m_gameFolder);
    if (!record || (m_listVersion <= accepted && tree == AcceptedTree(m_gameFolder))) return kResultOk;
    // Replaced as one step: a run killed while writing leaves the old or the new version, never none.
    const std::string text =
        std::to_string(std::max(m_listVersion, accepted)) + "\n" + (tree.empty() ? "" : tree + "\n");
    if (platform::fs::ReplaceFileContents(JoinPath(m_gameFolder, kAcceptedVersionFile), text.data(),
                                          text.size()) != platform::fs::eReplaceResult::Done)
    {
        m_failedSubject = JoinPath(m_gameFolder, kAcceptedVersionFile);
        ZP_LOG_ERROR(kErrorFileWrite, "CDownloader::CheckListVersion");
        return kErrorFileWrite;
    }
    return kResultOk;
}

int CDownloader::FetchSignedData(const std::wstring& base, const CFileInfo& record, std::string& body)
{
    const std::wstring path = ServerFilePath(record);
    // The signed list states the size: a server sending more is cut off there.
    int r = FetchBody(base + L"/" + path, record.base.size, false, body);
    if (r == kResultOk && body.size() != record.base.size) r = kErrorDataSize;
    if (r == kResultOk) r = VerifyServerFile(base, path, body);
    return r;
}

std::unique_ptr<IFileBase> CDownloader::OpenStaged(const CFileInfo* record)
{
    auto it = m_staged.find(record);
    if (it == m_staged.end()) return nullptr;
    auto file = std::make_unique<CFile>();
    if (file->Open(it->second.c_str(), kModeRead, 0) != kResultOk) return nullptr;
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
    if (count == 0) return kResultOk;
    if (int room = CheckFreeSpace(); room != kResultOk) return room;
    // Inside the game folder: the same disk as the paks, and the checked files never pass through
    // a folder that others can write.
    if (!platform::fs::CreatePrivateDirectory(m_gameFolder, kStagePrefix, m_stageFolder))
    {
        m_stageFolder.clear();
        m_failedSubject = m_gameFolder;
        ZP_LOG_ERROR(kErrorFileCreate, "CDownloader::StageSignedFiles");
        return kErrorFileCreate;
    }
    Status(FormatWide(app_limits::kMessageChars, L"[%d]개 서명 확인 시작.", count));
    // The bodies may arrive over several connections ahead; each is checked all the same.
    std::unique_ptr<CPackedPrefetch> prefetch;
    std::wstring prefetchBase;
    if (m_connections > 1)
    {
        ResetUrlCursor();
        prefetchBase = NextUrl();
        prefetch = std::make_unique<CPackedPrefetch>(m_connections, GetTransferLimits().rateLimit, false);
        if (prefetchBase.empty() || prefetch->Start(m_downloadList, prefetchBase) != kResultOk)
            prefetch.reset();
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
        if (r != kResultOk)
            r = OnEachServer([&](const std::wstring& base) { return FetchSignedData(base, *record, body); });
        if (r != kResultOk)
        {
            if (r != kErrorStopped) m_failedSubject = record->Name();
            Error(FormatWide(app_limits::kMessageChars, L"[서명 확인 실패] [ErrCode:%d] %s.", r,
                             record->Name().c_str()));
            return r;
        }
        const std::wstring path =
            FormatWide(app_limits::kMessageChars, L"%s/%u.dat", m_stageFolder.c_str(), i);
        if (!WriteWholeFile(path, body))
        {
            m_failedSubject = m_gameFolder;
            ZP_LOG_ERROR(kErrorFileWrite, "CDownloader::StageSignedFiles");
            return kErrorFileWrite;
        }
        m_staged[record] = path;
        Notify(m_hooks.fileCountProgress, count, i + 1);
    }
    return kResultOk;
}
