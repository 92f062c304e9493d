/*
 * Finds and raises X11 top-level windows by exact title, loading libX11 at run time with dlopen so
 * a system without it still runs the program. Xlib binds the needed functions once per process; if
 * any symbol is missing, the whole table counts as not loaded. Each public call opens its own
 * display named by DISPLAY and installs an error handler that ignores errors. It reads window
 * properties through ReadProperty, then syncs, restores the previous handler and closes the
 * display. Titles are compared as UTF-8 bytes with the wide title converted.
 */
#include "platform/desktop/WindowList.h"

#include "platform/text/TextCodec.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace platform::desktop
{
namespace
{

// Pointers typed from the Xlib declarations, so every call through them is checked against the
// headers; loaded is true only when all thirteen were bound.
struct sXlib
{
    decltype(&::XOpenDisplay) openDisplay = nullptr;
    decltype(&::XCloseDisplay) closeDisplay = nullptr;
    decltype(&::XInternAtom) internAtom = nullptr;
    decltype(&::XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&::XFree) free = nullptr;
    decltype(&::XDefaultRootWindow) defaultRootWindow = nullptr;
    decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&::XSync) sync = nullptr;
    decltype(&::XQueryTree) queryTree = nullptr;
    decltype(&::XGetWindowAttributes) getWindowAttributes = nullptr;
    decltype(&::XSendEvent) sendEvent = nullptr;
    decltype(&::XRaiseWindow) raiseWindow = nullptr;
    decltype(&::XSetInputFocus) setInputFocus = nullptr;
    bool loaded = false;
};

template <typename T> bool Bind(void* library, const char* name, T& out)
{
    out = reinterpret_cast<T>(::dlsym(library, name));
    return out != nullptr;
}

const sXlib& Xlib()
{
    static sXlib xlib;
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // The versioned name is the one the runtime library package installs.
                       // RTLD_LOCAL keeps its symbols out of other lookups. The handle is never
                       // closed, so the bound pointers stay valid for the process's life.
                       void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
                       if (!library) return;
                       // The && chain stops at the first missing symbol; loaded then stays false,
                       // and every public call answers NoList or false.
                       xlib.loaded = Bind(library, "XOpenDisplay", xlib.openDisplay) &&
                                     Bind(library, "XCloseDisplay", xlib.closeDisplay) &&
                                     Bind(library, "XInternAtom", xlib.internAtom) &&
                                     Bind(library, "XGetWindowProperty", xlib.getWindowProperty) &&
                                     Bind(library, "XFree", xlib.free) &&
                                     Bind(library, "XDefaultRootWindow", xlib.defaultRootWindow) &&
                                     Bind(library, "XSetErrorHandler", xlib.setErrorHandler) &&
                                     Bind(library, "XSync", xlib.sync) &&
                                     Bind(library, "XQueryTree", xlib.queryTree) &&
                                     Bind(library, "XGetWindowAttributes", xlib.getWindowAttributes) &&
                                     Bind(library, "XSendEvent", xlib.sendEvent) &&
                                     Bind(library, "XRaiseWindow", xlib.raiseWindow) &&
                                     Bind(library, "XSetInputFocus", xlib.setInputFocus);
                   });
    return xlib;
}

// A window may vanish between the list and the title query; the default handler would end the
// program for that.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The property's bytes (8-bit format) or items (32-bit format, one long each), whatever its type.
bool ReadProperty(const sXlib& x, Display* display, Window window, Atom property, Atom type, int format,
                  std::string& bytes, unsigned long& items)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 1<<20 of them are asked for. Passing False leaves
    // the property on the window.
    if (x.getWindowProperty(display, window, property, 0, 1L << 20, False, type, &actualType, &actualFormat,
                            &count, &after, &data) != Success)
        return false;
    // Success only means the request worked: a missing property leaves data null, and a wrong
    // format or type is refused here.
    bool ok = data && actualFormat == format && (type == AnyPropertyType || actualType == type);
    if (ok)
    {
        // Xlib hands format-32 items as C longs, 8 bytes each on 64-bit Linux; for example, 3
        // windows give 24 bytes.
        size_t unit = format == 32 ? sizeof(long) : 1;
        bytes.assign(reinterpret_cast<const char*>(data), count * unit);
        items = count;
    }
    // Xlib may hand back data even when it is refused, so it is freed on both paths.
    if (data) x.free(data);
    return ok;
}

// The window's title, empty when it has none.
std::string Title(const sXlib& x, Display* display, Window window)
{
    std::string text;
    unsigned long length = 0;
    // The modern UTF-8 title first; the legacy one for clients that set only that.
    if (ReadProperty(x, display, window, x.internAtom(display, "_NET_WM_NAME", False),
                     x.internAtom(display, "UTF8_STRING", False), 8, text, length) ||
        ReadProperty(x, display, window, XA_WM_NAME, AnyPropertyType, 8, text, length))
        return text;
    // A window with neither title yields an empty string, which matches only an empty wanted
    // title.
    return {};
}

