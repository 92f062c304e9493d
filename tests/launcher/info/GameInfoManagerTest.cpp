// The game information manager: the hand-off, the game information file, the install registration.
#include "launcher/info/GameInfoManager.h"
#include "launcher/app/MessageBox.h"
#include "launcher/info/GameInfo.h"
#include "platform/process/CommandLine.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/TextCodec.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

namespace
{
// Turns the test server's UTF-8 URLs into wide text, so they can be joined into hand-off strings
// and compared with what the manager returns.
std::wstring W(const std::string& s)
{
    return platform::text::Utf8ToWide(s);
}

// Sets the launcher's own arguments while it lives.
struct sHandOff
{
    // The hand-off goes in as the only argument after the program name. The cases below show
    // PrepareGameInfo reading its fields from there.
    explicit sHandOff(const std::wstring& argument)
    {
        platform::process::SetOwnArguments({L"VelmoraLauncher", argument});
    }
    // With only the program name there is no hand-off, and PrepareGameInfo returns 0 (see the "no
    // argument" check).
    sHandOff() { platform::process::SetOwnArguments({L"VelmoraLauncher"}); }
    // Puts back the test runner's own arguments when the scope ends, so a hand-off never reaches a
    // later case or test.
    ~sHandOff() { platform::process::SetOwnArguments({L"velmora-tests"}); }
};

// Stands in for the player's dialog: it records each text instead of showing it and answers 1.
// Tests then check that the list is empty or holds exactly "AuthCode Fail".
class CRecordingBox : public CGUIMessageBox
{
public:
    int Show() override
    {
        shown.push_back(GetText());
        return 1;
    }
    std::vector<std::wstring> shown;
};

// The script test application whose game information manager is the one under test.
class CManagerApp : public testsupport::CScriptTestApp
{
public:
    // The downloaded game information script calls LauncherScriptObject:GetGameInfo(). Through
    // this override that call reaches the manager under test, which is why the file's SetServerURL
    // shows up on its record.
    CGameInfoManagerBase* GetGameInfoManager() override { return &manager; }
    CFWLGameInfoManager manager;
};

// A manager with its record, run by a script host that is the current script.
class ManagerTest : public ::testing::Test
{
protected:
    // The manager is initialized first, then the app's host becomes the current script, then the
    // recorder is installed. The destructor undoes these steps in reverse.
    ManagerTest()
    {
        manager.Initialize();
        SetCurrentScript(&app.host);
        box = std::make_shared<CRecordingBox>();
        InstallMessageBox(box);
    }
    // The box and the current script are cleared before Finalize, so nothing left over from this
    // test points into the destroyed app.
    ~ManagerTest() override
    {
        RemoveMessageBox();
        SetCurrentScript(nullptr);
        manager.Finalize();
    }

    CManagerApp app;
    // An alias, so tests can write manager instead of app.manager; both name the same object the
    // script host hands out.
    CFWLGameInfoManager& manager = app.manager;
    std::shared_ptr<CRecordingBox> box;
};
} // namespace

