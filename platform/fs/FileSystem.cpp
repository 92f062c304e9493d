// The parts of a file that need no system call of their own, built on the back end's primitives.
#include "platform/fs/FileSystem.h"

namespace platform::fs
{

// A write may take less than it was given (a pipe, a signal, a full disk's last block); the rest is
// offered again until all is written or a write takes nothing.
bool File::WriteAll(const void* buffer, size_t size)
{
    const char* p = static_cast<const char*>(buffer);
    while (size > 0)
    {
        int64_t n = Write(p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace platform::fs
