/*
 * Builds the control's allowed-host list from the two build-time macros, each made a wide literal
 * by the L"" prefix; the server's address supplies the host when the list is empty.
 */
#include "control/ControlBuildSettings.h"

#include <string>

#ifndef VELMORA_LAUNCHER_SERVER
#error "VELMORA_LAUNCHER_SERVER comes from the build"
#endif
#ifndef VELMORA_LAUNCHER_ALLOWED_HOSTS
#error "VELMORA_LAUNCHER_ALLOWED_HOSTS comes from the build (empty for the launcher server's host)"
#endif

namespace control
{

std::vector<platform::net::sAllowedHost> ControlAllowedHosts()
{
    return platform::net::AllowedHostsOrServerHost(
        L"" VELMORA_LAUNCHER_ALLOWED_HOSTS,
        platform::net::LauncherServerAddress(L"" VELMORA_LAUNCHER_SERVER));
}

} // namespace control
