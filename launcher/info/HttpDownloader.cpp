/*
 * Downloads HTTP resources into memory or onto disk, and checks them against the process's pinned
 * signing key. FetchToMemory is the core fetch: it opens the URL (retrying once escaped), requires
 * a stated length, reads the whole body under a ceiling and returns a library-allocated buffer.
 * The to-file path, the information-record path and the signature path are all built on it. The
 * direct copy instead streams into the local file, resuming from that file's current size. All
 * methods share one HTTP object and one local file object, and each call opens and closes them
 * itself, so calls on one downloader must not overlap.
 */
#include "launcher/info/HttpDownloader.h"

#include "platform/net/HttpReader.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/NotifyHooks.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/File.h"
#include "zpak/file/FileHttp.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
using ZP::kErrorMemory;

// Logs the code with the function's name and returns the code, so each failure path is a single
// return Fail(...).
int Fail(int code, const char* function)
{
    ZP_LOG_ERROR(code, function);
    return code;
}

// Assumes the object came from the HTTP file factory, as m_http's does.
ZP::CFileHttp* AsHttp(ZP::IFileBase* f)
{
    return static_cast<ZP::CFileHttp*>(f);
}

// The direct copy reports its bytes through the library's byte-progress hook of this run.
class CByteProgress : public ZP::ICopyListener
{
public:
    // Widens the 32-bit counts to the hook's 64-bit values; the third argument is ignored.
    void OnPiece(uint32_t total, uint32_t done, uint32_t) override
    {
        ZP::Notify(ZP::GetNotifyHooks().byteProgress, static_cast<uint64_t>(total),
                   static_cast<uint64_t>(done));
    }
};
} // namespace

// Either factory result may be null; the methods below check before use and fail with
// kErrorInvalidPointer.
IHttpDownloader::IHttpDownloader()
    : m_http(ZP::GetFileHttpFactory()->Create()), m_local(ZP::GetFileFactory()->Create())
{
}

IHttpDownloader::~IHttpDownloader() = default;

int IHttpDownloader::DownloadFileToMemory(const wchar_t* url, char** outBuffer, uint32_t* outSize)
{
    // Programs get the larger ceiling and no small-file time limit.
    return FetchToMemory(url, kProgramFileCeiling, false, outBuffer, outSize);
}

int IHttpDownloader::FetchToMemory(const wchar_t* url, uint32_t ceiling, bool small, char** outBuffer,
                                   uint32_t* outSize)
{
    static const char* const kWhere = "IHttpDownloader::DownloadFileToMemory";
    if (!outBuffer) return Fail(ZP::kErrorInvalidPointer, kWhere);
    // CheckOutBuffer's rules on *outBuffer and outSize are applied before any network work.
    int r = CheckOutBuffer(*outBuffer, outSize);
    if (r != ZP::kResultOk) return Fail(r, kWhere);
    if ((r = CheckFileName(url)) != ZP::kResultOk) return Fail(r, kWhere);
    if (!m_http) return Fail(ZP::kErrorInvalidPointer, kWhere);

    r = m_http->Open(url, ZP::kModeRead, 0);
    if (r != ZP::kResultOk)
    {
        std::wstring escaped;
        // The retry happens only when escaping succeeds and the escaped text is shorter than
        // kEscapedUrlChars; otherwise the first open's error is returned.
        if (ZP::EscapeUrl(url, escaped) != ZP::kResultOk || escaped.size() >= info_limits::kEscapedUrlChars)
            return Fail(r, kWhere);
        r = m_http->Open(escaped.c_str(), ZP::kModeRead, 0);
        if (r != ZP::kResultOk) return Fail(r, kWhere);
    }
    *outSize = 0;
    // Without a length there is no telling a whole file from a cut one.
    if (m_http->GetSize() == 0)
    {
        m_http->Close();
        return Fail(ZP::kErrorDataSize, kWhere);
    }
    std::string body;
    CByteProgress progress;
    // FetchWholeBody enforces the ceiling and, for small files, the small-file time, and reports
    // bytes through the progress hook.
    r = ZP::FetchWholeBody(m_http.get(), ceiling, small, body, &progress);
    // Closed before the result is examined, so the success path and every failure path leave the
    // HTTP object closed.
    m_http->Close();
    // A connection that ended before the stated length brought less than the server said.
    if (r == platform::net::kInternetConnectionAborted) r = ZP::kErrorDataSize;
    if (r != ZP::kResultOk) return Fail(r, kWhere);
    // The body is copied into a library buffer, so the caller releases it with FreeBuffer.
    char* buffer = ZP::AllocBuffer(static_cast<uint32_t>(body.size()));
    if (!buffer) return Fail(kErrorMemory, kWhere);
    std::memcpy(buffer, body.data(), body.size());
    *outBuffer = buffer;
    *outSize = static_cast<uint32_t>(body.size());
    return ZP::kResultOk;
}

