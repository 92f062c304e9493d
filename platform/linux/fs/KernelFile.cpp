/*
 * Reads the file to its end with plain read calls in 4096-byte chunks, retrying EINTR; any other
 * read error drops what was read.
 */
#include "platform/linux/fs/KernelFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform::fs
{

bool ReadKernelFile(const std::string& path, std::string& out, size_t limit)
{
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    char buffer[4096];
    bool ok = true;
    while (out.size() < limit)
    {
        ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n == 0) break;
        if (n < 0)
        {
            if (errno == EINTR) continue;
            // ESRCH: the process behind a /proc file ended after the open.
            ok = false;
            break;
        }
        // Clips the last chunk: limit 10000 with 8192 held keeps 1808 bytes.
        out.append(buffer, std::min(static_cast<size_t>(n), limit - out.size()));
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

} // namespace platform::fs
