#pragma once
// The self-update through a clone copy. The launcher executable ("normal" module) compares its
// version with the launcher information; when they differ it copies itself and its resource module
// to the clone names and starts the clone. The clone replaces the launcher's resource module and
// executable with the new ones and starts the launcher executable again, which now finds its version
// current. Each predecessor ends once its successor has started.
//
// The clone replaces the resource module before the executable, so that a run killed between the
// two leaves the old executable, which updates again on its next start. With a pinned key it checks
// the signatures of both before it replaces either.
//
// Launchers of several games may share one launcher folder and start at once. Whatever changes the
// folder's launcher files happens under the folder's lock file (kLockFileName): the normal module's
// version check and clone, the clone's downloads and replacements. Between the two the predecessor
// must end (the clone refuses to run beside a launcher of its game), so it hands the update on
// through kUpdateMarkName, naming the clone's process: while that process runs, another launcher that
// gets the lock lets it go again and waits on (bounded). Finding the launcher replaced meanwhile, it
// starts the new one instead of updating again.
//
// A launcher started by a self-update (the clone's successor) never starts a second update: should
// the server still name another version, the update cannot bring it, and trying again would loop.
#include "launcher/restart/DefaultRestartProcess.h"

namespace platform::sync
{
class FileLock;
}

class CRestartProcessClone : public CDefaultRestartProcess
{
public:
    // Logs the folders, determines the module type, takes this process's "started by an update"
    // mark out of the environment (the game must not inherit it); 1.
    int Initialize() override;
    // Normal: Restart_Normal; clone: Restart_Clone; otherwise 0.
    int Restart() override;

    // From the running executable's name: the clone executable's name (letter case aside) is a
    // clone, anything else normal; abnormal when the path is unknown.
    virtual void DetectModuleType();
    int GetModuleType() override { return m_moduleType; }
    // Copies the launcher executable / the resource module to its clone name; 14093 when that fails.
    virtual int MakeClone();
    virtual int MakeCloneResourceDLL();
    // Removes clones and unfinished replacements left by earlier runs.
    virtual void DeleteLeftovers();
    virtual int Restart_Normal();
    virtual int Restart_Clone();

    // The lock file in the launcher folder: private to its user, never followed through a link.
    static constexpr const wchar_t* kLockFileName = L".launcher.lock";
    // Written under the lock by a launcher that has started its clone: the clone's process id.
    static constexpr const wchar_t* kUpdateMarkName = L".launcher.update";
    // The environment variable that marks a launcher started by a self-update; its value is the
    // version that update installed.
    static constexpr const char* kStartedByUpdateVariable = "VELMORA_STARTED_BY_UPDATE";
    bool StartedByUpdate() const { return !m_updatedTo.empty(); }

protected:
    // Starts the successor with this launcher's arguments: 14099, or the starter's code. marked:
    // the successor is told it was started by an update.
    int StartSuccessor(ZP::WideFormat<const wchar_t*, const wchar_t*> logFormat, const std::wstring& path,
                       const char* operation, bool marked = false);

    int m_moduleType = kModuleTypeAbnormal;

private:
    int MakeCopy(const std::wstring& original, const std::wstring& clone);
    // True once the folder's lock is held with no other launcher's update in flight, within
    // SelfUpdateTimes().lockWaitMs. When this launcher had to wait, *waitedFrom (unless null) holds
    // the launcher executable's digest from before the wait.
    bool LockFolder(platform::sync::FileLock& lock, std::string* waitedFrom);
    // The update mark names a running process other than this one (a stale mark is removed).
    bool UpdateInFlight();
    // Whether the launcher files in the folder are already the ones the launcher information names,
    // or the executable changed while this launcher waited for the lock.
    bool UpdatedMeanwhile(const std::string& waitedFrom);

    std::wstring m_updatedTo;
};