// The process that says it owns the window; 0 when it does not say.
long OwnerProcess(const sXlib& x, Display* display, Window window)
{
    std::string bytes;
    unsigned long count = 0;
    if (!ReadProperty(x, display, window, x.internAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, bytes,
                      count) ||
        count == 0)
        return 0;
    // The first long of the format-32 data is the process id.
    return *reinterpret_cast<const long*>(bytes.data());
}

} // namespace

eWindowSearch FindTopLevelWindow(std::wstring_view title)
{
    const char* name = std::getenv("DISPLAY");
    // DISPLAY is checked before Xlib(), so a session without it never loads the library.
    if (!name || !*name) return eWindowSearch::NoList;
    const sXlib& x = Xlib();
    if (!x.loaded) return eWindowSearch::NoList;
    Display* display = x.openDisplay(name);
    if (!display) return eWindowSearch::NoList;
    // The handler is process-wide, so X errors of other threads are ignored too until it is
    // restored below.
    auto previous = x.setErrorHandler(IgnoreErrors);

    eWindowSearch result = eWindowSearch::NoList;
    Atom clientList = x.internAtom(display, "_NET_CLIENT_LIST", False);
    std::string list;
    unsigned long count = 0;
    // Without a readable _NET_CLIENT_LIST the result stays NoList, which tells the caller apart
    // from NotFound.
    if (ReadProperty(x, display, x.defaultRootWindow(display), clientList, XA_WINDOW, 32, list, count))
    {
        result = eWindowSearch::NotFound;
        const std::string wanted = text::WideToUtf8(title);
        const long* windows = reinterpret_cast<const long*>(list.data());
        // The loop ends at the first match.
        for (unsigned long i = 0; i < count && result == eWindowSearch::NotFound; ++i)
            if (Title(x, display, Window(windows[i])) == wanted) result = eWindowSearch::Found;
    }
    // XSync waits for every reply, so errors from the queries above reach IgnoreErrors before the
    // previous handler returns.
    x.sync(display, False);
    x.setErrorHandler(previous);
    x.closeDisplay(display);
    return result;
}

bool RaiseOtherProcessWindow(std::wstring_view title)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return false;
    const sXlib& x = Xlib();
    if (!x.loaded) return false;
    Display* display = x.openDisplay(name);
    if (!display) return false;
    auto previous = x.setErrorHandler(IgnoreErrors);

    const Window root = x.defaultRootWindow(display);
    // A window manager lists its clients; without one the top-level windows are the root's children.
    std::vector<Window> windows;
    std::string list;
    unsigned long count = 0;
    // managed decides both where the candidate windows come from and how a match is raised below.
    const bool managed = ReadProperty(x, display, root, x.internAtom(display, "_NET_CLIENT_LIST", False),
                                      XA_WINDOW, 32, list, count);
    if (managed)
    {
        const long* items = reinterpret_cast<const long*>(list.data());
        windows.assign(items, items + count);
    }
    else
    {
        Window rootOut = 0, parent = 0;
        Window* children = nullptr;
        unsigned int childCount = 0;
        // XQueryTree answers nonzero on success; children stays null when the root has none.
        if (x.queryTree(display, root, &rootOut, &parent, &children, &childCount) && children)
        {
            windows.assign(children, children + childCount);
            x.free(children);
        }
    }

    const std::string wanted = text::WideToUtf8(title);
    // A match whose _NET_WM_PID names this process is skipped. A window that gives no owner (0)
    // counts as another process's.
    const long self = static_cast<long>(::getpid());
    bool raised = false;
    for (Window window : windows)
    {
        if (Title(x, display, window) != wanted || OwnerProcess(x, display, window) == self) continue;
        if (managed)
        {
            // Asked as a pager asks, which window managers grant without their focus-stealing rules.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = x.internAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            // Source indication 2 marks a pager's request; the time is CurrentTime.
            event.xclient.data.l[0] = 2;
            event.xclient.data.l[1] = CurrentTime;
            // The message goes to the root with the substructure masks, where the window manager
            // listens. A nonzero answer only means it was sent, not that the window came up.
            raised = x.sendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                                 &event) != 0;
        }
        else
        {
            XWindowAttributes attributes{};
            // XSetInputFocus fails on a window that is not viewable, so unmapped matches are
            // passed over.
            if (!x.getWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
                continue;
            x.raiseWindow(display, window);
            x.setInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            raised = true;
        }
        // The first successful raise ends the search; in the managed branch a failed send goes on
        // to the next match.
        if (raised) break;
    }
    // Here XSync also pushes out the raise and focus requests and handles their errors before the
    // handler is restored.
    x.sync(display, False);
    x.setErrorHandler(previous);
    x.closeDisplay(display);
    return raised;
}

} // namespace platform::desktop
