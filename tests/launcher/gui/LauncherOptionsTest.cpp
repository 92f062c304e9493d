#include "launcher/gui/LauncherOptions.h"
#include "launcher/gui/CreateShortcut.h"
#include "launcher/gui/DefaultGUISetup.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/RegistryStore.h"
#include "platform/shell/Shortcut.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/TempDir.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The desktop file an internet shortcut of that name becomes on this system.
std::wstring UrlEntry(const std::wstring& name)
{
    return platform::shell::ShortcutFileName(name + L".url", platform::shell::eShortcutKind::Url);
}

using platform::registry::eRoot;

class CRecordingHook : public IOptionHook
{
public:
    int RunOptionHook(uint32_t index, bool checked) override
    {
        calls.emplace_back(index, checked);
        return index < 3 ? result : 14003;
    }
    int result = ZP::kResultOk;
    std::vector<std::pair<uint32_t, bool>> calls;
};

class LauncherOptions : public ::testing::Test
{
protected:
    LauncherOptions() : options(nullptr, &setup, &hook) { options.SetDesktopFolder(desktop.Path()); }

    std::wstring StartPage()
    {
        platform::registry::Key key;
        platform::registry::sValue value;
        if (!key.Open(eRoot::CurrentUser, L"Software\\Microsoft\\Internet Explorer\\Main") ||
            !key.GetValue(L"Start Page", value))
            return L"<none>";
        return value.AsText();
    }

    testsupport::RegistrySandbox registry;
    testsupport::TempDir desktop;
    CDefaultGUISetup setup;
    CRecordingHook hook;
    CLauncherOptions options;
};
} // namespace

TEST_F(LauncherOptions, DesktopShortcutIsALinkEntryToTheShortcutAddress)
{
    EXPECT_EQ(options.DoOption(0, false), ZP::kResultOk);
    EXPECT_FALSE(platform::fs::Exists(desktop.Join(UrlEntry(L"벨모라"))));

    EXPECT_EQ(options.DoOption(0, true), ZP::kResultOk);
#ifdef _WIN32
    EXPECT_NE(desktop.ReadFile(UrlEntry(L"벨모라")).find("URL=https://www.velmora.example/\r\n"),
              std::string::npos);
#else
    EXPECT_EQ(desktop.ReadFile(UrlEntry(L"벨모라")),
              "[Desktop Entry]\nVersion=1.0\nType=Link\nName=벨모라\n"
              "URL=https://www.velmora.example/\nIcon=VelmoraLauncher\n");
#endif

    setup.SetShortcutURL("http://portal.example/velmora");
    setup.SetShortcutName("");
    EXPECT_EQ(options.DoOption(0, true), ZP::kResultOk);
    EXPECT_NE(desktop.ReadFile(UrlEntry(L"Velmora")).find("URL=http://portal.example/velmora"),
              std::string::npos);

    // No desktop folder: the option fails.
    options.SetDesktopFolder(desktop.Join(L"missing"));
    EXPECT_EQ(options.DoOption(0, true), 0);
    EXPECT_EQ(hook.calls.size(), 4u);
}

TEST_F(LauncherOptions, StartPageIsWrittenOnlyIntoAnExistingKey)
{
    // Under Windows the key lives in the user's own registry, where an earlier run may have left
    // it: the test starts without it and leaves none behind.
    constexpr const wchar_t* kMain = L"Software\\Microsoft\\Internet Explorer\\Main";
    auto removeKey = []
    {
        platform::registry::Key leftover;
        if (leftover.Open(eRoot::CurrentUser, kMain, platform::registry::eAccess::Write))
            leftover.DeleteTree();
    };
    removeKey();
    testsupport::OnScopeExit cleanUp(removeKey);
    EXPECT_EQ(options.DoOption(1, true), 0);
    platform::registry::Key key;
    EXPECT_FALSE(key.Open(eRoot::CurrentUser, L"Software\\Microsoft\\Internet Explorer\\Main"));

    ASSERT_TRUE(key.Create(eRoot::CurrentUser, L"Software\\Microsoft\\Internet Explorer\\Main"));
    key.Close();
    EXPECT_EQ(options.DoOption(1, false), ZP::kResultOk);
    EXPECT_EQ(StartPage(), L"<none>");
    setup.SetIEStartPage("http://portal.example/");
    EXPECT_EQ(options.DoOption(1, true), ZP::kResultOk);
    EXPECT_EQ(StartPage(), L"http://portal.example/");
}

TEST_F(LauncherOptions, EveryOptionRunsTheScriptHookFirst)
{
    EXPECT_EQ(options.DoOption(2, true), ZP::kResultOk);
    EXPECT_EQ(options.DoOption(3, true), 14003);
    hook.result = 0;
    EXPECT_EQ(options.DoOption(0, true), 0);
    EXPECT_FALSE(platform::fs::Exists(desktop.Join(UrlEntry(L"벨모라")))); // a failing hook stops the option
    EXPECT_EQ(hook.calls, (std::vector<std::pair<uint32_t, bool>>{{2, true}, {3, true}, {0, true}}));
}

TEST(CreateShortcut, ProgramEntryQuotesItsPath)
{
    testsupport::TempDir dir;
    ICreateShortcut shortcut;
    shortcut.SetArguments(L"--auth X");
    shortcut.SetWorkingDirectory(L"/games/my game");
    ASSERT_TRUE(shortcut.Create(kShortcutFile, L"/games/my game/run.sh", dir.Join(L"Game.lnk").c_str()));
#ifdef _WIN32
    // A shell link: binary, written by the system's own shell object.
    EXPECT_FALSE(dir.ReadFile(L"Game.lnk").empty());
#else
    const std::string entry = dir.ReadFile(L"Game.desktop");
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Exec=\"/games/my game/run.sh\" --auth X\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Path=/games/my game\n"), std::string::npos) << entry;
#endif
    EXPECT_FALSE(shortcut.Create(7, L"x", dir.Join(L"x.desktop").c_str()));
}
