#pragma once
// Hand-offs a web page might use to send the launcher to a server of its own, for the three ways a
// hand-off comes in (the launcher's command line, the native-messaging host, the velmora-launch:
// handler). The allowed host is 127.0.0.1 (a launcher server there); the stranger is "localhost" on
// the same port, so a hand-off let through by mistake shows up as a request to the test's own
// server, and nothing leaves the machine.
#include <string>
#include <vector>

namespace testsupport
{

struct sHandOffCase
{
    std::string handOff;
    bool accepted;
};

// port: the test server's.
inline std::vector<sHandOffCase> HostileHandOffs(unsigned port)
{
    const std::string p = std::to_string(port);
    const std::string head = "GameId=vel-hosts|InstallUrl=";
    const std::string tail = "|MemberNo=7|AuthCode=a1|";
    return {
        // A portal may write every item, the optional ones empty.
        {head + "http://127.0.0.1:" + p + "/install/Setup.exe|SiteCode=|MemberNo=|AuthCode=a1|", true},
        {head + "HTTP://127.0.0.1:" + p + "/install/Setup.exe" + tail, true},
        {head + "http://localhost:" + p + "/install/Setup.exe" + tail, false},
        {head + "HTTP://LOCALHOST:" + p + "/install/Setup.exe" + tail, false},
        {head + "http://127.0.0.1@localhost:" + p + "/install/Setup.exe" + tail, false},
        {head + "http://127.0.0.1:" + p + "@localhost:" + p + "/install/Setup.exe" + tail, false},
        {head + "https://localhost:" + p + "/127.0.0.1/Setup.exe" + tail, false},
        {head + "http://[::1]:" + p + "/install/Setup.exe" + tail, false},
        {head + "http://[::ffff:127.0.0.1]:" + p + "/install/Setup.exe" + tail, false},
        {head + "http://%31%32%37.0.0.1:" + p + "/install/Setup.exe" + tail, false},
        {head + "http://local%68ost:" + p + "/install/Setup.exe" + tail, false},
        {head + "file:///tmp/install/Setup.exe" + tail, false},
        {head + "FILE://localhost/tmp/install/Setup.exe" + tail, false},
        // Without a path the information file's address would be "http://" + site code + its name.
        {head + "http://127.0.0.1:" + p + "|SiteCode=localhost:" + p + "/install/x" + tail, false},
    };
}

} // namespace testsupport
