#pragma once
// The launcher's start-up check for an administrator's rights. Where the system has an elevation
// prompt (an NT workstation of version 6 or later) a launcher that runs neither with a full token
// nor as an administrator starts itself again through the prompt and ends. The system's answers
// come in through the probe, so every case can be tried without that system.
#include "platform/process/Elevation.h"
#include "platform/sysinfo/SystemVersion.h"

#include <functional>
#include <string>

struct sElevationProbe
{
    std::function<bool(platform::sysinfo::sSystemVersion&)> readVersion;
    std::function<bool(platform::process::sElevationFacts&)> readFacts;
    // Starts the program through the prompt; its result is not examined.
    std::function<void(const std::wstring& path, const std::wstring& parameters)> runAs;
};

// The probe that asks the running system.
sElevationProbe SystemElevationProbe();

// 1 to go on; 14099 after starting executable again with arguments (the launcher must end);
// 0 when the system's version cannot be read.
int CheckElevation(const sElevationProbe& probe, const std::wstring& executable,
                   const std::wstring& arguments);
