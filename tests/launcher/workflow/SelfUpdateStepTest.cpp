/*
 * Drives the launcher's self-update step, CheckLauncherUpdateAndRestart, through a CStepApp whose
 * restart process answers as each case sets. Its string table values carry their own entry number,
 * its console window records every status text, and its message box records each box and answers
 * yes/no questions as told. The step's waits are set to zero through SelfUpdateTimes() so the
 * cases run at once; one test instead checks that a long wait ends soon after a stop request.
 */
#include "launcher/workflow/SelfUpdateStep.h"
#include "launcher/app/MessageBox.h"
#include "launcher/app/RestartProcess.h"
#include "launcher/app/StringTable.h"
#include "launcher/gui/ConsoleLauncherGUI.h"
#include "launcher/info/LauncherInfo.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/StubRestartProcess.h"
#include "zpak/common/Stopper.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Where the console window's lines go (made before the window, closed after it).
struct CSink
{
    CSink() : file(std::tmpfile()) {}
    ~CSink() { std::fclose(file); }
    std::FILE* file;
};

// Keeps every status text in order.
class CRecordingGUI : private CSink, public CConsoleLauncherGUI
{
public:
    // CSink is the first base listed, so its file is opened before the console window is built on
    // it and closed only after the window is destroyed.
    CRecordingGUI() : CConsoleLauncherGUI(CSink::file) {}
    void SetText(uint16_t index, const wchar_t* text) override
    {
        // Only the status line is recorded, but every text still reaches the console window so its
        // output is unchanged.
        if (index == kTextStatus) statuses.emplace_back(text);
        CConsoleLauncherGUI::SetText(index, text);
    }
    std::vector<std::wstring> statuses;
};

class CRecordingBox : public CGUIMessageBox
{
public:
    int Show() override
    {
        shown.emplace_back(GetText(), GetType());
        // Yes/no questions get whatever a test puts in yesNo; every other box type gets 1.
        return GetType() == kMessageYesNo ? yesNo : 1;
    }
    std::vector<std::pair<std::wstring, unsigned>> shown;
    int yesNo = 7;
};

class CStepApp : public testsupport::CScriptTestApp
{
public:
    CStepApp()
    {
        // Entry k<i> reads 문구<i>, so an expected text such as 문구28(E:90009)[LI][14054] names the
        // table entries the step used.
        std::string csv = "key,value\n";
        for (int i = 1; i <= 37; ++i)
            csv += "k" + std::to_string(i) + ",문구" + std::to_string(i) + "\n";
        table.Load(csv.data(), csv.size());
        // Installed here and removed again in the destructor, so each case's boxes are recorded by
        // its own CStepApp.
        InstallMessageBox(box);
    }
    ~CStepApp() override { RemoveMessageBox(); }
    CRestartProcess* GetRestartProcess() override { return restart.get(); }
    CLauncherStringTable* GetStringTable() override { return &table; }
    CFWLauncherGUI* GetLauncherGUI() override { return &gui; }

    // Held in a unique_ptr so a test can reset it and make GetRestartProcess return null.
    std::unique_ptr<testsupport::CStubRestartProcess> restart =
        std::make_unique<testsupport::CStubRestartProcess>();
    CFWLStringTable table;
    CRecordingGUI gui;
    std::shared_ptr<CRecordingBox> box = std::make_shared<CRecordingBox>();
};

sSelfUpdateTimes NoWaits()
{
    sSelfUpdateTimes times;
    // Zeroes all four wait lengths so status texts follow each other without pauses.
    times.checkingTextMs = times.restartingTextMs = times.currentTextMs = times.fileRetryMs = 0;
    return times;
}
} // namespace

