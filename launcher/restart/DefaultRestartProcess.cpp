/*
 * Updates the launcher's own files. It downloads the launcher information, refuses a version older
 * than this launcher when a key is pinned, and compares versions to decide whether an update is
 * due. CheckLauncherFiles fetches the resource module and the executable, verifies each by pinned
 * signature and by the hash the launcher information names, and keeps the bytes in m_checked.
 * DownloadOver then writes each over its local file, using those bytes once or fetching afresh.
 * Failures are logged with their operation through Fail.
 */
#include "launcher/restart/DefaultRestartProcess.h"

#include "launcher/workflow/SelfUpdateStep.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/file/FileBase.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <algorithm>
#include <cwctype>

namespace
{
// Logs the code under the operation's name and passes it back, so error paths return in one line.
int Fail(int code, const char* operation)
{
    ZP_LOG_ERROR(code, operation);
    return code;
}

int ReplaceResultCode(platform::fs::eReplaceResult result)
{
    switch (result)
    {
    case platform::fs::eReplaceResult::Done:
        return ZP::kResultOk;
    case platform::fs::eReplaceResult::CreateFailed:
        return ZP::kErrorFileCreate;
    case platform::fs::eReplaceResult::WriteFailed:
        return ZP::kErrorFileWrite;
    case platform::fs::eReplaceResult::RenameFailed:
        return ZP::kErrorLauncherRename;
    }
    // A value outside the four handled cases falls to the generic fail code.
    return ZP::kResultFail;
}
} // namespace

int CompareLauncherVersions(const std::wstring& a, const std::wstring& b)
{
    // Part by part at the dots: digits as numbers ("0.9" < "0.10"), anything else as text.
    size_t i = 0, j = 0;
    // A string that runs out reads as further "0" parts, so "1.2" equals "1.2.0"; "1.2" against
    // "1.10" compares 2 with 10 and gives -1.
    while (i < a.size() || j < b.size())
    {
        size_t endA = a.find(L'.', i), endB = b.find(L'.', j);
        if (endA == std::wstring::npos) endA = a.size();
        if (endB == std::wstring::npos) endB = b.size();
        std::wstring partA = i < a.size() ? a.substr(i, endA - i) : L"0";
        std::wstring partB = j < b.size() ? b.substr(j, endB - j) : L"0";
        // At most nine digits, so stoul always fits in unsigned long; an empty part, as in "1..2",
        // is compared as text.
        auto numeric = [](const std::wstring& part)
        { return !part.empty() && part.size() < 10 && std::all_of(part.begin(), part.end(), ::iswdigit); };
        int order = 0;
        if (numeric(partA) && numeric(partB))
        {
            unsigned long x = std::stoul(partA), y = std::stoul(partB);
            order = x < y ? -1 : x > y ? 1 : 0;
        }
        else
            order = platform::text::CompareNoCase(partA, partB);
        if (order != 0) return order < 0 ? -1 : 1;
        // Steps past the dot; once past the end the index only grows, and the part reads as "0".
        i = endA + 1;
        j = endB + 1;
    }
    return 0;
}

CDefaultRestartProcess::CDefaultRestartProcess() : m_downloader(std::make_unique<ILauncherInfoDownloader>())
{
}

CDefaultRestartProcess::~CDefaultRestartProcess() = default;

int CDefaultRestartProcess::Initialize()
{
    ZP::LogF(L"CurrentPath : %s, CurrentModulePath : %s", platform::fs::CurrentDirectory().c_str(),
             ModulePath().c_str());
    return ZP::kResultOk;
}

std::wstring CDefaultRestartProcess::ModulePath()
{
    return platform::fs::ExecutablePath();
}

std::wstring CDefaultRestartProcess::LocalPath(const std::wstring& name) const
{
    // The current path is used as a prefix as it stands, so it must end in a separator.
    return m_info.GetCurrentPath() + name;
}

std::wstring CDefaultRestartProcess::SuccessorArguments()
{
    // The same join as the launcher's own: the arguments after the program name, each followed by
    // a space.
    std::vector<std::wstring> arguments = platform::process::OwnArguments();
    std::wstring text;
    for (size_t i = 1; i < arguments.size(); ++i)
        text += arguments[i] + L" ";
    return text;
}

int CDefaultRestartProcess::DownloadLauncherInfo()
{
    std::wstring url = m_settings.infoBaseURL + m_settings.infoPath + m_settings.infoFile;
    ZP::LogF(L"Download LauncherInfo : %s", url.c_str());
    int r = m_downloader->DownloadLauncherInfo(url.c_str(), &m_info);
    if (r != ZP::kResultOk) return Fail(r, "CRestartProcess::DownloadLauncherInfo");
    // A signed server may hold back an update, but an old signed launcher information file must not
    // bring back an old launcher (with its old flaws); the clone fetches the file again and checks too.
    if (ZP::PinnedKey() &&
        CompareLauncherVersions(m_info.GetLauncherVersionW(), m_settings.clientVersion) < 0)
    {
        // Reached only when a key is pinned and the named version is lower; an equal or newer
        // version passes.
        ZP::LogWarnF(L"LauncherInfo names %s, older than this launcher %s",
                     m_info.GetLauncherVersionW().c_str(), m_settings.clientVersion.c_str());
        return Fail(ZP::kErrorLauncherDowngrade, "CRestartProcess::DownloadLauncherInfo");
    }
    return r;
}

