/*
 * Tests the Lua script host the launcher runs: a chunk's leading UTF-8 byte-order mark sets the
 * code page and is stripped before running, and Initialize and Finalize decide whether any run or
 * call happens at all. Further tests check which libraries and launcher classes a fresh state
 * holds, and how compile errors, run-time errors and their call stacks reach the script's _ALERT
 * or, failing that, standard output. The last tests cover the instruction budget. Each entry from
 * the launcher gets one, and a script cannot catch it, outrun it through pcall, coroutines or
 * callbacks, or hold its report in its own _ALERT.
 */
#include "launcher/script/LauncherScriptLua.h"
#include "launcher/script/LuaTinker.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/TempDir.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <climits>

using testsupport::CScriptTestApp;

TEST(ScriptHost, ByteOrderMarkDecidesTheCodePageAndIsNotRun)
{
    CScriptTestApp app;
    ASSERT_EQ(app.m_initialized, ZP::kResultOk);
    // Before the first chunk the code page is 65001, that of UTF-8.
    EXPECT_EQ(app.host.GetCodePage(), 65001u) << "before the first chunk";

    // The three-byte mark is stripped before running, so the rest compiles as plain x = 1.
    EXPECT_EQ(app.Run("\xEF\xBB\xBFx = 1"), ZP::kResultOk);
    EXPECT_EQ(app.host.GetCodePage(), 65001u);
    EXPECT_EQ(app.Global("x"), "1");

    EXPECT_EQ(app.Run("y = 2"), ZP::kResultOk);
    // A chunk without the mark switches the code page to 0.
    EXPECT_EQ(app.host.GetCodePage(), 0u);
    EXPECT_EQ(app.Global("y"), "2");

    // Too short to hold the mark: run as it is, and fails to compile.
    EXPECT_EQ(app.Run("\xEF\xBB"), ZP::kResultOk);
    EXPECT_EQ(app.host.GetCodePage(), 0u);
    EXPECT_TRUE(app.alerts.size() == 1) << "one compile error report";
    // The empty() guard keeps the index valid even when the size check above has already failed.
    EXPECT_TRUE(app.alerts.empty() || app.alerts[0].find("lua_tinker::dobuffer()") != std::string::npos);
}

TEST(ScriptHost, WithoutAStateNothingRuns)
{
    CLauncherScript_Lua host;
    // Before Initialize there is no state: runs and file loads answer 0, and calls answer -1.
    EXPECT_EQ(host.RunScriptBuffer("x = 1", 5), 0);
    EXPECT_EQ(host.LoadScriptFile(L"/nonexistent.lua"), 0);
    EXPECT_EQ(host.CallScriptFunction("f"), -1);

    ASSERT_EQ(host.Initialize(), ZP::kResultOk);
    // A null function name also answers -1.
    EXPECT_EQ(host.CallScriptFunction(nullptr), -1);
    EXPECT_EQ(host.RunScriptBuffer("function f() return 4 end", 25), ZP::kResultOk);
    EXPECT_EQ(host.CallScriptFunction("f"), 4);
    host.Finalize();

    // Finalize drops the state, so the host gives its uninitialized answers again until the next
    // Initialize.
    EXPECT_EQ(host.GetLuaState(), nullptr);
    EXPECT_EQ(host.RunScriptBuffer("x = 1", 5), 0);
    EXPECT_EQ(host.CallScriptFunction("f"), -1);
    // A host can start over.
    ASSERT_EQ(host.Initialize(), ZP::kResultOk);
    EXPECT_EQ(host.RunScriptBuffer("function f() return 5 end", 25), ZP::kResultOk);
    EXPECT_EQ(host.CallScriptFunction("f"), 5);
}

TEST(ScriptHost, StateHoldsTwoLibrariesAndTheLauncherClasses)
{
    CScriptTestApp app;
    // Looks up each name among the globals. Of the standard libraries only string and coroutine
    // are present, next to the launcher classes.
    app.Run("kinds = ''\n"
            "for _, name in ipairs({'table', 'math', 'io', 'os', 'package', 'debug', 'string', 'coroutine',\n"
            "    'GlobalFunction', 'InterMessageQueue', 'StartProcess', 'ShellExecute', 'LauncherScript',\n"
            "    'LauncherScriptObject'}) do\n"
            "  kinds = kinds .. name .. '=' .. type(_G[name]) .. ' '\n"
            "end\n"
            "ok, message = pcall(function() return math.floor(1) end)\n");
    EXPECT_EQ(app.Global("kinds"), "table=nil math=nil io=nil os=nil package=nil debug=nil string=table "
                                   "coroutine=table GlobalFunction=table InterMessageQueue=table "
                                   "StartProcess=table ShellExecute=table LauncherScript=table "
                                   "LauncherScriptObject=userdata ");
    // math is absent, so math.floor fails inside pcall and ok is false.
    EXPECT_EQ(app.Global("ok"), "false");
    app.Run(
        "gf = LauncherScriptObject:GetGlobalFunction()\n"
        "same = rawequal(getmetatable(gf), GlobalFunction) and GlobalFunction.__name == 'GlobalFunction'\n");
    EXPECT_EQ(app.Global("same"), "true");
}

