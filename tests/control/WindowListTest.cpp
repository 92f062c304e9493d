// Linux only: on Windows a placeholder says why (see the reason below).
#ifndef _WIN32
// The window list against a real X server (Xvfb) where the test itself plays the window manager:
// it creates the windows and publishes them in the root window's client list.
#include "platform/desktop/WindowList.h"
#include "control/SystemServices.h"
#include "control/VelmoraControl.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ScopedEnv.h"

// Before the X headers: their macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern char** environ;

using platform::desktop::eWindowSearch;
using platform::desktop::FindTopLevelWindow;

namespace
{

// An Xvfb on a display number it picks itself; ended with the object.
class CXvfb
{
public:
    CXvfb()
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),   "-nolisten", "tcp",
                              "-screen", "0",          "640x480x24", nullptr};
        if (::posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The number arrives in more than one write; closing early would end the server.
        std::string number;
        char c = 0;
        while (m_pid && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~CXvfb()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

Window MakeWindow(::Display* display, const char* utf8Title, const char* legacyTitle)
{
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    if (utf8Title)
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8Title), int(std::strlen(utf8Title)));
    if (legacyTitle) XStoreName(display, window, legacyTitle);
    return window;
}

} // namespace

TEST(WindowList, FindsExactTitlesInTheWindowManagersClientList)
{
    {
        testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);
        EXPECT_EQ(FindTopLevelWindow(L"anything"), eWindowSearch::NoList);
    }
    CXvfb xvfb;
    ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
    testsupport::ScopedEnv display("DISPLAY", xvfb.Display());
    ::Display* x = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(x, nullptr);

    Window korean = MakeWindow(x, "벨모라 런처", nullptr);
    Window legacy = MakeWindow(x, nullptr, "VELMORA");
    Window unlisted = MakeWindow(x, "Hidden", nullptr);
    XSync(x, False);
    // No window manager yet: no list to search.
    EXPECT_EQ(FindTopLevelWindow(L"VELMORA"), eWindowSearch::NoList);

    Window gone = MakeWindow(x, "Gone", nullptr);
    long clients[] = {long(korean), long(legacy), long(gone)};
    XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(clients), 3);
    // A listed window that vanished before the search must not end the searcher.
    XDestroyWindow(x, gone);
    XSync(x, False);
    (void)unlisted;

    struct
    {
        const wchar_t* title;
        eWindowSearch expected;
    } cases[] = {
        {L"벨모라 런처", eWindowSearch::Found}, {L"VELMORA", eWindowSearch::Found},
        {L"velmora", eWindowSearch::NotFound},  {L"VELMORA ", eWindowSearch::NotFound},
        {L"Hidden", eWindowSearch::NotFound},   {L"Gone", eWindowSearch::NotFound},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindTopLevelWindow(c.title), c.expected) << platform::text::WideToUtf8(c.title);

    control::CSystemServices services;
    control::CVelmoraControl velmoraLx(services);
    EXPECT_EQ(velmoraLx.ProcessCheck(L"벨모라 런처").text, L"1");
    EXPECT_EQ(velmoraLx.ProcessCheck(L"Hidden").text, L"0");
    XCloseDisplay(x);
}

#else
#include <gtest/gtest.h>

TEST(WindowListWindows, LinuxOnly)
{
    GTEST_SKIP()
        << "this suite plays an X11 window manager on a private Xvfb; the Windows list is FindWindowW";
}
#endif
