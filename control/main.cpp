// VelmoraLx: the web launch control. Started by a browser it is a native-messaging host; started
// for a velmora-launch: address it is the scheme handler; by hand it registers or unregisters
// itself.
//   VelmoraLx --register [--user] [--target FOLDER]
//   VelmoraLx --unregister [--user] [--target FOLDER]
//   VelmoraLx --url velmora-launch:...
//   VelmoraLx velmora-launch:...                  (the scheme handler as the registry starts it)
//   VelmoraLx [browser's caller arguments]       (host: frames on standard input and output)
#include "control/ControlBuildSettings.h"
#include "control/MessageFraming.h"
#include "control/NativeHost.h"
#include "control/Registration.h"
#include "control/SchemeUrl.h"
#include "control/SystemServices.h"
#include "control/VelmoraControl.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/process/StdioChannel.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/Backend.h"
#include "platform/ui/SystemMessageBox.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage()
{
    std::fputs("usage: VelmoraLx --register|--unregister [--user] [--target FOLDER]\n"
               "       VelmoraLx --url velmora-launch:HAND-OFF\n",
               stderr);
    return kExitUsage;
}

int Registration(const std::vector<std::string>& args)
{
    control::sRegistrationOptions options;
    options.hostPath = platform::fs::ExecutablePath();
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--user")
            options.user = true;
        else if (args[i] == "--target" && i + 1 < args.size())
            options.targetFolder = platform::fs::FromNativePath(args[++i]);
        else
            return Usage();
    }
    std::wstring error;
    bool ok =
        args[0] == "--register" ? control::Register(options, error) : control::Unregister(options, error);
    if (!ok)
        std::fprintf(stderr, "VelmoraLx %s: %s\n", args[0].c_str(),
                     platform::text::WideToUtf8(error).c_str());
    return ok ? kExitOk : kExitFailed;
}

int OpenUrl(const std::string& url)
{
    std::wstring handOff;
    std::wstring reason;
    if (!control::HandOffFromUrl(platform::text::Utf8ToWide(url), control::ControlAllowedHosts(), handOff,
                                 reason))
    {
        const std::wstring text = L"The game portal's start address was refused: " + reason;
        std::fprintf(stderr, "VelmoraLx: %s\n", platform::text::WideToUtf8(text).c_str());
        platform::ui::SystemMessageBox(text, std::wstring(control::kControlCaption), platform::ui::kStyleOk);
        return kExitFailed;
    }
    control::CSystemServices services;
    control::CVelmoraControl velmoraLx(services);
    control::sControlAnswer answer = velmoraLx.Run({handOff});
    return answer.shownMessage.empty() && answer.refusal.empty() ? kExitOk : kExitFailed;
}

int Host(const std::vector<std::string>& callerArguments)
{
    control::CSystemServices services;
    control::CVelmoraControl velmoraLx(services);
    // The browser keeps a host's standard error in its log: one line per refused request.
    control::CNativeHost host(
        velmoraLx, control::IsAllowedCaller(callerArguments), control::ControlAllowedHosts(),
        [](const std::string& answer) { std::fprintf(stderr, "VelmoraLx: %s\n", answer.c_str()); });
    // The launcher started from here must not inherit the browser's channel.
    platform::process::StdioChannel channel;
    if (!channel.Open())
    {
        std::fputs("VelmoraLx: cannot take over standard input and output\n", stderr);
        return kExitFailed;
    }
    control::CFrameReader reader([&channel](char* buffer, size_t size)
                                 { return channel.Read(buffer, size); });
    return host.Serve(reader,
                      [&channel](const char* data, size_t size) { return channel.Write(data, size); });
}

} // namespace

int main(int argc, char** argv)
{
    platform::process::CUtf8Arguments utf8(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    // Message boxes go to the desktop when there is one; standard output belongs to the browser.
    auto backend = platform::ui::CreateWindowBackend();
    if (!args.empty() && (args[0] == "--register" || args[0] == "--unregister")) return Registration(args);
    if (!args.empty() && args[0] == "--url") return args.size() == 2 ? OpenUrl(args[1]) : Usage();
    // The registry's scheme handler passes the address alone; a browser never starts a host with
    // one argument of that form.
    if (args.size() == 1 && control::IsSchemeUrl(platform::text::Utf8ToWide(args[0])))
        return OpenUrl(args[0]);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return Usage();
    return Host(args);
}
