// The install check (the updater's, which ends the process, and the script's, which runs the
// installer), the installer download with its progress, resumption and stop.
#include "platform/registry/RegistryStore.h"
#include "platform/text/TextCodec.h"
#include "tests/launcher/workflow/WorkflowApp.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedTransferLimits.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Wine.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace fs = std::filesystem;
using namespace workflowtest;

namespace
{
// Compared exactly with what the message box shows when the game is missing.
const wchar_t* kQuestion = L"게임이 설치되어 있지 않습니다. 다운로드 페이지로 이동하시겠습니까?";

// A manager that knows the game "vel" under the default registry names.
void HandOff(CTestManager& manager)
{
    // RegisterInstall writes under this root followed by the game id 'vel' set below, and the
    // checks in the tests find the install there.
    manager.SetRegistryName(kRegRootKey, L"SOFTWARE\\Quillmark");
    manager.SetRegistryName(kRegProduct, L"Velmora");
    manager.SetRegistryName(kRegInstallDir, L"Install_Dir");
    manager.SetRegistryName(kRegPatcher, L"Patcher");
    manager.SetRegistryName(kRegArgument, L"Argument");
    manager.SetField(kFieldGameId, L"vel");
}

void RegisterInstall(const std::wstring& folder)
{
    // ASSERT inside this void helper ends only the helper, so the calling test carries on after a
    // failed write.
    platform::registry::Key key;
    ASSERT_TRUE(key.Create(platform::registry::eRoot::LocalMachine, L"SOFTWARE\\Quillmark\\vel"));
    ASSERT_TRUE(key.SetValue(L"Install_Dir", platform::registry::sValue::Text(folder)));
    ASSERT_TRUE(key.SetValue(L"Patcher", platform::registry::sValue::Text(L"VelmoraPatcher")));
}

// EXPECT is used instead of ASSERT, because ASSERT cannot be used in a function that returns a
// value.
ZP::sSecretKey TestUpdateKey(ZP::sPublicKey& publicKey)
{
    const std::string base = testsupport::SourceDir() + "/tests/data/signing/test-update.key";
    ZP::sSecretKey secret;
    EXPECT_TRUE(ZP::DecodeSecretKey(testsupport::ReadFileBytes(base), secret));
    EXPECT_TRUE(ZP::DecodePublicKey(testsupport::ReadFileBytes(base + ".pub"), publicKey));
    return secret;
}

// An xdg-open on PATH that writes the URL it was given into a file.
class CStandInOpener
{
public:
    CStandInOpener()
        : m_path("PATH",
                 m_dir.NativePath() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))
    {
        // The script writes to a .part file and renames it, so a waiting test never reads a
        // half-written URL.
        WriteProgram(fs::path(m_dir.NativePath()) / "xdg-open",
                     "#!/bin/sh\nprintf '%s' \"$1\" > \"" + Record().string() + ".part\" && mv \"" +
                         Record().string() + ".part\" \"" + Record().string() + "\"\n");
    }
    fs::path Record() const { return fs::path(m_dir.NativePath()) / "opened-url"; }

private:
    // Members are destroyed in reverse order, so PATH is restored before the folder is removed.
    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_path;
};
} // namespace

TEST(InstallTest, InstalledGamePassesTheCheckWithoutAQuestion)
{
    testsupport::RegistrySandbox sandbox;
    CWorkflowApp app;
    HandOff(app.manager);
    RegisterInstall(L"/games/velmora");
    // Neither check asks a question, because the registry already names the folder.
    EXPECT_EQ(app.implement.CheckInstallVM(), ZP::kResultOk);
    EXPECT_EQ(app.implement.CheckInstall(), ZP::kResultOk);
    EXPECT_TRUE(app.box->shown.empty());
    EXPECT_EQ(app.manager.GetField(kFieldInstallDir), L"/games/velmora");
}

