#include "platform/ui/Backend.h"

#include "platform/linux/ui/gtk/GtkBackend.h"

#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <utility>

namespace platform::ui
{

bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

namespace
{
std::shared_ptr<IWindowBackend> CreateGtkOrHeadless()
{
    return CreateChosenBackend(CreateGtkBackend);
}

std::mutex g_preparedLock;
std::future<std::shared_ptr<IWindowBackend>> g_prepared;
bool g_glSetting = false;

// The windows are drawn by Cairo in memory: the toolkit's OpenGL probe would only load a GL driver
// (with a software renderer, tens of MiB). The setting lives in the environment only while the
// toolkit starts (on the main thread, before and after), so the programs the launcher starts never
// inherit it; a setting of the user's own is left as it is.
void DisableToolkitGl()
{
    if (!std::getenv("GDK_GL")) g_glSetting = ::setenv("GDK_GL", "disable", 0) == 0;
}

void RestoreToolkitGl()
{
    if (std::exchange(g_glSetting, false)) ::unsetenv("GDK_GL");
}
} // namespace

void PrepareWindowBackend()
{
    std::lock_guard<std::mutex> hold(g_preparedLock);
    if (g_prepared.valid()) return;
    DisableToolkitGl();
    g_prepared = std::async(std::launch::async, CreateGtkOrHeadless);
}

std::shared_ptr<IWindowBackend> CreateWindowBackend()
{
    std::future<std::shared_ptr<IWindowBackend>> prepared;
    {
        std::lock_guard<std::mutex> hold(g_preparedLock);
        prepared = std::move(g_prepared);
        if (!prepared.valid()) DisableToolkitGl();
    }
    std::shared_ptr<IWindowBackend> backend = prepared.valid() ? prepared.get() : CreateGtkOrHeadless();
    RestoreToolkitGl();
    return backend;
}

} // namespace platform::ui
