// Linux only: on Windows a placeholder says why (see the reason below).
#ifndef _WIN32
// The window list against a real X server (Xvfb) where the test itself plays the window manager:
// it creates the windows and publishes them in the root window's client list.
#include "platform/desktop/WindowList.h"
#include "control/SystemServices.h"
#include "control/VelmoraControl.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ProcessGroup.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Xvfb.h"

// Before the X headers: their macros (None, Bool, Status) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

using platform::desktop::eWindowSearch;
using platform::desktop::FindTopLevelWindow;

namespace
{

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
    ASSERT_TRUE(testsupport::ProgramInstalled("Xvfb", "xvfb"));
    // The server goes with the group when the test ends, however it ends.
    testsupport::CProcessGroup server(testsupport::CProcessGroup::kPrivate);
    const std::string screen = testsupport::StartXvfb(server, "640x480x24");
    ASSERT_FALSE(screen.empty()) << "Xvfb did not start";
    testsupport::ScopedEnv display("DISPLAY", screen);
    ::Display* x = XOpenDisplay(screen.c_str());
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