TEST(InstallTest, MissingGameAsksThenEndsTheProcess)
{
    // Answer 7 ends with the cancel report and opens nothing. Answer 6 reports the move to the
    // install page and hands the URL to xdg-open.
    struct
    {
        int answer;
        const char* report;
        bool pageOpened;
    } cases[] = {
        {7, "launcher.start.fail.cancelinstall", false},
        {6, "launcher.start.fail.moveinstallpage", true},
    };
    for (const auto& c : cases)
    {
#ifdef _WIN32
        // The page goes to the shell's URL handler (ShellExecuteEx), for which no stand-in can be put
        // on PATH: opening it would start the machine's browser.
        if (c.pageOpened) continue;
#endif
        SCOPED_TRACE(c.report);
        testsupport::RegistrySandbox sandbox;
        CStandInOpener opener;
        CWorkflowApp app;
        HandOff(app.manager);
        app.Run("LauncherScriptObject:GetGameInfo():SetInstallUrl('http://portal.example/install?game=vel')");
        app.box->answer = c.answer;
        // -1 stays if CheckInstallVM returns instead of throwing, which then fails the check for
        // 0.
        int exitCode = -1;
        try
        {
            // Here the end of the process arrives as a thrown sProcessEnded carrying the exit
            // code, so the test outlives it.
            app.implement.CheckInstallVM();
        }
        catch (const sProcessEnded& ended)
        {
            exitCode = ended.exitCode;
        }
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(app.box->shown, std::vector<std::wstring>{kQuestion});
        EXPECT_EQ(app.window.reports, std::vector<std::string>{c.report});
        EXPECT_EQ(app.window.closeLock, 1) << "the close is the program's, not the player's";
        EXPECT_EQ(app.window.closeRequests, 1);
        if (c.pageOpened)
        {
            // xdg-open runs as its own process, so its record is waited for.
            ASSERT_TRUE(WaitForFile(opener.Record()));
            EXPECT_EQ(ReadText(opener.Record()), "http://portal.example/install?game=vel");
        }
        else
        {
            // Nothing may be opened when the player declines.
            EXPECT_FALSE(fs::exists(opener.Record()));
        }
    }
}

