// The launcher program's script host: the hand-off getters and the game information manager, the
// GUI setup and the window as the script reaches them, shortcuts, the version name and the install
// dialog.
#include "launcher/app/GUISetupAccess.h"
#include "launcher/gui/CurrentResourceModule.h"
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/process/WindowsOSVersion.h"
#include "launcher/script/FernwayLauncherGlobalFunction.h"
#include "launcher/script/FernwayLauncherScript.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/HeadlessBackend.h"
#include "tests/support/RecordingLauncherGUI.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/TempDir.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// Runs Lua scripts through CFernwayLauncherScript in a test app and checks the globals, alerts and
// log lines they leave, plus what reached the recording manager, setup and window objects. A test
// fills the manager and setup, then calls Run with script text. Some scripts start with the UTF-8
// byte-order mark so their literals are read as UTF-8, and Korean text comes back unchanged. The
// install dialog tests replace the script's global function object through a CreateGlobalFunction
// override. The headless dialog test loads a resource module and makes a resource manager current
// before any dialog runs, and releases both afterwards.
constexpr const char* kBom = "\xEF\xBB\xBF";

// Writes straight into the inherited m_fields map, so a later SetField for the same field replaces
// the earlier value.
class CHandOffManager : public CFWLGameInfoManager
{
public:
    void SetField(eGameField field, const std::wstring& value) { m_fields[field] = value; }
};

// Keeps only the last text per field, so texts.size() counts the distinct fields the script
// touched. fontSize starts at 8, so reading 11 proves SetDefaultFontSize arrived.
class CRecordingSetup : public IGUISetupSettings
{
public:
    void SetSetupText(eGUISetupText field, const std::wstring& text) override { texts[field] = text; }
    void SetDefaultFontSize(int size) override { fontSize = size; }
    std::map<eGUISetupText, std::wstring> texts;
    int fontSize = 8;
};

// The host with a window, a manager and (when setup is given) a GUI setup.
class CFernwayApp : public testsupport::CScriptTestAppOf<CFernwayLauncherScript>, public IGUISetupProvider
{
public:
    CFWLauncherGUI* GetLauncherGUI() override { return &window; }
    // When withManager is false, the script sees nil from GetGameInfoManager, and GetGameID then
    // yields an empty string rather than an alert.
    CGameInfoManagerBase* GetGameInfoManager() override { return withManager ? &manager : nullptr; }
    IGUISetupSettings* GetGUISetupSettings() override { return withSetup ? &setup : nullptr; }

    testsupport::CRecordingLauncherGUI window;
    CHandOffManager manager;
    CRecordingSetup setup;
    bool withManager = true;
    bool withSetup = true;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string. It is marked
// maybe_unused because only the non-Windows branch calls it.
[[maybe_unused]] std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
} // namespace

