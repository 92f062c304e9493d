/*
 * Exercises the launcher's self-update restart. When a normal launcher finds a server version
 * different from its own, it copies itself and its resource module to .cln files and starts that
 * clone. The clone downloads the new resource module and then the new launcher, swaps them in and
 * starts the launcher again. CRestartApp builds a temporary folder of old files and a local HTTP
 * server offering a launcher information script and the new files, while CTestRestart records
 * process starts instead of making them. Each test calls RunAs (which runs Initialize), then
 * Restart, and inspects files, server requests, started processes and the log.
 */
#include "launcher/app/BuildSettings.h"
#include "launcher/restart/RestartProcessClone.h"
#include "launcher/workflow/SelfUpdateStep.h"
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace stdfs = std::filesystem;
// Server path under which the launcher information and the new files are offered.
const std::string kContents = "/launcher/LauncherContents/";
// The launcher program as the system names it, and its download in progress.
const std::wstring kLauncher = L"VelmoraLauncher" + platform::text::Utf8ToWide(testsupport::ExeSuffix());
// Name a download takes while in progress; no case may leave it behind.
const std::wstring kLauncherPart = kLauncher + L".part";
const std::string kLauncherUrl = kContents + platform::text::WideToUtf8(kLauncher);

// Runs as if from modulePath and records the successors it would start.
class CTestRestart : public CRestartProcessClone
{
public:
    // Records the path and arguments and returns startAnswer instead of starting a process, so a
    // failed start can be faked.
    int CreateCurrentProcess(const wchar_t* path, const wchar_t* arguments) override
    {
        started.emplace_back(path, arguments);
        return startAnswer;
    }
    // Initialize takes the module type from this path, so tests choose it by setting modulePath.
    std::wstring ModulePath() override { return modulePath; }

    std::wstring modulePath;
    // FailuresLeaveTheLauncherAndStartNothing sets this to kErrorProcessCreate for the "clone
    // cannot be started" case.
    int startAnswer = ZP::kResultOk;
    std::vector<std::pair<std::wstring, std::wstring>> started;
};

// A launcher folder holding the old launcher (a program) and its resource module, and a launcher
// server offering version `serverVersion` with new files.
class CRestartApp : public testsupport::CScriptTestApp
{
public:
    explicit CRestartApp(const std::string& serverVersion)
    {
        SetCurrentScript(&host);
        // The old launcher gets the kProgram mode, so ExpectProgram can check that copies keep it.
        launcherPath = folder.WriteFile(kLauncher, "old launcher");
        stdfs::permissions(platform::fs::NativePath(launcherPath), kProgram);
        folder.WriteFile(L"FWLDRS.dll", "old pack");
        // The launcher information is a script that sets the launcher version to serverVersion and
        // the launcher server URL to this server's contents path.
        server.SetContent(kContents + "LauncherInfo.dat", "li = LauncherScriptObject:GetLauncherInfo()\n"
                                                          "li:SetLauncherVersion('" +
                                                              serverVersion +
                                                              "')\nli:SetLauncherServerURL('" +
                                                              server.Url(kContents) + "')\n");
        server.SetContent(kLauncherUrl, "new launcher");
        server.SetContent(kContents + "FWLDRS.dll", "new pack");

        // The settings send the information lookup to the test server; local version 0.11 is what
        // serverVersion is compared with.
        sRestartSettings settings = LauncherRestartSettings();
        settings.infoBaseURL = platform::text::Utf8ToWide(server.Url(""));
        settings.clientVersion = L"0.11";
        restart.SetSettings(settings);
        restart.GetLauncherInfo()->SetCurrentPath((folder.Path() + L"/").c_str());
        restart.SetConnector(this);
    }
    // Clears the script registration made in the constructor.
    ~CRestartApp() override { SetCurrentScript(nullptr); }
    CRestartProcess* GetRestartProcess() override { return &restart; }

    // Initialises the restart process as if it ran from the folder under `name`.
    void RunAs(const std::wstring& name)
    {
        // The module path must be set before Initialize, which classifies the module by its name.
        restart.modulePath = folder.Join(name);
        ASSERT_EQ(restart.Initialize(), ZP::kResultOk);
    }
    // Windows runs a program by its format: there is no mode to check.
    void ExpectProgram(const std::wstring& name, const char* why) const
    {
#ifndef _WIN32
        // Masking drops bits other than permissions, so the mode compares exactly with kProgram.
        EXPECT_EQ(stdfs::status(platform::fs::NativePath(folder.Join(name))).permissions() &
                      stdfs::perms::mask,
                  kProgram)
            << why;
#endif
    }
    bool Has(const std::wstring& name) const
    {
        return platform::fs::Exists(folder.Join(name));
    }

