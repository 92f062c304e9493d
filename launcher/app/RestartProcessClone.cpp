/*
 * Runs the two-stage self-update. The module type, found once in Initialize from the running
 * file's name, picks the path Restart takes. The normal path clears leftovers and compares
 * versions; when they differ, it copies the executable and resource module to their clone names
 * and starts the clone. The clone path downloads the launcher information and checks signatures
 * when a key is pinned. It then replaces the resource module and then the executable, and starts
 * the launcher again. Either path returns the restart code once its successor runs, so the caller
 * ends this process.
 */
#include "launcher/app/RestartProcessClone.h"
#include "launcher/app/SelfUpdateStep.h"

#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

namespace
{
int Fail(int code, const char* operation)
{
    // Logs the failing operation with its code and returns that code, so callers can write return
    // Fail(...).
    ZP_LOG_ERROR(code, operation);
    return code;
}

std::wstring FileNameOf(const std::wstring& path)
{
    // Both separators count, and a path with neither is its own name: C:\x\L.cln gives L.cln.
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Windows refuses to delete a program that still runs: the clone that started this launcher may
// still be ending, so a file that stays is tried again a few times.
void RemoveIfPresent(const std::wstring& path)
{
    const sSelfUpdateTimes& times = SelfUpdateTimes();
    // The loop ends when the file is gone, when a removal succeeds, or after fileTries attempts.
    // With fileTries 3 there are at most two waits of fileRetryMs. The read-only flag is cleared
    // before each attempt.
    for (int attempt = 1; platform::fs::Exists(path); ++attempt)
    {
        platform::fs::SetReadOnly(path, false);
        if (platform::fs::RemoveFile(path) || attempt >= times.fileTries) return;
        SelfUpdateWait(times.fileRetryMs);
    }
}
} // namespace

int CRestartProcessClone::Initialize()
{
    CDefaultRestartProcess::Initialize();
    DetectModuleType();
    return ZP::kResultOk;
}

void CRestartProcessClone::DetectModuleType()
{
    std::wstring path = ModulePath();
    if (path.empty())
    {
        m_moduleType = kModuleTypeAbnormal;
        ZP::LogWarnF(L"Invalid Restart Module Type");
    }
    else
    {
        // Only the file name is compared, ignoring case, so a clone started from any folder is
        // still recognised.
        bool clone = platform::text::CompareNoCase(FileNameOf(path), m_settings.cloneExecutable) == 0;
        m_moduleType = clone ? kModuleTypeClone : kModuleTypeNormal;
    }
    ZP::LogF(m_moduleType == kModuleTypeNormal  ? L"Current ModuleType : Normal"
             : m_moduleType == kModuleTypeClone ? L"Current ModuleType : Clone"
                                                : L"Current ModuleType : Abnormal");
}

int CRestartProcessClone::Restart()
{
    if (m_moduleType == kModuleTypeNormal) return Restart_Normal();
    if (m_moduleType == kModuleTypeClone) return Restart_Clone();
    // An undetermined module type picks no path: nothing is replaced and the generic failure code
    // is returned.
    return ZP::kResultFail;
}

int CRestartProcessClone::MakeCopy(const std::wstring& original, const std::wstring& clone)
{
    // A stale clone is removed before copying over it. The copy's read-only flag is then cleared
    // so that a later run's DeleteLeftovers can remove it.
    RemoveIfPresent(clone);
    if (platform::fs::ReplaceFileWithCopy(original, clone) != platform::fs::eReplaceResult::Done)
        return ZP::kErrorCloneCreate;
    platform::fs::SetReadOnly(clone, false);
    return ZP::kResultOk;
}

int CRestartProcessClone::MakeClone()
{
    ZP::LogF(L"Make Clone");
    std::wstring original = LocalPath(m_settings.launcherExecutable);
    std::wstring clone = LocalPath(m_settings.cloneExecutable);
    ZP::LogF(L"OriginalFile : %s, CloneFile : %s", original.c_str(), clone.c_str());
    return MakeCopy(original, clone);
}

int CRestartProcessClone::MakeCloneResourceDLL()
{
    ZP::LogF(L"Make CloneResourceDLL");
    std::wstring original = LocalPath(m_settings.resourceModule);
    std::wstring clone = LocalPath(m_settings.cloneResourceModule);
    ZP::LogF(L"Original DLL File : %s, Clone DLL File : %s", original.c_str(), clone.c_str());
    return MakeCopy(original, clone);
}

void CRestartProcessClone::DeleteLeftovers()
{
    for (const std::wstring* name : {&m_settings.cloneExecutable, &m_settings.cloneResourceModule})
    {
        RemoveIfPresent(LocalPath(*name));
        RemoveIfPresent(platform::fs::ReplacePartPath(LocalPath(*name)));
    }
    // A clone killed while it replaced these leaves the unfinished new file beside them.
    for (const std::wstring* name : {&m_settings.launcherExecutable, &m_settings.resourceModule})
        RemoveIfPresent(platform::fs::ReplacePartPath(LocalPath(*name)));
}

int CRestartProcessClone::StartSuccessor(const wchar_t* logFormat, const std::wstring& path,
                                         const char* operation)
{
    std::wstring arguments = SuccessorArguments();
    ZP::LogF(logFormat, path.c_str(), arguments.c_str());
    int r = CreateCurrentProcess(path.c_str(), arguments.c_str());
    if (r != ZP::kResultOk) return Fail(r, operation);
    return ZP::kRestartNeeded;
}

int CRestartProcessClone::Restart_Normal()
{
    static const char* const kWhere = "CRestartProcessClone::Restart_Normal";
    ZP::LogF(L"Restart Normal");
    DeleteLeftovers();
    int r = CheckLauncherUpdate();
    // An equal version means there is nothing to update, so the launcher goes on. Any code other
    // than the two version results is logged as a failure.
    if (r == ZP::kLauncherVersionSame) return ZP::kResultOk;
    if (r != ZP::kLauncherVersionDiffers) return Fail(r, kWhere);
    if ((r = MakeClone()) != ZP::kResultOk) return Fail(r, kWhere);
    if ((r = MakeCloneResourceDLL()) != ZP::kResultOk) return Fail(r, kWhere);
    return StartSuccessor(L"Start New Process From Original : %s, %s", LocalPath(m_settings.cloneExecutable),
                          kWhere);
}

int CRestartProcessClone::Restart_Clone()
{
    static const char* const kWhere = "CRestartProcessClone::Restart_Clone";
    ZP::LogF(L"Restart Clone");
    int r = DownloadLauncherInfo();
    // A refused launcher file must not leave the other one replaced: both are checked first.
    if (r == ZP::kResultOk && ZP::PinnedKey()) r = CheckLauncherFiles();
    if (r == ZP::kResultOk) r = DownloadDefaultResourceDLL();
    if (r == ZP::kResultOk) r = DownloadNewLauncher();
    if (r != ZP::kResultOk) return Fail(r, kWhere);
    return StartSuccessor(L"Start New Process From Clone : %s, %s", LocalPath(m_settings.launcherExecutable),
                          kWhere);
}
