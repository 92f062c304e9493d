#pragma once
// The hosts a hand-off may send the launcher to. The hand-off arrives from any web page, and the
// game information file fetched beside its installer address runs as a script in the launcher, so
// the launcher and the web launch control both hold the installer address against one list that
// the operator built in. Both parse the address here, the same way, so neither can be talked past
// with a form the other reads differently.
//
// Parsing is strict rather than browser-lenient: whatever could be read as another host by some
// URL parser (user information, "%" escapes, backslashes, "?" or "#" before the path) is refused,
// not decoded.
#include <string>
#include <string_view>
#include <vector>

namespace platform::net
{

// One entry of the list: a host name, an IPv4 address or a bracketed IPv6 literal ("[::1]"), in
// lower case; port 0 allows every port of the host.
struct sAllowedHost
{
    std::wstring host;
    unsigned port = 0;

    bool operator==(const sAllowedHost&) const = default;
};

// The list as an operator writes it: entries "host" or "host:port" separated by commas or spaces.
// False with a reason for a malformed entry (nothing is allowed then).
bool ParseAllowedHosts(std::wstring_view text, std::vector<sAllowedHost>& out, std::wstring& reason);

// The launcher server's address: VELMORA_LAUNCHER_SERVER from the environment when it is set (tests,
// the demo), else the built-in one; without trailing "/". The launcher and the control beside it read
// it the same way, so they agree on the default allowed host.
std::wstring LauncherServerAddress(std::wstring_view builtIn);

// The built-in list, or, when that is empty, the host of serverUrl (every port of it): a launcher
// built for one server takes hand-offs pointing at that server unless told otherwise. Empty when
// neither gives a host.
std::vector<sAllowedHost> AllowedHostsOrServerHost(std::wstring_view builtInList,
                                                   std::wstring_view serverUrl);

// True when installUrl, read as the launcher reads a hand-off's installer address ("http://" is put
// in front of an address without a scheme), is an http or https address without user information
// whose host (and port, when the entry names one) is on the list, followed by a path. Otherwise
// false with the reason in plain words.
bool IsAllowedInstallUrl(std::wstring_view installUrl, const std::vector<sAllowedHost>& allowed,
                         std::wstring& reason);

} // namespace platform::net
