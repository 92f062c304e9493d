#include "platform/process/CloseSignal.h"

#include "platform/win32/Win32.h"

#include <mutex>

namespace platform::process
{
namespace
{
std::mutex g_lock;
std::function<void()> g_handler;
bool g_installed = false;

// The system calls this on a thread of its own for Ctrl+C, Ctrl+Break and the console's close, so
// the request runs as ordinary code, as the Linux watcher thread runs it.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_handler) return FALSE;
    g_handler();
    return TRUE;
}
} // namespace

void WatchCloseSignals(std::function<void()> handler)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_handler = std::move(handler);
    if (!g_installed) g_installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

void StopWatchingCloseSignals()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_handler = nullptr;
}

} // namespace platform::process
