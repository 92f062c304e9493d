/*
 * Gathers display text about the machine: the processor name and count, the system name and
 * version, total memory, the first display device's current mode, and space on each fixed drive
 * through the caller's query. A part whose query fails keeps its default or fallback text, and the
 * function itself always returns true.
 */
#include "platform/sysinfo/MachineFacts.h"

#include "platform/sysinfo/SystemVersion.h"
#include "platform/win32/Win32.h"

#include <string>

namespace platform::sysinfo
{
namespace
{
std::wstring RegistryText(HKEY root, const wchar_t* key, const wchar_t* name)
{
    // The buffer holds 512 characters including the null, and size is given in bytes. A value of
    // another type, or one too long for the buffer, comes back empty.
    wchar_t buf[512];
    DWORD size = sizeof(buf);
    if (::RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return std::wstring();
    return buf;
}
} // namespace

bool QueryDiskSpace(const std::wstring& mountPoint, uint64_t& freeBytes, uint64_t& totalBytes)
{
    ULARGE_INTEGER available;
    ULARGE_INTEGER total;
    if (!::GetDiskFreeSpaceExW(mountPoint.c_str(), &available, &total, nullptr)) return false;
    freeBytes = available.QuadPart;
    totalBytes = total.QuadPart;
    return true;
}

// The facts come from the system's own queries; root (a fake /proc for the Linux tests) has no
// meaning here.
bool ReadMachineFacts(const std::wstring&, const DiskSpaceQuery& space, sMachineFacts& out)
{
    out = sMachineFacts{};
    std::wstring cpu = RegistryText(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                                    L"ProcessorNameString");
    SYSTEM_INFO system;
    ::GetNativeSystemInfo(&system);
    if (cpu.empty()) cpu = L"Unknown processor";
    // A processor named P with 8 logical processors gives "P (8 CPUs)".
    out.processor = cpu + L" (" + std::to_wstring(system.dwNumberOfProcessors) + L" CPUs)";

    sSystemVersion version;
    std::wstring product =
        RegistryText(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"ProductName");
    if (product.empty()) product = L"Windows";
    if (ReadSystemVersion(version))
        product += L" (" + std::to_wstring(version.major) + L"." + std::to_wstring(version.minor) + L")";
    out.operatingSystem = product;

    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    // Shifting the byte count right by 20 gives whole megabytes, so 17179869184 bytes gives
    // 16384MB RAM.
    if (::GlobalMemoryStatusEx(&memory)) out.memory = std::to_wstring(memory.ullTotalPhys >> 20) + L"MB RAM";

    DISPLAY_DEVICEW device = {};
    device.cb = sizeof(device);
    // Only the first display device, index 0, is described, and a mode reads like 1920 x 1080 (32
    // bit) (60Hz).
    if (::EnumDisplayDevicesW(nullptr, 0, &device, 0))
    {
        out.hasDisplayDevice = true;
        out.displayDescription = device.DeviceString;
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        if (::EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode))
            out.displayMode = std::to_wstring(mode.dmPelsWidth) + L" x " +
                              std::to_wstring(mode.dmPelsHeight) + L" (" +
                              std::to_wstring(mode.dmBitsPerPel) + L" bit) (" +
                              std::to_wstring(mode.dmDisplayFrequency) + L"Hz)";
    }

    DWORD drives = ::GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter)
    {
        // Bit 0 of the mask is drive A and bit 2 is drive C. A drive is kept only when it is fixed
        // and the given query succeeds, so none are kept without a query.
        if ((drives & (1u << letter)) == 0) continue;
        std::wstring root = std::wstring(1, static_cast<wchar_t>(L'A' + letter)) + L":\\";
        if (::GetDriveTypeW(root.c_str()) != DRIVE_FIXED) continue;
        sDiskFacts disk;
        disk.mountPoint = root;
        if (space && space(root, disk.freeBytes, disk.totalBytes)) out.disks.push_back(disk);
    }
    return true;
}

} // namespace platform::sysinfo
