/*
 * Runs the clone-based self-update in two roles chosen by the running executable's file name.
 * Initialize reads and clears the "started by update" variable, and Restart sends a normal
 * launcher to Restart_Normal and a clone to Restart_Clone. The normal launcher takes the folder
 * lock and clears leftovers. If the version differs, it copies itself and its resource module to
 * the clone names, starts the clone, and writes the clone's process id into the update mark. The
 * clone takes the lock, replaces the resource module and then the executable, removes the mark,
 * releases the lock and starts the launcher with the variable set. The lock file, the mark file
 * and that variable are the only state the two processes share.
 */
#include "launcher/restart/RestartProcessClone.h"
#include "launcher/workflow/SelfUpdateStep.h"

#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Environment.h"
#include "platform/process/ProcessList.h"
#include "platform/sync/FileLock.h"
#include "platform/text/TextCodec.h"
#include "zpak/file/File.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Logs the code with the operation's name and returns the same code, so callers can write `return
// Fail(r, where)`.
int Fail(int code, const char* operation)
{
    ZP_LOG_ERROR(code, operation);
    return code;
}

// Keeps the text after the last slash or backslash, so "C:\\games\\a.exe" gives "a.exe"; a path
// with neither comes back whole.
std::wstring FileNameOf(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Windows refuses to delete a program that still runs: the clone that started this launcher may
// still be ending, so a file that stays is tried again a few times.
void RemoveIfPresent(const std::wstring& path)
{
    const sSelfUpdateTimes& times = SelfUpdateTimes();
    // Each pass clears the read-only attribute and then tries one removal. The loop stops once the
    // file is gone, once a removal succeeds, or at the last attempt. With fileTries = 3, a file
    // that never goes gets three removals with two waits between them; with fileTries ≤ 1 it gets
    // one removal and no wait.
    for (int attempt = 1; platform::fs::Exists(path); ++attempt)
    {
        platform::fs::SetReadOnly(path, false);
        if (platform::fs::RemoveFile(path) || attempt >= times.fileTries) return;
        SelfUpdateWait(times.fileRetryMs);
    }
}

// BLAKE2b-256 of a local file; empty when it cannot be read.
std::string LocalDigest(const std::wstring& path)
{
    ZP::CFile file;
    // A file that cannot be opened gives an empty digest. A zero-length file reads 0 of 0 bytes
    // and so gets the digest of empty content. A short read gives an empty digest.
    if (file.Open(path.c_str(), ZP::kModeRead, 0) != ZP::kResultOk) return {};
    std::string bytes(file.GetSize(), '\0');
    const uint32_t read = bytes.empty() ? 0 : file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Close();
    return read == bytes.size() ? ZP::ShortDigestHex(bytes) : std::string();
}
} // namespace

int CRestartProcessClone::Initialize()
{
    // The base class's result is ignored; this Initialize always returns kResultOk.
    CDefaultRestartProcess::Initialize();
    DetectModuleType();
    std::wstring updatedTo;
    if (platform::process::GetEnvironmentValue(kStartedByUpdateVariable, updatedTo))
    {
        // A non-empty m_updatedTo is what makes StartedByUpdate true. A variable that is present
        // but empty leaves it false.
        m_updatedTo = updatedTo;
        platform::process::SetEnvironmentValue(kStartedByUpdateVariable, nullptr);
        ZP::LogF(L"Started by the self-update to %s", m_updatedTo.c_str());
    }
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
        // Only the file name is compared, so the folder the clone runs from has no effect on the
        // type.
        bool clone = platform::text::CompareNoCase(FileNameOf(path), m_settings.cloneExecutable) == 0;
        m_moduleType = clone ? kModuleTypeClone : kModuleTypeNormal;
    }
    ZP::LogF(L"Current ModuleType : %s", m_moduleType == kModuleTypeNormal  ? L"Normal"
                                         : m_moduleType == kModuleTypeClone ? L"Clone"
                                                                            : L"Abnormal");
}

int CRestartProcessClone::Restart()
{
    if (m_moduleType == kModuleTypeNormal) return Restart_Normal();
    if (m_moduleType == kModuleTypeClone) return Restart_Clone();
    // An abnormal module, whose path is unknown, does neither kind of restart.
    return ZP::kResultFail;
}

int CRestartProcessClone::MakeCopy(const std::wstring& original, const std::wstring& clone)
{
    // An old clone is removed first so the copy does not meet an existing file. After copying, the
    // copy's read-only attribute is cleared so later removals and replacements of it are not
    // refused.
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
    // For each clone name, both the clone and its ReplacePartPath sibling (an unfinished
    // replacement of it) are removed.
    for (const std::wstring* name : {&m_settings.cloneExecutable, &m_settings.cloneResourceModule})
    {
        RemoveIfPresent(LocalPath(*name));
        RemoveIfPresent(platform::fs::ReplacePartPath(LocalPath(*name)));
    }
    // A clone killed while it replaced these leaves the unfinished new file beside them.
    for (const std::wstring* name : {&m_settings.launcherExecutable, &m_settings.resourceModule})
        RemoveIfPresent(platform::fs::ReplacePartPath(LocalPath(*name)));
}

