// The Velmora launcher.
//
//     VelmoraLauncher "GameId=...|InstallUrl=...|MemberNo=...|AuthCode=...|"
//
// The portal starts it with the hand-off as its argument. It updates itself from the patch server
// (VELMORA_LAUNCHER_SERVER overrides the built-in address), checks the install, patches the game and
// starts it. VELMORA_UI=headless|gtk picks the window; without a display it is headless.
// SIGINT and SIGTERM close the window as its close button would. Every normal end gives exit code 0.
#include "launcher/program/LauncherMain.h"

int main(int argc, char** argv)
{
    return RunLauncherProgram(argc, argv, SystemElevationProbe());
}
