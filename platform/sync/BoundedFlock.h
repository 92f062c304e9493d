#pragma once
// flock with a limit on the wait (Linux back end only). A lock another process holds forever, by
// fault or on purpose, must cost a caller a known time, never the rest of its run.
#include "platform/PlatformLimits.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/file.h>
#include <thread>

namespace platform::sync::detail
{

// operation: LOCK_SH or LOCK_EX. True once the lock is held; false when limit passed first (errno
// EWOULDBLOCK) or the call failed otherwise. limit zero: one try.
inline bool FlockWithin(int fd, int operation, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Short pauses first: most waits are for a holder that lets go within moments.
    std::chrono::milliseconds pause(2);
    for (;;)
    {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
        {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, limits::kLockLongestPause);
    }
}

} // namespace platform::sync::detail
