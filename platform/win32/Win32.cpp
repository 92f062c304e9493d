/*
 * Turns Windows forms into the platform's own ones and back: forward slashes in paths, FILETIME
 * ticks against seconds and nanoseconds since 1970, and system error codes as errno values. None
 * of the functions keeps any state.
 */
#include "platform/win32/Win32.h"

#include <cerrno>

namespace platform::win32
{
namespace
{
// Ticks between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000;
} // namespace

std::wstring WidePath(std::wstring_view path)
{
    // Only '/' is rewritten. Nothing else in the path is changed.
    std::wstring out(path);
    for (wchar_t& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

fs::sTimeSpec FromFileTime(const FILETIME& ft)
{
    // The low word is unsigned, so the OR joins the two 32-bit halves without sign extension.
    int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    ticks -= kEpochTicks;
    int64_t seconds = ticks / kTicksPerSecond;
    int64_t rest = ticks % kTicksPerSecond;
    // Division truncates toward zero, so times before 1970 leave a negative remainder. Ticks -5
    // give seconds 0 and rest -5, which becomes rest 9999995 and seconds -1.
    if (rest < 0)
    {
        rest += kTicksPerSecond;
        --seconds;
    }
    return fs::sTimeSpec{seconds, static_cast<uint32_t>(rest * 100)};
}

FILETIME ToFileTime(const fs::sTimeSpec& ts)
{
    // Nanoseconds below 100 are lost in the division. For example, 250 ns becomes 2 ticks.
    int64_t ticks = ts.seconds * kTicksPerSecond + ts.nanoseconds / 100 + kEpochTicks;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    // Shifting as unsigned takes the high word straight from the bit pattern of the 64-bit tick
    // count.
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
    return ft;
}

int ErrnoFromError(DWORD error)
{
    switch (error)
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case 740: // ERROR_ELEVATION_REQUIRED
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_BAD_FORMAT:
        return ENOEXEC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_CANCELLED:
        return ECANCELED;
    // Every code not listed above becomes EINVAL.
    default:
        return EINVAL;
    }
}

} // namespace platform::win32
