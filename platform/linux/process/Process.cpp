/*
 * Starts child programs through posix_spawn and follows each one until it is reaped. A Process
 * holds one child at a time as a pid plus, where the kernel offers one, a process descriptor;
 * starting again first releases the previous child. Wait sleeps on the descriptor or, without one,
 * polls the child's state, and Reap records the exit code. Release reaps a finished child at once
 * and hands a running one to a detached thread. ShellOpen runs executable files directly and hands
 * anything else to xdg-open.
 */
#include "platform/process/Process.h"

#include "platform/fs/FileSystem.h"
#include "platform/process/CommandLine.h"
#include "platform/text/TextCodec.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform::process
{
namespace
{
// Returns -1 when the headers have no pidfd_open or the kernel refuses it; Wait then falls back to
// polling.
int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? static_cast<int>(fd) : -1;
#else
    (void)pid;
    return -1;
#endif
}

uint32_t ExitCodeOf(int status)
{
    // A normal exit gives its own status, and a death by signal gives 128 plus the signal number,
    // so SIGKILL (9) yields 137; any other status yields 1.
    if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<uint32_t>(WTERMSIG(status));
    return 1;
}

// A child that is let go while it runs gets a thread of its own that waits for its end.
void ReapInBackground(pid_t pid, int pidfd)
{
    try
    {
        std::thread(
            [pid, pidfd]
            {
                int status = 0;
                // Retries only on EINTR; the descriptor is closed once the child is gone, since
                // the thread owns it from here on.
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
                {
                }
                if (pidfd >= 0) ::close(pidfd);
            })
            .detach();
    }
    catch (...)
    {
        // No thread: the child stays a zombie until this process ends, which is harmless.
        if (pidfd >= 0) ::close(pidfd);
    }
}

class SpawnAttributes
{
public:
    SpawnAttributes()
    {
        m_ok = ::posix_spawnattr_init(&m_attr) == 0;
        if (!m_ok) return;
        sigset_t empty;
        sigemptyset(&empty);
        // Signals this process ignores or blocks (a library may ignore SIGPIPE) are not the child's.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
            sigaddset(&defaults, s);
        ::posix_spawnattr_setsigmask(&m_attr, &empty);
        ::posix_spawnattr_setsigdefault(&m_attr, &defaults);
        // Its own session: a program started by the launcher outlives the launcher's terminal.
        ::posix_spawnattr_setflags(&m_attr,
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }
    ~SpawnAttributes()
    {
        if (m_ok) ::posix_spawnattr_destroy(&m_attr);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // A null pointer when init failed, so the spawn goes ahead with default attributes instead of
    // failing.
    const posix_spawnattr_t* Get() const { return m_ok ? &m_attr : nullptr; }

private:
    posix_spawnattr_t m_attr;
    bool m_ok = false;
};
} // namespace

Process::~Process()
{
    Release();
}

int Process::Start(std::wstring_view path, const std::vector<std::wstring>& arguments)
{
    return StartImpl(fs::NativePath(path), arguments, false);
}

int Process::StartFromPath(std::wstring_view name, const std::vector<std::wstring>& arguments)
{
    return StartImpl(text::WideToUtf8(name), arguments, true);
}

int Process::StartImpl(const std::string& program, const std::vector<std::wstring>& arguments,
                       bool searchPath)
{
    // Returns an errno-style code like posix_spawn does, so an empty name reads as a missing file.
    if (program.empty()) return ENOENT;
    Release();
    // The strings live in storage for the whole call because argv only points into them; argv[0]
    // is the program as given.
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(program);
    for (const std::wstring& a : arguments)
        storage.push_back(text::WideToUtf8(a));
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    pid_t pid = 0;
    // posix_spawnp searches PATH for a bare name, while posix_spawn takes the path as it stands.
    int r = searchPath
                ? ::posix_spawnp(&pid, program.c_str(), nullptr, attributes.Get(), argv.data(), environ)
                : ::posix_spawn(&pid, program.c_str(), nullptr, attributes.Get(), argv.data(), environ);
    if (r != 0) return r;
    m_pid = pid;
    m_pidfd = OpenPidFd(pid);
    m_lastId = static_cast<uint32_t>(pid);
    m_exited = false;
    m_exitCode = 0;
    return 0;
}

// True when nothing is held any more: the child was reaped now, or it is no longer ours to reap.
bool Process::Reap(bool block)
{
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    // Zero comes only from WNOHANG while the child still runs.
    if (r == 0) return false;
    // Any other result is an error such as ECHILD: the child is dropped without an exit code, so
    // m_exited stays false and Wait reports Failed.
    if (r == m_pid)
    {
        m_exited = true;
        m_exitCode = ExitCodeOf(status);
    }
    if (m_pidfd >= 0) ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
    return true;
}

eWait Process::Wait(int timeoutMs)
{
    // After a reap the outcome stays readable: Ended if an exit code was recorded, Failed if no
    // child was ever held.
    if (m_pid <= 0) return m_exited ? eWait::Ended : eWait::Failed;
    using Clock = std::chrono::steady_clock;
    // A negative timeout means no limit: left stays -1, which poll takes as waiting forever.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;)
    {
        int left = -1;
        if (timeoutMs >= 0)
        {
            auto rest =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = rest > 0 ? static_cast<int>(rest) : 0;
        }
        if (m_pidfd >= 0)
        {
            pollfd p{static_cast<int>(m_pidfd), POLLIN, 0};
            int r = ::poll(&p, 1, left);
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) return eWait::Timeout;
            if (r > 0)
            {
                // The descriptor turned readable, so the child has ended and the blocking reap
                // returns at once.
                Reap(true);
                return m_exited ? eWait::Ended : eWait::Failed;
            }
            // The descriptor failed: go on with polling.
            ::close(m_pidfd);
            m_pidfd = -1;
            continue;
        }
        // Without a process descriptor: poll the child's state in short steps.
        if (Reap(false)) return m_exited ? eWait::Ended : eWait::Failed;
        if (left == 0) return eWait::Timeout;
        // Sleeps 2 ms per step, or less when under 2 ms are left, so a timeout of 5 ms checks at
        // about 0, 2, 4 and 5 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(left < 0 || left > 2 ? 2 : left));
    }
}

void Process::Release()
{
    if (m_pid <= 0) return;
    // A child still running is reaped by a thread of its own, which also takes over the
    // descriptor; only the members are cleared here.
    if (!Reap(false)) ReapInBackground(m_pid, m_pidfd);
    m_pid = 0;
    m_pidfd = -1;
}

int ShellOpen(std::wstring_view target, std::wstring_view parameters, Process& out)
{
    if (target.empty()) return ENOENT;
    std::string native = fs::NativePath(target);
    // Only a regular file this process may execute is run directly, with its parameters split into
    // arguments.
    if (fs::IsRegularFile(target) && ::access(native.c_str(), X_OK) == 0)
    {
        return out.Start(target, SplitArguments(parameters));
    }
    // Anything else, such as a document, folder or URL, goes to xdg-open as its only argument,
    // found through PATH.
    return out.StartFromPath(L"xdg-open", {std::wstring(target)});
}

} // namespace platform::process
