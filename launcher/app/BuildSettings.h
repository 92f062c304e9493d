#pragma once
// What an operator fixes when building a launcher for a game: its own version, the patch server
// that holds the launcher information file, the hosts a hand-off may point it at and the pinned
// update key. They come from the build (CMake cache variables VELMORA_LAUNCHER_VERSION,
// VELMORA_LAUNCHER_SERVER, VELMORA_LAUNCHER_ALLOWED_HOSTS and VELMORA_LAUNCHER_PUBLIC_KEY); only
// the program links this, so a second launcher that differs in nothing but its version is one
// more small library (see velmora_launcher_build_settings in
// launcher/app/CMakeLists.txt).
#include "launcher/app/RestartProcess.h"
#include "platform/net/AllowedHosts.h"

#include <string>
#include <vector>

// Where the launcher information file lives below the patch server.
constexpr const wchar_t* kLauncherInfoPath = L"/launcher/LauncherContents/";

const wchar_t* LauncherOwnVersion();
// The built-in address, or VELMORA_LAUNCHER_SERVER from the environment when it is set (tests, the
// demo); without a trailing "/".
std::wstring LauncherInfoServerAddress();
// The hosts a hand-off's InstallUrl may name: the built-in list, else the launcher server's host
// (so VELMORA_LAUNCHER_SERVER in the environment moves that default along with the server).
std::vector<platform::net::sAllowedHost> LauncherAllowedHosts();
// The settings the application gives its restart process.
sRestartSettings LauncherRestartSettings();
// Makes the built-in public key the process's pinned key (see zpak/sign/Signature.h): from then on
// every file from the servers must be signed by it. 1 (also without a key); 14116 when the built-in
// text is no key, with an error line: the launcher must not run then.
int InstallPinnedKey();
