/*
 * Hosts the system's web browser control in a child window of a skinned window. Create first
 * checks that the HTML document object can be made, then registers a plain host class and creates
 * the host. It then creates the browser object, gives it a CBrowserSite, activates it in place
 * over the host's client area and fetches IWebBrowser2. CBrowserSite answers the control's
 * container questions with the host window and its client rectangle, and declines menus, borders
 * and accelerators. A failed step returns null, and the half-built CNoticeBrowser's destructor
 * releases whatever was already made.
 */
#include "platform/win32/ui/NoticeBrowser.h"

#include <exdisp.h>
#include <ole2.h>
#include <oleauto.h>

namespace platform::ui::gdi
{

// The container side of the control's in-place activation: the page draws into the host window
// and asks nothing of menus, borders or accelerators.
class CBrowserSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame
{
public:
    // The host window is not owned by the site; CNoticeBrowser destroys it.
    explicit CBrowserSite(HWND host) : m_host(host) {}

    // IUnknown is answered through the IOleClientSite base, so every request for it gives the same
    // pointer. Each interface handed out gains one reference; an unknown one sets out to null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(::InterlockedIncrement(&m_references));
    }
    // The object deletes itself when the count reaches zero.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = ::InterlockedDecrement(&m_references);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    // The site has no container: the control gets null and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        *window = m_host;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    // The frame is this site, with a reference added for the caller, and there is no separate
    // document window. Position and clip are both the host's whole client area; the frame window
    // is the host's top-level ancestor, and no accelerators are offered.
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO info) override
    {
        *frame = this;
        AddRef();
        *document = nullptr;
        ::GetClientRect(m_host, position);
        *clip = *position;
        info->fMDIApp = FALSE;
        info->hwndFrame = ::GetAncestor(m_host, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE tells the control the container handled no keystroke.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    // Private, so only Release can delete the site.
    ~CBrowserSite() = default;
    // The starting reference belongs to the creating CNoticeBrowser, which gives it up in its
    // destructor.
    LONG m_references = 1;
    HWND m_host;
};

namespace
{
constexpr const wchar_t* kHostClass = L"VelmoraNoticePage";

// The system's HTML document object. The browser control is made without it (under Wine it is
// missing until its engine is installed) but then draws nothing but a white rectangle over the
// skin: without it the window is better off without the page.
constexpr GUID kHtmlDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

// Needs COM initialised on this thread; the object is created only to see whether it can be, and
// is released at once.
bool HtmlEngineThere()
{
    IUnknown* document = nullptr;
    if (FAILED(::CoCreateInstance(kHtmlDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&document))))
        return false;
    document->Release();
    return true;
}

void RegisterHostClass()
{
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    // The host does no painting of its own beyond the default handling with a black background
    // brush.
    type.lpfnWndProc = ::DefWindowProcW;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    type.lpszClassName = kHostClass;
    ::RegisterClassExW(&type); // fails harmlessly when it is already there
}
} // namespace

std::unique_ptr<CNoticeBrowser> CNoticeBrowser::Create(HWND parent, const RECT& rect)
{
    // Without the HTML engine no window or object is made, and the caller gets null.
    if (!HtmlEngineThere()) return nullptr;
    RegisterHostClass();
    std::unique_ptr<CNoticeBrowser> browser(new CNoticeBrowser());
    // Created without WS_VISIBLE, so the page stays hidden until the caller shows Window().
    // WS_CLIPCHILDREN keeps the host's background from painting over the control.
    browser->m_host = ::CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_CLIPCHILDREN, rect.left, rect.top,
                                        rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                        ::GetModuleHandleW(nullptr), nullptr);
    if (!browser->m_host) return nullptr;
    // The site starts with the one reference the destructor releases.
    browser->m_site = new CBrowserSite(browser->m_host);
    IOleObject* object = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&object))))
        return nullptr;
    // Stored before the steps that can still fail, so the destructor closes and releases the
    // object on those paths too.
    browser->m_object = object;
    // The control's area is in host coordinates: origin 0,0, with the rectangle's size.
    RECT area{0, 0, rect.right - rect.left, rect.bottom - rect.top};
    // The site must be set before in-place activation, which parents the control to the host;
    // IWebBrowser2 is fetched only once the control is active.
    if (FAILED(object->SetClientSite(browser->m_site)) ||
        FAILED(
            object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, browser->m_site, 0, browser->m_host, &area)) ||
        FAILED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser->m_browser))))
        return nullptr;
    // The page is for reading: script errors raise no dialogs, nothing dropped on it is opened.
    browser->m_browser->put_Silent(VARIANT_TRUE);
    browser->m_browser->put_RegisterAsDropTarget(VARIANT_FALSE);
    // Places the browser at the host's origin and sizes it to the area.
    browser->m_browser->put_Left(0);
    browser->m_browser->put_Top(0);
    browser->m_browser->put_Width(area.right);
    browser->m_browser->put_Height(area.bottom);
    return browser;
}

CNoticeBrowser::~CNoticeBrowser()
{
    // Teardown runs from the browser interface down to the window: the object is closed without
    // saving, its site is detached, and only then are the object and the site released. The host
    // window goes last.
    if (m_browser) m_browser->Release();
    if (m_object)
    {
        m_object->Close(OLECLOSE_NOSAVE);
        m_object->SetClientSite(nullptr);
        m_object->Release();
    }
    if (m_site) m_site->Release();
    if (m_host) ::DestroyWindow(m_host);
}

void CNoticeBrowser::Navigate(const std::wstring& url)
{
    // Without a browser (never the case after a successful Create) this is a no-op.
    if (!m_browser) return;
    BSTR address = ::SysAllocString(url.c_str());
    VARIANT empty;
    ::VariantInit(&empty);
    // The flags, target frame, post data and headers are passed as empty VARIANTs; the result is
    // ignored and the BSTR is freed once the call returns.
    m_browser->Navigate(address, &empty, &empty, &empty, &empty);
    ::SysFreeString(address);
}

} // namespace platform::ui::gdi