TEST(FernwayScript, HandOffGettersAndTheRegistryRootKey)
{
    CFernwayApp app;
    ASSERT_EQ(app.m_initialized, ZP::kResultOk);
    app.manager.SetField(kFieldGameId, L"vel");
    app.manager.SetField(kFieldInstallBase, L"http://portal/setup/");
    app.manager.SetField(kFieldInstallFile, L"VelmoraSetup.exe");
    app.manager.SetField(kFieldInstallDir, L"/games/벨모라");
    app.manager.SetField(kFieldPatcher, L"Patcher");
    app.manager.SetField(kFieldRegArgument, L"-fast");
    app.manager.SetRegistryName(kRegRootKey, L"SOFTWARE\\Quillmark");
    // In the C++ source '\\\\' becomes '\\' in Lua, which Lua reads as one backslash, so root2
    // compares against SOFTWARE\Other.
    app.Run(std::string(kBom) +
            "local s = LauncherScriptObject\n"
            "id, base, file = s:GetGameID(), s:GetGameInstallURL(), s:GetGameInstallFile()\n"
            "dir, patcher, arg, root = s:GetClientPath(), s:GetClientPatcherName(), s:GetClientArgument(), "
            "s:GetRegistryRootKey()\n"
            "set = s:GetGameInfoManager():SetRegistryRootKey_Root('SOFTWARE\\\\Other')\n"
            "root2 = s:GetRegistryRootKey()\n");
    EXPECT_EQ(app.alerts, std::vector<std::string>{});
    EXPECT_EQ(app.Global("id"), "vel");
    EXPECT_EQ(app.Global("base"), "http://portal/setup/");
    EXPECT_EQ(app.Global("file"), "VelmoraSetup.exe");
    EXPECT_EQ(app.Global("dir"), "/games/벨모라");
    EXPECT_EQ(app.Global("patcher"), "Patcher");
    EXPECT_EQ(app.Global("arg"), "-fast");
    EXPECT_EQ(app.Global("root"), "SOFTWARE\\Quillmark");
    // The root-key setter reports success as the number 1, and the next GetRegistryRootKey already
    // sees the new key.
    EXPECT_EQ(app.Global("set"), "1");
    EXPECT_EQ(app.Global("root2"), "SOFTWARE\\Other");

    // The same app runs again with both providers off: both getters give nil, and the hand-off
    // getter gives an empty string.
    app.withManager = false;
    app.withSetup = false;
    app.Run("manager = LauncherScriptObject:GetGameInfoManager()\n"
            "setup = LauncherScriptObject:GetLauncherGUISetup()\n"
            "id = LauncherScriptObject:GetGameID()\n");
    EXPECT_EQ(app.Global("manager"), "nil");
    EXPECT_EQ(app.Global("setup"), "nil");
    EXPECT_EQ(app.Global("id"), "");
}

TEST(FernwayScript, GuiSetupAndWindowReceiveConvertedTexts)
{
    CFernwayApp app;
    // SetImageForGameArea is called but reaches no setup text, which is why exactly three texts
    // are expected.
    app.Run(std::string(kBom) + "local setup = LauncherScriptObject:GetLauncherGUISetup()\n"
                                "setup:SetImageForGameArea('game.bmp')\n"
                                "setup:SetCheckBoxText_01('바로가기')\n"
                                "setup:SetShortcutURL('http://portal/velmora')\n"
                                "setup:SetNoticeURL('http://portal/notice')\n"
                                "setup:SetDefaultFontSize(11)\n"
                                "local gui = LauncherScriptObject:GetLauncherGUI()\n"
                                "gui:SetPosition_TotalFileProgress(30)\n"
                                "gui:SetPosition_CurrentFileProgress(70)\n"
                                "gui:SetText_StatusText('패치 중')\n"
                                "gui:SetText_FileText('Data/a.pak')\n"
                                "gui:SetText_CheckBox(1, '시작페이지')\n"
                                "gui:SetCheck_CheckBox(2, true)\n");
    EXPECT_EQ(app.alerts, std::vector<std::string>{});
    EXPECT_EQ(app.setup.texts.size(), 3u) << "SetImageForGameArea changes nothing";
    EXPECT_EQ(app.setup.texts[kSetupCheckBoxText01], L"바로가기");
    EXPECT_EQ(app.setup.texts[kSetupShortcutURL], L"http://portal/velmora");
    EXPECT_EQ(app.setup.texts[kSetupNoticeURL], L"http://portal/notice");
    EXPECT_EQ(app.setup.fontSize, 11);
    // Progress bar index 0 takes the total-file position and index 1 the current-file position.
    // Text slots 1 and 2 hold the status and file texts, and the check box index passes through as
    // given.
    EXPECT_EQ(app.window.bars[0], std::vector<int>{30});
    EXPECT_EQ(app.window.bars[1], std::vector<int>{70});
    EXPECT_EQ(app.window.texts[1], std::vector<std::wstring>{L"패치 중"});
    EXPECT_EQ(app.window.texts[2], std::vector<std::wstring>{L"Data/a.pak"});
    EXPECT_EQ(app.window.checkTexts[1], L"시작페이지");
    EXPECT_TRUE(app.window.checks[2]);
}

