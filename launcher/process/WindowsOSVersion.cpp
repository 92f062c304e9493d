/*
 * Turns the system's version record into an index into kNames; the order of the index values
 * matches the table. Detect reads the record, logs it and stores the index. Classify and IndexName
 * work on any record or index without touching the system.
 */
#include "launcher/process/WindowsOSVersion.h"

#include "zpak/log/ZpakLog.h"

namespace
{
constexpr const char* kNames[IWindowsOSVersion::kIndexCount] = {
    "UnknownWindows",  "Windows2000",       "WindowsXP",
    "WindowsXPProx64", "WindowsServer2003", "WindowsServer2003R2",
    "WindowsVista",    "WindowsServer2008", "WindowsServer2008R2",
    "Windows7",        "Windows8",
};

constexpr uint8_t kWorkstation = 1;

// Suite masks of the 2003 server editions, compared as whole values.
bool IsServer2003Suite(uint16_t mask)
{
    // The masks are compared exactly, so a mask with extra bits set, such as 0x2010, is not a 2003
    // server suite.
    return mask == 0x2000 || mask == 0x4000 || mask == 0x8000;
}
} // namespace

int IWindowsOSVersion::Classify(const platform::sysinfo::sSystemVersion& v)
{
    // Any non-NT system is index 0.
    if (!v.ntFamily) return 0;
    if (v.major == 5)
    {
        switch (v.minor)
        {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            // The R2 flag wins over the suite mask.
            if (v.serverR2) return 5;
            // A 5.2 system that is neither R2 nor a 2003 suite is index 3.
            return IsServer2003Suite(v.suiteMask) ? 4 : 3;
        default:
            return 0;
        }
    }
    if (v.major == 6)
    {
        // Product type 1 picks the workstation name; any other value picks the server name.
        bool workstation = v.productType == kWorkstation;
        switch (v.minor)
        {
        case 0:
            return workstation ? 6 : 7;
        case 1:
            return workstation ? 9 : 8;
        case 2:
            // A 6.2 server has no entry here and is index 0, as is any minor above 2 or any major
            // other than 5 and 6.
            return workstation ? 10 : 0;
        default:
            return 0;
        }
    }
    return 0;
}

const char* IWindowsOSVersion::IndexName(int index)
{
    return index >= 0 && index < kIndexCount ? kNames[index] : kNames[0];
}

bool IWindowsOSVersion::Detect()
{
    // The index is reset first, so a failed read leaves 0.
    m_index = 0;
    platform::sysinfo::sSystemVersion version;
    if (!platform::sysinfo::ReadSystemVersion(version)) return false;
    ZP::LogF(L"Current Windows Version : Major(%d), Minor(%d), Arc(%d), ProductType(%d)",
             static_cast<int>(version.major), static_cast<int>(version.minor),
             static_cast<int>(version.architecture), static_cast<int>(version.productType));
    m_index = Classify(version);
    return true;
}
