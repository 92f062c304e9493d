// velmora-script and velmora-reg as operators and the end-to-end tests run them.
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using testsupport::RunCommand;

namespace
{
std::string Tool(const char* name)
{
    // Tools are looked up by name alone in the folder of the test binaries.
    return testsupport::BinaryDir() + "/" + name;
}
} // namespace

TEST(VelmoraScriptTool, RunsFilesAndCallsAFunction)
{
    testsupport::TempDir dir;
    testsupport::RegistrySandbox sandbox;
    // The file begins with a byte order mark, which the tool must accept. Files run in the order
    // given, so Answer in second.lua sees the base set by first.lua.
    dir.WriteFile(L"first.lua", "\xEF\xBB\xBF"
                                "base = 40\n");
    dir.WriteFile(L"second.lua", "function Answer()\n"
                                 "  local gf = LauncherScriptObject:GetGlobalFunction()\n"
                                 "  return base + gf:RegCreateKey_CurrentUser('Software\\\\Check') + 1.9\n"
                                 "end\n");
    std::string d = dir.NativePath();
    std::string out, err;
    // --call runs the named function after all files have loaded, and its result goes to standard
    // output. The sandbox keeps the registry call inside Answer away from the machine's registry.
    int status = RunCommand(
        Tool("velmora-script") + " --call Answer " + d + "/first.lua " + d + "/second.lua", &out, &err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, "42\n");
    // A clean run writes nothing at all to the error stream.
    EXPECT_EQ(err, "");
}

TEST(VelmoraScriptTool, ChecksScriptsThatUseTheLauncherProgramsOwnClasses)
{
    testsupport::TempDir dir;
    // The script calls objects of the launcher program itself (its GUI setup and its game
    // information manager), so the tool has to provide them before the file runs.
    dir.WriteFile(L"launcher.lua", "local s = LauncherScriptObject\n"
                                   "s:GetLauncherGUISetup():SetShortcutName('Velmora')\n"
                                   "s:GetGameInfoManager():SetRegistryRootKey_Root('SOFTWARE\\\\Other')\n"
                                   "function Root() return string.len(s:GetRegistryRootKey()) end\n");
    std::string out, err;
    EXPECT_EQ(
        RunCommand(Tool("velmora-script") + " --call Root " + dir.NativePath() + "/launcher.lua", &out, &err),
        0)
        << err;
    // 14 is the length of SOFTWARE\Other, the root key set two lines up. The doubled backslash in
    // the Lua literal is one character, so the count is 8 + 1 + 5.
    EXPECT_EQ(out, "14\n");
}

TEST(VelmoraScriptTool, EveryScriptErrorIsReportedAndEndsWithExitOne)
{
    testsupport::TempDir dir;
    dir.WriteFile(L"fine.lua", "function Fine() return 3 end\n");
    dir.WriteFile(L"broken.lua", "x = = 1\n");
    dir.WriteFile(L"fails.lua", "local t = nil\nprint(t.field)\n");
    dir.WriteFile(L"callfails.lua", "function Boom() error('boom') end\n");
    // Only --timeout ends this endless loop.
    dir.WriteFile(L"spins.lua", "while true do end\n");
    // A script with an _ALERT of its own still gets its reports, and is still checked.
    dir.WriteFile(L"ownalert.lua",
                  "seen = 0\nfunction _ALERT(text) seen = seen + 1 end\n"
                  "function Seen() return seen > 0 and 1 or 0 end\nlocal t = nil\nprint(t.field)\n");
    // Handing a text to _ALERT is no error.
    dir.WriteFile(L"notes.lua", "_ALERT('just a note')\n");
    const std::string d = dir.NativePath();
    // Each row holds the arguments, the expected exit code, the exact standard output and a text
    // the error stream must contain.
    struct
    {
        std::string args;
        int exitCode;
        std::string out;
        std::string inErr;
    } cases[] = {
        {"--call Fine fine.lua", 0, "3\n", ""},
        {"notes.lua", 0, "", "just a note"},
        {"broken.lua fine.lua", 1, "", "[string \"lua_tinker::dobuffer()\"]:1: unexpected symbol near '='"},
        {"fails.lua", 1, "", "attempt to index local 't' (a nil value)\n\t<call stack>\n"},
        {"--call Boom callfails.lua", 1, "0\n", "boom"},
        {"--call Missing fine.lua", 1, "0\n", "attempt to call global `Missing' (not a function)"},
        {"--call Missing missing.lua fine.lua", 1, "0\n", "cannot read 'missing.lua'"},
        {"--call Seen ownalert.lua", 1, "1\n", "attempt to index local 't' (a nil value)"},
        {"--timeout 1 --call Fine spins.lua fine.lua", 1, "3\n", "still running after 1 seconds"},
    };
    // A failed --call prints 0. In the timeout row, fine.lua still runs after the stuck spins.lua
    // and prints 3. ownalert.lua's own _ALERT receives the report, so Seen gives 1, yet the error
    // still reaches stderr and the exit code is 1. A plain text handed to _ALERT is shown, and the
    // run exits with 0.
    for (const auto& c : cases)
    {
        std::string out, err;
        // The tool runs inside the folder, so rows can name files relatively, and the missing-file
        // message shows the bare name 'missing.lua'.
        int status = RunCommand("cd '" + d + "' && " + Tool("velmora-script") + " " + c.args, &out, &err);
        EXPECT_EQ(status, c.exitCode) << c.args << "\n" << err;
        EXPECT_EQ(out, c.out) << c.args;
        // Only part of the error stream is compared, so any text around the expected message does
        // not break a row.
        EXPECT_NE(err.find(c.inErr), std::string::npos) << c.args << "\n" << err;
    }

    // Command-line mistakes exit with 2, apart from the 1 of script failures. The cases are no
    // arguments, --call without a name, an unknown option, and --timeout that is zero, not a
    // number, or missing its value.
    for (const char* args :
         {"", " --call", " --bogus file.lua", " --timeout 0 f.lua", " --timeout x f.lua", " --timeout"})
        EXPECT_EQ((RunCommand(Tool("velmora-script") + args)), 2) << args;
}