    // Owner read, write and execute plus group read and execute.
    static constexpr stdfs::perms kProgram =
        stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec;
    testsupport::TempDir folder;
    testsupport::TestHttpServer server;
    CTestRestart restart;
    std::wstring launcherPath;
    // Holds SelfUpdateTimes() for the app's lifetime; the failure cases change fileRetryMs only
    // after the app exists.
    testsupport::ScopedValue<sSelfUpdateTimes> waits{SelfUpdateTimes()};
};
} // namespace

TEST(RestartProcess, ModuleTypeComesFromTheExecutablesName)
{
    struct
    {
        const wchar_t* path;
        int type;
    } cases[] = {
        {L"/opt/velmora/VelmoraLauncher", kModuleTypeNormal},
        {L"/opt/velmora/VELMORALAUNCHER.CLN", kModuleTypeClone},
        {L"/opt/VelmoraLauncher.cln/VelmoraLauncher", kModuleTypeNormal},
        {L"/opt/velmora/VelmoraLauncher.cln.old", kModuleTypeNormal},
        {L"", kModuleTypeAbnormal},
    };
    // A fresh restart object per case keeps module types from carrying over.
    for (const auto& c : cases)
    {
        CTestRestart restart;
        restart.SetSettings(LauncherRestartSettings());
        restart.modulePath = c.path;
        ASSERT_EQ(restart.Initialize(), ZP::kResultOk);
        EXPECT_EQ(restart.GetModuleType(), c.type) << c.path;
        // An abnormal module, here from an empty path, still initializes but Restart returns 0.
        if (c.type == kModuleTypeAbnormal)
        {
            EXPECT_EQ(restart.Restart(), 0);
        }
    }
}

TEST(RestartProcess, SameVersionDeletesLeftoversAndGoesOnWithoutDownloading)
{
    CRestartApp app("0.11");
    // These are the clone and partial-download files that an interrupted run could leave.
    for (const wchar_t* leftover : {L"VelmoraLauncher.cln", L"FWLDRS.cln", kLauncherPart.c_str(),
                                    L"FWLDRS.dll.part", L"FWLDRS.cln.part"})
        app.folder.WriteFile(leftover, "left by a killed run");
    app.RunAs(kLauncher);
    EXPECT_EQ(app.restart.Restart(), ZP::kResultOk);
    for (const wchar_t* leftover : {L"VelmoraLauncher.cln", L"FWLDRS.cln", kLauncherPart.c_str(),
                                    L"FWLDRS.dll.part", L"FWLDRS.cln.part"})
        EXPECT_FALSE(app.Has(leftover)) << leftover;
    EXPECT_EQ(app.folder.ReadFile(kLauncher), "old launcher");
    // Zero requests for the launcher URL shows equal versions skip the download.
    EXPECT_EQ(app.server.RequestCount(kLauncherUrl), 0);
    EXPECT_TRUE(app.restart.started.empty());
    // The log names both the local and the server version.
    EXPECT_TRUE(app.Logged(L"CurrentVersion : 0.11, ClientVersion : 0.11"));
}

// Versions are not ordered: an older server version is an update too.
TEST(RestartProcess, NormalLauncherOfAnotherVersionStartsItsCloneWithItsArguments)
{
    for (const char* serverVersion : {"0.12", "0.10"})
    {
        SCOPED_TRACE(serverVersion);
        CRestartApp app(serverVersion);
        // Saves the process arguments now and puts them back when the case ends.
        testsupport::OnScopeExit restore([saved = platform::process::OwnArguments()]
                                         { platform::process::SetOwnArguments(saved); });
        // The first element is the program path; the clone gets the rest, each followed by a space
        // and not quoted, so "AuthCode=a b" stays two words in the line "GameId=7|AuthCode=a b x
        // ".
        platform::process::SetOwnArguments({app.launcherPath, L"GameId=7|AuthCode=a b", L"x"});
        app.RunAs(kLauncher);
        // kRestartNeeded means a successor was started.
        EXPECT_EQ(app.restart.Restart(), ZP::kRestartNeeded);

        EXPECT_EQ(app.folder.ReadFile(L"VelmoraLauncher.cln"), "old launcher");
        app.ExpectProgram(L"VelmoraLauncher.cln", "the clone must be a program");
        EXPECT_EQ(app.folder.ReadFile(L"FWLDRS.cln"), "old pack");
        EXPECT_EQ(app.folder.ReadFile(kLauncher), "old launcher") << "the normal launcher replaces nothing";
        ASSERT_EQ(app.restart.started.size(), 1u);
        EXPECT_EQ(app.restart.started[0].first, app.folder.Join(L"VelmoraLauncher.cln"));
        EXPECT_EQ(app.restart.started[0].second, L"GameId=7|AuthCode=a b x ")
            << "arguments are not re-quoted";
    }
}

