#pragma once
// What every Windows source of the platform layer shares: the system headers with their macros kept
// in check, wide paths for the wide API, and the conversions between the system's records and ours.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/fs/FileSystem.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::win32
{

// The path as the wide API takes it: "/" becomes "\\". Empty stays empty (callers refuse it).
std::wstring WidePath(std::wstring_view path);

// 100-nanosecond ticks since 1601 against seconds and nanoseconds since 1970.
fs::sTimeSpec FromFileTime(const FILETIME& ft);
FILETIME ToFileTime(const fs::sTimeSpec& ts);

// The errno value closest to a system error code (ENOENT, EACCES, EEXIST, ENOEXEC, ...).
int ErrnoFromError(DWORD error);

// A kernel handle closed on destruction.
class CHandle
{
public:
    CHandle() = default;
    explicit CHandle(HANDLE h) : m_h(h) {}
    ~CHandle() { Reset(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    void Reset(HANDLE h = nullptr)
    {
        if (Valid()) ::CloseHandle(m_h);
        m_h = h;
    }
    bool Valid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h = nullptr;
};

} // namespace platform::win32
