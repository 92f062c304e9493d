/*
 * Runs the launcher once. It records the command line as wide strings, builds the application,
 * installs the pinned update key, then runs start-up and the window with close signals routed to
 * RequestClose, and tears down.
 */
#include "launcher/program/LauncherMain.h"

#include "launcher/app/BuildSettings.h"
#include "launcher/program/FernwayLauncher.h"
#include "platform/process/CloseSignal.h"
#include "platform/process/CommandLine.h"
#include "platform/text/TextCodec.h"
#include "zpak/message/ResultCodes.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

int RunLauncherProgram(int argc, char** argv, sElevationProbe elevation)
{
    platform::process::CUtf8Arguments utf8(argc, argv);
    std::vector<std::wstring> arguments;
    // argv[0] is kept here; readers of the arguments skip it.
    for (int i = 0; i < argc; ++i)
        arguments.push_back(platform::text::Utf8ToWide(argv[i]));
    platform::process::SetOwnArguments(arguments);

    CFernwayLauncher app(std::move(elevation));
    // Before anything is fetched: a launcher that pins a key trusts nothing unsigned from the start.
    if (InstallPinnedKey() != ZP::kResultOk)
    {
        std::fputs("VelmoraLauncher: the built-in update key is damaged\n", stderr);
        return 1;
    }
    platform::process::WatchCloseSignals([&app] { app.RequestClose(); });
    app.InitInstance();
    // Signals stop reaching the application before the components are torn down; the exit code
    // ignores InitInstance's result.
    platform::process::StopWatchingCloseSignals();
    app.ExitInstance();
    return 0;
}
