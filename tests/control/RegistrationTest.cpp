// Registering writes the browsers' host manifests, the scheme handler's desktop entry, its
// association and the control's location; unregistering takes exactly that away again.
#include "control/SchemeUrl.h"
#include "platform/process/Process.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/TextCodec.h"
#include "tests/control/ControlInstall.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::CControlInstall;
namespace stdfs = std::filesystem;

namespace
{

// The control records its own location as the default value of this key's InprocServer32 subkey.
const char* const kClassKey = "Software\\Classes\\CLSID\\{5B0D3C71-8A4E-4F2B-9C6D-2E7A1F40B9D3}";

// Lists paths relative to folder, sorted, with a slash after each directory, so whole trees can be
// compared. An absent folder gives an empty list.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    if (!stdfs::exists(folder)) return files;
    for (const auto& entry : stdfs::recursive_directory_iterator(folder))
        files.push_back(stdfs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
    std::sort(files.begin(), files.end());
    return files;
}

// Gives an empty string when the key or its default value is missing, so an unregistered root
// reads as L"".
std::wstring RegisteredLocation(platform::registry::eRoot root)
{
    platform::registry::Key key;
    platform::registry::sValue value;
    std::wstring path = platform::text::Utf8ToWide(std::string(kClassKey) + "\\InprocServer32");
    if (!key.Open(root, path) || !key.GetValue(L"", value)) return {};
    return value.AsText();
}

int Shell(const std::string& commandLine, std::string* err = nullptr)
{
    // No output buffer is passed; only standard error is kept, when err is given, along with the
    // exit status.
    return testsupport::RunCommand(commandLine, nullptr, err);
}

// These run the control through the shell with a shell-script launcher beside it and look at the
// freedesktop files; the registry's counterpart is below and in RegistrationKeysTest.
#ifdef _WIN32
#define SKIP_WITHOUT_FREEDESKTOP() GTEST_SKIP() << "freedesktop files and a shell-script launcher: Linux only"
#else
// A no-op statement, so the macro can be written with a trailing semicolon on every platform.
#define SKIP_WITHOUT_FREEDESKTOP() static_cast<void>(0)
#endif

} // namespace

