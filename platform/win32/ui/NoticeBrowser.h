#pragma once
// The notice page: the system's web browser control, in place in a child window of a skinned
// window. Where the control cannot be made (it is missing, or the system refuses it) the window
// simply has no notice page.
#include "platform/win32/Win32.h"

#include <memory>
#include <string>

struct IOleObject;
struct IWebBrowser2;

namespace platform::ui::gdi
{

class CBrowserSite;

class CNoticeBrowser
{
public:
    // On the parent's thread, which must have initialised OLE. Null when the control cannot be made.
    static std::unique_ptr<CNoticeBrowser> Create(HWND parent, const RECT& rect);
    ~CNoticeBrowser();
    CNoticeBrowser(const CNoticeBrowser&) = delete;
    CNoticeBrowser& operator=(const CNoticeBrowser&) = delete;

    // The child window the page lives in.
    HWND Window() const { return m_host; }
    void Navigate(const std::wstring& url);

private:
    CNoticeBrowser() = default;
    HWND m_host = nullptr;
    CBrowserSite* m_site = nullptr;
    IOleObject* m_object = nullptr;
    IWebBrowser2* m_browser = nullptr;
};

} // namespace platform::ui::gdi
