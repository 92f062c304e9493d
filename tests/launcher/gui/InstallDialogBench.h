/*
 * Provides the fixture shared by the install dialog tests. SetUp opens the resource module beside
 * the test binary, fills the resource manager with default ids and installs the recording box.
 * Make then builds a dialog on that skin and connector, with an install folder under the temporary
 * directory, a required size and a folder suffix. A test sets player->act before DoModal; the back
 * end runs it once the dialog waits and then posts a close. Every control change is kept by id so
 * that Shown can read it afterward.
 */
#pragma once
// The install dialog's test bench: the shipped skin, a player that acts once the dialog waits and
// then closes it, a string table that names its entries ("#35"), a game information manager whose
// site code a test sets, and a message box that keeps what it showed.
#include "launcher/app/MessageBox.h"
#include "launcher/app/StringTable.h"
#include "launcher/gui/InstallDialog.h"
#include "launcher/info/GameInfoManager.h"
#include "platform/process/CommandLine.h"
#include "platform/text/TextCodec.h"
#include "tests/support/StubConnector.h"
#include "tests/support/TempDir.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace installdialogtest
{
using platform::ui::CWindow;
using platform::ui::sControl;

// The player: acts once the dialog waits, then closes it (a close after an accepted agree is dropped).
class CPlayer : public platform::ui::IWindowBackend
{
public:
    // Keeps the latest state per control id under the same lock that Shown takes.
    void OnControlChanged(CWindow&, const sControl& control) override
    {
        std::lock_guard<std::mutex> hold(lock);
        shown[control.id] = control;
    }
    void OnShowStateChanged(CWindow&, int state) override { showStates.push_back(state); }
    int AnswerMessage(CWindow*, const platform::ui::sMessageRequest&) override { return 1; }
    // Records the picker's title, its starting folder and the status text the dialog gives for the
    // root folder, then returns picked; an empty picked means nothing was chosen.
    std::wstring PickFolder(CWindow*, const platform::ui::sFolderRequest& request) override
    {
        pickerTitle = request.title;
        pickerStart = request.initialFolder;
        pickerStatus = request.describe ? request.describe(L"/") : L"";
        return picked;
    }
    // The test's actions are posted before the close, so they are handled first; with no act set
    // the dialog closes untouched.
    void OnAwaitingUser(CWindow& window) override
    {
        if (act) act(window);
        window.PostClose();
    }

    std::mutex lock;
    std::map<int, sControl> shown;
    std::vector<int> showStates;
    std::function<void(CWindow&)> act;
    std::wstring picked;
    std::wstring pickerTitle, pickerStart, pickerStatus;
};

class CNumberedStrings : public CLauncherStringTable
{
public:
    int Initialize() override { return ZP::kResultOk; }
    void Finalize() override {}
    void SetConnector(CObjectConnector*) override {}
    int Load(const char*, size_t) override { return ZP::kResultOk; }
    // Returns "#" followed by the id, so a request for 35 yields "#35". The pointer points into
    // the map entry, and a later request for the same id rewrites that entry.
    const wchar_t* GetString(unsigned id) override
    {
        return (texts[id] = L"#" + std::to_wstring(id)).c_str();
    }
    std::map<unsigned, std::wstring> texts;
};

class CConnector : public testsupport::CStubConnector
{
public:
    // The manager stays initialized for the connector's whole life and is finalized with it.
    CConnector() { manager.Initialize(); }
    ~CConnector() override { manager.Finalize(); }
    CLauncherStringTable* GetStringTable() override { return &strings; }
    CGameInfoManagerBase* GetGameInfoManager() override { return &manager; }
    // The site code comes only from the hand-off on the command line.
    void SetSiteCode(const std::wstring& site)
    {
        // The hand-off argument is on the command line only while PrepareGameInfo reads it, then a
        // plain argument list is restored. An empty site gives "SiteCode=|".
        platform::process::SetOwnArguments(
            {L"VelmoraLauncher", L"GameId=vel|InstallUrl=http://127.0.0.1:9/setup|SiteCode=" + site + L"|"});
        manager.PrepareGameInfo();
        platform::process::SetOwnArguments({L"velmora-tests"});
    }
    CNumberedStrings strings;
    CFWLGameInfoManager manager;
};

class CRecordingBox : public CGUIMessageBox
{
public:
    // Keeps each text it is asked to show and answers 1 without showing anything.
    int Show() override
    {
        shown.push_back(GetText());
        return 1;
    }
    std::vector<std::wstring> shown;
};

class InstallDialogBench : public ::testing::Test
{
protected:
    // A missing resource module fails SetUp, so the test body does not run.
    void SetUp() override
    {
        module = platform::resource::CResourceModule::Open(
            platform::text::Utf8ToWide(testsupport::BinaryDir() + "/FWLDRS.dll"));
        ASSERT_TRUE(module);
        FillDefaultResourceIds(manager);
        InstallMessageBox(box);
    }
    void TearDown() override { RemoveMessageBox(); }

    // Dialogs built by one test share the player, connector and resource manager, so player->act
    // and the site code carry over from one dialog to the next.
    template <typename Dialog = CFernwayLauncherInstallDialog> std::unique_ptr<Dialog> Make()
    {
        auto dialog = std::make_unique<Dialog>(player, &connector);
        dialog->SetSkin(module.get(), &manager);
        dialog->SetInstallFolder(dir.Path() + L"/Games");
        dialog->SetRequiredBytes(1610612736u);
        dialog->SetFolderSuffix(L"Velmora\\vel");
        return dialog;
    }
    sControl Shown(int id)
    {
        std::lock_guard<std::mutex> hold(player->lock);
        return player->shown[id];
    }

    std::unique_ptr<platform::resource::CResourceModule> module;
    CCustomResourceManager manager;
    CConnector connector;
    std::shared_ptr<CPlayer> player = std::make_shared<CPlayer>();
    std::shared_ptr<CRecordingBox> box = std::make_shared<CRecordingBox>();
    testsupport::TempDir dir;
};

} // namespace installdialogtest