TEST(Registration, TargetFolderGetsManifestsEntryAndAssociationAndLosesThemAgain)
{
    SKIP_WITHOUT_FREEDESKTOP();
    testsupport::RegistrySandbox registry;
    CControlInstall install;
    testsupport::TempDir target;
    // Single quotes let the shell pass a path containing spaces as one word.
    const std::string quoted = "'" + install.Control() + "'";

    // With --target, every file goes below the given folder instead of the user's own folders.
    ASSERT_EQ(Shell(quoted + " --register --user --target '" + target.NativePath() + "'"), 0);
    // The seven entries are three folders, the two manifests, the desktop entry and mimeapps.list.
    // The two manifest folders differ in capitals and hyphen.
    EXPECT_EQ(FilesBelow(target.NativePath()),
              (std::vector<std::string>{
                  "NativeMessagingHosts/", "NativeMessagingHosts/com.velmora.launch_control.json",
                  "applications/", "applications/velmora-launch.desktop", "mimeapps.list",
                  "native-messaging-hosts/", "native-messaging-hosts/com.velmora.launch_control.json"}));
    const std::string chromium = target.ReadFile(L"NativeMessagingHosts/com.velmora.launch_control.json");
    EXPECT_NE(chromium.find("\"path\": \"" + install.Control() + "\""), std::string::npos) << chromium;
    EXPECT_NE(
        chromium.find("\"allowed_origins\": [\"chrome-extension://lcbmkngeeajnhhohijfdjaobgonickhh/\"]"),
        std::string::npos);
    EXPECT_NE(chromium.find("\"type\": \"stdio\""), std::string::npos);
    const std::string firefox = target.ReadFile(L"native-messaging-hosts/com.velmora.launch_control.json");
    EXPECT_NE(firefox.find("\"allowed_extensions\": [\"launch-control@velmora.example\"]"),
              std::string::npos);
    const std::string entry = target.ReadFile(L"applications/velmora-launch.desktop");
    // Exec quotes the control's path and passes the address after --url through %u, the desktop
    // entry's placeholder for one URL.
    EXPECT_NE(entry.find("\nExec=\"" + install.Control() + "\" --url %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/velmora-launch;\n"), std::string::npos);
    EXPECT_EQ(target.ReadFile(L"mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/velmora-launch=velmora-launch.desktop\n");
    // A user registration records the control's location only under CurrentUser.
    EXPECT_EQ(RegisteredLocation(platform::registry::eRoot::CurrentUser),
              platform::text::Utf8ToWide(install.Control()));
    EXPECT_EQ(RegisteredLocation(platform::registry::eRoot::LocalMachine), L"");

    // Registering again changes nothing; unregistering leaves the folder as it was.
    ASSERT_EQ(Shell(quoted + " --register --user --target '" + target.NativePath() + "'"), 0);
    // A second registration leaves the same seven entries, so nothing is duplicated.
    EXPECT_EQ(FilesBelow(target.NativePath()).size(), 7u);
    ASSERT_EQ(Shell(quoted + " --unregister --user --target '" + target.NativePath() + "'"), 0);
    EXPECT_EQ(FilesBelow(target.NativePath()), std::vector<std::string>{});
    EXPECT_EQ(RegisteredLocation(platform::registry::eRoot::CurrentUser), L"");
    platform::registry::Key classes;
    // The CLSID key itself survives unregistering; only the control's own class key goes.
    EXPECT_TRUE(classes.Open(platform::registry::eRoot::CurrentUser, L"Software\\Classes\\CLSID"));
}

TEST(Registration, UserFoldersKeepWhatWasThereBefore)
{
    SKIP_WITHOUT_FREEDESKTOP();
    testsupport::RegistrySandbox registry;
    CControlInstall install;
    testsupport::TempDir home;
    // HOME and both XDG folders point into a temporary home, so the registration writes there
    // rather than into the real account.
    testsupport::ScopedEnv homeEnv("HOME", home.NativePath());
    testsupport::ScopedEnv configEnv("XDG_CONFIG_HOME", home.NativePath() + "/config");
    testsupport::ScopedEnv dataEnv("XDG_DATA_HOME", home.NativePath() + "/data");
    // The existing association file has an older handler for the scheme, plus unrelated lines in
    // two sections.
    const std::string before =
        "[Default Applications]\ntext/html=browser.desktop\n"
        "x-scheme-handler/velmora-launch=old.desktop\n[Added Associations]\nimage/png=viewer.desktop\n";
    home.WriteFile(L"config/mimeapps.list", before);
    home.WriteFile(L"data/applications/browser.desktop", "[Desktop Entry]\n");
    // The tree before registering, kept for comparison after unregistering.
    const std::vector<std::string> files = FilesBelow(home.NativePath());

    ASSERT_EQ(Shell("'" + install.Control() + "' --register --user"), 0);
    // Without --target, the manifests go under the config folder and under .mozilla in HOME, and
    // the desktop entry goes under the data folder.
    EXPECT_TRUE(stdfs::exists(home.NativePath() +
                              "/config/chromium/NativeMessagingHosts/com.velmora.launch_control.json"));
    EXPECT_TRUE(stdfs::exists(home.NativePath() +
                              "/.mozilla/native-messaging-hosts/com.velmora.launch_control.json"));
    EXPECT_TRUE(stdfs::exists(home.NativePath() + "/data/applications/velmora-launch.desktop"));
    // Registering puts its own association first in Default Applications, replacing the old
    // handler line, and keeps every other line and section in order.
    EXPECT_EQ(home.ReadFile(L"config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/velmora-launch=velmora-launch.desktop\n"
              "text/html=browser.desktop\n[Added Associations]\nimage/png=viewer.desktop\n");

    ASSERT_EQ(Shell("'" + install.Control() + "' --unregister --user"), 0);
    // The same files exist as before, so only files the registration created were deleted.
    EXPECT_EQ(FilesBelow(home.NativePath()), files);
    // The association the registration replaced is not brought back; everything else is as before.
    EXPECT_EQ(home.ReadFile(L"config/mimeapps.list"),
              "[Default Applications]\ntext/html=browser.desktop\n[Added "
              "Associations]\nimage/png=viewer.desktop\n");
}

TEST(Registration, TheRegisteredLocationDecidesWhereTheLauncherIs)
{
    SKIP_WITHOUT_FREEDESKTOP();
    testsupport::RegistrySandbox registry;
    CControlInstall registered;
    CControlInstall other;
    testsupport::TempDir target;
    // Only this copy is registered; the other copy is used purely to run the control.
    ASSERT_EQ(Shell("'" + registered.Control() + "' --register --target '" + target.NativePath() + "'"), 0);

    // Any copy of the control starts the launcher beside the registered one, here through the
    // scheme handler: as the desktop entry starts it and as the registry's handler key does.
    const std::string url = "velmora-launch:GameId%3Dg%7CInstallUrl%3Dhttp%3A%2F%2F127.0.0.1%2Fx%7C";
    // Covers both the --url form and a bare address as the only argument.
    for (const char* form : {"--url ", ""})
    {
        SCOPED_TRACE(form);
        // Removing the record first means each round checks only its own launch.
        stdfs::remove(registered.Folder().NativePath() + "/launched.txt");
        // DISPLAY is unset so the run is headless.
        EXPECT_EQ(Shell("env -u DISPLAY '" + other.Control() + "' " + form + "'" + url + "'"), 0);
        std::string arguments;
        ASSERT_TRUE(registered.WaitForLaunch(arguments));
        EXPECT_EQ(arguments, "GameId=g|InstallUrl=http://127.0.0.1/x|\n");
        // The unregistered copy's own folder never sees a launch.
        EXPECT_FALSE(other.Launched());
    }

    // A refused address starts nothing and says why.
    std::string err;
    // %20--x puts a space and an option-like word inside GameId. The control refuses it with a
    // nonzero status and says refused on standard error.
    EXPECT_NE(
        Shell("env -u DISPLAY '" + other.Control() + "' --url 'velmora-launch:GameId%3Dg%20--x%7C'", &err),
        0);
    EXPECT_NE(err.find("refused"), std::string::npos) << err;

    ASSERT_EQ(Shell("'" + registered.Control() + "' --unregister --target '" + target.NativePath() + "'"), 0);
    EXPECT_EQ(FilesBelow(target.NativePath()), std::vector<std::string>{});
}

TEST(Registration, TheDesktopOpensSchemeAddressesWithTheControl)
{
    SKIP_WITHOUT_FREEDESKTOP();
    // Skipped where the gio opener is not installed at /usr/bin/gio.
    if (!stdfs::exists("/usr/bin/gio")) GTEST_SKIP() << "gio is not installed";
    testsupport::RegistrySandbox registry;
    CControlInstall install;
    testsupport::TempDir home;
    testsupport::ScopedEnv homeEnv("HOME", home.NativePath());
    testsupport::ScopedEnv configEnv("XDG_CONFIG_HOME", home.NativePath() + "/config");
    testsupport::ScopedEnv dataEnv("XDG_DATA_HOME", home.NativePath() + "/data");
    ASSERT_EQ(Shell("'" + install.Control() + "' --register --user"), 0);

    // The desktop's own opener finds the handler through the association and the entry alone.
    EXPECT_EQ(Shell("gio open 'velmora-launch:GameId%3Dg%7CInstallUrl%3Dhttp%3A%2F%2F127.0.0.1%2Fx%7C'"), 0);
    std::string arguments;
    ASSERT_TRUE(install.WaitForLaunch(arguments));
    EXPECT_EQ(arguments, "GameId=g|InstallUrl=http://127.0.0.1/x|\n");

    ASSERT_EQ(Shell("'" + install.Control() + "' --unregister --user"), 0);
    // gio keeps a cache of its own.
    std::vector<std::string> left = FilesBelow(home.NativePath());
    // Entries below .cache/ are ignored; every other file the registration wrote must be gone.
    std::erase_if(left, [](const std::string& path) { return path.rfind(".cache/", 0) == 0; });
    EXPECT_EQ(left, std::vector<std::string>{});
}

TEST(Registration, TheProgramNamesItselfInTheRegistryAndTakesItsKeysAwayAgain)
{
#ifndef _WIN32
    // GTEST_SKIP returns from the test, so everything below runs only on Windows.
    GTEST_SKIP()
        << "the browsers read the registry on Windows only; the keys' logic runs in RegistrationKeysTest";
#endif
    testsupport::RegistrySandbox registry;
    testsupport::TempDir target;
    // Runs the built program itself rather than an installed copy, so the location it records is
    // its own path.
    const std::wstring control = platform::text::Utf8ToWide(testsupport::BinaryDir() + "/VelmoraLx.exe");
    // Starts the control with the verb, --user and the target folder, then waits up to 60 s. Gives
    // the exit code, or -1 if it did not start, did not end or gave no code.
    auto run = [&](const wchar_t* verb)
    {
        platform::process::Process process;
        if (process.Start(control, {verb, L"--user", L"--target", target.Path()}) != 0) return -1;
        uint32_t code = 0;
        return process.Wait(60000) == platform::process::eWait::Ended && process.GetExitCode(code) ? int(code)
                                                                                                   : -1;
    };
    const auto root = platform::registry::eRoot::CurrentUser;
    // Returns the default value of key under CurrentUser, or (missing).
    auto value = [&](const std::wstring& key)
    {
        platform::registry::Key k;
        platform::registry::sValue v;
        return k.Open(root, key) && k.GetValue(L"", v) ? v.AsText() : std::wstring(L"(missing)");
    };
    const std::wstring chromeKey =
        L"Software\\Google\\Chrome\\NativeMessagingHosts\\com.velmora.launch_control";
    const std::wstring firefoxKey = L"Software\\Mozilla\\NativeMessagingHosts\\com.velmora.launch_control";
    const std::wstring commandKey = L"Software\\Classes\\velmora-launch\\shell\\open\\command";

    ASSERT_EQ(run(L"--register"), 0);
    // The program's own full path, as the system reports it, is what the keys and manifests start.
    const std::wstring exe = RegisteredLocation(root);
    // At least 14 characters, so substr can take the last 14, the length of \VelmoraLx.exe. The
    // comparison ignores case.
    ASSERT_GE(exe.size(), 14u);
    EXPECT_EQ(platform::text::CompareNoCase(exe.substr(exe.size() - 14), L"\\VelmoraLx.exe"), 0)
        << platform::text::WideToUtf8(exe);
    EXPECT_EQ(value(commandKey), L"\"" + exe + L"\" \"%1\"");
    std::string jsonExe;
    // The path with each backslash doubled, as the manifests' JSON holds it.
    for (char c : platform::text::WideToUtf8(exe))
        jsonExe += c == '\\' ? std::string("\\\\") : std::string(1, c);
    for (const std::wstring& key : {chromeKey, firefoxKey})
    {
        const std::wstring manifest = value(key);
        ASSERT_EQ(manifest.rfind(target.Path(), 0), 0u) << platform::text::WideToUtf8(manifest);
        // Stripping the target path and its separator leaves the manifest's name relative to
        // target, which is what ReadFile takes.
        const std::string text = target.ReadFile(manifest.substr(target.Path().size() + 1));
        EXPECT_NE(text.find("\"path\": \"" + jsonExe + "\""), std::string::npos) << text;
    }

    ASSERT_EQ(run(L"--unregister"), 0);
    EXPECT_EQ(value(chromeKey), L"(missing)");
    EXPECT_EQ(value(firefoxKey), L"(missing)");
    EXPECT_EQ(value(commandKey), L"(missing)");
    // Unregistering also clears the recorded location and leaves the target folder empty.
    EXPECT_EQ(RegisteredLocation(root), L"");
    EXPECT_EQ(FilesBelow(target.NativePath()), std::vector<std::string>{});
}
