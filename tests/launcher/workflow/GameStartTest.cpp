// The game start: the client of the game information (or the registry's patcher) started with its
// argument, through folders with blanks; the script's replacement and after-start functions; the
// options and the end of the run.
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "tests/launcher/workflow/WorkflowApp.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace workflowtest;

namespace
{
// demo-game copied to a path below the folder.
fs::path InstallDemoGame(const fs::path& folder, const std::string& relative)
{
    // A relative path such as 'client bin/demo-game' gets its folder created first.
    fs::path target = folder / relative;
    fs::create_directories(target.parent_path());
    // overwrite_existing lets the same target be copied twice.
    fs::copy_file(testsupport::BinaryDir() + "/demo-game" + testsupport::ExeSuffix(), target,
                  fs::copy_options::overwrite_existing);
    return target;
}

// The record demo-game writes: its working folder, then its arguments.
struct sGameStart
{
    std::string cwd;
    std::vector<std::string> args;
};

sGameStart ReadRecord(const fs::path& path)
{
    sGameStart start;
    // Lines with other tags are ignored, and the arg lines keep their order, which is the argument
    // order.
    std::istringstream lines(ReadText(path));
    for (std::string line; std::getline(lines, line);)
    {
        // Dropping a carriage return left by Windows line ends lets the comparisons hold on every
        // platform.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind at position 0 is a prefix test, and substr(4) skips the three-letter tag and its
        // tab.
        if (line.rfind("cwd\t", 0) == 0) start.cwd = line.substr(4);
        if (line.rfind("arg\t", 0) == 0) start.args.push_back(line.substr(4));
    }
    return start;
}
} // namespace