TEST(RestartProcess, CloneReplacesResourceModuleThenLauncherAndStartsTheLauncher)
{
    // The clone does not compare versions again.
    CRestartApp app("0.11");
    // The clone file must exist for the folder to match a run from it.
    app.folder.WriteFile(L"VelmoraLauncher.cln", "old launcher");
    app.RunAs(L"VelmoraLauncher.cln");
    ASSERT_EQ(app.restart.GetModuleType(), kModuleTypeClone);
    EXPECT_EQ(app.restart.Restart(), ZP::kRestartNeeded);

    EXPECT_EQ(app.folder.ReadFile(kLauncher), "new launcher");
    app.ExpectProgram(kLauncher, "the new launcher must start like the old");
    EXPECT_EQ(app.folder.ReadFile(L"FWLDRS.dll"), "new pack");
    // The download was moved into place, leaving no partial file.
    EXPECT_FALSE(app.Has(kLauncherPart.c_str()));
    ASSERT_EQ(app.restart.started.size(), 1u);
    EXPECT_EQ(app.restart.started[0].first, app.folder.Join(kLauncher));

    std::vector<std::wstring> lines = app.LogLines();
    // Index of the first log line containing part, or -1 when none does.
    auto at = [&](const wchar_t* part)
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(part) != std::wstring::npos) return static_cast<long>(i);
        return -1L;
    };
    // Without this check a missing DLL line (-1) would pass the ordering test below.
    EXPECT_GE(at(L"Download New DLL : "), 0);
    EXPECT_LT(at(L"Download New DLL : "), at(L"Download New Launcher : "))
        << "a run killed between the two must leave the old launcher, which updates again";
}

TEST(RestartProcess, FailuresLeaveTheLauncherAndStartNothing)
{
    struct
    {
        const char* what;
        const wchar_t* runAs;
        int result;
        std::string brokenPath; // answers 404
        const wchar_t* missing; // removed from the folder first
        int startAnswer;
    } cases[] = {
        {"no launcher information", kLauncher.c_str(), ZP::kErrorHttp404, kContents + "LauncherInfo.dat",
         nullptr, ZP::kResultOk},
        {"no launcher to clone", kLauncher.c_str(), ZP::kErrorCloneCreate, "", kLauncher.c_str(),
         ZP::kResultOk},
        {"no resource module to clone", kLauncher.c_str(), ZP::kErrorCloneCreate, "", L"FWLDRS.dll",
         ZP::kResultOk},
        {"clone cannot be started", kLauncher.c_str(), ZP::kErrorProcessCreate, "", nullptr,
         ZP::kErrorProcessCreate},
        {"new launcher not on the server", L"VelmoraLauncher.cln", ZP::kErrorHttp404, kLauncherUrl, nullptr,
         ZP::kResultOk},
        {"local launcher never there", L"VelmoraLauncher.cln", ZP::kErrorInvalidHandle, "", kLauncher.c_str(),
         ZP::kResultOk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CRestartApp app("0.12");
        // Retries wait 1 ms so failing cases finish quickly.
        SelfUpdateTimes().fileRetryMs = 1;
        // Only the named path answers 404; the others serve normally.
        if (!c.brokenPath.empty()) app.server.SetFault(c.brokenPath, {.status = 404});
        if (c.missing) platform::fs::RemoveFile(app.folder.Join(c.missing));
        app.restart.startAnswer = c.startAnswer;
        app.RunAs(c.runAs);
        EXPECT_EQ(app.restart.Restart(), c.result);
        // When the launcher itself was removed there is no old launcher left to read.
        if (!c.missing || std::wstring(c.missing) != kLauncher)
        {
            EXPECT_EQ(app.folder.ReadFile(kLauncher), "old launcher");
        }
        // A failing start is still recorded as an attempt, so the empty list is checked only when
        // starting succeeds.
        if (c.startAnswer == ZP::kResultOk)
        {
            EXPECT_TRUE(app.restart.started.empty());
        }
        EXPECT_FALSE(app.Has(kLauncherPart.c_str()));
    }
}

TEST(LauncherBuildSettings, ServerFromTheEnvironmentWithoutItsTrailingSlash)
{
    {
        testsupport::ScopedEnv server("VELMORA_LAUNCHER_SERVER", "http://127.0.0.1:8080/");
        // The trailing slash from the environment is dropped.
        EXPECT_EQ(LauncherInfoServerAddress(), L"http://127.0.0.1:8080");
        sRestartSettings settings = LauncherRestartSettings();
        // The information URL is base, path and file joined, and the base carries no slash of its
        // own.
        EXPECT_EQ(settings.infoBaseURL + settings.infoPath + settings.infoFile,
                  L"http://127.0.0.1:8080/launcher/LauncherContents/LauncherInfo.dat");
        EXPECT_EQ(settings.clientVersion, LauncherOwnVersion());
    }
    // A null value unsets the variable for the rest of the test.
    testsupport::ScopedEnv unset("VELMORA_LAUNCHER_SERVER", nullptr);
    EXPECT_NE(LauncherInfoServerAddress(), L"http://127.0.0.1:8080") << "the built-in address comes back";
}
