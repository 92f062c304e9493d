// VelmoraLx as the browser starts it: framed requests on its input, framed answers on its output.
#include "tests/control/ControlInstall.h"
#include "tests/support/HostileHandOffs.h"
#include "tests/support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using testsupport::CControlInstall;

namespace
{

std::string Frame(std::string_view body)
{
    uint32_t length = uint32_t(body.size());
    return std::string(reinterpret_cast<const char*>(&length), 4) + std::string(body);
}

std::string RawLength(uint32_t length)
{
    return std::string(reinterpret_cast<const char*>(&length), 4);
}

std::vector<std::string> Frames(const std::string& bytes)
{
    std::vector<std::string> frames;
    size_t at = 0;
    while (at + 4 <= bytes.size())
    {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at, 4);
        if (at + 4 + length > bytes.size()) break;
        frames.push_back(bytes.substr(at + 4, length));
        at += 4 + length;
    }
    return frames;
}

// Runs the installed host with input on its standard input; its answers and exit status (and what
// it wrote to its standard error, when errors is given).
int RunHost(const CControlInstall& install, const std::string& input, std::vector<std::string>& answers,
            const std::string& callerArguments = "", std::string* errors = nullptr)
{
    install.Folder().WriteFile(L"input.bin", input);
    std::string output;
    const std::string folder = install.Folder().NativePath();
#ifdef _WIN32
    testsupport::RunOptions options;
    options.input = folder + "/input.bin";
    std::vector<std::string> arguments;
    if (!callerArguments.empty()) arguments.push_back(callerArguments);
    int status = testsupport::RunProgram(install.Control(), arguments, &output, errors, options);
#else
    int status = testsupport::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY '" + install.Control() + "' " +
                                             callerArguments + " < '" + folder + "/input.bin'",
                                         &output, errors);
#endif
    answers = Frames(output);
    return status;
}

// The lines of text that hold part.
size_t LinesWith(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Every byte but letters and digits as a %-escape, as a page's encodeURIComponent writes more.
std::string PercentEncoded(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        if (std::isalnum(c))
            out += char(c);
        else
            out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
    return out;
}

const std::string kHandOff =
    "GameId=VELMORA|InstallUrl=http://127.0.0.1:8080/i/Setup|MemberNo=7|AuthCode=a1b2|";

} // namespace

TEST(HostProcess, AnswersEachRequestInOrderAndStartsTheLauncherWithTheHandOff)
{
    testsupport::RegistrySandbox registry;
    CControlInstall install;
    std::string input = Frame(R"({"method":"GetInfo","args":["x"]})") +
                        Frame(R"({"method":"GetSystemInfo","args":["cpu"]})") +
                        Frame(R"({"method":"Run","args":["GameId=g g|InstallUrl=http://h/x|"]})") +
                        Frame(R"({"method":"Run","args":["GameId=g|InstallUrl=http://h/x|",1]})") +
                        Frame(R"({"method":"Run","args":[7]})") + Frame("[not json") +
                        Frame(R"({"method":"ProcessCheck","args":[""]})") + RawLength(100000) +
                        std::string(100000, 'x') + Frame(R"({"method":"Run","args":[")" + kHandOff + "\"]}");
    std::vector<std::string> answers;
    EXPECT_EQ(RunHost(install, input, answers), 0);
    ASSERT_EQ(answers.size(), 9u);
    EXPECT_EQ(answers[0], R"({"result":""})");
    EXPECT_EQ(answers[1], R"({"result":""})");
    for (int i : {2, 3, 4, 5, 7})
        EXPECT_EQ(answers[size_t(i)].rfind("{\"error\":", 0), 0u) << answers[size_t(i)];
    EXPECT_EQ(answers[6], R"({"result":"0"})");
    EXPECT_EQ(answers[8], R"({"result":""})");

    // The parameter text "hand-off " reaches the launcher as its one argument.
    std::string arguments;
    ASSERT_TRUE(install.WaitForLaunch(arguments));
    EXPECT_EQ(arguments, kHandOff + "\n");
    // The launcher never holds the browser's channel.
#ifndef _WIN32
    // The browser's pipes stay with the host: the launcher gets the null device (read from /proc).
    EXPECT_EQ(install.Folder().ReadFile(L"stdio.txt"), "/dev/null\n/dev/null\n");
#endif
}

TEST(HostProcess, HostileFramesGetAnErrorAndTheHostEndsCleanly)
{
    testsupport::RegistrySandbox registry;
    CControlInstall install;
    struct
    {
        const char* name;
        std::string input;
    } cases[] = {
        {"truncated body", RawLength(50) + R"({"method":"GetInfo")"},
        {"truncated length", std::string("\x10\x00", 2)},
        {"4 GiB length", RawLength(0xFFFFFFFFu) + "{\"method\":\"GetInfo\",\"args\":[\"x\"]}"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> answers;
        EXPECT_EQ(RunHost(install, c.input, answers), 0) << c.name;
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0].rfind("{\"error\":", 0), 0u) << c.name;
    }
    EXPECT_FALSE(install.Launched());
}

