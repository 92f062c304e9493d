#include "platform/fs/Executable.h"

#include "platform/fs/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs
{

bool MarkExecutable(std::wstring_view path)
{
    std::string native = NativePath(path);
    if (native.empty()) return false;
    // A link at path is refused, never followed: the file it names is about to be started, and a
    // link planted there would otherwise turn any file of the user's into a program.
    int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok)
    {
        mode_t mode = st.st_mode & 07777;
        // Execute follows read: a file only its owner may read becomes executable by its owner only.
        if (mode & S_IRUSR) mode |= S_IXUSR;
        if (mode & S_IRGRP) mode |= S_IXGRP;
        if (mode & S_IROTH) mode |= S_IXOTH;
        ok = ::fchmod(fd, mode) == 0;
    }
    ::close(fd);
    return ok;
}

bool IsProgramFile(std::wstring_view path)
{
    File file;
    if (!file.Open(path, eOpenMode::Read)) return false;
    unsigned char head[4] = {};
    const int64_t got = file.Read(head, sizeof(head));
    if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
    return got == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

} // namespace platform::fs
