// The whole road in a real browser: Chromium, headless, with the extension loaded and the control
// registered into its profile; the demo portal page served from 127.0.0.1 presses its start button
// and the launcher beside the control starts with the hand-off. The same page from an origin the
// extension does not list starts nothing.
#include "control/Json.h"
#include "tests/control/ControlInstall.h"
#include "tests/support/ProcessGroup.h"
#include "tests/support/RegistrySandbox.h"
#include "tests/support/TestHttpServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace stdfs = std::filesystem;
namespace http = boost::beast::http;

namespace
{

const std::string kExtensionId = "lcbmkngeeajnhhohijfdjaobgonickhh";

std::string BrowserProgram()
{
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (stdfs::exists(candidate)) return candidate;
    return {};
}

// The browser and everything it starts, in a process group of their own that is ended when the
// object goes, whatever the test's outcome.
class CBrowser
{
public:
    // The browser's own output goes to logPath (it is chatty about the missing session bus).
    CBrowser(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
             const std::string& logPath)
    {
        testsupport::sSpawn what;
        what.argv = arguments;
        what.environment = environment;
        what.output = logPath;
        what.errors = "&1";
        m_started = m_processes.Spawn(what) > 0;
    }
    bool Started() const { return m_started; }

private:
    testsupport::CProcessGroup m_processes{testsupport::CProcessGroup::kPrivate};
    bool m_started = false;
};

// One request to the browser's debugging endpoint on 127.0.0.1; empty on any failure.
std::string DevTools(uint16_t port, http::verb verb, const std::string& target)
{
    try
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        http::request<http::empty_body> request{verb, target, 11};
        request.set(http::field::host, "127.0.0.1");
        http::write(socket, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        return response.result() == http::status::ok ? response.body() : std::string();
    }
    catch (const std::exception&)
    {
        return {};
    }
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The debugging targets as (type, url, title).
std::vector<std::array<std::string, 3>> Targets(uint16_t port)
{
    std::vector<std::array<std::string, 3>> targets;
    control::sJsonValue list;
    std::string reason;
    if (!control::ParseJson(DevTools(port, http::verb::get, "/json/list"), list, reason)) return targets;
    for (const control::sJsonValue& item : list.items)
    {
        std::array<std::string, 3> target;
        const char* names[] = {"type", "url", "title"};
        for (int i = 0; i < 3; ++i)
            if (const control::sJsonValue* v = item.Member(names[i])) target[size_t(i)] = v->text;
        targets.push_back(target);
    }
    return targets;
}

// The title of the page target whose address starts with url, once it leaves "velmora:loading".
std::string WaitForPageState(uint16_t port, const std::string& url, int timeoutMs)
{
    std::string title;
    WaitFor(
        [&]
        {
            for (const auto& [type, address, text] : Targets(port))
                if (type == "page" && address.rfind(url, 0) == 0 && text.rfind("velmora:", 0) == 0 &&
                    text != "velmora:loading" && text != "velmora:ready")
                {
                    title = text;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return title;
}

} // namespace

TEST(BrowserLaunch, PortalPageStartsTheLauncherThroughTheExtensionOnlyFromAnAllowedOrigin)
{
    const std::string browser = BrowserProgram();
    ASSERT_FALSE(browser.empty()) << testsupport::ProgramInstalled("chromium", "chromium").message();

    testsupport::RegistrySandbox registry;
    testsupport::CControlInstall install;
    testsupport::TempDir work;
    const std::string profile = work.NativePath() + "/profile";
    for (const char* folder : {"/profile", "/tmp", "/home"})
        stdfs::create_directories(work.NativePath() + folder);
    ASSERT_EQ(
        testsupport::RunCommand("'" + install.Control() + "' --register --user --target '" + profile + "'"),
        0);

    testsupport::TestHttpServer portal(testsupport::SourceDir() + "/control/portal");
    // The extension for this server's origin alone, as an operator's build writes it for the portal.
    const std::string extension = work.NativePath() + "/extension";
    ASSERT_EQ(testsupport::RunCommand("cmake -DORIGINS=http://127.0.0.1:" + std::to_string(portal.Port()) +
                                      " -DOUTPUT='" + extension + "' -P '" + testsupport::SourceDir() +
                                      "/control/extension/MakeExtension.cmake'"),
              0);

    std::vector<std::string> arguments = {browser,
                                          "--headless=new",
                                          "--user-data-dir=" + profile,
                                          "--load-extension=" + extension,
                                          "--disable-extensions-except=" + extension,
                                          "--remote-debugging-address=127.0.0.1",
                                          "--remote-debugging-port=0",
                                          "--no-first-run",
                                          "--no-default-browser-check",
                                          "--disable-gpu",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "about:blank"};
    if (::geteuid() == 0) arguments.insert(arguments.begin() + 2, "--no-sandbox");
    const char* registryDir = std::getenv("VELMORA_REGISTRY_DIR");
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",
        "HOME=" + work.NativePath() + "/home",
        "TMPDIR=" + work.NativePath() + "/tmp",
        "XDG_CONFIG_HOME=" + work.NativePath() + "/home/.config",
        "XDG_CACHE_HOME=" + work.NativePath() + "/home/.cache",
        "VELMORA_REGISTRY_DIR=" + std::string(registryDir ? registryDir : ""),
        // The page's hand-off names 127.0.0.1: the launcher server the control then allows.
        "VELMORA_LAUNCHER_SERVER=http://127.0.0.1:8080",
    };
    const std::string log = work.NativePath() + "/browser.log";
    CBrowser chromium(arguments, environment, log);
    ASSERT_TRUE(chromium.Started());
    // On a failure the browser's own words come with it.
    struct sLogOnFailure
    {
        const testsupport::TempDir& work;
        ~sLogOnFailure()
        {
            if (::testing::Test::HasFailure())
                std::fprintf(stderr, "browser log:\n%s\n", work.ReadFile(L"browser.log").c_str());
        }
    } logOnFailure{work};

    // The browser names its debugging port in the profile once it listens.
    uint16_t port = 0;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            std::ifstream in(profile + "/DevToolsActivePort");
            int value = 0;
            if (in >> value) port = uint16_t(value);
            return port != 0;
        },
        60000))
        << "the browser did not open its debugging port";
    // Pages opened before the extension's worker runs would miss its content scripts.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            for (const auto& [type, url, title] : Targets(port))
                if (type == "service_worker" && url.find(kExtensionId) != std::string::npos) return true;
            return false;
        },
        60000))
        << "the extension did not load";

    const std::string allowed = portal.Url("/index.html?press=start");
    ASSERT_FALSE(DevTools(port, http::verb::put, "/json/new?" + allowed).empty());
    EXPECT_EQ(WaitForPageState(port, allowed, 60000), "velmora:started");
    std::string launched;
    ASSERT_TRUE(install.WaitForLaunch(launched));
    EXPECT_EQ(launched, "GameId=VELMORA|InstallUrl=http://127.0.0.1:8080/install/"
                        "VelmoraSetup|MemberNo=1001|AuthCode=demo-auth-code|\n");
    stdfs::remove(install.Folder().NativePath() + "/launched.txt");

    // localhost is the same server under a name the extension does not list.
    const std::string foreign =
        "http://localhost:" + std::to_string(portal.Port()) + "/index.html?press=start";
    ASSERT_FALSE(DevTools(port, http::verb::put, "/json/new?" + foreign).empty());
    EXPECT_EQ(WaitForPageState(port, foreign, 60000), "velmora:absent");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(install.Launched());
}
