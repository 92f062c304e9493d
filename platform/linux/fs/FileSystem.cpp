// Every operation of platform/fs/FileSystem.h for Linux, in the header's order (about 520 lines):
// one back end per file, so the two back ends of the facility read side by side.
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathRoot.h"

#include "platform/text/TextCodec.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::fs
{
namespace
{

// Seconds widen to 64 bits; nanoseconds, 0 to 999999999, fit in 32.
sTimeSpec ToTimeSpec(const struct timespec& ts)
{
    return sTimeSpec{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

// Example: ".profile" with mode 0444 becomes ReadOnly|Hidden; a writable file with a plain name
// gets kAttrNormal alone. A folder always reports size 0.
void FillStat(const struct stat& st, std::string_view baseName, sFileStat& out)
{
    out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    out.lastWrite = ToTimeSpec(st.st_mtim);
    out.lastAccess = ToTimeSpec(st.st_atim);
    out.isDirectory = S_ISDIR(st.st_mode);
    uint32_t attrs = 0;
    if (out.isDirectory) attrs |= kAttrDirectory;
    if ((st.st_mode & S_IWUSR) == 0) attrs |= kAttrReadOnly;
    if (!baseName.empty() && baseName[0] == '.') attrs |= kAttrHidden;
    if (attrs == 0) attrs = kAttrNormal;
    out.attributes = attrs;
}

// "/a/b" gives "b", a name with no slash is returned whole, and "/a/" gives an empty name, which
// is never hidden.
std::string_view BaseNameOf(std::string_view native)
{
    size_t pos = native.find_last_of('/');
    return pos == std::string_view::npos ? native : native.substr(pos + 1);
}

// Empties the folder open at dirFd (which it takes over). Entries are examined as they are, never
// through a link, and every step is relative to the open folder: a folder swapped for a link while
// the walk runs is removed as a link, not entered.
bool RemoveContentsAt(int dirFd)
{
    // On success the DIR owns dirFd and closedir closes it; on failure it is closed here.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir)
    {
        ::close(dirFd);
        return false;
    }
    // Names are gathered before anything is removed, so deleting entries never disturbs the
    // readdir walk.
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir))
    {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    const int fd = ::dirfd(dir);
    // A failure clears ok but the walk goes on, removing every entry it can.
    bool ok = true;
    for (const std::string& name : names)
    {
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // ENOENT means the entry went away meanwhile, which counts as removed.
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode))
        {
            // O_NOFOLLOW refuses a link that replaced the folder after fstatat.
            int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
            {
                // ELOOP or ENOTDIR means the name no longer is a folder, so it is unlinked as a
                // plain entry.
                if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(fd, name.c_str(), 0) == 0) continue;
                ok = false;
                continue;
            }
            // The child is emptied through its own descriptor, then removed by name relative to
            // this folder; each level of depth holds one descriptor open.
            if (!RemoveContentsAt(sub) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
        }
        else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT)
            ok = false;
    }
    ::closedir(dir);
    return ok;
}

// An unset or empty variable gives an empty string, so callers fall back to their default.
std::wstring EnvPath(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v ? FromNativePath(v) : std::wstring();
}

} // namespace

