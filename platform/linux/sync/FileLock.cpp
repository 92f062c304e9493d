#include "platform/sync/FileLock.h"

#include "platform/fs/FileSystem.h"
#include "platform/sync/BoundedFlock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::sync
{

eLockResult FileLock::Acquire(std::wstring_view path, bool exclusive, bool create, bool wait,
                              std::chrono::milliseconds waitLimit)
{
    Release();
    std::string native = fs::NativePath(path);
    // A planted link must not make a writer create or lock a file somewhere else.
    int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    // The lock file is state of the user's own game folder: nobody else's to read.
    int fd = ::open(native.c_str(), flags, 0600);
    if (fd < 0) return errno == ENOENT && !create ? eLockResult::Missing : eLockResult::Failed;
    if (!detail::FlockWithin(fd, exclusive ? LOCK_EX : LOCK_SH,
                             wait ? waitLimit : std::chrono::milliseconds(0)))
    {
        bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? eLockResult::Busy : eLockResult::Failed;
    }
    m_fd = fd;
    return eLockResult::Acquired;
}

void FileLock::Release()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform::sync
