// Each kind of start goes to the starter and verb that let it do its work on Windows: what needs an
// administrator's rights goes through the shell, which asks for them; what the shell cannot run by
// its name goes to CreateProcessW. Wine runs any file as a program and every program as an
// administrator, so only this choice itself can be checked here.
#include "platform/win32/process/StartRoute.h"

#include "platform/text/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

using platform::win32::ChooseStartRoute;
using platform::win32::eStarter;
using platform::win32::eStartKind;

namespace
{
struct sCase
{
    const char* name;
    eStartKind kind;
    const wchar_t* target;
    bool programFile;
    eStarter starter;
    const wchar_t* verb; // null with CreateProcess
};

const sCase kCases[] = {
    {"the game client", eStartKind::Program, L"C:\\Games\\Velmora\\Game.exe", true, eStarter::CreateProcess,
     nullptr},
    {"a program of the script under another name", eStartKind::Program, L"C:\\Games\\tool.bin", true,
     eStarter::CreateProcess, nullptr},
    {"a distribution package", eStartKind::Open, L"C:\\Games\\Velmora\\vcredist_x86.exe", true,
     eStarter::ShellExecute, L"open"},
    {"the downloaded installer", eStartKind::Open, L"C:\\Users\\p\\Downloads\\VelmoraSetup.EXE", true,
     eStarter::ShellExecute, L"open"},
    {"the clone, which has no association", eStartKind::Open, L"C:\\Games\\VelmoraLauncher.cln", true,
     eStarter::CreateProcess, nullptr},
    {"a program without any extension", eStartKind::Open, L"C:\\Games\\Setup", true, eStarter::CreateProcess,
     nullptr},
    {"a document", eStartKind::Open, L"C:\\Games\\Velmora\\Report.txt", false, eStarter::ShellExecute,
     L"open"},
    {"a batch file", eStartKind::Open, L"C:\\Games\\Velmora\\fix.cmd", false, eStarter::ShellExecute,
     L"open"},
    {"the install page", eStartKind::Open, L"https://velmora.example/install", false, eStarter::ShellExecute,
     L"open"},
    {"the launcher's elevated restart", eStartKind::Elevated, L"C:\\Games\\VelmoraLauncher.exe", true,
     eStarter::ShellExecute, L"runas"},
    {"an elevated start of the clone", eStartKind::Elevated, L"C:\\Games\\VelmoraLauncher.cln", true,
     eStarter::CreateProcess, nullptr},
};
} // namespace

TEST(StartRoute, EachKindOfStartGetsTheStarterThatCanRunItWithTheRightsItNeeds)
{
    for (const sCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const platform::win32::sStartRoute route = ChooseStartRoute(c.kind, c.target, c.programFile);
        EXPECT_EQ(route.starter, c.starter);
        EXPECT_EQ(route.verb ? std::wstring(route.verb) : std::wstring(L"(none)"),
                  c.verb ? std::wstring(c.verb) : std::wstring(L"(none)"));
    }
}
