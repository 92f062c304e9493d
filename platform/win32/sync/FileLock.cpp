#include "platform/sync/FileLock.h"

#include "platform/win32/Win32.h"

#include <algorithm>
#include <thread>

namespace platform::sync
{
namespace
{
// Windows' byte-range locks are mandatory: a lock over the file's data would make the holder's own
// other handles fail to read and write it. One byte far past any real end of file carries the lock
// instead, so only lockers meet it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
} // namespace

eLockResult FileLock::Acquire(std::wstring_view path, bool exclusive, bool create, bool wait,
                              std::chrono::milliseconds waitLimit)
{
    Release();
    if (path.empty()) return eLockResult::Failed;
    std::wstring wide = win32::WidePath(path);
    DWORD attrs = ::GetFileAttributesW(wide.c_str());
    // A planted link must not make a writer create or lock a file somewhere else.
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT))
        return eLockResult::Failed;
    HANDLE h =
        ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        DWORD e = ::GetLastError();
        bool missing = !create && (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND);
        return missing ? eLockResult::Missing : eLockResult::Failed;
    }
    // Tries without blocking until the limit: a blocking LockFileEx has no limit of its own.
    DWORD flags = (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    const auto deadline =
        std::chrono::steady_clock::now() + (wait ? waitLimit : std::chrono::milliseconds(0));
    std::chrono::milliseconds pause(2);
    for (;;)
    {
        OVERLAPPED at = {};
        at.OffsetHigh = kLockOffsetHigh;
        if (::LockFileEx(h, flags, 0, 1, 0, &at)) break;
        bool busy = ::GetLastError() == ERROR_LOCK_VIOLATION;
        const auto now = std::chrono::steady_clock::now();
        if (!busy || now >= deadline)
        {
            ::CloseHandle(h);
            return busy ? eLockResult::Busy : eLockResult::Failed;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, limits::kLockLongestPause);
    }
    m_fd = reinterpret_cast<intptr_t>(h);
    return eLockResult::Acquired;
}

void FileLock::Release()
{
    if (m_fd != -1)
    {
        // Closing the handle drops its locks.
        ::CloseHandle(reinterpret_cast<HANDLE>(m_fd));
        m_fd = -1;
    }
}

} // namespace platform::sync
