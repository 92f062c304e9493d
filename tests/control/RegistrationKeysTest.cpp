// Registering by the registry's conventions: the manifests in a folder of ours, keys below the
// browsers' NativeMessagingHosts keys naming them and the scheme below Software\Classes; and
// unregistering taking away exactly those, whatever else lives beside them. Runs against the store
// on Linux and against the real registry (in its sandbox) on Windows.
#include "control/Registration.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/RegistryStore.h"
#include "platform/text/TextCodec.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace reg = platform::registry;
namespace stdfs = std::filesystem;

namespace
{

const std::wstring kHost = L"com.velmora.launch_control";
const std::wstring kChromeKey = L"Software\\Google\\Chrome\\NativeMessagingHosts\\" + kHost;
const std::wstring kChromiumKey = L"Software\\Chromium\\NativeMessagingHosts\\" + kHost;
const std::wstring kEdgeKey = L"Software\\Microsoft\\Edge\\NativeMessagingHosts\\" + kHost;
const std::wstring kFirefoxKey = L"Software\\Mozilla\\NativeMessagingHosts\\" + kHost;
const std::wstring kSchemeKey = L"Software\\Classes\\velmora-launch";
const std::wstring kCommandKey = kSchemeKey + L"\\shell\\open\\command";
// A key belonging to an unrelated host, under the same parent as kFirefoxKey; it must survive both
// registering and unregistering.
const std::wstring kOtherHostKey = L"Software\\Mozilla\\NativeMessagingHosts\\com.other.host";

bool KeyExists(reg::eRoot root, const std::wstring& path)
{
    reg::Key key;
    // An Open that fails counts as the key being absent.
    return key.Open(root, path);
}

// The value's text, or "(missing)" when the key or the value is not there.
std::wstring ValueOf(reg::eRoot root, const std::wstring& path, const std::wstring& name)
{
    reg::Key key;
    reg::sValue value;
    if (!key.Open(root, path) || !key.GetValue(name, value)) return L"(missing)";
    return value.AsText();
}

// Reads 4096 bytes at a time until Read returns 0 or less. A file that cannot be opened reads as
// empty.
std::string ReadFile(const std::wstring& path)
{
    platform::fs::File file;
    std::string bytes;
    char buffer[4096];
    if (file.Open(path, platform::fs::eOpenMode::Read))
        for (int64_t got; (got = file.Read(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, size_t(got));
    return bytes;
}

// The manifest's "path" as JSON writes it.
std::string JsonPath(const std::wstring& path)
{
    // Doubles each backslash, as a JSON string holds it; a\b becomes a\\b.
    std::string out;
    for (char c : platform::text::WideToUtf8(path))
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "\"path\": \"" + out + "\"";
}

size_t FilesBelow(const std::string& folder)
{
    // Counts every entry below folder, directories included but not folder itself, and gives 0
    // when folder does not exist.
    return stdfs::exists(folder) ? size_t(std::distance(stdfs::recursive_directory_iterator(folder), {})) : 0;
}

control::sRegistrationOptions KeyOptions(bool user, const std::wstring& folder, const std::wstring& target)
{
    control::sRegistrationOptions options;
    options.user = user;
    options.targetFolder = target;
    // The host path is joined with a backslash as on Windows, and RegistryKeys makes Register
    // write keys whichever platform runs the test.
    options.hostPath = folder + L"\\VelmoraLx.exe";
    options.conventions = platform::shell::eDesktopConventions::RegistryKeys;
    return options;
}

} // namespace

TEST(RegistrationKeys, NameTheManifestsAndTheSchemeHandlerAndGoAgainWithoutTouchingOthers)
{
    testsupport::RegistrySandbox registry;
    testsupport::TempDir host;
    testsupport::TempDir target;
    const auto root = reg::eRoot::CurrentUser;
    {
        // Another host's key is made before registering, so the test can show it is untouched
        // afterwards.
        reg::Key other;
        ASSERT_TRUE(other.Create(root, kOtherHostKey));
        ASSERT_TRUE(other.SetValue(L"", reg::sValue::Text(L"C:\\Other\\host.json")));
    }
    const control::sRegistrationOptions options = KeyOptions(true, host.Path(), target.Path());
    const control::sRegistrationFiles files = control::RegistrationFiles(options);
    // Under registry conventions, no desktop entry or association file is planned.
    EXPECT_EQ(files.desktopEntry, L"");
    EXPECT_EQ(files.mimeApps, L"");
    std::wstring error;
    ASSERT_TRUE(control::Register(options, error)) << platform::text::WideToUtf8(error);

    // The scheme's command quotes both the host path and the %1 that receives the address.
    const std::wstring command = L"\"" + options.hostPath + L"\" \"%1\"";
    const struct
    {
        std::wstring key;
        std::wstring name;
        std::wstring value;
    } expected[] = {
        {kChromeKey, L"", files.chromiumManifest},
        {kChromiumKey, L"", files.chromiumManifest},
        {kEdgeKey, L"", files.chromiumManifest},
        {kFirefoxKey, L"", files.firefoxManifest},
        {kSchemeKey, L"", L"URL:velmora-launch Protocol"},
        {kSchemeKey, L"URL Protocol", L""},
        {kCommandKey, L"", command},
        {kOtherHostKey, L"", L"C:\\Other\\host.json"},
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ(ValueOf(root, e.key, e.name), e.value) << platform::text::WideToUtf8(e.key);
        // A user registration writes nothing under LocalMachine.
        EXPECT_FALSE(KeyExists(reg::eRoot::LocalMachine, e.key)) << platform::text::WideToUtf8(e.key);
    }
    // Both manifests lie in the target folder, and each starts the host.
    EXPECT_EQ(files.chromiumManifest.rfind(target.Path(), 0), 0u);
    EXPECT_NE(files.chromiumManifest, files.firefoxManifest);
    const std::string chromium = ReadFile(files.chromiumManifest);
    const std::string firefox = ReadFile(files.firefoxManifest);
    EXPECT_NE(chromium.find(JsonPath(options.hostPath)), std::string::npos) << chromium;
    EXPECT_NE(chromium.find("\"allowed_origins\""), std::string::npos) << chromium;
    EXPECT_NE(firefox.find(JsonPath(options.hostPath)), std::string::npos) << firefox;
    EXPECT_NE(firefox.find("\"allowed_extensions\""), std::string::npos) << firefox;
    EXPECT_EQ(FilesBelow(target.NativePath()), 3u); // the folder and the two manifests

    ASSERT_TRUE(control::Unregister(options, error)) << platform::text::WideToUtf8(error);
    // The keys above ours go when the registration made them; the one another host lives in stays.
    for (const std::wstring& gone :
         {kChromeKey, kChromiumKey, kEdgeKey, kFirefoxKey, kSchemeKey, std::wstring(L"Software\\Google"),
          std::wstring(L"Software\\Chromium"), std::wstring(L"Software\\Microsoft")})
        EXPECT_FALSE(KeyExists(root, gone)) << platform::text::WideToUtf8(gone);
    EXPECT_EQ(ValueOf(root, kOtherHostKey, L""), L"C:\\Other\\host.json");
    // Software\Classes stays even though the scheme key below it is gone.
    EXPECT_TRUE(KeyExists(root, L"Software\\Classes"));
    EXPECT_EQ(FilesBelow(target.NativePath()), 0u);
}

TEST(RegistrationKeys, MachineWideGoesToTheMachineRootWithTheManifestsBesideTheHost)
{
    testsupport::RegistrySandbox registry;
    testsupport::TempDir host;
    // An empty target with a machine-wide registration places the manifests in a
    // NativeMessagingHosts folder beside the host.
    const control::sRegistrationOptions options = KeyOptions(false, host.Path(), L"");
    const control::sRegistrationFiles files = control::RegistrationFiles(options);
    EXPECT_EQ(files.chromiumManifest.rfind(host.Path() + L"\\NativeMessagingHosts\\", 0), 0u)
        << platform::text::WideToUtf8(files.chromiumManifest);
    std::wstring error;
    ASSERT_TRUE(control::Register(options, error)) << platform::text::WideToUtf8(error);
    EXPECT_EQ(ValueOf(reg::eRoot::LocalMachine, kFirefoxKey, L""), files.firefoxManifest);
    EXPECT_EQ(ValueOf(reg::eRoot::LocalMachine, kCommandKey, L""), L"\"" + options.hostPath + L"\" \"%1\"");
    EXPECT_FALSE(KeyExists(reg::eRoot::CurrentUser, kFirefoxKey));
    EXPECT_FALSE(ReadFile(files.firefoxManifest).empty());

    ASSERT_TRUE(control::Unregister(options, error)) << platform::text::WideToUtf8(error);
    EXPECT_FALSE(KeyExists(reg::eRoot::LocalMachine, kSchemeKey));
    EXPECT_FALSE(KeyExists(reg::eRoot::LocalMachine, L"Software\\Mozilla"));
    // Unregistering removes the manifests and their folder, leaving the host's temporary folder
    // empty.
    EXPECT_EQ(FilesBelow(host.NativePath()), 0u);
}
