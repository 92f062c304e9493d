// The launcher program as a standard user meets it on a workstation that asks for an administrator's
// rights (version 10, a limited token, not an administrator): the system this build cannot be tested
// on, played by the elevation probe. Everything else is the real program, the restart included: the
// elevation starter runs this program again with its arguments.
//
//     velmora-test-elevation-launcher [ARGUMENT...]
//
// The probe appends to the file VELMORA_TEST_TRACE one line per question, "<pid> asked
// <limited|full>|<arguments>" (every argument after the program's name, each followed by one
// space), and one per restart, "<pid> runas <program>|<parameters>". The copy the restart starts has
// the full token the prompt would have given it, so it goes on with its start-up.
#include "launcher/program/LauncherMain.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/process/Environment.h"
#include "platform/process/ProcessList.h"
#include "platform/text/TextCodec.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Inherited by the restarted copy: the user said yes to the prompt.
constexpr const char* kElevatedMark = "VELMORA_TEST_ELEVATED";

void Trace(const std::wstring& line)
{
    std::wstring file;
    if (!platform::process::GetEnvironmentValue("VELMORA_TEST_TRACE", file)) return;
    std::ofstream out(platform::fs::NativePath(file), std::ios::app | std::ios::binary);
    out << platform::process::CurrentProcessId() << ' ' << platform::text::WideToUtf8(line) << '\n';
}

std::wstring OwnArgumentString()
{
    std::wstring text;
    const std::vector<std::wstring> arguments = platform::process::OwnArguments();
    for (size_t i = 1; i < arguments.size(); ++i)
        text += arguments[i] + L" ";
    return text;
}

sElevationProbe StandardUserOfAWorkstation()
{
    sElevationProbe probe = SystemElevationProbe();
    probe.readVersion = [](platform::sysinfo::sSystemVersion& out)
    {
        out.ntFamily = true;
        out.productType = 1;
        out.major = 10;
        return true;
    };
    probe.readFacts = [](platform::process::sElevationFacts& out)
    {
        std::wstring mark;
        const bool elevated = platform::process::GetEnvironmentValue(kElevatedMark, mark);
        out.elevationType =
            elevated ? platform::process::kElevationFull : platform::process::kElevationLimited;
        out.administrator = false;
        Trace(std::wstring(elevated ? L"asked full|" : L"asked limited|") + OwnArgumentString());
        return true;
    };
    const auto start = probe.runAs;
    probe.runAs = [start](const std::wstring& path, const std::wstring& parameters)
    {
        Trace(L"runas " + path + L"|" + parameters);
#ifdef _WIN32
        ::_putenv_s(kElevatedMark, "1");
#else
        ::setenv(kElevatedMark, "1", 1);
#endif
        start(path, parameters);
    };
    return probe;
}
} // namespace

int main(int argc, char** argv)
{
    return RunLauncherProgram(argc, argv, StandardUserOfAWorkstation());
}