// Backslashes become '/', so Windows-style separators work and a backslash never reaches the
// system as part of a name.
std::string NativePath(std::wstring_view path)
{
    std::string out = text::WideToUtf8(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

size_t RootLength(std::wstring_view path)
{
    // 1 for a leading '/' or '\\', otherwise 0; a drive prefix such as "C:" counts as no root
    // here.
    return !path.empty() && (path[0] == L'/' || path[0] == L'\\') ? 1 : 0;
}

std::wstring FromNativePath(std::string_view path)
{
    return text::Utf8ToWide(path);
}

bool Stat(std::wstring_view path, sFileStat& out)
{
    std::string native = NativePath(path);
    struct stat st;
    // stat follows links, so a link reports its target; IsSymlink uses lstat to see the link
    // itself.
    if (native.empty() || ::stat(native.c_str(), &st) != 0) return false;
    FillStat(st, BaseNameOf(native), out);
    return true;
}

bool IsSymlink(std::wstring_view path)
{
    std::string native = NativePath(path);
    struct stat st;
    return !native.empty() && ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CreateOneDirectory(std::wstring_view path, eFileAccess access)
{
    std::string native = NativePath(path);
    // The umask still applies to either mode.
    return !native.empty() && ::mkdir(native.c_str(), access == eFileAccess::UserOnly ? 0700 : 0777) == 0;
}

bool RemoveEmptyDirectory(std::wstring_view path)
{
    std::string native = NativePath(path);
    return !native.empty() && ::rmdir(native.c_str()) == 0;
}

bool CreatePrivateDirectory(std::wstring_view parent, std::wstring_view prefix, std::wstring& out)
{
    // Trailing slashes go, but a lone "/" stays: "/tmp/" with prefix "job" gives "/tmp/jobXXXXXX",
    // whose six X's mkdtemp replaces.
    std::string pattern = NativePath(parent);
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    // A prefix holding a slash is refused, so the folder is always made directly inside parent.
    if (pattern.empty() || NativePath(prefix).find('/') != std::string::npos) return false;
    pattern += "/" + NativePath(prefix) + "XXXXXX";
    // mkdtemp creates the folder with mode 0700 and fails rather than take over an existing name.
    if (!::mkdtemp(pattern.data())) return false;
    out = FromNativePath(pattern);
    return true;
}

bool CreatePrivateFile(std::wstring_view path, std::string_view data)
{
    std::string native = NativePath(path);
    if (native.empty()) return false;
    // O_EXCL refuses an existing name and a link planted there; the mode is set at creation, so the
    // bytes are never readable by others, not even for a moment.
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < data.size())
    {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes ends the loop rather than spinning; the shortfall fails the call
        // below.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The close runs even after a failure; any failure removes the file, so no partial private
    // file stays behind.
    bool ok = done == data.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(native.c_str());
    return ok;
}

bool RemoveTree(std::wstring_view path)
{
    std::string native = NativePath(path);
    struct stat st;
    if (native.empty()) return false;
    // A path that does not exist counts as removed.
    if (::lstat(native.c_str(), &st) != 0) return errno == ENOENT;
    // lstat sees a link to a folder as a link, so only the link is unlinked, never its target.
    if (!S_ISDIR(st.st_mode)) return ::unlink(native.c_str()) == 0 || errno == ENOENT;
    int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The folder was swapped for a link or file after lstat; that name alone is unlinked.
    if (fd < 0) return (errno == ELOOP || errno == ENOTDIR) && ::unlink(native.c_str()) == 0;
    bool emptied = RemoveContentsAt(fd);
    // The folder is removed even if its contents were not all; true needs both.
    return ::rmdir(native.c_str()) == 0 && emptied;
}

bool RemoveFile(std::wstring_view path)
{
    std::string native = NativePath(path);
    return !native.empty() && ::unlink(native.c_str()) == 0;
}

bool RenameFile(std::wstring_view from, std::wstring_view to)
{
    std::string a = NativePath(from);
    std::string b = NativePath(to);
    return !a.empty() && !b.empty() && ::rename(a.c_str(), b.c_str()) == 0;
}

bool CopyOneFile(std::wstring_view from, std::wstring_view to, bool failIfExists)
{
    File in;
    if (!in.Open(from, eOpenMode::Read)) return false;
    // Checked after the source opens, so a missing source fails without touching to.
    if (failIfExists && Exists(to)) return false;
    File out;
    // CreateAlways adds O_NOFOLLOW, so a link at to makes the copy fail.
    if (!out.Open(to, eOpenMode::CreateAlways)) return false;
    std::vector<char> buffer(1 << 20);
    for (;;)
    {
        int64_t n = in.Read(buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) break;
        if (!out.WriteAll(buffer.data(), static_cast<size_t>(n))) return false;
    }
    sFileStat st;
    // Copying the modification time is best effort and never fails the copy.
    if (in.GetStat(st)) out.SetLastWriteTime(st.lastWrite);
    return true;
}

bool SetReadOnly(std::wstring_view path, bool readOnly)
{
    std::string native = NativePath(path);
    if (native.empty()) return false;
    // The mode is read and changed on the open file, so a link swapped in between is not followed
    // either. O_PATH would do without read permission, but fchmod refuses such a descriptor.
    int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok)
    {
        mode_t mode = st.st_mode & 07777;
        // Example: 0664 made read-only becomes 0444; made writable again it becomes 0644, since
        // only the owner's write bit is added back.
        mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
        ok = ::fchmod(fd, mode) == 0;
    }
    ::close(fd);
    return ok;
}

bool SetLastWriteTime(std::wstring_view path, const sTimeSpec& time)
{
    std::string native = NativePath(path);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.seconds);
    times[1].tv_nsec = static_cast<long>(time.nanoseconds);
    struct stat st;
    if (native.empty() || ::lstat(native.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    // Should a link take the file's place after the check, only the link's own time changes.
    return ::utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ListDirectory(std::wstring_view path, std::vector<sDirEntry>& out)
{
    out.clear();
    std::string native = NativePath(path);
    // An empty path lists the current folder.
    if (native.empty()) native = ".";
    DIR* dir = ::opendir(native.c_str());
    if (!dir) return false;
    while (struct dirent* e = ::readdir(dir))
    {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string full = native;
        if (full.back() != '/') full.push_back('/');
        full.append(name);
        struct stat st;
        // An entry removed between readdir and lstat is left out.
        if (::lstat(full.c_str(), &st) != 0) continue;
        bool isLink = S_ISLNK(st.st_mode);
        struct stat target;
        // A link reports its target's data; a dangling link is still an entry, with the link's own.
        if (isLink && ::stat(full.c_str(), &target) == 0) st = target;
        sDirEntry entry;
        entry.name = FromNativePath(name);
        // Hidden comes from the entry's own name, even when the data is the link target's.
        FillStat(st, name, entry.stat);
        entry.stat.isSymlink = isLink;
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

// Walks up to the nearest folder that exists, so a path not yet made reports its future volume:
// "/data/new/file" tries "/data/new", then "/data".
bool FreeBytesAvailable(std::wstring_view path, uint64_t& bytes)
{
    std::string native = NativePath(path);
    if (native.empty()) native = ".";
    struct statvfs sv;
    while (::statvfs(native.c_str(), &sv) != 0)
    {
        size_t pos = native.find_last_of('/');
        if (pos == std::string::npos)
            native = ".";
        else if (pos == 0)
            native = "/";
        else
            native.resize(pos);
        if (native == "." || native == "/")
        {
            if (::statvfs(native.c_str(), &sv) != 0) return false;
            break;
        }
    }
    // Blocks free to unprivileged users times the fragment size.
    bytes = static_cast<uint64_t>(sv.f_bavail) * static_cast<uint64_t>(sv.f_frsize);
    return true;
}

std::wstring CurrentDirectory()
{
    char buf[PATH_MAX];
    // Empty when the path is longer than the buffer or getcwd fails otherwise.
    if (!::getcwd(buf, sizeof(buf))) return std::wstring();
    return FromNativePath(buf);
}

bool SetCurrentDirectory(std::wstring_view path)
{
    std::string native = NativePath(path);
    return !native.empty() && ::chdir(native.c_str()) == 0;
}

std::wstring ExecutablePath()
{
    char buf[PATH_MAX];
    // readlink does not terminate the text; n gives its length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return std::wstring();
    return FromNativePath(std::string_view(buf, static_cast<size_t>(n)));
}

std::wstring TempDirectory()
{
    std::wstring t = EnvPath("TMPDIR");
    // With TMPDIR unset or empty, "/tmp".
    return t.empty() ? std::wstring(L"/tmp") : t;
}

std::wstring HomeDirectory()
{
    std::wstring h = EnvPath("HOME");
    // With HOME unset or empty, "/".
    return h.empty() ? std::wstring(L"/") : h;
}

std::wstring DesktopDirectory()
{
    // xdg-user-dirs keeps the desktop folder in a small shell-style file; read it rather than run a tool.
    std::wstring home = HomeDirectory();
    std::wstring config = EnvPath("XDG_CONFIG_HOME");
    if (config.empty()) config = home + L"/.config";
    File f;
    if (f.Open(config + L"/user-dirs.dirs", eOpenMode::Read))
    {
        std::string content;
        char buf[4096];
        int64_t n;
        while ((n = f.Read(buf, sizeof(buf))) > 0)
            content.append(buf, static_cast<size_t>(n));
        size_t pos = content.find("XDG_DESKTOP_DIR=\"");
        if (pos != std::string::npos)
        {
            // Skips the 17 characters of XDG_DESKTOP_DIR=" to the start of the value.
            pos += 17;
            size_t end = content.find('"', pos);
            if (end != std::string::npos)
            {
                std::string value = content.substr(pos, end - pos);
                // "$HOME/Desktop" becomes home + "/Desktop"; a value neither starting with $HOME
                // nor absolute falls through to home + "/Desktop".
                if (value.rfind("$HOME", 0) == 0) return home + FromNativePath(value.substr(5));
                if (!value.empty() && value[0] == '/') return FromNativePath(value);
            }
        }
    }
    return home + L"/Desktop";
}

std::wstring ProgramFilesDirectory()
{
    std::wstring data = EnvPath("XDG_DATA_HOME");
    // With XDG_DATA_HOME unset or empty, ~/.local/share.
    return data.empty() ? HomeDirectory() + L"/.local/share" : data;
}

bool File::Open(std::wstring_view path, eOpenMode mode, eFileAccess access)
{
    // Closing first makes a File reusable, and a failed Open leaves it closed.
    Close();
    m_refusedLink = false;
    std::string native = NativePath(path);
    if (native.empty()) return false;
    int flags = O_CLOEXEC;
    switch (mode)
    {
    case eOpenMode::Read:
        flags |= O_RDONLY;
        break;
    case eOpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
    case eOpenMode::CreateAlways:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case eOpenMode::OpenAlways:
        flags |= O_RDWR | O_CREAT;
        break;
    case eOpenMode::Append:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    case eOpenMode::CreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    case eOpenMode::WriteOnly:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    }
    // Any writing mode refuses a link at the name; Read alone follows links.
    if (mode != eOpenMode::Read) flags |= O_NOFOLLOW;
    // The mode only matters when the call creates the file, and the umask applies to it.
    int fd = ::open(native.c_str(), flags, access == eFileAccess::UserOnly ? 0600 : 0666);
    if (fd < 0)
    {
        // O_EXCL meets a link as an existing name (EEXIST), O_NOFOLLOW as ELOOP, which also stands
        // for a chain of links too long in the folders on the way: only a link at the name itself
        // is reported as one.
        const bool mayBeLink = errno == ELOOP || errno == EEXIST;
        struct stat st;
        m_refusedLink = mayBeLink && ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        return false;
    }
    struct stat st;
    // open can succeed on a folder in Read mode, so folders are refused after the fact.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
    {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void File::Close()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
}

int64_t File::Read(void* buffer, size_t size)
{
    if (m_fd < 0) return -1;
    for (;;)
    {
        // One read call: it may return fewer bytes than asked, 0 at end of file, -1 on error or
        // when closed; only EINTR is retried.
        ssize_t n = ::read(m_fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

int64_t File::Write(const void* buffer, size_t size)
{
    if (m_fd < 0) return -1;
    for (;;)
    {
        // One write call, which may write fewer bytes than asked; WriteAll is the call that writes
        // everything.
        ssize_t n = ::write(m_fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool File::Seek(int64_t offset, eSeekOrigin origin, int64_t* newPosition)
{
    if (m_fd < 0) return false;
    // Any origin other than Begin or Current counts as End.
    int whence = origin == eSeekOrigin::Begin     ? SEEK_SET
                 : origin == eSeekOrigin::Current ? SEEK_CUR
                                                  : SEEK_END;
    off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (r < 0) return false;
    if (newPosition) *newPosition = r;
    return true;
}

int64_t File::Tell() const
{
    if (m_fd < 0) return -1;
    return ::lseek(m_fd, 0, SEEK_CUR);
}

int64_t File::Size() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

bool File::Truncate(int64_t size)
{
    return m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

bool File::Flush()
{
    // fdatasync writes the data and what is needed to read it back, not necessarily the times.
    return m_fd >= 0 && ::fdatasync(m_fd) == 0;
}

bool File::GetStat(sFileStat& out) const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return false;
    // No name is passed, so an open file is never reported hidden.
    FillStat(st, {}, out);
    return true;
}

bool File::SetLastWriteTime(const sTimeSpec& time)
{
    if (m_fd < 0) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.seconds);
    times[1].tv_nsec = static_cast<long>(time.nanoseconds);
    // Works on the descriptor, so no path is looked up again.
    return ::futimens(m_fd, times) == 0;
}

} // namespace platform::fs