TEST(HostProcess, AnotherExtensionIsRefusedAndAMissingLauncherIsReported)
{
    testsupport::RegistrySandbox registry;
    CControlInstall install;
    std::vector<std::string> answers;
    std::string run = Frame(R"({"method":"Run","args":[")" + kHandOff + "\"]}");
    EXPECT_EQ(RunHost(install, run, answers, "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"), 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find("not allowed"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(install.Launched());

    const std::string launcher =
        install.Folder().NativePath() + "/VelmoraLauncher" + testsupport::ExeSuffix();
    std::filesystem::remove(launcher);
    EXPECT_EQ(RunHost(install, run, answers, "chrome-extension://lcbmkngeeajnhhohijfdjaobgonickhh/"), 0);
    ASSERT_EQ(answers.size(), 1u);
    std::string shown = launcher;
#ifdef _WIN32
    // The control names the path as Windows gives it, with backslashes (escaped in the answer).
    std::string escaped;
    for (char c : shown)
        escaped += c == '/' ? std::string("\\\\") : std::string(1, c);
    shown = escaped;
#endif
    EXPECT_NE(answers[0].find("(E:80003) (" + shown + " search failed)"), std::string::npos) << answers[0];
}

// The same hand-offs through both ways a page reaches the control: the host answers each refused
// one with the launcher's E:90003 words and one line on its standard error; the velmora-launch:
// handler shows them, writes its error line and exits with a failure. Only the allowed host starts
// the launcher.
TEST(HostProcess, AHandOffForAnotherHostStartsNothingThroughEitherEntry)
{
    testsupport::RegistrySandbox registry;
    CControlInstall install;
    // The control allows the host of its launcher server (CControlInstall: 127.0.0.1) on any port.
    const auto cases = testsupport::HostileHandOffs(8080);
    std::string input;
    for (const auto& c : cases)
        input += Frame(R"({"method":"Run","args":[")" + c.handOff + "\"]}");
    std::vector<std::string> answers;
    std::string errors;
    EXPECT_EQ(RunHost(install, input, answers, "", &errors), 0);
    ASSERT_EQ(answers.size(), cases.size());
    size_t refused = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].handOff);
        if (cases[i].accepted)
        {
            EXPECT_EQ(answers[i], R"({"result":""})");
            continue;
        }
        ++refused;
        EXPECT_EQ(answers[i].rfind("{\"error\":\"Run: ", 0), 0u) << answers[i];
        EXPECT_NE(answers[i].find("(E:90003)"), std::string::npos) << answers[i];
    }
    EXPECT_EQ(LinesWith(errors, "(E:90003)"), refused) << errors;

    // The launchers the host started write into its folder: the handler gets a folder of its own.
    CControlInstall handler;
    const std::string launched = handler.Folder().NativePath() + "/launched.txt";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.handOff);
        const std::string url = "velmora-launch:" + PercentEncoded(c.handOff);
        std::string out, err;
#ifdef _WIN32
        int status = testsupport::RunProgram(handler.Control(), {"--url", url}, &out, &err);
#else
        int status = testsupport::RunCommand(
            "env -u DISPLAY -u WAYLAND_DISPLAY '" + handler.Control() + "' --url '" + url + "'", &out, &err);
#endif
        if (c.accepted)
        {
            EXPECT_EQ(status, 0) << err;
            std::string arguments;
            ASSERT_TRUE(handler.WaitForLaunch(arguments));
            EXPECT_EQ(arguments, c.handOff + "\n");
            std::filesystem::remove(launched);
            continue;
        }
        EXPECT_NE(status, 0);
        // Its error line, beside the message box (which headless prints too).
        EXPECT_EQ(LinesWith(err, "VelmoraLx: "), 1u) << err;
        EXPECT_NE(err.find("(E:90003)"), std::string::npos) << err;
        EXPECT_FALSE(handler.Launched());
    }
}
