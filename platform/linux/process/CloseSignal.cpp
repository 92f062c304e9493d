#include "platform/process/CloseSignal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace platform::process
{
namespace
{
std::mutex g_lock;
std::function<void()> g_handler;
bool g_watching = false;
int g_wake[2] = {-1, -1};

// Runs on whichever thread the signal reaches: libraries loaded with the program may have started
// threads before main, with the signals unblocked, so blocking them here would not keep the
// default action (ending the process at once) away. The handler only wakes the watcher.
void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

void Watch()
{
    for (;;)
    {
        char byte;
        const ssize_t n = ::read(g_wake[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_handler) g_handler();
    }
}
} // namespace

void WatchCloseSignals(std::function<void()> handler)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_handler = std::move(handler);
    if (g_watching || ::pipe2(g_wake, O_CLOEXEC) != 0) return;
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // The watcher lives as long as the process; it owns nothing that needs tearing down.
    std::thread(Watch).detach();
    g_watching = true;
}

void StopWatchingCloseSignals()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_handler = nullptr;
}
} // namespace platform::process
