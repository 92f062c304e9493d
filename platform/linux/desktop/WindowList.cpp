#include "platform/desktop/WindowList.h"

#include "platform/text/TextCodec.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::desktop
{
namespace
{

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
                       void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
                       if (!library) return;
                       xlib.loaded = Bind(library, "XOpenDisplay", xlib.openDisplay) &&
                                     Bind(library, "XCloseDisplay", xlib.closeDisplay) &&
                                     Bind(library, "XInternAtom", xlib.internAtom) &&
                                     Bind(library, "XGetWindowProperty", xlib.getWindowProperty) &&
                                     Bind(library, "XFree", xlib.free) &&
                                     Bind(library, "XDefaultRootWindow", xlib.defaultRootWindow) &&
                                     Bind(library, "XSetErrorHandler", xlib.setErrorHandler) &&
                                     Bind(library, "XSync", xlib.sync);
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
    if (x.getWindowProperty(display, window, property, 0, 1L << 20, False, type, &actualType, &actualFormat,
                            &count, &after, &data) != Success)
        return false;
    bool ok = data && actualFormat == format && (type == AnyPropertyType || actualType == type);
    if (ok)
    {
        size_t unit = format == 32 ? sizeof(long) : 1;
        bytes.assign(reinterpret_cast<const char*>(data), count * unit);
        items = count;
    }
    if (data) x.free(data);
    return ok;
}

} // namespace

eWindowSearch FindTopLevelWindow(std::wstring_view title)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return eWindowSearch::NoList;
    const sXlib& x = Xlib();
    if (!x.loaded) return eWindowSearch::NoList;
    Display* display = x.openDisplay(name);
    if (!display) return eWindowSearch::NoList;
    auto previous = x.setErrorHandler(IgnoreErrors);

    eWindowSearch result = eWindowSearch::NoList;
    Atom clientList = x.internAtom(display, "_NET_CLIENT_LIST", False);
    Atom netName = x.internAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = x.internAtom(display, "UTF8_STRING", False);
    std::string list;
    unsigned long count = 0;
    if (ReadProperty(x, display, x.defaultRootWindow(display), clientList, XA_WINDOW, 32, list, count))
    {
        result = eWindowSearch::NotFound;
        const std::string wanted = text::WideToUtf8(title);
        const long* windows = reinterpret_cast<const long*>(list.data());
        for (unsigned long i = 0; i < count && result == eWindowSearch::NotFound; ++i)
        {
            std::string text;
            unsigned long length = 0;
            // The modern UTF-8 title first; the legacy one for clients that set only that.
            if (!ReadProperty(x, display, Window(windows[i]), netName, utf8, 8, text, length) &&
                !ReadProperty(x, display, Window(windows[i]), XA_WM_NAME, AnyPropertyType, 8, text, length))
                continue;
            if (text == wanted) result = eWindowSearch::Found;
        }
    }
    x.sync(display, False);
    x.setErrorHandler(previous);
    x.closeDisplay(display);
    return result;
}

} // namespace platform::desktop