TEST(InstallTest, MissingGameEndsTheRealProcessWithExitCodeZero)
{
    // The threadsafe style runs the death-test statement in a fresh run of the test binary rather
    // than a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::RegistrySandbox sandbox;
    // The real CFWLImplement must end the process with 0 by itself. std::exit(3) is reached only
    // if CheckInstallVM returns, and that would fail the expected code.
    EXPECT_EXIT(
        {
            CWorkflowApp app;
            HandOff(app.manager);
            CFWLImplement real;
            real.SetConnector(&app);
            real.CheckInstallVM();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(InstallTest, ScriptInstallRunsTheDownloadedInstallerThenFindsTheGame)
{
    testsupport::RegistrySandbox sandbox;
    testsupport::TempDir dir;
    testsupport::ScopedEnv temp("TEMP", dir.NativePath());
    fs::path game = fs::path(dir.NativePath()) / "installed game";
    testsupport::TestHttpServer server;
    // The installer registers the game the way a real one does, through the registry; it is the
    // test child program running the registry tool by the steps beside it.
    const std::string setup = std::string("VelmoraSetup") + testsupport::ExeSuffix();
    // The served installer is the test child program, which carries out the steps in the .steps
    // file beside it.
    server.SetContent("/setup/" + setup, testsupport::ReadFileBytes(testsupport::TestChild()));
    const std::string reg = testsupport::BinaryDir() + "/velmora-reg" + testsupport::ExeSuffix();
    // Each --run ... --end block is one command, one argument per line: two velmora-reg sets, of
    // Install_Dir and of Patcher. The file lies in TEMP, where the installer lands.
    testsupport::WriteFileBytes(fs::path(dir.NativePath()) / "VelmoraSetup.steps",
                                "--run\n" + reg + "\nset\nHKLM\nSOFTWARE\\Quillmark\\vel\nInstall_Dir\n" +
                                    game.string() + "\n--end\n--run\n" + reg +
                                    "\nset\nHKLM\nSOFTWARE\\Quillmark\\vel\nPatcher\nPatcher\n--end\n");

    CWorkflowApp app;
    HandOff(app.manager);
    app.manager.SetField(kFieldFullClient, platform::text::Utf8ToWide(server.Url("/setup/" + setup)));
    app.manager.SetField(kFieldInstallFile, platform::text::Utf8ToWide(setup));
    app.box->answer = 7; // no folder chosen: the temporary folder

    // CheckInstall downloads and runs the installer, then finds the folder the installer wrote
    // into the registry.
    EXPECT_EQ(app.implement.CheckInstall(), ZP::kResultOk);
    EXPECT_EQ(app.manager.GetField(kFieldInstallDir), game.wstring());
    // The downloaded installer stays in the temporary folder.
    EXPECT_TRUE(fs::exists(fs::path(dir.NativePath()) / setup));
    EXPECT_EQ(app.window.showStates, (std::vector<int>{2, 1})) << "minimised while the installer runs";
    ASSERT_FALSE(app.window.texts[1].empty());
    EXPECT_EQ(app.window.texts[1].front(), L"#4");
    EXPECT_EQ(app.window.texts[1].back(), L"#6");
    EXPECT_EQ(app.window.bars[0].back(), 100);
}

TEST(InstallTest, InstallerDownloadResumesShowsProgressAndStops)
{
    using namespace std::chrono_literals;
    // A short retry delay keeps the failing rows quick.
    testsupport::ScopedTransferLimits limits({.retryDelay = 10ms});
    const std::string installer = testsupport::PatternBytes(20000, 7, 13);
    struct
    {
        const char* what;
        size_t present;
        testsupport::sHttpFault fault;
        bool stop;
        int result;
        size_t expectedSize;
        // This is the first bar value, taken after one block of 4096 bytes (the size the stop row
        // keeps). 4096 of 20000 is 20 percent, 10000 + 4096 = 14096 is 70 percent, and a complete
        // file shows 100 at once. A server ignoring the range restarts from 20.
        int firstPercent;
    } cases[] = {
        {"fresh", 0, {}, false, ZP::kResultOk, 20000, 20},
        {"half present: the rest only", 10000, {}, false, ZP::kResultOk, 20000, 70},
        {"complete: nothing read", 20000, {}, false, ZP::kResultOk, 20000, 100},
        {"server ignores the range: started over",
         10000,
         {.ignoreRange = true},
         false,
         ZP::kResultOk,
         20000,
         20},
        {"stopped after the first block", 0, {}, true, ZP::kErrorDownload, 4096, 20},
        {"body cut on every request: ends instead of asking for ever",
         0,
         {.cutAfterBytes = 3000},
         false,
         -1,
         0,
         20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        testsupport::TestHttpServer server;
        server.SetContent("/setup.bin", installer);
        server.SetFault("/setup.bin", c.fault);
        // The present bytes are the installer's own first bytes, as an interrupted earlier
        // download would leave them.
        std::wstring local = dir.WriteFile(L"setup.bin", installer.substr(0, c.present));
        CWorkflowApp app;
        app.stop = c.stop;
        std::wstring url = platform::text::Utf8ToWide(server.Url("/setup.bin"));
        int r = app.implement.DownloadClient_InstallVersion(url.c_str(), local.c_str());
        // -1 marks a row that only needs a failure, not a particular code.
        if (c.result == -1)
        {
            EXPECT_NE(r, ZP::kResultOk);
            continue;
        }
        EXPECT_EQ(r, c.result);
        std::string written = dir.ReadFile(L"setup.bin");
        EXPECT_TRUE(testsupport::SameBytes(written, installer.substr(0, c.expectedSize)));
        ASSERT_FALSE(app.window.bars[0].empty());
        EXPECT_EQ(app.window.bars[0].front(), c.firstPercent);
        EXPECT_EQ(app.window.bars[0], app.window.bars[1]) << "both bars show the installer";
        if (c.result == ZP::kResultOk)
        {
            EXPECT_EQ(app.window.bars[0].back(), 100);
        }
        // With 10000 bytes present and ranges honoured, the last request asks from byte 10000 on.
        if (c.present == 10000 && !c.fault.ignoreRange)
        {
            EXPECT_EQ(server.RangesSeen("/setup.bin").back(), "bytes=10000-");
        }
    }
}

// A link where the installer is downloaded (to be resumed, or dangling) is refused with its own
// code, and the file it points to never receives the installer (which is started next).
TEST(InstallTest, InstallerDownloadNeverWritesThroughALink)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    const std::string installer = testsupport::PatternBytes(20000, 7, 13);
    testsupport::TestHttpServer server;
    server.SetContent("/setup.bin", installer);
    const std::wstring url = platform::text::Utf8ToWide(server.Url("/setup.bin"));
    for (const bool dangling : {false, true})
    {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        testsupport::TempDir dir;
        const fs::path victim = fs::path(dir.NativePath()) / "outside";
        if (!dangling) testsupport::WriteFileBytes(victim, installer.substr(0, 10000));
        // setup.bin is a link to 'outside', which either holds 10000 installer bytes, looking like
        // a download to resume, or does not exist.
        fs::create_symlink(victim, fs::path(dir.NativePath()) / "setup.bin");
        CWorkflowApp app;
        EXPECT_EQ(app.implement.DownloadClient_InstallVersion(url.c_str(), dir.Join(L"setup.bin").c_str()),
                  ZP::kErrorFileIsLink);
        // A dangling link must not create its target, and a live link's target keeps its bytes
        // unchanged.
        if (dangling)
            EXPECT_FALSE(fs::exists(victim));
        else
            EXPECT_TRUE(
                testsupport::SameBytes(testsupport::ReadFileBytes(victim), installer.substr(0, 10000)));
        // The link itself is left in place.
        EXPECT_TRUE(fs::is_symlink(fs::path(dir.NativePath()) / "setup.bin"));
    }
}

// Under a pinned key the installer and a distribution package run only when "<file>.sig" on the
// server vouches for the downloaded bytes under their path; otherwise the player is told, the file
// is deleted unrun and the run ends with the signature code.
TEST(InstallTest, PinnedKeyRunsOnlySignedInstallersAndPackages)
{
    ZP::sPublicKey publicKey;
    const ZP::sSecretKey secret = TestUpdateKey(publicKey);
    // The test public key stays pinned for this scope, and the matching secret key signs the .sig
    // files below.
    ZP::CScopedPinnedKey pinned(&publicKey);
    const std::string program = testsupport::ReadFileBytes(testsupport::TestChild());
    const std::string setup = std::string("runtime-setup") + testsupport::ExeSuffix();
    const std::string path = "/dist/" + setup;

    enum eSigned
    {
        kNone,
        kOtherBytes,
        kOtherPath,
        kValid
    };
    struct
    {
        const char* what;
        bool package;
        eSigned signature;
        int result;
    } cases[] = {
        {"unsigned installer", false, kNone, ZP::kErrorSignatureMissing},
        {"installer signed for other bytes", false, kOtherBytes, ZP::kErrorSignatureBad},
        {"installer signed under another path", false, kOtherPath, ZP::kErrorSignatureBad},
        {"signed installer", false, kValid, ZP::kResultOk},
        {"unsigned package", true, kNone, ZP::kErrorSignatureMissing},
        {"signed package", true, kValid, ZP::kResultOk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const fs::path folder = fs::path(dir.NativePath()) / "game";
        fs::create_directories(folder);
        const fs::path marker = fs::path(dir.NativePath()) / "ran";
        testsupport::TestHttpServer server;
        server.SetContent(path, program);
        // kOtherBytes signs the right path over other bytes, and kOtherPath signs the right bytes
        // under another path. Both must be refused as bad, while no .sig at all gives the missing
        // code.
        if (c.signature == kOtherBytes)
            server.SetContent(path + ".sig", ZP::SignFileBytes(secret, path, "other"));
        if (c.signature == kOtherPath)
            server.SetContent(path + ".sig", ZP::SignFileBytes(secret, "/dist/other-setup", program));
        if (c.signature == kValid) server.SetContent(path + ".sig", ZP::SignFileBytes(secret, path, program));

        CWorkflowApp app;
        app.manager.SetField(kFieldInstallDir, folder.wstring());
        int r = 0;
        if (c.package)
        {
            // The package URL is the folder, which the file name joins, and the arguments make the
            // child write the marker. Its check function returns 0, and the signed-package row
            // expects the package to run under that.
            app.Run("local p = LauncherScriptObject:GetGameInfo():AddNewDistPackageInfo()\n"
                    "p.strInstallFileURL = '" +
                    server.Url("/dist") + "'\np.strInstallFileName = '" + setup +
                    "'\np.strInstallFileNameArguments = '--write \"" + marker.generic_string() +
                    "\" ran'\np.strCustomCheckFunctionName = 'Missing'\nfunction Missing() return 0 end\n");
            r = app.implement.UpdateDistPackages();
        }
        else
        {
            // The installer's steps come from the file beside it.
            testsupport::WriteFileBytes(folder / "runtime-setup.steps",
                                        "--write\n" + marker.string() + "\nran\n");
            app.manager.SetField(kFieldFullClient, platform::text::Utf8ToWide(server.Url(path)));
            app.manager.SetField(kFieldInstallFile, platform::text::Utf8ToWide(setup));
            r = app.implement.InstallApplication(folder.wstring());
        }
        EXPECT_EQ(r, c.result);
        if (c.result == ZP::kResultOk)
        {
            EXPECT_TRUE(WaitForFile(marker)) << "the signed program ran";
            EXPECT_TRUE(app.box->shown.empty());
            continue;
        }
        // A short wait gives any program started in error time to write the marker.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(fs::exists(marker)) << "the program never ran";
        EXPECT_FALSE(fs::exists(folder / setup)) << "the refused file is deleted";
        ASSERT_EQ(app.box->shown.size(), 1u);
        // The message shows the result code in brackets and the URL of the refused file.
        EXPECT_NE(app.box->shown[0].find(L"[" + std::to_wstring(c.result) + L"]"), std::wstring::npos);
        EXPECT_NE(app.box->shown[0].find(platform::text::Utf8ToWide(server.Url(path))), std::wstring::npos);
    }
}

// Within one run the installer download survives a connection cut mid-body (it asks again from
// the bytes it holds, with a range request, and ends with the server's bytes) and gives up a
// server that stalls or only drips under the transfer limits, with the timeout code and its error
// line; what arrived stays for the next try to continue.
TEST(InstallTest, InstallerDownloadSurvivesACutAndGivesUpAStalledServer)
{
    using namespace std::chrono_literals;
    constexpr int kCut = 12030;     // the connection ended before the body did
    constexpr int kTimeout = 12002; // a stall or a rate below the floor
    // A 300 ms stall limit, a floor of 20000 bytes per second over 400 ms and a 10 ms retry delay
    // keep every row well under two seconds.
    testsupport::ScopedTransferLimits limits(
        {.stall = 300ms, .floorBytesPerSecond = 20000, .floorWindow = 400ms, .retryDelay = 10ms});
    const std::string installer = testsupport::PatternBytes(20000, 7, 13);
    struct
    {
        const char* what;
        testsupport::sHttpFault fault;
        int result;
        size_t kept; // bytes of the installer in the file at the end
        std::vector<std::string> ranges;
        bool wine; // the row holds under Wine's WinINet too
    } cases[] = {
        {"cut once: asked again from there",
         {.cutAfterBytes = 9000, .times = 1},
         1,
         20000,
         {"", "bytes=9000-"},
         true},
        {"reset once: asked again from there",
         {.cutAfterBytes = 9000, .resetOnCut = true, .times = 1},
         1,
         20000,
         {"", "bytes=9000-"},
         false},
        {"cut on every request: given up after the retries",
         {.cutAfterBytes = 3000},
         kCut,
         12000,
         {"", "bytes=3000-", "bytes=6000-", "bytes=9000-"},
         true},
        // Wine's WinINet reports a receive timeout as the socket's own error (10060).
        {"stalled: given up, never asked again",
         {.stallAfterBytes = 9000, .stallFor = 5s},
         kTimeout,
         9000,
         {""},
         false},
        {"drips under the floor: given up", {.dripBytes = 2000, .dripEvery = 200ms}, kTimeout, 0, {""}, true},
    };
    // A cut on every request yields 3000 bytes per try. Four tries ask from 0, 3000, 6000 and
    // 9000, so 12000 bytes stay and kCut follows the third retry. A 5 s stall after 9000 bytes is
    // given up at the 300 ms limit with no new request. Dripping 2000 bytes every 200 ms is 10000
    // bytes per second, half the floor.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Rows not marked for Wine are skipped there, since Wine's WinINet reports some of these
        // faults differently.
        if (!c.wine && testsupport::UnderWine()) continue;
        testsupport::TempDir dir;
        testsupport::TestHttpServer server;
        server.SetContent("/setup.bin", installer);
        server.SetFault("/setup.bin", c.fault);
        const std::wstring local = dir.Join(L"setup.bin");
        CWorkflowApp app;
        const std::wstring url = platform::text::Utf8ToWide(server.Url("/setup.bin"));
        const auto start = std::chrono::steady_clock::now();
        const int r = app.implement.DownloadClient_InstallVersion(url.c_str(), local.c_str());
        // Finishing within 2 s shows the limits end the download long before the 5 s stall would.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(server.RangesSeen("/setup.bin"), c.ranges);
        const std::string written = dir.ReadFile(L"setup.bin");
        // A kept value of 0 leaves the size unchecked, as in the drip row.
        if (c.kept > 0)
        {
            EXPECT_EQ(written.size(), c.kept);
        }
        // Every row keeps some bytes, and those are always the installer's own first bytes.
        EXPECT_FALSE(written.empty());
        EXPECT_TRUE(testsupport::SameBytes(written, installer.substr(0, written.size())));
        // "asking again (1)" is logged only when more than one request reached the server.
        EXPECT_EQ(app.Logged(L"asking again (1)"), c.ranges.size() > 1);
        ASSERT_FALSE(app.window.bars[0].empty());
        // 1 is the success result of this download, and then the bar ends at 100.
        if (r == 1)
        {
            EXPECT_EQ(app.window.bars[0].back(), 100);
            continue;
        }
        // The error line names the code's text and the operation; the next line what arrived.
        EXPECT_TRUE(app.Logged(std::wstring(ZP::GetMessageText(r)) +
                               L" - File : LauncherImplement, Function : "
                               L"CDefaultLauncherImplement::"
                               L"DownloadClient_InstallVersion"));
        // The accident line sets the bytes held against the full 20000.
        EXPECT_TRUE(app.Logged(L"Accident : read(" + std::to_wstring(written.size()) + L"), real(20000)"));
    }
}
