#include "tests/support/Xvfb.h"

#ifndef _WIN32
#include <unistd.h>

namespace testsupport
{

std::string StartXvfb(CProcessGroup& group, const std::string& screen)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    sSpawn what;
    what.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    what.errors = "/dev/null";
    what.keepDescriptor = fds[1];
    const pid_t pid = group.Spawn(what);
    ::close(fds[1]);
    // The number arrives in more than one write; the server writes the line end once it listens.
    std::string number;
    char c = 0;
    while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty())
    {
        group.End();
        return {};
    }
    return ":" + number;
}

} // namespace testsupport
#endif
