#pragma once
// The restart process's own operations: fetching the launcher information file, comparing the
// versions, replacing the launcher executable and its resource module with the new ones from the
// launcher server. Which of them run, and when, is decided by CRestartProcessClone.
//
// The launcher files are replaced as one step each (see platform/fs/FileReplace.h): a launcher
// killed at any moment of its self-update leaves a complete executable and resource module of the
// old or the new version, and a launcher still running from the old executable does not keep it
// from being replaced.
#include "launcher/app/RestartProcess.h"
#include "launcher/info/HttpDownloader.h"
#include "launcher/info/LauncherInfo.h"
#include "launcher/process/StartProcess.h"
#include "zpak/common/Format.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

// Launcher versions part by part at the dots, digits as numbers: -1, 0 or 1.
int CompareLauncherVersions(const std::wstring& a, const std::wstring& b);

class CDefaultRestartProcess : public CRestartProcess, public IShellExecute
{
public:
    CDefaultRestartProcess();
    ~CDefaultRestartProcess() override;
    CDefaultRestartProcess(const CDefaultRestartProcess&) = delete;
    CDefaultRestartProcess& operator=(const CDefaultRestartProcess&) = delete;

    // Logs the working folder and the executable's path; 1.
    int Initialize() override;
    void Finalize() override {}
    void SetConnector(CObjectConnector* connector) override { m_connector = connector; }
    CLauncherInfo* GetLauncherInfo() override { return &m_info; }

    // Fetches information base URL + path + file and runs it into the record; the download's code.
    // With a pinned key a file naming an older launcher than this one is refused with 14114.
    virtual int DownloadLauncherInfo();
    // The launcher information first; then 14097 when its version is the own one (letter case
    // aside), 14098 for any other version (versions are not ordered).
    virtual int CheckLauncherUpdate();
    // The record's launcher server URL + the file's name over the local file; 14007 when the
    // local file cannot be read within the tries of SelfUpdateTimes(). With a pinned key the file
    // must be signed (14111, 14112) before it replaces anything.
    virtual int DownloadNewLauncher();
    virtual int DownloadDefaultResourceDLL();
    // With a pinned key, before either replaces anything: fetches the resource module and the
    // executable and checks both signatures; the two downloads above then use these bytes. 1, or
    // the first failure's code (nothing kept).
    int CheckLauncherFiles();
    // Looks at the file (local path or URL) up to SelfUpdateTimes().fileTries times.
    virtual bool WaitForFile(const wchar_t* name);

    // Current folder + name.
    std::wstring LocalPath(const std::wstring& name) const;
    // The successor's argument text: every argument of this program after its name, each followed
    // by one space, unquoted.
    static std::wstring SuccessorArguments();

protected:
    // The path of the running executable (empty when unknown).
    virtual std::wstring ModulePath();
    // The downloader's code, or 14091 / 14015 / 14016 / 14092 when the file cannot be replaced.
    int DownloadOver(const char* operation, ZP::WideFormat<const wchar_t*, const wchar_t*> logFormat,
                     const std::wstring& name);
    // The record's launcher server URL + name into bytes, its signature checked under a pinned key.
    // Then the bytes must be the ones the launcher information names for name: 1; 14112 when they
    // differ; 14111 when it names none and a key is pinned (without one, nothing named is checked).
    int FetchLauncherFile(const char* operation, const std::wstring& name, std::string& bytes);
    int CheckNamedInInfo(const char* operation, const std::wstring& name, std::string_view bytes);

    CObjectConnector* m_connector = nullptr;
    std::unique_ptr<ILauncherInfoDownloader> m_downloader;
    CLauncherInfo m_info;
    // Launcher files CheckLauncherFiles fetched and checked, by name, until they replace the local ones.
    std::map<std::wstring, std::string> m_checked;
};