TEST(FernwayScript, ShortcutsAreDesktopEntries)
{
    testsupport::TempDir dir;
    // HOME points at the temp folder and XDG_CONFIG_HOME is unset, so a bare shortcut name is
    // expected under HOME/Desktop, which is created here.
    testsupport::ScopedEnv home("HOME", dir.NativePath());
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    fs::create_directories(fs::path(dir.NativePath()) / "Desktop");
    const std::string links = dir.NativePath() + "/links";
    fs::create_directories(links);
    CFernwayApp app;
    app.Run(std::string(kBom) + testsupport::kGlobalFunctionPrelude +
            "file_ok = gf:CreateFileShortcut('/opt/velmora/My Game', '" + links +
            "/Game.lnk', '/opt/velmora/icon.png', 0)\n"
            "url_ok = gf:CreateURLShortcut('http://portal/velmora?a=1', '벨모라.url', '', 0)\n"
            "bad = gf:CreateURLShortcut('http://portal', '" +
            links + "/missing/x.url', '', 0)\n");
    EXPECT_EQ(app.alerts, std::vector<std::string>{});
    EXPECT_EQ(app.Global("file_ok"), "true");
    EXPECT_EQ(app.Global("url_ok"), "true");
    EXPECT_EQ(app.Global("bad"), "false");
    EXPECT_TRUE(app.Logged(L"CFernwayLauncherGlobalFunction::CreateURLShortcut, Line : 274"));
    EXPECT_TRUE(app.Logged(ZP::GetMessageText(ZP::kErrorFileCreate))) << "the cause, not a bare failure";

#ifdef _WIN32
    // Shell links and internet shortcuts; a bare name goes to the user's own desktop (not HOME's).
    EXPECT_TRUE(fs::is_regular_file(links + "/Game.lnk"));
    // On Windows a bare name goes to the real desktop, so the file is read back and then removed
    // so that repeated runs leave nothing behind.
    const std::wstring onDesktop = platform::fs::DesktopDirectory() + L"\\벨모라.url";
    std::string url;
    {
        platform::fs::File f;
        char buf[512];
        int64_t n = 0;
        // At most 512 bytes are read; a failed open or read leaves n at 0 and url empty, so the
        // find below fails with the empty text shown.
        if (f.Open(onDesktop, platform::fs::eOpenMode::Read)) n = f.Read(buf, sizeof(buf));
        url.assign(buf, n > 0 ? size_t(n) : 0);
    }
    platform::fs::RemoveFile(onDesktop);
    EXPECT_NE(url.find("URL=http://portal/velmora?a=1\r\n"), std::string::npos) << url;
#else
    // Outside Windows the ".lnk" name becomes a ".desktop" entry. Exec is quoted because the
    // program path contains a space.
    std::string file = Slurp(links + "/Game.desktop");
    EXPECT_NE(file.find("Type=Application\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Exec=\"/opt/velmora/My Game\"\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Icon=/opt/velmora/icon.png\n"), std::string::npos) << file;
    std::string url = Slurp(fs::path(dir.NativePath()) / "Desktop" / "벨모라.desktop");
    EXPECT_NE(url.find("Type=Link\n"), std::string::npos) << url;
    EXPECT_NE(url.find("URL=http://portal/velmora?a=1\n"), std::string::npos) << url;
    EXPECT_NE(url.find("Name=벨모라\n"), std::string::npos) << url;
#endif
}