TEST(ScriptHost, CompileErrorKeepsEarlierGlobalsAndRunsNothingOfTheChunk)
{
    CScriptTestApp app;
    app.Run("kept = 'yes'");
    // The chunk fails to compile, so its first statement never runs and 'kept' stays 'yes'; Run
    // still answers kResultOk.
    EXPECT_EQ(app.Run("kept = 'no'\nx = = 1"), ZP::kResultOk);
    EXPECT_EQ(app.Global("kept"), "yes");
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0], "[string \"lua_tinker::dobuffer()\"]:2: unexpected symbol near '='");
}

TEST(ScriptHost, CallScriptFunctionConvertsTheFirstResult)
{
    CScriptTestApp app;
    app.Run("function f_float() return 2.9 end\n"
            "function f_negative() return -1.5 end\n"
            "function f_true() return true end\n"
            "function f_text() return '12' end\n"
            "function f_word() return 'twelve' end\n"
            "function f_none() end\n"
            "function f_two() return 3, 4 end\n"
            "function f_fails() local t = nil; return t.x end\n"
            "number_global = 7\n");
    // Floats are cut toward zero (2.9 gives 2, -1.5 gives -1), true and non-numeric text give 0,
    // numeric text converts, and only the first of several results counts. A failing function
    // gives 0 with four report lines. A missing name gives one report, and so does a number
    // global, which still converts to 7.
    struct
    {
        const char* name;
        int result;
        size_t reports;
    } cases[] = {
        {"f_float", 2, 0}, {"f_negative", -1, 0},   {"f_true", 0, 0}, {"f_text", 12, 0},
        {"f_word", 0, 0},  {"f_none", 0, 0},        {"f_two", 3, 0},  {"f_fails", 0, 4},
        {"missing", 0, 1}, {"number_global", 7, 1},
    };
    for (const auto& c : cases)
    {
        // Cleared before each call so the count covers that call alone.
        app.alerts.clear();
        EXPECT_EQ(app.Call(c.name), c.result) << c.name;
        EXPECT_EQ(app.alerts.size(), c.reports) << c.name;
    }
    app.alerts.clear();
    app.Call("missing");
    ASSERT_EQ(app.alerts.size(), 1u);
    EXPECT_EQ(app.alerts[0], "lua_tinker::call() attempt to call global `missing' (not a function)");
}

TEST(ScriptHost, RunTimeErrorReachesAlertLineByLineWithItsCallStack)
{
    CScriptTestApp app;
    app.Run("function inner()\n"
            "  error('boom')\n"
            "end\n"
            "function outer()\n"
            "  inner()\n"
            "end\n");
    EXPECT_EQ(app.Call("outer"), 0);
    // Each stack entry shows where the function is defined: inner at the chunk's first line, outer
    // at its fourth. The frame in progress is marked with '->'.
    std::vector<std::string> expected = {
        "[string \"lua_tinker::dobuffer()\"]:2: boom",
        "\t<call stack>",
        "->\tunknown : line -1 [=[C] : line -1]",
        "\terror() : line -1 [=[C] : line -1]",
        "\tinner() : line 2 [lua_tinker::dobuffer() : line 1]",
        // Called from the launcher, the outermost function has no name to show.
        "\tunknown : line 5 [lua_tinker::dobuffer() : line 4]",
    };
    EXPECT_EQ(app.alerts, expected);

    // The chunk's own frame has no name.
    app.alerts.clear();
    app.Run("\n\nlocal t = nil\nlocal y = t.field\n");
    ASSERT_GE(app.alerts.size(), 3u);
    EXPECT_EQ(app.alerts.back(), "\tunknown : line 4 [lua_tinker::dobuffer() : line 0]");
}

TEST(ScriptHost, ReportsWithoutAWorkingAlertGoToStandardOutput)
{
    CScriptTestApp app;
    // With _ALERT removed, each report goes to standard output as one line.
    app.Run("_ALERT = nil");
    testing::internal::CaptureStdout();
    app.Call("missing_one");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "lua_tinker::call() attempt to call global `missing_one' (not a function)\n");

    // An _ALERT that fails itself loses nothing and breaks nothing.
    app.Run("_ALERT = function(text) error('alert broke') end");
    testing::internal::CaptureStdout();
    app.Call("missing_two");
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("`missing_two'"), std::string::npos) << out;
    app.Run("after = 1");
    EXPECT_EQ(app.Global("after"), "1");
}