int CRestartProcessClone::StartSuccessor(ZP::WideFormat<const wchar_t*, const wchar_t*> logFormat,
                                         const std::wstring& path, const char* operation, bool marked)
{
    std::wstring arguments = SuccessorArguments();
    ZP::LogF(logFormat, path.c_str(), arguments.c_str());
    // Only the successor carries the mark: it is set just for the start.
    if (marked)
        platform::process::SetEnvironmentValue(kStartedByUpdateVariable,
                                               m_info.GetLauncherVersionW().c_str());
    // The variable is set in this process only around the start so the successor can find it. It
    // is cleared right after, whether or not the start worked. A successful start returns
    // kRestartNeeded, telling the caller this process should end.
    int r = CreateCurrentProcess(path.c_str(), arguments.c_str());
    if (marked) platform::process::SetEnvironmentValue(kStartedByUpdateVariable, nullptr);
    if (r != ZP::kResultOk) return Fail(r, operation);
    return ZP::kRestartNeeded;
}

bool CRestartProcessClone::LockFolder(platform::sync::FileLock& lock, std::string* waitedFrom)
{
    using platform::sync::eLockResult;
    using namespace std::chrono;
    const std::wstring path = LocalPath(kLockFileName);
    const auto deadline = steady_clock::now() + milliseconds(SelfUpdateTimes().lockWaitMs);
    const auto remaining = [&deadline]
    { return std::max(milliseconds(0), duration_cast<milliseconds>(deadline - steady_clock::now())); };
    bool waiting = false;
    // noteWait records the digest only on the first wait. That keeps the executable as it was
    // before any other launcher could replace it, for UpdatedMeanwhile to compare against.
    const auto noteWait = [&]
    {
        if (waiting) return;
        waiting = true;
        ZP::LogF(L"Another launcher is updating this folder: waiting for it");
        if (waitedFrom) *waitedFrom = LocalDigest(LocalPath(m_settings.launcherExecutable));
    };
    // The first attempt does not wait. Later attempts pass the time left before the deadline.
    eLockResult got = lock.Acquire(path, true, true, false);
    for (;;)
    {
        // A lock that is held while another launcher's update is in flight is released again and
        // treated as busy. The loop then sleeps at most 100 ms or the time left. For example, with
        // lockWaitMs = 5000 and the mark's process running throughout, it keeps releasing and
        // retrying until the deadline, then returns false.
        if (got == eLockResult::Acquired)
        {
            if (!UpdateInFlight()) return true;
            lock.Release();
            got = eLockResult::Busy;
            noteWait();
            SelfUpdateWait(static_cast<int>(std::min(milliseconds(100), remaining()).count()));
        }
        // Any result other than busy or acquired (the lock file cannot be opened) ends the wait at
        // once.
        if (got != eLockResult::Busy) break;
        noteWait();
        if (remaining() == milliseconds(0)) break;
        got = lock.Acquire(path, true, true, true, remaining());
    }
    ZP::LogWarnF(L"Launcher folder lock %s not held (%s)", path.c_str(),
                 got == eLockResult::Busy ? L"still busy" : L"cannot be opened");
    return false;
}

bool CRestartProcessClone::UpdateInFlight()
{
    const std::wstring path = LocalPath(kUpdateMarkName);
    if (!platform::fs::Exists(path)) return false;
    // At most 31 bytes are read, and the buffer stays zero-terminated. An unreadable file or text
    // without leading digits gives id 0, which counts as stale.
    char text[32] = {};
    ZP::CFile file;
    if (file.Open(path.c_str(), ZP::kModeRead, 0) == ZP::kResultOk)
    {
        file.Read(text, sizeof text - 1);
        file.Close();
    }
    const uint32_t id = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
    // A mark naming this process is no update by another launcher. This is how the clone gets
    // through LockFolder while its own mark is still there; the mark is not removed here.
    if (id == platform::process::CurrentProcessId()) return false;
    std::vector<platform::process::sProcessEntry> processes;
    // If the process list cannot be read, the mark is treated as stale and removed.
    if (id != 0 && platform::process::ListProcesses(processes) &&
        std::any_of(processes.begin(), processes.end(), [id](const auto& entry) { return entry.id == id; }))
        return true;
    // Its clone ended without finishing: whatever it left is an ordinary leftover now.
    platform::fs::RemoveFile(path);
    return false;
}

