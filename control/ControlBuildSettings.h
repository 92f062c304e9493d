#pragma once
// What the control takes from the launcher's build settings. It is built in the same build as the
// launcher it is shipped with, from the same CMake cache variables (VELMORA_LAUNCHER_SERVER and
// VELMORA_LAUNCHER_ALLOWED_HOSTS, see launcher/app/CMakeLists.txt), so the control refuses exactly
// the hand-offs that launcher would refuse, without starting it to ask.
#include "platform/net/AllowedHosts.h"

#include <vector>

namespace control
{

// The built-in list, else the launcher server's host; VELMORA_LAUNCHER_SERVER in the environment
// moves the server as it does for the launcher (tests, the demo).
std::vector<platform::net::sAllowedHost> ControlAllowedHosts();

} // namespace control