int CDefaultRestartProcess::CheckLauncherUpdate()
{
    int r = DownloadLauncherInfo();
    if (r != ZP::kResultOk) return Fail(r, "CRestartProcess::CheckLauncherUpdate");
    ZP::LogF(L"CurrentVersion : %s, ClientVersion : %s", m_info.GetLauncherVersionW().c_str(),
             m_settings.clientVersion.c_str());
    // Any case-insensitive difference counts as differing, newer or older; ordering is only
    // checked in DownloadLauncherInfo.
    return platform::text::CompareNoCase(m_info.GetLauncherVersionW(), m_settings.clientVersion) == 0
               ? ZP::kLauncherVersionSame
               : ZP::kLauncherVersionDiffers;
}

bool CDefaultRestartProcess::WaitForFile(const wchar_t* name)
{
    const sSelfUpdateTimes& times = SelfUpdateTimes();
    // Up to fileTries checks, with a wait between them but not after the last; a count of zero or
    // less gives false at once.
    for (int attempt = 1; attempt <= times.fileTries; ++attempt)
    {
        if (m_downloader->CheckFile(name) == ZP::kResultOk) return true;
        if (attempt < times.fileTries) SelfUpdateWait(times.fileRetryMs);
    }
    return false;
}

int CDefaultRestartProcess::FetchLauncherFile(const char* operation, const std::wstring& name,
                                              std::string& bytes)
{
    const std::wstring url = m_info.GetLauncherServerURLW() + name;
    char* data = nullptr;
    uint32_t size = 0;
    int r = m_downloader->DownloadFileToMemory(url.c_str(), &data, &size);
    if (r != ZP::kResultOk) return Fail(r, operation);
    // The program and its resources replace the running launcher: only signed bytes go to disk.
    r = m_downloader->VerifyPinnedSignature(operation, url.c_str(), data, size);
    // Signature first, then the named hash; the bytes are copied out only when both pass.
    if (r == ZP::kResultOk) r = CheckNamedInInfo(operation, name, std::string_view(data, size));
    if (r == ZP::kResultOk) bytes.assign(data, size);
    // The downloaded buffer is freed on every path after a successful download.
    ZP::FreeBuffer(data);
    return r;
}

int CDefaultRestartProcess::CheckNamedInInfo(const char* operation, const std::wstring& name,
                                             std::string_view bytes)
{
    // A signature binds a file to its path, not to a version: an older signed launcher served under
    // the same path would pass it, and the launcher would update to it again on every start. The
    // launcher information names the exact files of its version.
    const std::string named = m_info.GetLauncherFileHashW(name);
    if (named.empty())
    {
        // Without a pinned key, a file the launcher information does not name is accepted.
        if (!ZP::PinnedKey()) return ZP::kResultOk;
        ZP::LogWarnF(L"LauncherInfo (version %s) names no BLAKE2b-256 of %s",
                     m_info.GetLauncherVersionW().c_str(), name.c_str());
        return Fail(ZP::kErrorSignatureMissing, operation);
    }
    if (ZP::ShortDigestHex(bytes) == named) return ZP::kResultOk;
    ZP::LogWarnF(L"%s is not the file LauncherInfo names for version %s", name.c_str(),
                 m_info.GetLauncherVersionW().c_str());
    return Fail(ZP::kErrorSignatureBad, operation);
}

int CDefaultRestartProcess::CheckLauncherFiles()
{
    // Resource module first, then executable; a failure on either leaves no partial set behind.
    m_checked.clear();
    for (const std::wstring* name : {&m_settings.resourceModule, &m_settings.launcherExecutable})
    {
        std::string bytes;
        int r = FetchLauncherFile("CRestartProcess::CheckLauncherFiles", *name, bytes);
        if (r != ZP::kResultOk)
        {
            m_checked.clear();
            return r;
        }
        m_checked[*name] = std::move(bytes);
    }
    return ZP::kResultOk;
}

int CDefaultRestartProcess::DownloadOver(const char* operation,
                                         ZP::WideFormat<const wchar_t*, const wchar_t*> logFormat,
                                         const std::wstring& name)
{
    std::wstring url = m_info.GetLauncherServerURLW() + name;
    std::wstring local = LocalPath(name);
    ZP::LogF(logFormat, url.c_str(), local.c_str());
    // A local file that never becomes ready ends the step with the invalid-handle code and no
    // error log of its own.
    if (!WaitForFile(local.c_str())) return ZP::kErrorInvalidHandle;

    std::string bytes;
    int r = ZP::kResultOk;
    // Bytes checked by CheckLauncherFiles are used once and removed; otherwise the file is fetched
    // and verified now.
    if (auto checked = m_checked.find(name); checked != m_checked.end())
    {
        bytes = std::move(checked->second);
        m_checked.erase(checked);
    }
    else if ((r = FetchLauncherFile(operation, name, bytes)) != ZP::kResultOk)
        return r;
    uint64_t freeBytes = 0;
    // Disk full only when the free space could be read and is less than the file; otherwise the
    // replace is attempted.
    if (platform::fs::FreeBytesAvailable(local, freeBytes) && freeBytes < bytes.size())
        r = ZP::kErrorDiskFull;
    else
        r = ReplaceResultCode(platform::fs::ReplaceFileContents(local, bytes.data(), bytes.size()));
    if (r != ZP::kResultOk) return Fail(r, operation);
    return r;
}

int CDefaultRestartProcess::DownloadNewLauncher()
{
    // The name serves both as the path on the launcher server and as the local file name.
    return DownloadOver("CRestartProcess::DownloadNewLauncher",
                        L"Download New Launcher : %s, LocalFileName : %s", m_settings.launcherExecutable);
}

int CDefaultRestartProcess::DownloadDefaultResourceDLL()
{
    return DownloadOver("CRestartProcess::DownloadDefaultResourceDLL",
                        L"Download New DLL : %s, LocalFileName %s", m_settings.resourceModule);
}
