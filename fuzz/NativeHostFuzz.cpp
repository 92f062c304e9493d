// The browser's side of the native-messaging host: the input is the byte stream the browser
// writes (length-prefixed frames of JSON requests), served until it ends, and is also parsed as one
// JSON text. Whatever the requests say, the only program start the host may ask for is the launcher
// with exactly one argument, a well-formed hand-off naming an allowed host.
#include "control/HandOff.h"
#include "control/Json.h"
#include "control/NativeHost.h"
#include "control/VelmoraControl.h"
#include "fuzz/FuzzSupport.h"
#include "platform/fs/Executable.h"
#include "platform/process/CommandLine.h"

#include <algorithm>
#include <cstring>

namespace
{
// The hosts the seeds' hand-offs name.
std::vector<platform::net::sAllowedHost> AllowedHosts()
{
    return {{L"127.0.0.1", 0}, {L"h", 0}};
}

class CStandInServices : public control::IControlServices
{
public:
    std::wstring LauncherFolder() override { return L"/opt/velmora/"; }
    bool CanOpenForReading(const std::wstring&) override { return true; }
    int ShellOpen(const std::wstring& path, const std::wstring& parameters) override
    {
        std::vector<std::wstring> arguments = platform::process::SplitArguments(parameters);
        std::wstring reason;
        if (path != L"/opt/velmora/" + platform::fs::ProgramFileName(control::kLauncherFileName) ||
            arguments.size() != 1 || !control::IsAcceptableHandOff(arguments[0], AllowedHosts(), reason))
            fuzzsupport::PrivateFolder::Fail(
                "the host started something other than the launcher with a hand-off");
        return 42;
    }
    void ShowError(const std::wstring&, const std::wstring&) override {}
    bool HasTopLevelWindow(const std::wstring& title) override { return title == L"VELMORA"; }
    bool ReadMachineFacts(platform::sysinfo::sMachineFacts& out) override
    {
        out = platform::sysinfo::sMachineFacts{};
        return true;
    }
    // Time stands still: a run is one burst of requests.
    std::chrono::steady_clock::time_point Now() override { return {}; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view stream = fuzzsupport::Bytes(data, size);
    {
        CStandInServices services;
        control::CVelmoraControl velmora(services);
        control::CNativeHost host(velmora, true, AllowedHosts());
        size_t at = 0;
        control::CFrameReader reader(
            [&](char* buffer, size_t wanted)
            {
                // Short reads, as a pipe gives them.
                size_t count = std::min({wanted, stream.size() - at, size_t{4093}});
                if (count) std::memcpy(buffer, stream.data() + at, count);
                at += count;
                return count;
            });
        std::string answers;
        host.Serve(reader,
                   [&answers](const char* bytes, size_t length)
                   {
                       answers.append(bytes, length);
                       return true;
                   });
        // Every answer is one frame holding one JSON object.
        for (size_t at = 0; at < answers.size();)
        {
            uint32_t length = 0;
            if (answers.size() - at < sizeof length) fuzzsupport::PrivateFolder::Fail("a cut answer frame");
            std::memcpy(&length, answers.data() + at, sizeof length);
            at += sizeof length;
            control::sJsonValue answer;
            std::string reason;
            if (answers.size() - at < length ||
                !control::ParseJson(std::string_view(answers).substr(at, length), answer, reason) ||
                answer.kind != control::eJsonKind::Object)
                fuzzsupport::PrivateFolder::Fail("an answer that is not one JSON object");
            at += length;
        }
    }
    control::sJsonValue value;
    std::string reason;
    if (control::ParseJson(stream, value, reason))
    {
        // A parsed string written back parses to the same text.
        if (value.kind == control::eJsonKind::String)
        {
            control::sJsonValue again;
            if (!control::ParseJson(control::JsonString(value.text), again, reason) ||
                again.text != value.text)
                fuzzsupport::PrivateFolder::Fail("a string does not survive writing and parsing");
        }
    }
    fuzzsupport::EndRun();
    return 0;
}