int IHttpDownloader::WriteDataToLocalFile(const wchar_t* path, const char* data, uint32_t size,
                                          uint32_t* outWritten)
{
    static const char* const kWhere = "IHttpDownloader::WriteDataToLocalFile";
    if (!m_local) return Fail(ZP::kErrorInvalidPointer, kWhere);
    // Space for size bytes is checked before the file is opened for creation.
    if (!m_local->HasFreeSpace(path, size, 0)) return Fail(ZP::kErrorDiskFull, kWhere);
    int r = m_local->Open(path, ZP::kModeCreate, 0);
    if (r != ZP::kResultOk) return Fail(r, kWhere);
    uint32_t written = m_local->Write(data, size);
    if (outWritten) *outWritten = written;
    // A short write or an empty write fails, but outWritten still reports the bytes written; for
    // example, 60 of 100 bytes gives 60 and kErrorFileWrite.
    if (written == 0 || written != size) return Fail(ZP::kErrorFileWrite, kWhere);
    m_local->Close();
    return ZP::kResultOk;
}

int IHttpDownloader::DownloadFileToLocalFile(const wchar_t* url, const wchar_t* path, uint32_t* outWritten)
{
    static const char* const kWhere = "IHttpDownloader::DownloadFileToLocalFile";
    int r = CheckFileName(url);
    if (r == ZP::kResultOk) r = CheckFileName(path);
    if (r != ZP::kResultOk) return Fail(r, kWhere);
    if (!outWritten) return Fail(ZP::kErrorInvalidPointer, kWhere);
    char* buffer = nullptr;
    uint32_t size = 0;
    // The whole file is held in memory first, so it is bound by kProgramFileCeiling.
    r = DownloadFileToMemory(url, &buffer, &size);
    // FetchToMemory sets size only on success, so on failure outWritten reports 0.
    if (r != ZP::kResultOk)
    {
        *outWritten = size;
        return r;
    }
    r = WriteDataToLocalFile(path, buffer, size, outWritten);
    // The buffer is freed whatever the write's result.
    ZP::FreeBuffer(buffer);
    return r;
}

int IHttpDownloader::DownloadDirectFileToLocalFile(const wchar_t* url, const wchar_t* path,
                                                   uint32_t* progress)
{
    static const char* const kWhere = "IHttpDownloader::DownloadDirectFileToLocalFile";
    if (!progress) return Fail(ZP::kErrorDataSize, kWhere);
    int r = CheckFileName(url);
    if (r == ZP::kResultOk) r = CheckFileName(path);
    if (r != ZP::kResultOk) return Fail(r, kWhere);
    if (!m_http || !m_local) return Fail(ZP::kErrorInvalidPointer, kWhere);

    // An existing file is kept open for reading and writing, and its current size becomes the
    // offset to resume from.
    bool resume = ZP::FileExists(path);
    r = m_local->Open(path, resume ? ZP::kModeReadWrite : ZP::kModeCreate, 0);
    if (r != ZP::kResultOk) return Fail(r, kWhere);
    uint32_t start = resume ? m_local->GetSize() : 0;

    r = m_http->Open(url, ZP::kModeRead, 0);
    if (r != ZP::kResultOk)
    {
        m_local->Close();
        return Fail(r, kWhere);
    }
    // Without a length there is no telling a complete copy from a cut one.
    if (AsHttp(m_http.get())->GetContentLength() < 0)
    {
        m_http->Close();
        m_local->Close();
        return Fail(ZP::kErrorDataSize, kWhere);
    }
    // The server's stated total size, which is where the copy ends.
    uint32_t remote = m_http->GetSize();
    r = CopyBody(path, start, remote);
    m_http->Close();
    m_local->Close();
    return r == ZP::kResultOk ? ZP::kResultOk : Fail(r, kWhere);
}

int IHttpDownloader::CopyBody(const wchar_t* path, uint32_t start, uint32_t remote)
{
    // With 100 bytes held and 300 remote, space is checked for 200 bytes and the file is
    // positioned at 100; when held equals remote, only the seek runs.
    if (start < remote && !m_local->HasFreeSpace(path, remote - start, 0)) return ZP::kErrorDiskFull;
    if (start <= remote && m_local->Seek(start) != start) return ZP::kErrorFileWrite;
    ZP::CFileCopyTarget target(m_local.get(), 0, true);
    CByteProgress progress;
    // held tells the copy where to resume and total tells it where to stop; data moves in
    // kCopyBlock pieces.
    return ZP::CopyResumable(m_http.get(), target, {.held = start, .total = remote, .block = kCopyBlock},
                             &progress);
}

