// The allowed-host check of a hand-off's installer address, which the launcher and the web launch
// control share: every form that another URL parser could read as a different host is refused.
#include "platform/net/AllowedHosts.h"
#include "platform/text/TextCodec.h"

#include <gtest/gtest.h>

namespace net = platform::net;

namespace
{
std::vector<net::sAllowedHost> Hosts(std::wstring_view list)
{
    std::vector<net::sAllowedHost> hosts;
    std::wstring reason;
    EXPECT_TRUE(net::ParseAllowedHosts(list, hosts, reason)) << platform::text::WideToUtf8(reason);
    return hosts;
}
} // namespace

TEST(AllowedHosts, OnlyAnHttpAddressOnAnAllowedHostAndPortPasses)
{
    const auto allowed = Hosts(L"allowed.example, 127.0.0.1:8080,[::1]");
    struct
    {
        const wchar_t* url;
        bool accepted;
    } cases[] = {
        {L"http://allowed.example/install/Setup.exe", true},
        {L"https://allowed.example:8443/install/Setup.exe", true}, // no port named: every port
        {L"HTTP://ALLOWED.EXAMPLE/install/Setup.exe", true},       // scheme and host in any case
        {L"allowed.example/install/Setup.exe", true},              // the launcher puts "http://" in front
        {L"http://127.0.0.1:8080/i/Setup", true},
        {L"http://[::1]:9/i/Setup", true},
        {L"http://127.0.0.1/i/Setup", false},       // port 80, not the one named
        {L"https://127.0.0.1:8081/i/Setup", false}, // another port
        {L"http://evil.example/install/Setup.exe", false},
        {L"http://allowed.example.evil.example/x", false},
        {L"http://allowed.example@evil.example/x", false}, // user information
        {L"http://evil.example@allowed.example/x", false}, // user information, even before the right host
        {L"http://allowed.example:80@evil.example/x", false},
        {L"https://evil.example/allowed.example/", false},
        {L"http://evil.example?@allowed.example/x", false},
        {L"http://evil.example#@allowed.example/x", false},
        {L"http://evil.example\\@allowed.example/x", false},
        {L"http:\\\\allowed.example\\x", false},
        {L"http:allowed.example/x", false},
        {L"http://%61llowed.example/x", false}, // escapes are not decoded
        {L"http://allowed%2Eexample/x", false},
        {L"http://[::2]/x", false},
        {L"http://[::ffff:127.0.0.1]:8080/x", false},
        {L"http://[::1%25lo]/x", false},
        {L"http://[::1/x", false},
        {L"http://[allowed.example]/x", false},
        {L"http://allowed.example:0/x", false},
        {L"http://allowed.example:99999/x", false},
        {L"http://allowed.example:/x", false},
        {L"http://allowed.example", false},         // no path: the information file would name the host
        {L"http://allowed.example?x=/y", false},    // the same through the query
        {L"allowed.example:8080/x", false},         // reads as the scheme "allowed.example"
        {L"evil.example/allowed.example/x", false}, // becomes http://evil.example/...
        {L"file:///allowed.example/x", false},
        {L"FILE:///etc/passwd", false},
        {L"ftp://allowed.example/x", false},
        {L"javascript:alert(1)//allowed.example/", false},
        {L"HTTP://EVIL.EXAMPLE/x", false},
        {L"http://allowed\u212Aexample/x", false}, // not ASCII
        {L"", false},
    };
    for (const auto& c : cases)
    {
        std::wstring reason;
        EXPECT_EQ(net::IsAllowedInstallUrl(c.url, allowed, reason), c.accepted)
            << platform::text::WideToUtf8(c.url);
        EXPECT_EQ(reason.empty(), c.accepted) << platform::text::WideToUtf8(c.url);
    }
    std::wstring reason;
    EXPECT_FALSE(net::IsAllowedInstallUrl(L"http://allowed.example/x", {}, reason))
        << "an empty list allows nothing";
}

TEST(AllowedHosts, TheListOrElseTheLauncherServersHost)
{
    using H = net::sAllowedHost;
    struct
    {
        const wchar_t* list;
        const wchar_t* server;
        std::vector<H> hosts;
    } cases[] = {
        {L"", L"https://Patch.Example.com:8443/base/", {H{L"patch.example.com", 0}}},
        {L" , ", L"http://127.0.0.1:9", {H{L"127.0.0.1", 0}}},
        {L"", L"http://[::1]:80", {H{L"[::1]", 0}}},
        {L"a.example,B.example:81 [::1]:82",
         L"http://ignored.example",
         {H{L"a.example", 0}, H{L"b.example", 81}, H{L"[::1]", 82}}},
        {L"", L"http://user@patch.example.com", {}}, // a server address with user information names no host
        {L"", L"not a url", {}},
        {L"good.example,bad/host", L"http://ignored.example", {}}, // a malformed list allows nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::AllowedHostsOrServerHost(c.list, c.server), c.hosts)
            << platform::text::WideToUtf8(c.list);

    std::vector<H> hosts;
    std::wstring reason;
    for (const wchar_t* bad : {L"a.example:x", L"a@b", L"[1.2.3.4]", L"a.example:65536", L"%61"})
    {
        EXPECT_FALSE(net::ParseAllowedHosts(bad, hosts, reason)) << platform::text::WideToUtf8(bad);
        EXPECT_NE(reason.find(L"malformed"), std::wstring::npos);
    }
}
