#include "launcher/program/ElevationCheck.h"

#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

namespace
{
constexpr uint8_t kProductWorkstation = 1;
}

sElevationProbe SystemElevationProbe()
{
    return {[](platform::sysinfo::sSystemVersion& out) { return platform::sysinfo::ReadSystemVersion(out); },
            [](platform::process::sElevationFacts& out)
            { return platform::process::ReadElevationFacts(out); },
            [](const std::wstring& path, const std::wstring& parameters)
            { platform::process::ShellRunAs(path, parameters); }};
}

int CheckElevation(const sElevationProbe& probe, const std::wstring& executable,
                   const std::wstring& arguments)
{
    platform::sysinfo::sSystemVersion version;
    if (!probe.readVersion(version)) return 0;
    if (!version.ntFamily || version.productType != kProductWorkstation || version.major < 6)
        return ZP::kResultOk;
    platform::process::sElevationFacts facts;
    // A system without a prompt has nothing to ask for, whatever its version said.
    if (!probe.readFacts(facts)) return ZP::kResultOk;
    if (facts.elevationType == platform::process::kElevationFull || facts.administrator) return ZP::kResultOk;
    ZP::LogF(L"AskElevation restart : %s", executable.c_str());
    // This copy ends whether or not the user lets the elevated one start.
    probe.runAs(executable, arguments);
    return ZP::kRestartNeeded;
}