int IHttpDownloader::DownloadInfo(const char* where, const wchar_t* url, IInfoRecord* record)
{
    int r = CheckFile(url);
    if (r != ZP::kResultOk) return Fail(r, where);
    if (!record) return Fail(ZP::kErrorInvalidPointer, where);
    char* buffer = nullptr;
    uint32_t size = 0;
    // Information files are held to kInfoFileCeiling and the small-file time.
    r = FetchToMemory(url, kInfoFileCeiling, true, &buffer, &size);
    if (r != ZP::kResultOk) return Fail(r, where);
    // A script runs with the launcher's rights: an unsigned one is never even loaded.
    if ((r = VerifyPinnedSignature(where, url, buffer, size)) != ZP::kResultOk)
    {
        ZP::FreeBuffer(buffer);
        return r; // its error line is written
    }
    // Reached only when the signature check passed or no key is pinned.
    r = record->LoadInfoFromMemory(buffer, size);
    ZP::FreeBuffer(buffer);
    return r == ZP::kResultOk ? ZP::kResultOk : Fail(r, where);
}

int IHttpDownloader::FetchSignature(const wchar_t* url, std::string& signature)
{
    // A null URL derives the signature address from the empty text.
    const std::wstring signatureUrl = ZP::SignatureOf(url ? url : L"");
    char* data = nullptr;
    uint32_t size = 0;
    int r = FetchToMemory(signatureUrl.c_str(), ZP::kSignatureFileCeiling, true, &data, &size);
    // A 404 becomes kErrorSignatureMissing, so an absent signature is told apart from other
    // download errors.
    if (r == ZP::kErrorHttp404) r = ZP::kErrorSignatureMissing;
    if (r == ZP::kResultOk) signature.assign(data, size);
    ZP::FreeBuffer(data);
    return r;
}

int IHttpDownloader::RefuseSignature(const char* where, const wchar_t* url, int code)
{
    // Warns with the URL, the message text and the code; Fail then writes the error line.
    ZP::LogWarnF(L"signature of %s : %s - %d", url, ZP::GetMessageText(code), code);
    return Fail(code, where);
}

int IHttpDownloader::VerifyPinnedSignature(const char* where, const wchar_t* url, const char* data,
                                           uint32_t size)
{
    const ZP::sPublicKey* key = ZP::PinnedKey();
    // Without a pinned key, nothing is fetched and every download is accepted.
    if (!key) return ZP::kResultOk;
    std::string signature;
    int r = FetchSignature(url, signature);
    if (r == ZP::kResultOk)
        r = ZP::VerifyFileBytes(*key, ZP::ServerPathOfUrl(url), std::string_view(data, size), signature);
    return r == ZP::kResultOk ? ZP::kResultOk : RefuseSignature(where, url, r);
}

int IHttpDownloader::VerifyPinnedSignatureOfFile(const char* where, const wchar_t* url, const wchar_t* path)
{
    const ZP::sPublicKey* key = ZP::PinnedKey();
    if (!key) return ZP::kResultOk;
    if (!m_local) return Fail(ZP::kErrorInvalidPointer, where);
    std::string signature;
    int r = FetchSignature(url, signature);
    // The file is opened only after the signature arrives; an open failure is refused in the same
    // way as a bad signature.
    if (r == ZP::kResultOk) r = m_local->Open(path, ZP::kModeRead, 0);
    if (r == ZP::kResultOk)
    {
        ZP::CFileDigester digester;
        std::string block(kCopyBlock, '\0');
        // Hashes the file in kCopyBlock pieces until Read returns 0, so memory use stays at one
        // block whatever the file's size.
        for (uint32_t n; (n = m_local->Read(block.data(), kCopyBlock)) > 0;)
            digester.Add(block.data(), n);
        m_local->Close();
        r = ZP::VerifyFileDigest(*key, ZP::ServerPathOfUrl(url), digester.Finish(), signature);
    }
    return r == ZP::kResultOk ? ZP::kResultOk : RefuseSignature(where, url, r);
}

int IGameInfoDownloader::DownloadGameInfo(const wchar_t* url, IInfoRecord* record)
{
    // Each wrapper only supplies its own name for the error lines.
    return DownloadInfo("IGameInfoDownloader::DownloadGameInfo", url, record);
}

int ILauncherInfoDownloader::DownloadLauncherInfo(const wchar_t* url, IInfoRecord* record)
{
    return DownloadInfo("ILauncherInfoDownloader::DownloadLauncherInfo", url, record);
}