TEST(VelmoraRegTool, SetGetDelete)
{
    testsupport::RegistrySandbox sandbox;
    std::string reg = Tool("velmora-reg");
    std::string out, err;
    // The steps run in order against one sandboxed registry, and each one relies on what the steps
    // before it left.
    struct
    {
        std::string args;
        int exitCode;
        std::string out;
    } steps[] = {
        {"set HKLM 'SOFTWARE\\Quillmark\\Velmora' Install_Dir '/opt/velmora game'", 0, ""},
        {"get hklm 'software\\quillmark\\VELMORA' install_dir", 0, "/opt/velmora game\n"},
        {"set HKCU 'Software\\Game' Count 0x10 --type dword", 0, ""},
        {"get HKCU 'Software\\Game' Count", 0, "16\n"},
        {"set HKCU 'Software\\Game' Path '%HOME%/x' --type expand_sz", 0, ""},
        {"get HKCU 'Software\\Game' Path", 0, "%HOME%/x\n"},
        {"get HKLM 'Software\\Game' Count", 1, ""},
        {"set HKCU 'Software\\Empty'", 0, ""},
        {"get HKCU 'Software\\Empty'", 1, ""},
        {"del HKCU 'Software\\Game' Count", 0, ""},
        {"get HKCU 'Software\\Game' Count", 1, ""},
        {"del HKCU 'Software\\Game' Count", 1, ""},
        {"del HKCU Software", 0, ""},
        {"get HKCU 'Software\\Game' Path", 1, ""},
        {"set HKCU K N -1 --type dword", 2, ""},
        {"set HKCU K N 4294967296 --type dword", 2, ""},
        {"set HKXX K N V", 2, ""},
        {"set HKCU K N", 2, ""},
        {"get HKCU", 2, ""},
        {"set HKCU K N V --type qword", 2, ""},
    };
    // Names match in any letter case: the second step reads the first step's value back with
    // different case. A dword given as 0x10 is printed as decimal 16, and expand_sz text keeps
    // %HOME% unexpanded. Exit 1 means not found: an HKCU value is not seen under HKLM, a key made
    // without a value has nothing to get, and a deleted value fails both get and a second del.
    // Deleting HKCU Software takes the whole subtree, so Game's Path is gone. Exit 2 marks a bad
    // command line, such as -1 or 4294967296 (one past the largest 32-bit value) as a dword.
    for (const auto& s : steps)
    {
        EXPECT_EQ((RunCommand(reg + " " + s.args, &out, &err)), s.exitCode) << s.args << ": " << err;
        // Rows with empty output confirm that sets, deletions and failures print nothing.
        EXPECT_EQ(out, s.out) << s.args;
    }
}

// Several processes writing at once: every value arrives.
TEST(VelmoraRegTool, ConcurrentWritersLoseNothing)
{
    testsupport::RegistrySandbox sandbox;
    std::string reg = Tool("velmora-reg");
    // Four writers side by side, each setting its values one process after the other.
    std::vector<std::jthread> writers;
    // The counter is atomic because all four threads add to it.
    std::atomic<int> failures{0};
    for (int w = 1; w <= 4; ++w)
        writers.emplace_back(
            [&, w]
            {
                // Names take the form v<w>-<i> with value i, so the 60 names never clash and each
                // value shows which write produced it.
                for (int i = 1; i <= 15; ++i)
                    if (testsupport::RunProgram(reg, {"set", "HKCU", "Software\\Many",
                                                      "v" + std::to_string(w) + "-" + std::to_string(i),
                                                      std::to_string(i), "--type", "dword"}) != 0)
                        ++failures;
            });
    // Every write must be finished before the failure count and the read-back are checked.
    for (std::jthread& t : writers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    for (int w = 1; w <= 4; ++w)
        for (int i = 1; i <= 15; ++i)
        {
            std::string out;
            std::string name = "v" + std::to_string(w) + "-" + std::to_string(i);
            // ASSERT stops at the first name that cannot be read, instead of piling up 60 further
            // failures.
            ASSERT_EQ((RunCommand(reg + " get HKCU 'Software\\Many' " + name, &out)), 0) << name;
            EXPECT_EQ(out, std::to_string(i) + "\n") << name;
        }
}