TEST(GameStartTest, ClientStartsThroughFoldersWithBlanks)
{
    struct
    {
        const char* what;
        bool infoLoaded;
        std::vector<std::string> expectedArgs;
    } cases[] = {
        {"the game information's 64-bit client with the authentication code", true, {"AuthKey-7f3a"}},
        {"without game information, the registry's patcher and argument",
         false,
         {"-fast", "--from launcher"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        // The install folder and both program folders contain blanks, so every path must reach the
        // start whole.
        fs::path install = fs::path(dir.NativePath()) / "My Games" / "Velmora Online";
        fs::path record = fs::path(dir.NativePath()) / "record.txt";
        // demo-game writes its record to the file named in this variable, and the variable is
        // restored when the case ends.
        testsupport::ScopedEnv recordEnv("VELMORA_DEMO_GAME_RECORD", record.string());
        const std::string exe = testsupport::ExeSuffix();
        const std::wstring wexe = platform::text::Utf8ToWide(exe);
        InstallDemoGame(install, "client bin/demo-game" + exe);
        InstallDemoGame(install, "Patcher Tool/demo-game" + exe);

        CWorkflowApp app;
        app.manager.SetField(kFieldInstallDir, install.wstring());
        app.manager.SetField(kFieldPatcher, L"Patcher Tool/demo-game" + wexe);
        // The registry argument is split like a command line. -fast and the quoted --from launcher
        // become two arguments with the quotes removed, as the second row expects.
        app.manager.SetField(kFieldRegArgument, L"-fast \"--from launcher\"");
        if (c.infoLoaded)
        {
            // The 32-bit client does not exist: only a 64-bit system's choice can start.
            std::string chunk = "local gi = LauncherScriptObject:GetGameInfo()\n"
                                "gi:SetExeFileName('demo-game" +
                                exe +
                                "')\n"
                                "gi:SetExe32Path('client32/demo-game" +
                                exe +
                                "')\n"
                                "gi:SetExe64Path('client bin/demo-game" +
                                exe + "')\n";
            ASSERT_EQ(app.manager.GetGameInfo()->LoadInfoFromMemory(chunk.data(), chunk.size()),
                      ZP::kResultOk);
            // When game information is loaded, its argument replaces the registry's: the first row
            // expects only AuthKey-7f3a.
            ASSERT_EQ(app.manager.GetGameInfo()->SetArgument(L"AuthKey-7f3a"), ZP::kResultOk);
        }
        app.Run("function AfterStart(pid) started = pid end");
        // AfterStart stores the process id it receives in a global, which the test reads back.
        app.implement.SetFunctionAfterLauncherApplication("AfterStart");

        ASSERT_EQ(app.implement.DoApplication(), ZP::kResultOk);
        // The client is a separate process, so its record is waited for rather than read at once.
        ASSERT_TRUE(WaitForFile(record));
        sGameStart start = ReadRecord(record);
        EXPECT_EQ(start.args, c.expectedArgs);
        EXPECT_EQ(start.cwd, fs::current_path().string()) << "the client inherits the launcher's folder";
        EXPECT_NE(app.Global("started"), "nil") << "the after-start function gets the process id";
        // The id must be set, and it must not be 0.
        EXPECT_NE(app.Global("started"), "0");
        EXPECT_TRUE(app.window.reports.empty());
    }
}

TEST(GameStartTest, ClientThatCannotStartIsReportedAsDamaged)
{
    testsupport::TempDir dir;
    CWorkflowApp app;
    app.manager.SetField(kFieldInstallDir, dir.Path());
    app.manager.SetField(kFieldPatcher, L"no-such-client");
    // The patcher named here does not exist in the install folder.
    EXPECT_EQ(app.implement.DoApplication(), ZP::kErrorFileMissing);
    EXPECT_EQ(app.window.reports, std::vector<std::string>{"launcher.game.damagedfile"});
    ASSERT_EQ(app.box->shown.size(), 1u);
    // The box text carries the code pair of the failed shell start, and the log shows that
    // ShellExecute was tried after CreateProcess failed.
    EXPECT_NE(app.box->shown[0].find(L"(E:90002. Shell)[14012]"), std::wstring::npos);
    EXPECT_TRUE(app.Logged(L"Fail to CreateProcess Call. So try to call ShellExecute...."));
}

TEST(GameStartTest, ScriptApplicationFunctionReplacesTheDefaultStart)
{
    testsupport::TempDir dir;
    CWorkflowApp app;
    app.manager.SetField(kFieldInstallDir, dir.Path());
    app.manager.SetField(kFieldPatcher, L"no-such-client");
    app.Run("function MyStart() calls = (calls or 0) + 1 return 7 end");
    app.implement.SetDoApplicationFunction("MyStart");
    // The script function's result 7 becomes DoApplication's own result, and the missing patcher
    // is never touched.
    EXPECT_EQ(app.implement.DoApplication(), 7);
    EXPECT_EQ(app.Global("calls"), "1");
    EXPECT_TRUE(app.window.reports.empty()) << "the default start never ran";
}

TEST(GameStartTest, OptionsRunTheScriptFunctionsWithTheCheckBoxStates)
{
    CWorkflowApp app;
    app.Run("seen = ''\n"
            "function Opt0(state) seen = seen .. '0:' .. state .. ' ' return 1 end\n"
            "function Opt2(state) seen = seen .. '2:' .. state .. ' ' return 1 end\n"
            "function Refuse(state) return 0 end\n"
            "function Start() seen = seen .. 'start' return 1 end\n");
    // Index 3 is refused with the invalid-pointer code, while index 1 with no function set yet
    // succeeds.
    EXPECT_EQ(app.implement.DoOption(3, 1), ZP::kErrorInvalidPointer);
    EXPECT_EQ(app.implement.DoOption(1, 1), ZP::kResultOk) << "no function named";

    app.implement.SetDoOptionFunction(0, "Opt0");
    app.implement.SetDoOptionFunction(2, "Opt2");
    app.implement.SetDoApplicationFunction("Start");
    // Box states reach the functions as 1 or 0: box 0, checked, gives '0:1' and box 2, unchecked,
    // gives '2:0'. Slot 1 has no function and adds nothing. Start runs after the options.
    app.window.checks[0] = true;
    app.window.checks[2] = false;
    EXPECT_EQ(app.implement.FinishLauncher(1), ZP::kResultOk);
    EXPECT_EQ(app.Global("seen"), "0:1 2:0 start");
    EXPECT_TRUE(app.Logged(L"Normal Close."));

    app.Run("seen = ''");
    // FinishLauncher returns a failing code unchanged, and then no option or start function runs.
    EXPECT_EQ(app.implement.FinishLauncher(ZP::kErrorHttp404), ZP::kErrorHttp404);
    EXPECT_EQ(app.Global("seen"), "") << "a failed run starts nothing";
    EXPECT_TRUE(app.Logged(L"Abnormal close."));

    app.implement.SetDoOptionFunction(1, "Refuse");
    // Whatever the script function returns, here 0, is the option's result.
    EXPECT_EQ(app.implement.DoOption(1, 1), 0) << "the script's refusal is the option's result";
}

TEST(GameStartTest, UpdaterEndGoesToTheWindowAndThePatchStepReports)
{
    CWorkflowApp app;
    // Each updater end code reaches the window in order and unchanged.
    app.implement.OnThreadProcessEnd(ZP::kRestartNeeded);
    app.implement.OnThreadProcessEnd(1);
    EXPECT_EQ(app.window.patchResults, (std::vector<int>{ZP::kRestartNeeded, 1}));

    // No patch system component: nothing to patch.
    EXPECT_EQ(app.implement.ProcessPatchSystem(), ZP::kResultOk);
    EXPECT_EQ(app.window.reports, (std::vector<std::string>{"launcher.patch.start", "launcher.patch.end"}));

    // Game information without a patch server: shown and reported, and the run goes on.
    CPatchSystemProcess patch;
    // app.patch points at a local object, so that object must outlive the calls below.
    app.patch = &patch;
    std::string chunk = "LauncherScriptObject:GetGameInfo():SetPakName('res.pak')";
    ASSERT_EQ(app.manager.GetGameInfo()->LoadInfoFromMemory(chunk.data(), chunk.size()), ZP::kResultOk);
    app.window.reports.clear();
    EXPECT_EQ(app.implement.ProcessPatchSystem(), ZP::kResultOk);
    EXPECT_EQ(app.window.reports,
              (std::vector<std::string>{"launcher.patch.start", "launcher.patch.fail.nogameinfo"}));
    EXPECT_EQ(app.window.texts[1].back(), L"#7");
    EXPECT_EQ(app.window.texts[2].back(), L"#7");

    // Stopped before the patch begins: nothing more is reported.
    chunk = "LauncherScriptObject:GetGameInfo():SetServerURL('http://127.0.0.1:9/')";
    ASSERT_EQ(app.manager.GetGameInfo()->LoadInfoFromMemory(chunk.data(), chunk.size()), ZP::kResultOk);
    app.window.reports.clear();
    // With stop set, the step ends right after its start report.
    app.stop = true;
    EXPECT_EQ(app.implement.ProcessPatchSystem(), ZP::kResultOk);
    EXPECT_EQ(app.window.reports, std::vector<std::string>{"launcher.patch.start"});
}