TEST_F(ManagerTest, HandOffParsing)
{
    struct
    {
        std::wstring argument;
        int result;
        std::wstring id, base, file, site, member;
    } cases[] = {
        {L"GameId=g|InstallUrl=u/x.exe|", ZP::kResultOk, L"g", L"u/", L"x.exe", L"", L""},
        {L"SiteCode=s|MemberNo=77|InstallUrl=http://h/a/b/setup.exe|GameId=vel|AuthCode=z|", ZP::kResultOk,
         L"vel", L"http://h/a/b/", L"setup.exe", L"s", L"77"},
        {L"GameId=a|GameId=b|InstallUrl=x.exe|MemberNo=5", ZP::kResultOk, L"a", L"", L"x.exe", L"", L""},
        {L"GameId=g|InstallUrl=u/x.exe", 0, L"", L"", L"", L"", L""},
        {L"gameid=g|InstallUrl=u/x.exe|", 0, L"", L"", L"", L"", L""},
        {L"InstallUrl=u/x.exe|", 0, L"", L"", L"", L"", L""},
        {L"", 0, L"", L"", L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        // Each case uses a fresh manager, so fields parsed by an earlier case cannot satisfy a
        // later one.
        CFWLGameInfoManager m;
        m.Initialize();
        sHandOff handOff(c.argument);
        ASSERT_EQ(m.PrepareGameInfo(), c.result) << platform::text::WideToUtf8(c.argument);
        if (c.result != ZP::kResultOk) continue;
        EXPECT_EQ(m.GetGameId(), c.id);
        EXPECT_EQ(m.GetField(kFieldFullClient), c.base + c.file);
        EXPECT_EQ(m.GetField(kFieldInstallBase), c.base);
        EXPECT_EQ(m.GetField(kFieldInstallFile), c.file);
        EXPECT_EQ(m.GetSiteCode(), c.site);
        EXPECT_EQ(m.GetMemberNo(), c.member);
        m.Finalize();
    }
    {
        // This uses the fixture's manager with no argument at all, as opposed to the empty-string
        // argument in the last case.
        sHandOff none;
        EXPECT_EQ(manager.PrepareGameInfo(), 0) << "no argument";
    }
}

TEST_F(ManagerTest, HandOffOf255CharactersIsParsedAnd256IsNot)
{
    const std::wstring head = L"GameId=g|InstallUrl=http://h/";
    // The head is 29 characters, so 221 'p's plus ".exe|" (5) make exactly 255. The tooLong line
    // below uses 222 'p's for 256.
    std::wstring fits = head + std::wstring(255 - head.size() - 5, L'p') + L".exe|";
    ASSERT_EQ(fits.size(), 255u);
    {
        sHandOff handOff(fits);
        EXPECT_EQ(manager.PrepareGameInfo(), ZP::kResultOk);
        // An accepted hand-off is kept whole as the game argument until a game information file
        // replaces it.
        EXPECT_EQ(manager.GetGameInfo()->GetWide(kGameArgument), fits);
    }
    std::wstring tooLong = head + std::wstring(256 - head.size() - 5, L'p') + L".exe|";
    CFWLGameInfoManager other;
    other.Initialize();
    sHandOff handOff(tooLong);
    // A 256-character hand-off is refused outright: the result is 0 and no game id is taken.
    EXPECT_EQ(other.PrepareGameInfo(), 0);
    EXPECT_EQ(other.GetGameId(), L"");
}

// The information file is fetched from the install base: "/dir/setup.exe" gives
// "/dir/GameInfo.dat". It is run as a script, and afterwards the hand-off's AuthCode overwrites
// the argument the script set.
TEST_F(ManagerTest, GameInfoFileRunsAndTheAuthCodeBecomesTheArgument)
{
    testsupport::TestHttpServer server;
    server.SetContent("/dir/GameInfo.dat", "gi = LauncherScriptObject:GetGameInfo()\n"
                                           "gi:SetServerURL('http://patch/')\n"
                                           "gi:SetArgument('from-file')\n");
    sHandOff handOff(L"GameId=g|InstallUrl=" + W(server.Url("/dir/setup.exe")) + L"|AuthCode=secret|");
    ASSERT_EQ(manager.PrepareGameInfo(), ZP::kResultOk);
    EXPECT_EQ(manager.PrepareGameInfoData(), ZP::kResultOk);
    CGameInfo* game = manager.GetGameInfo();
    EXPECT_TRUE(game->IsLoaded());
    EXPECT_EQ(game->GetWide(kGameServerURL), L"http://patch/");
    EXPECT_EQ(game->GetWide(kGameArgument), L"secret") << "the authentication code replaces the file's";
    // The info base URL is the install base, trailing '/' included.
    EXPECT_EQ(game->GetInfoBaseURL(), W(server.Url("/dir/")));
    EXPECT_TRUE(box->shown.empty());
}

TEST_F(ManagerTest, SiteCodeSchemeRetryMissingAuthCodeAndFailedDownload)
{
    testsupport::TestHttpServer server;
    server.SetContent("/dir/s_GameInfo.dat", "x = 1\n");
    server.SetContent("/dir/GameInfo.dat", "x = 2\n");
    std::string hostAndPort = server.Url("/").substr(7); // "127.0.0.1:PORT/"

    {
        // Site code: "<site>_GameInfo.dat"; a second call does not prefix it twice.
        CFWLGameInfoManager m;
        m.Initialize();
        sHandOff handOff(L"GameId=g|InstallUrl=" + W(server.Url("/dir/setup.exe")) +
                         L"|SiteCode=s|AuthCode=a|");
        ASSERT_EQ(m.PrepareGameInfo(), ZP::kResultOk);
        EXPECT_EQ(m.PrepareGameInfoData(), ZP::kResultOk);
        EXPECT_EQ(m.PrepareGameInfoData(), ZP::kResultOk);
        EXPECT_EQ(m.GetGameInfoFileName(), L"s_GameInfo.dat");
        EXPECT_GT(server.RequestCount("/dir/s_GameInfo.dat"), 0);
        // Once a site code is present, the plain file name is never asked for.
        EXPECT_EQ(server.RequestCount("/dir/GameInfo.dat"), 0);
        EXPECT_EQ(app.Global("x"), "1");
    }
    {
        // No scheme: the first try fails, the second has "http://" in front.
        CFWLGameInfoManager m;
        m.Initialize();
        sHandOff handOff(L"GameId=g|InstallUrl=" + W(hostAndPort) + L"dir/setup.exe|AuthCode=a|");
        ASSERT_EQ(m.PrepareGameInfo(), ZP::kResultOk);
        EXPECT_EQ(m.PrepareGameInfoData(), ZP::kResultOk);
        EXPECT_TRUE(m.GetGameInfo()->IsLoaded());
        EXPECT_TRUE(app.Logged(L"try once more to download GameInfoDataURL : http://" + W(hostAndPort) +
                               L"dir/GameInfo.dat"));
        EXPECT_EQ(app.Global("x"), "2");
    }
    {
        // No "AuthCode=": the player is told, the call fails, the argument keeps the hand-off.
        CFWLGameInfoManager m;
        m.Initialize();
        // The text ends in "AuthCode=a" with no closing '|'. By the parsing rule above, no auth
        // code is found.
        std::wstring text = L"GameId=g|InstallUrl=" + W(server.Url("/dir/setup.exe")) + L"|AuthCode=a";
        sHandOff handOff(text);
        ASSERT_EQ(m.PrepareGameInfo(), ZP::kResultOk);
        EXPECT_EQ(m.PrepareGameInfoData(), 0);
        ASSERT_EQ(box->shown.size(), 1u);
        EXPECT_EQ(box->shown[0], L"AuthCode Fail");
        // Because the download was refused, the argument is still the whole hand-off text.
        EXPECT_EQ(m.GetGameInfo()->GetWide(kGameArgument), text);
    }
    {
        // Nothing to download: the download's code; the record stays unloaded.
        CFWLGameInfoManager m;
        m.Initialize();
        sHandOff handOff(L"GameId=g|InstallUrl=" + W(server.Url("/missing/setup.exe")) + L"|AuthCode=a|");
        ASSERT_EQ(m.PrepareGameInfo(), ZP::kResultOk);
        // The missing file's HTTP status comes back as the manager's result.
        EXPECT_EQ(m.PrepareGameInfoData(), ZP::kErrorHttp404);
        EXPECT_FALSE(m.GetGameInfo()->IsLoaded());
        // Even though the download failed, the auth code has already replaced the argument.
        EXPECT_EQ(m.GetGameInfo()->GetWide(kGameArgument), L"a");
    }
}

TEST_F(ManagerTest, InstallRegistrationReadsOnlyPlainTexts)
{
    testsupport::RegistrySandbox sandbox;
    using platform::registry::sValue;
    // The install key is this root plus the game id ("SOFTWARE\\Quillmark\\vel"). The other names
    // are the value names read under that key.
    manager.SetRegistryName(kRegRootKey, L"SOFTWARE\\Quillmark");
    manager.SetRegistryName(kRegInstallDir, L"Install_Dir");
    manager.SetRegistryName(kRegPatcher, L"Patcher");
    manager.SetRegistryName(kRegArgument, L"Argument");
    {
        sHandOff handOff(L"GameId=vel|InstallUrl=http://h/setup.exe|");
        ASSERT_EQ(manager.PrepareGameInfo(), ZP::kResultOk);
    }
    EXPECT_EQ(manager.PrepareFromRegistry(), ZP::kErrorGameInstall) << "no key yet";

    platform::registry::Key key;
    ASSERT_TRUE(key.Create(platform::registry::eRoot::LocalMachine, L"SOFTWARE\\Quillmark\\vel"));
    ASSERT_TRUE(key.SetValue(L"Install_Dir", sValue::Text(L"/games/벨모라")));
    ASSERT_TRUE(key.SetValue(L"Patcher", sValue::Text(L"VelmoraPatcher")));
    // Install_Dir and Patcher are both required, but a missing Argument still succeeds and leaves
    // the field empty.
    EXPECT_EQ(manager.PrepareFromRegistry(), ZP::kResultOk) << "the argument is optional";
    EXPECT_EQ(manager.GetField(kFieldInstallDir), L"/games/벨모라");
    EXPECT_EQ(manager.GetPatcherName(), L"VelmoraPatcher");
    EXPECT_EQ(manager.GetField(kFieldRegArgument), L"");

    ASSERT_TRUE(key.SetValue(L"Argument", sValue::Text(L"-fast")));
    EXPECT_EQ(manager.PrepareFromRegistry(), ZP::kResultOk);
    EXPECT_EQ(manager.GetField(kFieldRegArgument), L"-fast");

    ASSERT_TRUE(
        key.SetValue(L"Install_Dir", sValue::Text(L"%HOME%/games", platform::registry::kTypeExpandSz)));
    // Both REG_EXPAND_SZ and a number under Install_Dir make the read fail with 0 instead of being
    // converted.
    EXPECT_EQ(manager.PrepareFromRegistry(), 0) << "an expandable text is not a plain text";
    ASSERT_TRUE(key.SetValue(L"Install_Dir", sValue::Number(7)));
    EXPECT_EQ(manager.PrepareFromRegistry(), 0);

    // Another root from the script takes effect from the next read.
    platform::registry::Key other;
    ASSERT_TRUE(other.Create(platform::registry::eRoot::LocalMachine, L"SOFTWARE\\Other\\vel"));
    ASSERT_TRUE(other.SetValue(L"Install_Dir", sValue::Text(L"/other")));
    ASSERT_TRUE(other.SetValue(L"Patcher", sValue::Text(L"P")));
    // The call returns 1 when it accepts a root. A 256-character root and a null pointer both
    // return 0, and "SOFTWARE\\Other" stays in effect for the read below.
    EXPECT_EQ(manager.SetRegistryRootKey_Root("SOFTWARE\\Other"), 1u);
    EXPECT_EQ(manager.SetRegistryRootKey_Root(std::string(256, 'k').c_str()), 0u);
    EXPECT_EQ(manager.SetRegistryRootKey_Root(nullptr), 0u);
    EXPECT_EQ(manager.PrepareFromRegistry(), ZP::kResultOk);
    EXPECT_EQ(manager.GetField(kFieldInstallDir), L"/other");
}
