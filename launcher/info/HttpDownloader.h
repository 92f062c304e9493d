#pragma once
// Downloads over one HTTP file object and one local file object, with the argument checks and an
// error line for every failure.
#include "launcher/info/Checks.h"
#include "launcher/info/InfoLimits.h"
#include "launcher/info/InfoRecord.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZP
{
class IFileBase;
}

class IHttpDownloader : public ICheckInvalidMemoryData, public ICheckInvalidFile
{
public:
    IHttpDownloader();
    ~IHttpDownloader() override;
    IHttpDownloader(const IHttpDownloader&) = delete;
    IHttpDownloader& operator=(const IHttpDownloader&) = delete;

    // The whole resource (at most kProgramFileCeiling) into a new buffer (release it with
    // ZP::FreeBuffer). A URL that cannot be opened as given is tried once more escaped. 14008 when
    // the server sends no length or less; the transfer limits of ResumableCopy.h apply.
    virtual int DownloadFileToMemory(const wchar_t* url, char** outBuffer, uint32_t* outSize);
    virtual int DownloadFileToLocalFile(const wchar_t* url, const wchar_t* path, uint32_t* outWritten);
    // Copies straight to disk, resuming a partial local file with a range request. progress must
    // not be null; the byte-progress hook reports the copy.
    virtual int DownloadDirectFileToLocalFile(const wchar_t* url, const wchar_t* path, uint32_t* progress);
    virtual int WriteDataToLocalFile(const wchar_t* path, const char* data, uint32_t size,
                                     uint32_t* outWritten);

    // Block size of the direct copy.
    static constexpr uint32_t kCopyBlock = info_limits::kCopyBlock;
    // The most DownloadFileToMemory takes (14115 beyond) for an information file or a program.
    static constexpr uint32_t kInfoFileCeiling = info_limits::kInfoFileCeiling;
    static constexpr uint32_t kProgramFileCeiling = info_limits::kProgramFileCeiling;

    // With the process's pinned key (see zpak/sign/Signature.h): 1 when "<url>.sig" is a valid
    // signature of the bytes under the URL's path; 14111 when there is none, 14112 when it does not
    // hold, with an error line. Without a pinned key: 1.
    int VerifyPinnedSignature(const char* where, const wchar_t* url, const char* data, uint32_t size);
    // The same for a file already downloaded from url to path (read piece by piece: installers may
    // be larger than the memory). The caller deletes a refused file; it must never run.
    int VerifyPinnedSignatureOfFile(const char* where, const wchar_t* url, const wchar_t* path);

protected:
    // Checks the URL, downloads it (at most kInfoFileCeiling), checks its signature and loads the
    // record from it.
    int DownloadInfo(const char* where, const wchar_t* url, IInfoRecord* record);

    std::unique_ptr<ZP::IFileBase> m_http;
    std::unique_ptr<ZP::IFileBase> m_local;

private:
    // "<url>.sig" into text: 1, 14111 when the server has none, else the download's code.
    int FetchSignature(const wchar_t* url, std::string& signature);
    int RefuseSignature(const char* where, const wchar_t* url, int code);
    int CopyBody(const wchar_t* path, uint32_t start, uint32_t remote);
    // DownloadFileToMemory under ceiling; a small file must also arrive within the small-file time.
    int FetchToMemory(const wchar_t* url, uint32_t ceiling, bool small, char** outBuffer, uint32_t* outSize);
};

class IGameInfoDownloader : public IHttpDownloader
{
public:
    virtual int DownloadGameInfo(const wchar_t* url, IInfoRecord* record);
};

class ILauncherInfoDownloader : public IHttpDownloader
{
public:
    virtual int DownloadLauncherInfo(const wchar_t* url, IInfoRecord* record);
};
