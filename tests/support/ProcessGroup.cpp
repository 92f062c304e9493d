#include "tests/support/ProcessGroup.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#ifndef _WIN32
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
#endif

namespace testsupport
{

#ifdef _WIN32
CProcessGroup::CProcessGroup(eScope) {}
CProcessGroup::~CProcessGroup() = default;
void CProcessGroup::End(std::chrono::milliseconds) {}
CProcessGroup& CProcessGroup::Current()
{
    static CProcessGroup none;
    return none;
}
#else
namespace
{
using namespace std::chrono_literals;

constexpr std::string_view kMark = "VELMORA_TEST_OWNER";

// Never destroyed: owners may still end during the program's exit.
std::recursive_mutex& Lock()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}
std::vector<CProcessGroup*>& CurrentStack()
{
    static auto* stack = new std::vector<CProcessGroup*>;
    return *stack;
}
int g_owners = 0;
int g_watchdogInput = -1;
pid_t g_watchdog = -1;

// Closes every descriptor from `first` on, except `keep`, in a child between fork and exec (no
// allocation there: another thread may have held the allocator's lock at the fork).
void CloseDescriptorsFrom(int first, int keep)
{
    auto closeRange = [](unsigned from, unsigned to)
    {
        if (from > to) return;
        if (::syscall(SYS_close_range, from, to, 0) == 0) return;
        const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
        for (long fd = from; fd < limit && fd <= long(to); ++fd)
            ::close(int(fd));
    };
    if (keep >= first)
    {
        closeRange(unsigned(first), unsigned(keep) - 1);
        closeRange(unsigned(keep) + 1, ~0u);
    }
    else
        closeRange(unsigned(first), ~0u);
}

void NullStandardDescriptors()
{
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        ::dup2(null, fd);
    if (null > 2) ::close(null);
}

void DefaultSignals()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        ::sigaction(s, &byDefault, nullptr);
}

// The watchdog: a shell in a group of its own reading "+GROUP" and "-GROUP" lines from this program.
// The end of its input without "clean" means this program died with owners not ended: it ends their
// groups and every process carrying this program's mark, then leaves. Its own output goes nowhere,
// so it never holds the output pipe of whoever runs the tests.
constexpr const char* kWatchdogScript = R"(owner=$1; groups=
while read -r line; do
  case $line in
  clean) exit 0 ;;
  +*) groups="$groups ${line#+}" ;;
  -*) left=; for g in $groups; do [ "$g" = "${line#-}" ] || left="$left $g"; done; groups=$left ;;
  esac
done
marked() { grep -lzsx "VELMORA_TEST_OWNER=$owner-[0-9]*" /proc/[0-9]*/environ | cut -d/ -f3; }
for signal in TERM KILL; do
  for g in $groups; do kill -s $signal -- "-$g" 2>/dev/null; done
  pids=$(marked)
  [ -z "$pids" ] || kill -s $signal $pids 2>/dev/null
  [ $signal = KILL ] || sleep 1
done
)";

void Tell(const std::string& line)
{
    if (g_watchdogInput < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(g_watchdogInput, text.data(), text.size());
}

void EndAtExit();

// Under the lock.
void StartWatchdog()
{
    if (g_watchdog > 0) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string owner = std::to_string(::getpid());
    const char* argv[] = {"/bin/sh", "-c", kWatchdogScript, "velmora-test-watchdog", owner.c_str(), nullptr};
    const char* envp[] = {"PATH=/usr/bin:/bin", nullptr};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setpgid(0, 0);
        DefaultSignals();
        // Ctrl-C on the terminal reaches the tests' group, not this one: it must outlive them.
        ::signal(SIGINT, SIG_IGN);
        ::dup2(fds[0], 3);
        NullStandardDescriptors();
        ::dup2(3, 0);
        CloseDescriptorsFrom(3, -1);
        ::execve(argv[0], const_cast<char**>(argv), const_cast<char**>(envp));
        ::_exit(127);
    }
    ::close(fds[0]);
    if (pid < 0)
    {
        ::close(fds[1]);
        return;
    }
    ::setpgid(pid, pid);
    g_watchdog = pid;
    g_watchdogInput = fds[1];
    // Signals that would end this program while a write is under way must not: a closed watchdog
    // input is what tells it to act.
    ::signal(SIGPIPE, SIG_IGN);
    std::atexit(EndAtExit);
}

// "pid (name) S ppid pgrp ...": state and group of a process; false when it has gone.
bool ReadStat(pid_t pid, char& state, pid_t& group)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return false;
    buffer[n] = '\0';
    const char* end = std::strrchr(buffer, ')');
    int parent = 0, pgrp = 0;
    if (!end || std::sscanf(end + 1, " %c %d %d", &state, &parent, &pgrp) != 3) return false;
    group = pgrp;
    return true;
}

// Whether the process was started with the mark's value in its environment. Read with plain calls:
// a process may end between the open and the read.
bool Marked(pid_t pid, const std::string& entry)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/environ", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text(1, '\0');
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    ::close(fd);
    text.push_back('\0');
    return text.find('\0' + entry + '\0') != std::string::npos;
}

std::string MarkEntry(const std::string& mark)
{
    return std::string(kMark) + "=" + mark;
}

std::string NewMark()
{
    return std::to_string(::getpid()) + "-" + std::to_string(g_owners++);
}

CProcessGroup& ProgramWide()
{
    static auto* group = new CProcessGroup(CProcessGroup::kPrivate);
    return *group;
}

void EndAtExit()
{
    ProgramWide().End();
    Tell("clean");
}

