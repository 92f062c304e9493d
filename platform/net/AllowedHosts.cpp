/*
 * Parses the operator's list of allowed hosts and holds an installer address against it.
 * ParseHostAndPort is the one host parser used for list entries, the server address and the
 * installer address's authority, so every host is compared lower-cased and in the same form.
 * IsAllowedInstallUrl checks the scheme, backslashes, the "//", the path, "@" and "?#%" in that
 * order before it compares the host and the effective port. Each refusal goes through Refuse,
 * which stores the reason and returns false.
 */
#include "platform/net/AllowedHosts.h"

#include "platform/process/Environment.h"

namespace platform::net
{
namespace
{

constexpr unsigned kHttpPort = 80;
constexpr unsigned kHttpsPort = 443;
constexpr unsigned kHighestPort = 65535;

wchar_t Lower(wchar_t c)
{
    // Only ASCII A to Z are changed, so host comparison ignores case only for ASCII letters.
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

std::wstring LowerAscii(std::wstring_view text)
{
    std::wstring out;
    for (wchar_t c : text)
        out.push_back(Lower(c));
    return out;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsHexDigit(wchar_t c)
{
    return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

bool IsAlpha(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// Letters, digits, "-", "." and "_": names and dotted addresses. Anything else ("%", "@", "\",
// non-ASCII) is where URL parsers disagree, so it never names a host here.
bool IsHostNameChar(wchar_t c)
{
    return IsAlpha(c) || IsDigit(c) || c == L'-' || c == L'.' || c == L'_';
}

bool Refuse(std::wstring& reason, std::wstring text)
{
    reason = std::move(text);
    return false;
}

bool ParsePort(std::wstring_view digits, unsigned& port)
{
    // Five digits at most keep the value below 100000, so it cannot overflow. "65536" parses but
    // is refused, and "0" is refused because port 0 in an entry means every port.
    if (digits.empty() || digits.size() > 5) return false;
    unsigned value = 0;
    for (wchar_t c : digits)
    {
        if (!IsDigit(c)) return false;
        value = value * 10 + unsigned(c - L'0');
    }
    if (value == 0 || value > kHighestPort) return false;
    port = value;
    return true;
}

// "host", "host:port", "[v6]" or "[v6]:port"; the host in lower case.
bool ParseHostAndPort(std::wstring_view text, sAllowedHost& out, std::wstring& reason)
{
    std::wstring_view host;
    std::wstring_view rest;
    if (!text.empty() && text[0] == L'[')
    {
        // The first "]" ends the literal: "[::1]:8080" gives host "[::1]", inside "::1" and rest
        // ":8080".
        size_t close = text.find(L']');
        if (close == std::wstring_view::npos) return Refuse(reason, L"an IPv6 address without its \"]\"");
        host = text.substr(0, close + 1);
        std::wstring_view inside = host.substr(1, host.size() - 2);
        if (inside.find(L':') == std::wstring_view::npos)
            return Refuse(reason, L"the bracketed host is no IPv6 address");
        for (wchar_t c : inside)
            if (!IsHexDigit(c) && c != L':' && c != L'.')
                return Refuse(reason,
                              L"the IPv6 address holds a character other than hex digits, \":\" and \".\"");
        rest = text.substr(close + 1);
    }
    else
    {
        // Without brackets the first colon splits the text: "files.local:8080" gives host
        // "files.local" and rest ":8080". A second colon fails the port parse, because ":" is not
        // a digit.
        size_t colon = text.find(L':');
        host = text.substr(0, colon);
        rest = colon == std::wstring_view::npos ? std::wstring_view() : text.substr(colon);
        if (host.empty()) return Refuse(reason, L"the address names no host");
        for (wchar_t c : host)
            if (!IsHostNameChar(c))
                return Refuse(
                    reason, L"the host holds a character other than letters, digits, \"-\", \".\" and \"_\"");
    }
    out.port = 0;
    // After "]", anything but ":port" is refused, for example "[::1]x".
    if (!rest.empty() && (rest[0] != L':' || !ParsePort(rest.substr(1), out.port)))
        return Refuse(reason, L"the port is not a number from 1 to 65535");
    // An IPv6 host keeps its brackets, so list entries and installer addresses compare in the same
    // bracketed form.
    out.host = LowerAscii(host);
    return true;
}

// Where the scheme ends (the ":"), or npos when the text does not start with one.
size_t SchemeEnd(std::wstring_view url)
{
    if (url.empty() || !IsAlpha(url[0])) return std::wstring_view::npos;
    for (size_t i = 1; i < url.size(); ++i)
    {
        wchar_t c = url[i];
        if (c == L':') return i;
        if (!IsAlpha(c) && !IsDigit(c) && c != L'+' && c != L'-' && c != L'.') return std::wstring_view::npos;
    }
    return std::wstring_view::npos;
}

std::wstring Quoted(std::wstring_view text)
{
    return L"\"" + std::wstring(text) + L"\"";
}

} // namespace

bool ParseAllowedHosts(std::wstring_view text, std::vector<sAllowedHost>& out, std::wstring& reason)
{
    std::vector<sAllowedHost> hosts;
    size_t start = 0;
    while (start < text.size())
    {
        // Commas and spaces both separate entries: "a, b" yields "a", an empty entry that is
        // skipped, then "b".
        size_t end = text.find_first_of(L", ", start);
        if (end == std::wstring_view::npos) end = text.size();
        std::wstring_view entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        sAllowedHost host;
        std::wstring why;
        if (!ParseHostAndPort(entry, host, why))
            return Refuse(reason, L"the allowed host " + Quoted(entry) + L" is malformed: " + why);
        hosts.push_back(std::move(host));
    }
    out = std::move(hosts);
    return true;
}

std::wstring LauncherServerAddress(std::wstring_view builtIn)
{
    std::wstring address;
    if (!process::GetEnvironmentValue("VELMORA_LAUNCHER_SERVER", address)) address = builtIn;
    while (!address.empty() && address.back() == L'/')
        address.pop_back();
    return address;
}

std::vector<sAllowedHost> AllowedHostsOrServerHost(std::wstring_view builtInList, std::wstring_view serverUrl)
{
    std::vector<sAllowedHost> hosts;
    std::wstring reason;
    // A list with any character other than separators is used as it stands. A malformed list gives
    // an empty result rather than falling back to the server's host.
    if (builtInList.find_first_not_of(L", ") != std::wstring_view::npos)
    {
        if (!ParseAllowedHosts(builtInList, hosts, reason)) hosts.clear();
        return hosts;
    }
    size_t schemeEnd = SchemeEnd(serverUrl);
    if (schemeEnd == std::wstring_view::npos || serverUrl.substr(schemeEnd, 3) != L"://") return hosts;
    std::wstring_view rest = serverUrl.substr(schemeEnd + 3);
    std::wstring_view authority = rest.substr(0, rest.find(L'/'));
    sAllowedHost host;
    // A server address carrying "@" or a host the parser refuses gives an empty list.
    if (authority.find(L'@') != std::wstring_view::npos || !ParseHostAndPort(authority, host, reason))
        return hosts;
    // The server's port says where the launcher information is, not where the game's files are.
    host.port = 0;
    hosts.push_back(std::move(host));
    return hosts;
}

bool IsAllowedInstallUrl(std::wstring_view installUrl, const std::vector<sAllowedHost>& allowed,
                         std::wstring& reason)
{
    // The launcher tries an address without a scheme once more with "http://" in front.
    std::wstring url(installUrl);
    size_t schemeEnd = SchemeEnd(url);
    if (schemeEnd == std::wstring::npos)
    {
        url = L"http://" + url;
        schemeEnd = 4;
    }
    // The scheme is compared in lower case, so "HTTPS" counts as https; the reason quotes it as
    // written.
    const std::wstring scheme = LowerAscii(std::wstring_view(url).substr(0, schemeEnd));
    if (scheme != L"http" && scheme != L"https")
        return Refuse(reason, L"the InstallUrl's scheme " + Quoted(url.substr(0, schemeEnd)) +
                                  L" is not http or https");
    // Some parsers read "\" as "/", which would move the host's end.
    if (url.find(L'\\') != std::wstring::npos) return Refuse(reason, L"the InstallUrl holds a backslash");
    if (url.compare(schemeEnd, 3, L"://") != 0)
        return Refuse(reason, L"the InstallUrl has no \"//\" before its host");
    const size_t authorityStart = schemeEnd + 3;
    // The authority ends at the first "/" after the "//".
    const size_t pathStart = url.find(L'/', authorityStart);
    // The game information file's address is the installer's up to its last "/": without a path,
    // that cut would fall inside the scheme and the file name would become the host.
    if (pathStart == std::wstring::npos) return Refuse(reason, L"the InstallUrl has no path after its host");
    std::wstring_view authority = std::wstring_view(url).substr(authorityStart, pathStart - authorityStart);
    if (authority.find(L'@') != std::wstring_view::npos)
        return Refuse(reason, L"the InstallUrl carries user information (\"@\")");
    if (authority.find_first_of(L"?#%") != std::wstring_view::npos)
        return Refuse(reason, L"the InstallUrl's host holds \"?\", \"#\" or a %-escape");
    sAllowedHost target;
    std::wstring why;
    if (!ParseHostAndPort(authority, target, why)) return Refuse(reason, L"the InstallUrl's host: " + why);
    const unsigned port = target.port ? target.port : (scheme == L"https" ? kHttpsPort : kHttpPort);
    for (const sAllowedHost& entry : allowed)
        if (entry.host == target.host && (entry.port == 0 || entry.port == port)) return true;
    return Refuse(reason,
                  L"the InstallUrl's host " + Quoted(authority) + L" is not one this launcher may use");
}

} // namespace platform::net