TEST(ScriptHost, LoadScriptFileRunsTheFile)
{
    testsupport::TempDir dir;
    // The file starts with the byte-order mark, so loading it also sets code page 65001.
    std::wstring path = dir.WriteFile(L"info.lua", "\xEF\xBB\xBF"
                                                   "from_file = 'loaded'");
    CScriptTestApp app;
    EXPECT_EQ(app.host.LoadScriptFile(path.c_str()), ZP::kResultOk);
    EXPECT_EQ(app.Global("from_file"), "loaded");
    EXPECT_EQ(app.host.GetCodePage(), 65001u);
    EXPECT_EQ(app.host.LoadScriptFile(dir.WriteFile(L"empty.lua", "").c_str()), ZP::kResultOk)
        << "an empty chunk is fine";
    // A missing file answers a code other than kResultOk.
    EXPECT_NE(app.host.LoadScriptFile(dir.Join(L"missing.lua").c_str()), ZP::kResultOk);
}

// Downloaded scripts can be anything; whatever they do is reported and the host goes on.
TEST(ScriptHost, HostileScriptsAreReportedAndTheHostKeepsWorking)
{
    struct
    {
        const char* what;
        const char* chunk;
        const char* reportPart;
    } cases[] = {
        {"deep recursion", "local function f() return 1 + f() end\nf()", "stack overflow"},
        {"deep recursion through C",
         "local t = setmetatable({}, {__index = function(t, k) return t[k] end})\n"
         "local x = t.a",
         "C stack overflow"},
        {"huge string", "local s = 'x'\nfor i = 1, 40 do s = s .. s end", "not enough memory"},
        {"error with a table", "error({})", "(error object is a table value)"},
        {"method called with a dot", "local gf = LauncherScriptObject:GetGlobalFunction()\ngf.MakeDir('x')",
         "no class at first argument. (forgot ':' expression ?)"},
        {"unknown key", "local v = LauncherScriptObject.NoSuchThing",
         "can't find 'NoSuchThing' class variable. (forgot registering class variable ?)"},
        {"unknown non-text key", "local v = LauncherScriptObject[{}]",
         "can't find 'table' class variable. (forgot registering class variable ?)"},
        {"globals that raise",
         "setmetatable(_G, {__index = function(t, k) error('no such global ' .. k) end})\n"
         "undefined_function()",
         "no such global undefined_function"},
    };
    // Each case gets a fresh app, since some chunks replace the metatable of _G. The report may
    // come through _ALERT or standard output, so both are searched, and the same app must still
    // define and call a function afterwards.
    for (const auto& c : cases)
    {
        CScriptTestApp app;
        testing::internal::CaptureStdout();
        EXPECT_EQ(app.Run(c.chunk), ZP::kResultOk) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        bool found = out.find(c.reportPart) != std::string::npos;
        for (const std::string& a : app.alerts)
            found = found || a.find(c.reportPart) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << (app.alerts.empty() ? out : app.alerts[0]);
        EXPECT_EQ(app.Run("function after() return 42 end"), ZP::kResultOk) << c.what;
        EXPECT_EQ(app.Call("after"), 42) << c.what;
    }

    // A call of a missing function while the globals raise reaches the report, not the launcher.
    CScriptTestApp app;
    // With every global lookup raising, the host's lookup of a missing function fails in turn;
    // that error is reported, and the call answers 0.
    app.Run("setmetatable(_G, {__index = function(t, k) error('no such global ' .. k) end})");
    app.alerts.clear();
    EXPECT_EQ(app.Call("nothing_here"), 0);
    ASSERT_FALSE(app.alerts.empty());
    EXPECT_NE(app.alerts[0].find("no such global nothing_here"), std::string::npos) << app.alerts[0];
}

namespace
{
// Start of the overrun report; the tests append the budget and ' instructions'.
const char* const kOverrun = "the script ran longer than its budget of ";

// True when any alert contains part.
bool Reported(const std::vector<std::string>& alerts, const std::string& part)
{
    for (const std::string& alert : alerts)
        if (alert.find(part) != std::string::npos) return true;
    return false;
}
} // namespace

// The real budget: an endless chunk from a server ends as a script error, with where it stood, and
// the host goes on.
TEST(ScriptHost, AnEndlessChunkEndsAsAScriptErrorWithItsMessage)
{
    CScriptTestApp app;
    // The first statement runs before the budget is spent, so x stays set, and the report points
    // at the loop's position in the chunk.
    app.Run("x = 1\nwhile true do end");
    ASSERT_FALSE(app.alerts.empty());
    EXPECT_EQ(app.alerts[0],
              "[string \"lua_tinker::dobuffer()\"]:2: the script ran longer than its budget of " +
                  std::to_string(script_limits::kInstructionBudget) + " instructions");
    EXPECT_EQ(app.Global("x"), "1");
    app.alerts.clear();
    // The same host then runs a new chunk and a call, each with a fresh budget.
    app.Run("function f() return 7 end");
    EXPECT_EQ(app.Call("f"), 7);
    EXPECT_TRUE(app.alerts.empty()) << app.alerts[0];
}