// Each test owns what it starts: a group made current when it starts and ended when it is over,
// whatever its outcome. The program's own environment carries the test's mark meanwhile, so programs
// the code under test starts itself are the test's too.
class CTestOwner : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_group = new CProcessGroup(CProcessGroup::kCurrent);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        delete m_group;
        m_group = nullptr;
    }
    CProcessGroup* m_group = nullptr;
};

const bool g_testsOwnTheirProcesses = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new CTestOwner);
    ::setenv(kMark.data(), ProgramWide().Mark().c_str(), 1);
    return true;
}();
} // namespace

CProcessGroup::CProcessGroup(eScope scope) : m_scope(scope)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    m_mark = NewMark();
    if (m_scope == kCurrent)
    {
        CurrentStack().push_back(this);
        ::setenv(kMark.data(), m_mark.c_str(), 1);
    }
}

CProcessGroup::~CProcessGroup()
{
    End();
    if (m_scope != kCurrent) return;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto& stack = CurrentStack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    ::setenv(kMark.data(), (stack.empty() ? ProgramWide() : *stack.back()).Mark().c_str(), 1);
}

CProcessGroup& CProcessGroup::Current()
{
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (!CurrentStack().empty()) return *CurrentStack().back();
    }
    return ProgramWide();
}

bool CProcessGroup::EnsureAnchor()
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (m_anchor > 0) return true;
    StartWatchdog();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setpgid(0, 0);
        DefaultSignals();
        NullStandardDescriptors();
        CloseDescriptorsFrom(3, -1);
        for (;;)
            ::pause();
    }
    if (pid < 0) return false;
    ::setpgid(pid, pid);
    m_anchor = pid;
    Tell("+" + std::to_string(pid));
    return true;
}

pid_t CProcessGroup::Spawn(const sSpawn& what)
{
    if (what.argv.empty() || !EnsureAnchor())
    {
        errno = what.argv.empty() ? EINVAL : EAGAIN;
        return -1;
    }
    // Everything the child needs is made before the fork.
    std::vector<char*> argv;
    for (const std::string& a : what.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = what.environment;
    if (environment.empty())
        for (char** e = environ; *e; ++e)
            environment.emplace_back(*e);
    const std::string prefix = std::string(kMark) + "=";
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    environment.push_back(MarkEntry(m_mark));
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* input = what.input.empty() ? "/dev/null" : what.input.c_str();
    const bool errorsToOutput = what.errors == "&1";
    const pid_t group = m_anchor;
    const pid_t parent = ::getpid();
    // The parent-death signal follows the thread that forks: only the main thread lives as long as
    // the program.
    const bool mainThread = ::gettid() == parent;

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setpgid(0, group);
        if (mainThread)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
        }
        DefaultSignals();
        const int in = ::open(input, O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0) ::_exit(126);
        if (!what.output.empty())
        {
            const int out = ::open(what.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || ::dup2(out, 1) < 0) ::_exit(126);
        }
        if (errorsToOutput)
            ::dup2(1, 2);
        else if (!what.errors.empty())
        {
            const int err = ::open(what.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        }
        if (!what.folder.empty() && ::chdir(what.folder.c_str()) != 0) ::_exit(126);
        CloseDescriptorsFrom(3, what.keepDescriptor);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // Both sides join the group: whichever runs first, the child is in it before anyone signals it.
    if (pid > 0) ::setpgid(pid, group);
    return pid;
}

std::vector<pid_t> CProcessGroup::Running() const
{
    std::vector<pid_t> ids;
    const std::string entry = MarkEntry(m_mark);
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::atoi(name.c_str());
        if (pid == ::getpid() || pid == g_watchdog || pid == m_anchor) continue;
        char state = 0;
        pid_t group = 0;
        if (!ReadStat(pid, state, group) || state == 'Z' || state == 'X') continue;
        if ((m_anchor > 0 && group == m_anchor) || Marked(pid, entry)) ids.push_back(pid);
    }
    return ids;
}

void CProcessGroup::End(std::chrono::milliseconds grace)
{
    const auto reap = [](const std::vector<pid_t>& ids)
    {
        for (pid_t id : ids)
            ::waitpid(id, nullptr, WNOHANG);
    };
    std::vector<pid_t> running = Running();
    std::vector<pid_t> seen = running;
    for (int signal : {SIGTERM, SIGKILL})
    {
        if (running.empty()) break;
        if (m_anchor > 0) ::kill(-m_anchor, signal);
        for (pid_t id : running)
            ::kill(id, signal);
        const auto deadline = std::chrono::steady_clock::now() + (signal == SIGTERM ? grace : 3000ms);
        while (!running.empty() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(20ms);
            reap(seen);
            running = Running();
            seen.insert(seen.end(), running.begin(), running.end());
        }
        if (signal == SIGKILL || running.empty()) continue;
        std::string names;
        for (pid_t id : running)
        {
            std::error_code ec;
            names += " " + std::to_string(id) + ":" +
                     std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", ec).string();
        }
        std::fprintf(stderr, "[processes] still running after SIGTERM, killed:%s\n", names.c_str());
    }
    reap(seen);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (m_anchor > 0)
    {
        ::kill(m_anchor, SIGKILL);
        ::waitpid(m_anchor, nullptr, 0);
        Tell("-" + std::to_string(m_anchor));
        m_anchor = -1;
    }
}
#endif

::testing::AssertionResult ProgramInstalled(const std::string& program, const std::string& package)
{
#ifndef _WIN32
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty())
    {
        const size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << program << " is not installed: apt-get install " << package
                                         << " (scripts/install-deps.sh installs it)";
#else
    (void)program;
    (void)package;
    return ::testing::AssertionSuccess();
#endif
}

} // namespace testsupport
