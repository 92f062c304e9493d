#pragma once
// An advisory lock on one file, shared by every process of the machine: writers hold it
// exclusively, readers shared. The kernel drops it when the holder closes it or dies, so a killed
// run never leaves a stale lock behind; the file itself stays (removing it would let two processes
// lock two different files of the same name).
#include "platform/PlatformLimits.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace platform::sync
{

enum class eLockResult
{
    Acquired,
    Busy,    // another holder has it in a way that excludes this request (with wait: for the whole limit)
    Missing, // the lock file does not exist and was not to be created
    Failed,  // the lock file could not be opened or created
};

class FileLock
{
public:
    // How long a waiting request waits at most. Waiters wait for another run to finish its writing,
    // which can take minutes; a lock held past this is taken to be held by a run that never ends
    // (a hung process, or one holding it on purpose), and the waiter is told the folder is in use.
    static constexpr std::chrono::milliseconds kWaitLimit = limits::kLockWaitLimit;

    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // exclusive: one holder at a time (writers); else any number of shared holders (readers).
    // create: make the file (mode 0644) when missing; a symbolic link in its place is refused.
    // wait: wait up to waitLimit for the lock instead of answering Busy at once; Busy after that.
    // A lock already held by this object is released first. Thread contract: one object belongs to
    // one thread; two objects of one process on the same file exclude each other like two processes.
    eLockResult Acquire(std::wstring_view path, bool exclusive, bool create, bool wait,
                        std::chrono::milliseconds waitLimit = kWaitLimit);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    // A descriptor; on Windows a handle, whose invalid value is -1 as well.
    intptr_t m_fd = -1;
};

} // namespace platform::sync
