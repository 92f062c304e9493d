#include "platform/sysinfo/SystemVersion.h"

#include "platform/win32/Win32.h"

namespace platform::sysinfo
{
namespace
{
// The documented version query answers what the program's manifest claims to know; ntdll's own
// answers the system's true version.
using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOEXW*);

uint16_t ArchitectureOf(WORD processor)
{
    switch (processor)
    {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return kArchitectureAmd64;
    case PROCESSOR_ARCHITECTURE_INTEL:
        return kArchitectureX86;
    case PROCESSOR_ARCHITECTURE_ARM:
        return kArchitectureArm;
    case 12: // PROCESSOR_ARCHITECTURE_ARM64
        return kArchitectureArm64;
    default:
        return kArchitectureUnknown;
    }
}
} // namespace

bool ReadSystemVersion(sSystemVersion& out)
{
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Through void*: the address comes back as a generic function pointer of another type.
    auto query = ntdll ? reinterpret_cast<RtlGetVersionCall>(
                             reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                       : nullptr;
    if (!query || query(&info) != 0) return false;
    out = sSystemVersion{};
    out.ntFamily = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    out.major = info.dwMajorVersion;
    out.minor = info.dwMinorVersion;
    out.productType = info.wProductType;
    out.suiteMask = info.wSuiteMask;
    out.serverR2 = ::GetSystemMetrics(SM_SERVERR2) != 0;
    SYSTEM_INFO system;
    ::GetNativeSystemInfo(&system);
    out.architecture = ArchitectureOf(system.wProcessorArchitecture);
    return true;
}

bool IsSystem64Bit()
{
    sSystemVersion version;
    if (!ReadSystemVersion(version)) return sizeof(void*) == 8;
    return version.architecture == kArchitectureAmd64 || version.architecture == kArchitectureArm64;
}

} // namespace platform::sysinfo
