/*
 * Checks that an action report sent by the console launcher GUI carries the member number and the
 * environment taken from the game information. The connector hands the GUI the test's manager. The
 * test initializes the manager, wires the connector in, sets the hand-off field, points the report
 * host at a local collector, sends one report, then finalizes the manager and searches the
 * captured request.
 */
#include "launcher/gui/ConsoleLauncherGUI.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "tests/launcher/report/ReportCollector.h"
#include "tests/support/StubConnector.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// A game information manager holding a hand-off's fields and a record naming the report host.
class CHandOffManager : public CFWLGameInfoManager
{
public:
    // Writes straight into the inherited field table, so a test can set a hand-off value without a
    // command line; a second call for the same field replaces the value.
    void SetField(eGameField field, const wchar_t* value) { m_fields[field] = value; }
};

// Gives the GUI under test both itself and the test's manager through the connector interface;
// lookups it does not override stay with the stub.
class CWindowConnector : public testsupport::CStubConnector
{
public:
    CFWLauncherGUI* GetLauncherGUI() override { return &gui; }
    CGameInfoManagerBase* GetGameInfoManager() override { return &manager; }

    CHandOffManager manager;
    CConsoleLauncherGUI gui{stdout};
};
} // namespace

TEST(ConsoleLauncherGUI, ActionReportCarriesTheHandOffsMemberNumber)
{
    // The collector is given an empty 200 reply to send back; Request() later returns what the GUI
    // sent it.
    testreport::CCollector collector("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    CWindowConnector app;
    ASSERT_EQ(app.manager.Initialize(), ZP::kResultOk);
    app.gui.SetConnector(&app);
    app.manager.SetField(kFieldMemberNo, L"20231234");
    app.manager.GetGameInfo()->SetBIUrl(collector.Host().c_str());
    app.manager.GetGameInfo()->SetEnv("live");
    app.gui.SendActionReport("launcher.game.start");
    app.manager.Finalize();
    // Member number and environment must sit next to each other in this order in the JSON body;
    // the whole request is printed on failure.
    EXPECT_NE(collector.Request().find("\"member_no\":\"20231234\",\"environment\":\"live\""),
              std::string::npos)
        << collector.Request();
}