// Whatever a script does to catch the overrun or run on past it, the entry ends with the error.
TEST(ScriptHost, AScriptCannotCatchOrOutrunItsBudget)
{
    struct
    {
        const char* name;
        const char* chunk;
    } cases[] = {
        {"loop", "while true do end"},
        {"pcall in a loop", "while true do pcall(function() while true do end end) end"},
        {"nested pcall", "while true do pcall(pcall, function() while true do end end) end"},
        {"xpcall in a loop", "while true do xpcall(function() while true do end end, print) end"},
        // The library runs the handler of an error raised in a hook with hooks off.
        {"endless xpcall handler",
         "xpcall(function() while true do end end, function() while true do end end)"},
        {"handler of a plain error", "while true do xpcall(error, function() while true do end end) end"},
        {"resume in a loop", "local co = coroutine.create(function() while true do end end)\n"
                             "while true do coroutine.resume(co) end"},
        {"wrap", "coroutine.wrap(function() while true do end end)()"},
        {"callback of a library function", "string.gsub('abc', '%w', function() while true do end end)"},
    };
    // 'escaped' is set only if control gets past the chunk, so nil shows the entry ended with the
    // overrun.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CScriptTestApp app;
        // A small budget keeps each case short; the expected report prints it as 100000, without
        // separators.
        app.host.SetInstructionBudget(100'000);
        app.Run(std::string(c.chunk) + "\nescaped = true");
        EXPECT_EQ(app.Global("escaped"), "nil");
        EXPECT_TRUE(Reported(app.alerts, std::string(kOverrun) + "100000 instructions"))
            << (app.alerts.empty() ? "no report" : app.alerts[0]);
    }
}

// A script's own _ALERT gets no more instructions once the budget is spent: the report goes to
// standard output, as without an _ALERT.
TEST(ScriptHost, AnEndlessAlertOfTheScriptDoesNotHoldTheOverrunReport)
{
    CScriptTestApp app;
    app.host.SetInstructionBudget(100'000);
    testing::internal::CaptureStdout();
    app.Run("function _ALERT(text) while true do end end\nwhile true do end");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string(kOverrun) + "100000 instructions"), std::string::npos) << out;
    // Before the budget is spent, its _ALERT is the script's report path as ever.
    app.Run("function _ALERT(text) seen = seen or text end\nerror('plain', 0)");
    EXPECT_EQ(app.Global("seen"), "plain");
}

namespace
{
// A bound method that calls back into the script, as the download status functions do.
int CallBack(lua_State* L)
{
    // Calls the script's global inner and pushes its numeric result, so callback() returns that
    // value to the script.
    lua_pushinteger(L, lua_tinker::call(L, "inner"));
    return 1;
}
} // namespace

// Each entry from the launcher starts a fresh budget, so a long-lived launcher is never ended by
// the sum of its calls; an entry nested in a running one shares its budget.
TEST(ScriptHost, TheBudgetIsPerEntryFromTheLauncher)
{
    CScriptTestApp app;
    // Each work call runs 20,000 iterations and returns 20000 / 1000 = 20. Ten calls far exceed
    // the 100,000 budget in sum, but each stays under it as a separate entry.
    app.host.SetInstructionBudget(100'000);
    // About 60,000 instructions a call; ordinary scripts and their catching run as before.
    app.Run("function work() local n = 0 for i = 1, 20000 do n = n + 1 end return n / 1000 end\n"
            "ok, message = pcall(error, 'x', 0)\n"
            "xok, handled = xpcall(function() error('y', 0) end, function(e) return 'handled ' .. e end)\n"
            "co = coroutine.create(function(a) coroutine.yield(a + 1) end)\n"
            "rok, value = coroutine.resume(co, 1)\n");
    EXPECT_EQ(app.Global("ok") + app.Global("message"), "falsex");
    EXPECT_EQ(app.Global("xok") + app.Global("handled"), "falsehandled y");
    EXPECT_EQ(app.Global("rok") + app.Global("value"), "true2");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(app.Call("work"), 20) << i;
    EXPECT_TRUE(app.alerts.empty()) << app.alerts[0];

    // Every callback is a nested entry: were each given a budget of its own, this would never end.
    lua_register(app.host.GetLuaState(), "callback", CallBack);
    app.Run("calls = 0\nfunction inner() calls = calls + 1 return 1 end\nwhile true do callback() end");
    EXPECT_TRUE(Reported(app.alerts, kOverrun)) << (app.alerts.empty() ? "no report" : app.alerts[0]);
    EXPECT_NE(app.Global("calls"), "0");
}