bool CRestartProcessClone::UpdatedMeanwhile(const std::string& waitedFrom)
{
    const std::string executable = LocalDigest(LocalPath(m_settings.launcherExecutable));
    // An unreadable executable never counts as updated. A digest that changed during the wait is
    // enough. Otherwise, both named digests must exist and match the local executable and resource
    // module.
    if (executable.empty()) return false;
    if (!waitedFrom.empty() && executable != waitedFrom) return true;
    const std::string named = m_info.GetLauncherFileHashW(m_settings.launcherExecutable);
    const std::string namedResource = m_info.GetLauncherFileHashW(m_settings.resourceModule);
    return !named.empty() && !namedResource.empty() && executable == named &&
           LocalDigest(LocalPath(m_settings.resourceModule)) == namedResource;
}

int CRestartProcessClone::Restart_Normal()
{
    static const char* const kWhere = "CRestartProcessClone::Restart_Normal";
    ZP::LogF(L"Restart Normal");
    platform::sync::FileLock lock;
    std::string waitedFrom;
    // A failed lock does not stop the leftover cleanup or the version check. It only stops this
    // launcher from updating, further down.
    const bool locked = LockFolder(lock, &waitedFrom);
    DeleteLeftovers();
    int r = CheckLauncherUpdate();
    // The same version means no update, so this launcher goes on.
    if (r == ZP::kLauncherVersionSame) return ZP::kResultOk;
    if (r != ZP::kLauncherVersionDiffers) return Fail(r, kWhere);
    if (StartedByUpdate())
    {
        ZP::LogWarnF(
            L"LauncherInfo names %s, this launcher is %s although the self-update just installed %s: "
            L"no second update, going on",
            m_info.GetLauncherVersionW().c_str(), m_settings.clientVersion.c_str(), m_updatedTo.c_str());
        return ZP::kResultOk;
    }
    if (!locked)
    {
        ZP::LogWarnF(L"No self-update without the launcher folder's lock: going on with this launcher");
        return ZP::kResultOk;
    }
    if (UpdatedMeanwhile(waitedFrom))
    {
        // The lock is released before starting the replaced launcher so that launcher can take it
        // for its own check.
        lock.Release();
        return StartSuccessor(L"Start Launcher Updated By Another : %s, %s",
                              LocalPath(m_settings.launcherExecutable), kWhere, true);
    }
    if ((r = MakeClone()) != ZP::kResultOk) return Fail(r, kWhere);
    if ((r = MakeCloneResourceDLL()) != ZP::kResultOk) return Fail(r, kWhere);
    // The clone is started without the mark, so it does not count as started by an update.
    r = StartSuccessor(L"Start New Process From Original : %s, %s", LocalPath(m_settings.cloneExecutable),
                       kWhere);
    if (r == ZP::kRestartNeeded)
    {
        // The mark is written only after the clone has started, while this launcher still holds
        // the lock. Any old mark is removed first. The text is the decimal id GetProcessId gives
        // after the start.
        const std::wstring mark = LocalPath(kUpdateMarkName);
        platform::fs::RemoveFile(mark);
        if (!platform::fs::CreatePrivateFile(mark, std::to_string(GetProcessId())))
            ZP::LogWarnF(L"Cannot write %s", mark.c_str());
    }
    return r;
}

int CRestartProcessClone::Restart_Clone()
{
    static const char* const kWhere = "CRestartProcessClone::Restart_Clone";
    ZP::LogF(L"Restart Clone");
    // The predecessor lets go of the lock once the update mark names this clone; one that never
    // does (hung) must not stop the update it has started.
    platform::sync::FileLock lock;
    // Without the lock, the clone goes on anyway.
    if (!LockFolder(lock, nullptr)) ZP::LogWarnF(L"Replacing the launcher files without the folder's lock");
    int r = DownloadLauncherInfo();
    // A refused launcher file must not leave the other one replaced: both are checked first.
    if (r == ZP::kResultOk && ZP::PinnedKey()) r = CheckLauncherFiles();
    // Each step runs only while the previous one returned kResultOk, so the first failure skips
    // the rest.
    if (r == ZP::kResultOk) r = DownloadDefaultResourceDLL();
    if (r == ZP::kResultOk) r = DownloadNewLauncher();
    // The mark is removed and the lock released on success and failure alike, so other launchers
    // do not wait on an update that has ended.
    platform::fs::RemoveFile(LocalPath(kUpdateMarkName));
    lock.Release();
    if (r != ZP::kResultOk) return Fail(r, kWhere);
    // The successor is started marked with the installed version, so it will not start a second
    // update.
    return StartSuccessor(L"Start New Process From Clone : %s, %s", LocalPath(m_settings.launcherExecutable),
                          kWhere, true);
}