TEST(SelfUpdateStep, StatusTextsResultAndTheFailureMessage)
{
    testsupport::ScopedValue waits(SelfUpdateTimes(), NoWaits());
    struct
    {
        int restart;
        std::vector<std::wstring> statuses;
        const wchar_t* message; // null: none
    } cases[] = {
        {1, {L"문구1", L"문구2"}, nullptr},
        {ZP::kRestartNeeded, {L"문구1", L"문구3"}, nullptr},
        {ZP::kErrorHttp404, {L"문구1"}, L"문구28(E:90009)[LI][14054]"},
        {ZP::kErrorCloneCreate, {L"문구1"}, L"문구28(E:90009)[LI][14093]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.restart);
        CStepApp app;
        app.restart->answer = c.restart;
        // The step returns the restart answer unchanged. It shows the checking text, then a second
        // text on 1 or kRestartNeeded, and on the two errors a single notice ending in the failing
        // code's number.
        EXPECT_EQ(CheckLauncherUpdateAndRestart(&app, ""), c.restart);
        EXPECT_EQ(app.gui.statuses, c.statuses);
        if (c.message)
        {
            ASSERT_EQ(app.box->shown.size(), 1u);
            EXPECT_EQ(app.box->shown[0].first, c.message);
            EXPECT_EQ(app.box->shown[0].second, kMessageNotice);
        }
        else
        {
            EXPECT_TRUE(app.box->shown.empty());
        }
    }
}

TEST(SelfUpdateStep, InitialisationFunctionRunsBeforeTheRestartAndNoRestartProcessGivesZero)
{
    testsupport::ScopedValue waits(SelfUpdateTimes(), NoWaits());
    CStepApp app;
    app.Run("calls = 0\nfunction InitLauncher() calls = calls + 1 return 7 end\n");
    // The named Lua function runs once per check, before the restart process, and its return of 7
    // does not reach the result.
    EXPECT_EQ(CheckLauncherUpdateAndRestart(&app, "InitLauncher"), ZP::kResultOk)
        << "the function's answer is not used";
    EXPECT_EQ(app.Global("calls"), "1");
    EXPECT_EQ(app.restart->calls, 1);

    app.restart.reset();
    // With no restart process the step still calls the function but returns 0 and adds no status
    // text, leaving the two from the first call.
    EXPECT_EQ(CheckLauncherUpdateAndRestart(&app, "InitLauncher"), 0);
    EXPECT_EQ(app.Global("calls"), "2");
    EXPECT_EQ(app.gui.statuses.size(), 2u) << "nothing shown without a restart process";
}

// A forced end of the updater must not sit out the status texts' waits.
TEST(SelfUpdateStep, WaitsEndEarlyOnceTheUpdaterIsStopped)
{
    auto start = std::chrono::steady_clock::now();
    // A second thread raises the global stop after 100 ms; SelfUpdateWait(20000) must then return
    // well within the 5 s bound instead of its full 20 s.
    std::jthread stopper(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ZP::CStopper::SetStopRequested(true);
        });
    SelfUpdateWait(20000);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The stop flag is process-wide, so it is cleared for later tests.
    ZP::CStopper::SetStopRequested(false);
}

// A failure on the way to the update server asks for a retry: Yes checks again, No ends with the
// failure message as before. A server's own refusal (404) asks nothing (see above).
TEST(SelfUpdateStep, ANetworkFailureAsksAndYesChecksAgain)
{
    testsupport::ScopedValue waits(SelfUpdateTimes(), NoWaits());
    struct
    {
        int yesNo;
        int result;
        int calls;
        size_t boxes;
    } cases[] = {
        {kMessageAnswerYes, ZP::kResultOk, 2, 1},
        {7, ZP::kErrorInternetSession, 1, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.yesNo);
        CStepApp app;
        app.box->yesNo = c.yesNo;
        // Only the first check fails with kErrorInternetSession. Answering Yes runs a second check
        // that ends with kResultOk; the other answer keeps one check and adds a second box, the
        // failure notice.
        app.restart->answers = {ZP::kErrorInternetSession};
        EXPECT_EQ(CheckLauncherUpdateAndRestart(&app, ""), c.result);
        EXPECT_EQ(app.restart->calls, c.calls);
        ASSERT_EQ(app.box->shown.size(), c.boxes);
        EXPECT_EQ(app.box->shown[0].second, kMessageYesNo);
        // The yes/no question opens with table entry 29 on its own line and carries the code
        // [14048].
        EXPECT_EQ(app.box->shown[0].first.rfind(L"문구29\n", 0), 0u) << "the string table's advice first";
        EXPECT_NE(app.box->shown[0].first.find(L"[14048]"), std::wstring::npos);
    }
}