TEST(FernwayScript, VersionNamesFromTheSystemRecord)
{
    using platform::sysinfo::sSystemVersion;
    // Each record goes through Classify and IndexName. With major 5 and minor 2, the suite mask
    // and serverR2 choose between three names. ntFamily false gives UnknownWindows even with
    // numbers that would name Windows 7.
    struct
    {
        sSystemVersion version;
        const char* name;
    } cases[] = {
        {{.ntFamily = true, .major = 6, .minor = 1, .productType = 1}, "Windows7"},
        {{.ntFamily = true, .major = 6, .minor = 1, .productType = 3}, "WindowsServer2008R2"},
        {{.ntFamily = true, .major = 6, .minor = 2, .productType = 1}, "Windows8"},
        {{.ntFamily = true, .major = 6, .minor = 2, .productType = 3}, "UnknownWindows"},
        {{.ntFamily = true, .major = 10, .minor = 0, .productType = 1}, "UnknownWindows"},
        {{.ntFamily = true, .major = 5, .minor = 2, .suiteMask = 0x4000}, "WindowsServer2003"},
        {{.ntFamily = true, .major = 5, .minor = 2, .suiteMask = 0x4002}, "WindowsXPProx64"},
        {{.ntFamily = true, .major = 5, .minor = 2, .serverR2 = true}, "WindowsServer2003R2"},
        {{.ntFamily = false, .major = 6, .minor = 1, .productType = 1}, "UnknownWindows"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(IWindowsOSVersion::IndexName(IWindowsOSVersion::Classify(c.version)), c.name)
            << c.version.major << "." << c.version.minor;

    // This system is not of that family, whatever its kernel's numbers.
    CFernwayApp app;
    // The script call classifies the running system's own record, so this run expects
    // UnknownWindows. It also expects the raw version numbers to be logged before the name.
    app.Run(std::string(testsupport::kGlobalFunctionPrelude) + "name = gf:GetWindowsOSVersionString()\n");
    EXPECT_EQ(app.Global("name"), "UnknownWindows");
    EXPECT_TRUE(app.Logged(L"Current Windows Version : Major("));
    EXPECT_TRUE(app.Logged(L"GetWindowsOSVersionString : UnknownWindows"));
}

namespace
{
// An install dialog that agrees with a folder of the test's choosing and flips the options.
class CAgreeingGlobalFunction : public CFernwayLauncherGlobalFunction
{
public:
    // These are static because the script creates the object itself and the test has no handle to
    // it; the test steers the dialog and inspects it only through these statics.
    static inline std::wstring folder;
    static inline sInstallDialogRequest seen;

protected:
    bool RunInstallDialog(sInstallDialogRequest& request) override
    {
        // The request is copied before it is changed, so seen holds what the launcher sent in. An
        // empty folder declines the dialog, and the script then gets nil.
        seen = request;
        if (folder.empty()) return false;
        request.folder = folder;
        // Inverting every option lets the test check both directions: window check 0 goes in true
        // and comes back false, and check 1 goes from false to true.
        for (bool& option : request.options)
            option = !option;
        return true;
    }
};

class CAgreeingScript : public CFernwayLauncherScript
{
protected:
    // Every gf the script obtains is therefore a CAgreeingGlobalFunction.
    std::unique_ptr<CGlobalFunctionForScript> CreateGlobalFunction() override
    {
        return std::make_unique<CAgreeingGlobalFunction>();
    }
};

class CDialogApp : public testsupport::CScriptTestAppOf<CAgreeingScript>
{
public:
    CFWLauncherGUI* GetLauncherGUI() override { return &window; }
    CGameInfoManagerBase* GetGameInfoManager() override { return &manager; }
    testsupport::CRecordingLauncherGUI window;
    CHandOffManager manager;
};
} // namespace

TEST(FernwayScript, InstallDialogCreatesTheChosenFolderAndHandsBackTheOptions)
{
    testsupport::TempDir dir;
    CDialogApp app;
    app.manager.SetRegistryName(kRegProduct, L"Velmora");
    app.manager.SetField(kFieldGameId, L"vel");
    // A set check box here must appear as options[0] in the request the dialog sees.
    app.window.checks[0] = true;

    CAgreeingGlobalFunction::folder = dir.Path() + L"/Games/Velmora/vel";
    // The first call passes nil as the terms text and expects nil without reaching the dialog. The
    // second call passes 1048576 bytes and a terms URL, and the dialog agrees with the chosen
    // folder.
    app.Run(std::string(testsupport::kGlobalFunctionPrelude) +
            "nothing = gf:ShowSelectPath_Terms_Dialog('/games', 100, nil)\n"
            "chosen = gf:ShowSelectPath_Terms_Dialog('/games', 1048576, 'http://portal/terms')\n");
    EXPECT_EQ(app.Global("nothing"), "nil") << "a missing text shows no dialog";
    EXPECT_EQ(app.Global("chosen"), platform::text::WideToUtf8(CAgreeingGlobalFunction::folder));
    // Agreeing makes the launcher create the chosen folder, including its missing parents.
    EXPECT_TRUE(fs::is_directory(fs::path(platform::text::WideToUtf8(CAgreeingGlobalFunction::folder))));
    // The suggested suffix joins the product registry name and the game id with a backslash:
    // "Velmora" + "\\" + "vel".
    EXPECT_EQ(CAgreeingGlobalFunction::seen.folderSuffix, L"Velmora\\vel");
    EXPECT_EQ(CAgreeingGlobalFunction::seen.requiredBytes, 1048576u);
    EXPECT_EQ(CAgreeingGlobalFunction::seen.termsSource, L"http://portal/terms");
    EXPECT_TRUE(CAgreeingGlobalFunction::seen.options[0]) << "the window's check boxes go into the dialog";
    EXPECT_FALSE(app.window.checks[0]) << "and the dialog's come back";
    EXPECT_TRUE(app.window.checks[1]);

    // With an empty folder the dialog declines, and the script receives nil.
    CAgreeingGlobalFunction::folder.clear();
    app.Run(std::string(testsupport::kGlobalFunctionPrelude) +
            "cancelled = gf:ShowSelectPath_Terms_Dialog('/games', 1, 'terms')\n");
    EXPECT_EQ(app.Global("cancelled"), "nil");
}

namespace
{
// The real dialog over a launcher window on the headless back end: nobody clicks, the environment
// answers for the player.
class CHeadlessWindowApp : public testsupport::CScriptTestAppOf<CFernwayLauncherScript>
{
public:
    CFWLauncherGUI* GetLauncherGUI() override { return &window; }
    CGameInfoManagerBase* GetGameInfoManager() override { return &manager; }

    // out is declared before window, so it is built first and closed by fclose only after the
    // window that writes to it is destroyed.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out{std::tmpfile(), &std::fclose};
    CFWLauncherDialog window{std::make_shared<platform::ui::CHeadlessBackend>(out.get(), false)};
    CHandOffManager manager;
};
} // namespace

TEST(FernwayScript, InstallDialogWithoutAPlayerAgreesOnlyWhenTheHeadlessAnswerIsYes)
{
    testsupport::TempDir dir;
    // The real dialog needs the resource module from the build folder and a current resource
    // manager filled with the default ids.
    ASSERT_TRUE(SetResourceModule(platform::text::Utf8ToWide(testsupport::BinaryDir() + "/FWLDRS.dll")));
    CCustomResourceManager resources;
    FillDefaultResourceIds(resources);
    SetCurrentResourceManager(&resources);
    // Each answer gets a fresh environment value and a fresh app. The test treats "6" as agreement
    // and "7" as refusal; only agreement returns the folder and creates it.
    for (const char* answer : {"6", "7"})
    {
        testsupport::ScopedEnv env("VELMORA_HEADLESS_ANSWER", answer);
        CHeadlessWindowApp app;
        const std::string folder = dir.NativePath() + "/Games/" + answer;
        app.Run(std::string(testsupport::kGlobalFunctionPrelude) +
                "chosen = gf:ShowSelectPath_Terms_Dialog('" + folder + "', 1024, '')\n");
        const bool yes = std::string(answer) == "6";
        EXPECT_EQ(app.Global("chosen"), yes ? folder : "nil") << answer;
        EXPECT_EQ(fs::is_directory(folder), yes) << answer;
    }
    // The current manager is cleared before the local resources object goes out of scope.
    SetCurrentResourceManager(nullptr);
    ReleaseResourceModule();
}
