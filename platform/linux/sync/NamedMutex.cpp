#include "platform/sync/NamedMutex.h"

#include "platform/fs/FileSystem.h"
#include "platform/sync/BoundedFlock.h"
#include "platform/text/TextCodec.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sync
{
namespace
{
// Holders of a name only ever hold its file exclusively for moments (a new holder checking
// whether it is alone, the last one removing the file). A lock held longer is not one of ours
// and must not stall a launcher.
constexpr std::chrono::milliseconds kHolderWait(2000);
// A lock file its last holder removed between another's open and lock is opened again; each round
// means another process let go of the name meanwhile, so a few rounds cover any real interleaving.
constexpr int kOpenRounds = 16;

std::string EnvFolder(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

// Everyone can make the shared folders' paths ($TMPDIR is shared by all users, and a runtime
// folder may be misconfigured): another user who owns one, or may write to it, could plant links
// in it, hold its locks forever or remove them. Only a real folder (never a link) of this user's
// own with no access for anyone else is used. The descriptor keeps the checked folder whatever
// happens to its path later.
int OpenTrustedFolder(const std::string& folder)
{
    bool made = ::mkdir(folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return -1;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    // A umask that took the owner's own rights away would leave a folder nobody can lock in.
    if (made) ::fchmod(fd, 0700);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder every launcher of this user agrees on: the runtime folder's, else the temporary
// folder's. When that one cannot be trusted, the user's cache folder: nobody else can make that
// one, and every launcher of the user turns to it alike, so they still meet there.
int OpenLockFolder(std::string& folder)
{
    std::string runtime = EnvFolder("XDG_RUNTIME_DIR");
    folder = !runtime.empty()
                 ? runtime + "/velmora"
                 : fs::NativePath(fs::TempDirectory()) + "/velmora-" + std::to_string(::getuid());
    int fd = OpenTrustedFolder(folder);
    if (fd >= 0) return fd;

    std::string cache = EnvFolder("XDG_CACHE_HOME");
    if (cache.empty()) cache = fs::NativePath(fs::HomeDirectory()) + "/.cache";
    // The folders above the last are the user's own home's; they only need to exist.
    for (const std::string& parent : {cache, cache + "/velmora"})
        ::mkdir(parent.c_str(), 0700);
    folder = cache + "/velmora/locks";
    return OpenTrustedFolder(folder);
}

std::string FileName(std::wstring_view name)
{
    std::string file = text::WideToUtf8(name);
    // "Global\\..." and any other separator become plain characters of one file name.
    for (char& c : file)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (file.empty() || file == "." || file == "..") file = "_" + file;
    return file + ".lock";
}

// Whether the file a descriptor has open is still the one the folder names.
bool StillNamed(int folder, const std::string& file, int fd)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, file.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
// A holder that was killed never removes its file, and its name (with its process id) is not used
// again. Whoever takes a name clears such files: a file nobody holds can be locked exclusively at
// once, and removing it under that lock is the same step a last holder takes, so a process that
// opened it meanwhile finds it gone and opens its name anew. Bounded, so a full folder costs a
// start only moments; the next start goes on.
constexpr int kSweepChecks = 64;

void SweepUnheldFiles(int folder, const std::string& own)
{
    int listFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* list = ::fdopendir(listFd);
    if (!list)
    {
        ::close(listFd);
        return;
    }
    int checks = 0;
    while (const dirent* entry = ::readdir(list))
    {
        const std::string file = entry->d_name;
        if (file == own || file.size() <= 5 || file.compare(file.size() - 5, 5, ".lock") != 0) continue;
        if (++checks > kSweepChecks) break;
        int fd = ::openat(folder, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            StillNamed(folder, file, fd))
            ::unlinkat(folder, file.c_str(), 0);
        ::close(fd);
    }
    ::closedir(list);
}
} // namespace

std::string NamedMutex::LockPath(std::wstring_view name)
{
    std::string folder;
    int fd = OpenLockFolder(folder);
    if (fd >= 0) ::close(fd);
    return folder + "/" + FileName(name);
}

bool NamedMutex::Create(std::wstring_view name, bool& alreadyExisted)
{
    Close();
    alreadyExisted = false;
    std::string folderPath;
    int folder = OpenLockFolder(folderPath);
    if (folder < 0) return false;
    std::string file = FileName(name);
    for (int round = 0; round < kOpenRounds; ++round)
    {
        int fd = ::openat(folder, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            // Only this user can have put a link into a trusted folder: it goes, and is never followed.
            if (errno == ELOOP && ::unlinkat(folder, file.c_str(), 0) == 0) continue;
            break;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        {
            ::close(fd);
            break;
        }
        // Nobody else holds the name exactly when an exclusive lock can be had at once.
        bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!detail::FlockWithin(fd, LOCK_SH, kHolderWait))
        {
            ::close(fd);
            break;
        }
        // The last holder may have removed the file just before this lock was had; whoever holds a
        // file no longer in the folder holds nothing anyone else can find.
        if (!StillNamed(folder, file, fd))
        {
            ::close(fd);
            continue;
        }
        alreadyExisted = !alone;
        m_fd = fd;
        m_folder = folder;
        m_file = file;
        SweepUnheldFiles(folder, file);
        return true;
    }
    ::close(folder);
    return false;
}

void NamedMutex::Close()
{
    if (m_fd >= 0)
    {
        // Names are mostly used once (a launcher's carries its process id): the last holder removes
        // the file, or they pile up. Last is whoever can turn its lock exclusive at once; one that
        // opened the file meanwhile finds it gone from the folder once it has its lock, and opens
        // the name anew.
        int fd = static_cast<int>(m_fd);
        int folder = static_cast<int>(m_folder);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(folder, m_file, fd))
            ::unlinkat(folder, m_file.c_str(), 0);
        ::close(fd);
        m_fd = -1;
    }
    if (m_folder >= 0)
    {
        ::close(static_cast<int>(m_folder));
        m_folder = -1;
    }
    m_file.clear();
}

} // namespace platform::sync
