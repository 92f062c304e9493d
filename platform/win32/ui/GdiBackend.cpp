// The GDI back end of the window model in one file (about 730 lines): every window procedure and
// its messages work on the back end's one window table, and the message flow reads top to bottom.
#include "platform/win32/ui/GdiBackend.h"

#include "platform/text/TextCodec.h"
#include "platform/ui/DrawnBackend.h"
#include "platform/win32/Win32.h"
#include "platform/win32/ui/GdiPaint.h"
#include "platform/win32/ui/NoticeBrowser.h"

#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace platform::ui
{

namespace
{
// Posted to the task window once for each queued task; TaskProc takes exactly one task from the
// front of the queue for each such message.
constexpr UINT kRunTask = WM_APP + 1;
// Registered on the window thread for both the one-pixel probe window and the hidden message-only
// task window.
constexpr const wchar_t* kThreadClass = L"VelmoraWindowThread";
// Registered in the back end's constructor; every skinned top-level window and message box uses
// this class with SurfaceProc.
constexpr const wchar_t* kSurfaceClass = L"VelmoraSkinnedWindow";

// Real controls (edits, text boxes) take the skin's dark colours.
constexpr COLORREF kFieldBackground = RGB(0x1E, 0x21, 0x26);
// Returned together with m_fieldBrush for WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC, so edits and
// read-only text boxes share one dark look.
constexpr COLORREF kFieldText = RGB(0xB8, 0xB8, 0xB8);

// Reads GetLastError first, before building the string can change it. Error 0 is shown as "no
// desktop"; for example, error 1400 gives "CreateWindowExW failed (error 1400)".
std::string ErrorText(const char* call)
{
    const DWORD error = ::GetLastError();
    // Wine without a display fails without saying why.
    return std::string(call) + " failed (" + (error ? "error " + std::to_string(error) : "no desktop") + ")";
}

// The one thread that owns every window of the back end and runs their message loop. What other
// threads hand it arrives as a posted message and runs in the order handed.
class CWindowThread
{
public:
    // Blocks until Run reports through the promise: an empty string means the loop is running. On
    // failure, Run has already returned, so the join is immediate; the message goes to error when
    // it is non-null, and the result is null.
    static std::unique_ptr<CWindowThread> Start(std::string* error)
    {
        std::unique_ptr<CWindowThread> loop(new CWindowThread());
        std::promise<std::string> started;
        std::future<std::string> result = started.get_future();
        // The promise lives in this frame. Run touches it only until it sets a value, and this
        // frame waits for that value. The raw pointer stays valid because the destructor joins or
        // detaches the thread.
        loop->m_thread = std::thread([raw = loop.get(), &started] { raw->Run(started); });
        const std::string failure = result.get();
        if (failure.empty()) return loop;
        loop->m_thread.join();
        if (error) *error = failure;
        return nullptr;
    }

    // From a task on the window thread the thread cannot join itself, so it queues WM_QUIT
    // directly and detaches. From any other thread, the quit is queued as a task so every task
    // handed before it still runs, and then the thread is joined.
    ~CWindowThread()
    {
        if (!m_thread.joinable()) return;
        if (IsWindowThread())
        {
            // Let go from within a task: the loop ends when it returns.
            ::PostQuitMessage(0);
            m_thread.detach();
            return;
        }
        Post([] { ::PostQuitMessage(0); });
        m_thread.join();
    }

    CWindowThread(const CWindowThread&) = delete;
    CWindowThread& operator=(const CWindowThread&) = delete;

    // Callable from any thread. The lock covers only the queue; the message is posted after the
    // lock is released, and one message per task keeps the tasks in FIFO order.
    void Post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_tasks.push_back(std::move(task));
        }
        ::PostMessageW(m_window, kRunTask, 0, 0);
    }

    // Runs the task synchronously. On the window thread it runs inline, because waiting for its
    // own queue would never finish. Elsewhere the caller blocks until the task has run, so
    // capturing by reference is valid for the task's lifetime.
    void Call(const std::function<void()>& task)
    {
        if (IsWindowThread())
        {
            task();
            return;
        }
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        Post(
            [&]
            {
                task();
                done.set_value();
            });
        finished.get();
    }

    // m_threadId is written at the start of Run, before Start can return, so it is set by the time
    // any caller sees the object.
    bool IsWindowThread() const { return ::GetCurrentThreadId() == m_threadId; }
    // Window thread: sees each key press first; true when it took the key.
    void SetKeyFilter(std::function<bool(const MSG&)> filter) { m_keys = std::move(filter); }

private:
    // Only Start creates an instance, so every instance is backed by a running or failed thread.
    CWindowThread() = default;

    // The order matters: thread id, OLE, class, probe, then the message-only window that carries
    // this pointer. Only after all of these succeed does the caller learn that the loop is up.
    void Run(std::promise<std::string>& started)
    {
        m_threadId = ::GetCurrentThreadId();
        // The folder picker and the notice page are COM objects of this thread's apartment.
        const HRESULT ole = ::OleInitialize(nullptr);
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = TaskProc;
        type.hInstance = instance;
        type.lpszClassName = kThreadClass;
        ::RegisterClassExW(&type); // fails harmlessly for a second back end of the process
        // A top-level window is what fails without a desktop; the task window itself takes no part
        // in the desktop. Wine's failure sets no error code: the registration's must not show.
        ::SetLastError(0);
        // A throwaway one-pixel top-level popup, destroyed at once; its only purpose is to show
        // whether top-level windows can be made at all.
        HWND probe = ::CreateWindowExW(0, kThreadClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance,
                                       nullptr);
        std::string failure;
        if (!probe)
            failure = ErrorText("CreateWindowExW");
        else
        {
            ::DestroyWindow(probe);
            // A message-only window receives posted messages without being part of the desktop;
            // passing this lets TaskProc find the queue.
            m_window =
                ::CreateWindowExW(0, kThreadClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
            if (!m_window) failure = ErrorText("CreateWindowExW");
        }
        // OleUninitialize is called only when OleInitialize succeeded, so the thread's OLE count
        // stays balanced on the failure path too.
        if (!failure.empty())
        {
            if (SUCCEEDED(ole)) ::OleUninitialize();
            started.set_value(failure);
            return;
        }
        // Start returns from here on success; the loop below then runs until WM_QUIT.
        started.set_value({});
        MSG message;
        // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        {
            // A drawn window answers its keys wherever in it the keyboard is, as the system's dialog
            // manager would: the key never reaches the child control.
            if (message.message == WM_KEYDOWN && m_keys && m_keys(message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::DestroyWindow(m_window);
        if (SUCCEEDED(ole)) ::OleUninitialize();
    }

    // The owner pointer is stored at WM_NCCREATE. Messages before that, and messages for the probe
    // window (created with a null parameter), find no owner and go to DefWindowProcW.
    static LRESULT CALLBACK TaskProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
        {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<CWindowThread*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == kRunTask && self)
        {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> hold(self->m_lock);
                // A task message with nothing left in the queue does nothing.
                if (self->m_tasks.empty()) return 0;
                task = std::move(self->m_tasks.front());
                self->m_tasks.pop_front();
            }
            // The task runs outside the lock, so it may Post further tasks without blocking on
            // m_lock.
            task();
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    std::thread m_thread;
    DWORD m_threadId = 0;
    HWND m_window = nullptr;
    // Guards m_tasks only; Post takes it on the caller's thread and TaskProc on the window thread.
    std::mutex m_lock;
    std::deque<std::function<void()>> m_tasks;
    // Installed through Call, so it is read and written only on the window thread.
    std::function<bool(const MSG&)> m_keys;
};

// A window of the model or a message box, as a top-level window of the window thread.
struct sGdiSurface : sDrawnSurface
{
    // Null until CreateSurface succeeds, and null again after DestroySurface or WM_DESTROY.
    HWND window = nullptr;
    // Set only when this surface itself disabled its owner, so only that owner is re-enabled when
    // the surface goes.
    HWND disabledOwner = nullptr;
    std::map<int, HWND> children; // edits, text boxes and the notice page by control id
    // Owns the notice page objects; the host windows they return are also stored in children under
    // the same ids.
    std::map<int, std::unique_ptr<gdi::CNoticeBrowser>> browsers;
    // Off-screen buffer that Paint draws into before copying it to the window.
    gdi::CCanvas canvas;
    // True while a TME_LEAVE request is pending, so each hover does not request it again.
    bool tracking = false;
};

// Every call touching windows runs on m_loop's thread; the drawn model above decides what is
// shown, and this class turns it into Win32 windows and back.
class CGdiBackend : public CDrawnBackend
{
public:
    // The class, brush and key filter are set up through Call, so they exist on the window thread
    // before the first surface can be opened.
    explicit CGdiBackend(std::unique_ptr<CWindowThread> loop) : m_loop(std::move(loop))
    {
        m_loop->Call(
            [this]
            {
                WNDCLASSEXW type{};
                type.cbSize = sizeof type;
                type.lpfnWndProc = SurfaceProc;
                type.hInstance = ::GetModuleHandleW(nullptr);
                // IDC_ARROW, spelt wide: the build does not define UNICODE.
                type.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
                type.lpszClassName = kSurfaceClass;
                ::RegisterClassExW(&type);
                m_fieldBrush = ::CreateSolidBrush(kFieldBackground);
                // The filter runs for every WM_KEYDOWN the loop fetches, before translation and
                // dispatch.
                m_loop->SetKeyFilter([this](const MSG& message) { return KeyDown(message); });
            });
    }

    // Teardown runs on the window thread: surfaces first, then every open box answered as closed
    // (over a copy of m_boxes, so EndBox may change the set), then images and the brush. Resetting
    // m_loop afterwards stops and joins the thread.
    ~CGdiBackend() override
    {
        m_loop->Call(
            [this]
            {
                DestroySurfaces();
                // A box still open is answered as closed: nobody is left to click it.
                for (sDrawnSurface* box : std::set<sDrawnSurface*>(m_boxes))
                    EndBox(*box, kAnswerClosed);
                m_images.Clear();
                if (m_fieldBrush) ::DeleteObject(m_fieldBrush);
            });
        m_loop.reset();
    }

    // Delegates to the GDI measurement using the back end's font cache.
    sSize MeasureText(const sTextStyle& style, std::wstring_view text, int width) override
    {
        return gdi::MeasureText(m_fonts, style, text, width);
    }

    // The task keeps its own copy of the request and a shared promise, so nothing it uses belongs
    // to this frame. The caller blocks until the dialog is dismissed.
    std::wstring PickFolder(CWindow* owner, const sFolderRequest& request) override
    {
        auto chosen = std::make_shared<std::promise<std::wstring>>();
        std::future<std::wstring> result = chosen->get_future();
        m_loop->Post([this, owner, request, chosen] { chosen->set_value(ChooseFolder(owner, request)); });
        return result.get();
    }

    // What SyncChildren asks of the toolkit.
    HWND MakeChild(sDrawnSurface& surface, const sControl& c)
    {
        // Every surface of this back end is an sGdiSurface (see NewSurface), which makes this cast
        // valid.
        auto& s = static_cast<sGdiSurface&>(surface);
        // A browser control's host window becomes the child, while the object that drives it is
        // kept in s.browsers.
        if (c.kind == eControlKind::Browser)
        {
            // Without the system's browser control the window has no notice page and works as before.
            std::unique_ptr<gdi::CNoticeBrowser> browser = gdi::CNoticeBrowser::Create(
                s.window, RECT{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom});
            if (!browser) return nullptr;
            HWND host = browser->Window();
            s.browsers[c.id] = std::move(browser);
            return host;
        }
        // An edit is a single-line field that scrolls sideways; every other kind becomes a
        // multi-line read-only box with a vertical scroll bar.
        DWORD style = WS_CHILD | WS_TABSTOP;
        if (c.kind == eControlKind::Edit)
            style |= ES_AUTOHSCROLL | ES_LEFT;
        else
            style |= WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
        // No control id is given to the system; the handle itself is the key in s.children.
        HWND child =
            ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, c.rect.left, c.rect.top, c.rect.Width(),
                              c.rect.Height(), s.window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (!child) return nullptr;
        // The font handle comes from m_fonts; the control does not own it, so the cache keeps it
        // alive.
        sTextStyle font;
        font.face = L"Tahoma";
        font.points = 9;
        font.bold = false;
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_fonts.Get(font)), FALSE);
        return child;
    }

    static void MoveChild(HWND child, const sControl& c)
    {
        ::MoveWindow(child, c.rect.left, c.rect.top, c.rect.Width(), c.rect.Height(), TRUE);
    }

    // SW_SHOWNA shows the control without activating it, so showing it does not take focus from
    // the user.
    static void ShowChild(HWND child, const sControl& c)
    {
        ::ShowWindow(child, c.visible ? SW_SHOWNA : SW_HIDE);
        ::EnableWindow(child, c.enabled);
    }

    static void SetChildText(sDrawnSurface& surface, const sControl& c, HWND child)
    {
        auto& s = static_cast<sGdiSurface&>(surface);
        switch (c.kind)
        {
        case eControlKind::Edit:
        {
            // Unchanged text is left alone, so the caret stays where it is and no EN_CHANGE is
            // raised.
            if (ChildText(child) == c.text) break;
            // The text set back after a refused edit keeps the caret where the user had it.
            DWORD caret = 0;
            ::SendMessageW(child, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
            // While this flag is set, SurfaceProc ignores EN_CHANGE, so text set by the model is
            // not reported back as a user edit.
            s.settingText = true;
            ::SetWindowTextW(child, c.text.c_str());
            s.settingText = false;
            // EM_GETSEL with wParam 0 writes only the selection end. For example, typing a fifth
            // character leaves the caret at 5; once the four-character text is set back, the caret
            // goes to 4, just after the last character kept.
            const WPARAM at = caret > 0 ? caret - 1 : 0;
            ::SendMessageW(child, EM_SETSEL, at, static_cast<LPARAM>(at));
            break;
        }
        case eControlKind::TextBox:
        {
            // The system's edit control breaks lines only at CR LF.
            std::wstring text;
            for (wchar_t ch : c.text)
            {
                // Only a lone LF gets a CR before it: "a\nb" becomes "a\r\nb", while "a\r\nb"
                // passes unchanged because the character copied just before the LF is already a
                // CR.
                if (ch == L'\n' && (text.empty() || text.back() != L'\r')) text.push_back(L'\r');
                text.push_back(ch);
            }
            ::SetWindowTextW(child, text.c_str());
            break;
        }
        case eControlKind::Browser:
        {
            auto it = s.browsers.find(c.id);
            // An empty text leaves the page where it is; any other text navigates again, even if
            // it is unchanged.
            if (it != s.browsers.end() && !c.text.empty()) it->second->Navigate(c.text);
            break;
        }
        default:
            break;
        }
        // Every kind records its text here, including an edit that was skipped as unchanged.
        s.childTexts[c.id] = c.text;
    }

    static void DropChild(sDrawnSurface& s, int id, HWND child)
    {
        // Erasing an id with no browser does nothing, so this works for every kind of child. The
        // browser object goes before its window is destroyed.
        static_cast<sGdiSurface&>(s).browsers.erase(id);
        ::DestroyWindow(child);
    }

private:
    void Post(std::function<void()> task) override { m_loop->Post(std::move(task)); }
    void Call(const std::function<void()>& task) override { m_loop->Call(task); }
    bool IsWindowThread() const override { return m_loop->IsWindowThread(); }

    // The only place surfaces are made, which the static casts elsewhere in the class rely on.
    std::unique_ptr<sDrawnSurface> NewSurface() override { return std::make_unique<sGdiSurface>(); }

    // The only failing call inside CreateSurface is CreateWindowExW, so the last error printed
    // here is that call's.
    bool OpenSurface(sDrawnSurface& s, const sWindowState& state, sDrawnSurface* owner) override
    {
        if (CreateSurface(static_cast<sGdiSurface&>(s), state.title, state.rect.Width(), state.rect.Height(),
                          WindowOf(owner)))
            return true;
        std::fprintf(stderr, "velmora: %s; the window is not shown\n", ErrorText("CreateWindowExW").c_str());
        return false;
    }

    // The window is resized only when asked and to a positive size; its position is never changed
    // here. Children, show state and a full repaint follow, in that order.
    void UpdateSurface(sDrawnSurface& surface, bool resized) override
    {
        auto& s = static_cast<sGdiSurface&>(surface);
        ::SetWindowTextW(s.window, s.state.title.c_str());
        if (resized && s.state.rect.Width() > 0 && s.state.rect.Height() > 0)
            ::SetWindowPos(s.window, nullptr, 0, 0, s.state.rect.Width(), s.state.rect.Height(),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SyncChildren(s, s.children, *this);
        ApplyShowState(s);
        ::InvalidateRect(s.window, nullptr, FALSE);
    }

    void Redraw(sDrawnSurface& s) override
    {
        ::InvalidateRect(static_cast<sGdiSurface&>(s).window, nullptr, FALSE);
    }

    void ClearImages() override { m_images.Clear(); }

    // A minimised window is restored first and then brought to the foreground.
    void Raise(sDrawnSurface& s) override
    {
        HWND window = static_cast<sGdiSurface&>(s).window;
        if (!window) return;
        if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
        ::SetForegroundWindow(window);
    }

    // The surface (window or box) whose top-level window the key was pressed in.
    sGdiSurface* SurfaceOfKey(HWND target)
    {
        // GA_ROOT maps a key pressed in a child edit to the top-level window of its surface.
        HWND top = ::GetAncestor(target, GA_ROOT);
        for (auto& entry : m_surfaces)
            if (static_cast<sGdiSurface&>(*entry.second).window == top)
                return static_cast<sGdiSurface*>(entry.second.get());
        for (sDrawnSurface* box : m_boxes)
            if (static_cast<sGdiSurface*>(box)->window == top) return static_cast<sGdiSurface*>(box);
        return nullptr;
    }

    // Returns false to let the loop translate and dispatch the key as usual. A key held with Ctrl
    // or Alt (high bit set, so GetKeyState is negative) is never taken.
    bool KeyDown(const MSG& message)
    {
        sGdiSurface* s = SurfaceOfKey(message.hwnd);
        if (!s || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
        eKey key;
        switch (message.wParam)
        {
        case VK_RETURN:
            key = eKey::Enter;
            break;
        case VK_ESCAPE:
            key = eKey::Escape;
            break;
        case VK_TAB:
            key = ::GetKeyState(VK_SHIFT) < 0 ? eKey::BackTab : eKey::Tab;
            break;
        case VK_SPACE:
            key = eKey::Space;
            break;
        default:
            return false;
        }
        // The folder edit keeps what it types; Tab takes the keyboard over from it to the mark.
        const bool inChild = message.hwnd != s->window;
        // Space typed in an edit goes into the text.
        if (key == eKey::Space && inChild) return false;
        // Focus moves to the surface window before the model handles the Tab, so the keyboard
        // leaves the edit.
        if ((key == eKey::Tab || key == eKey::BackTab) && inChild) ::SetFocus(s->window);
        // The model's answer decides whether the loop drops the message.
        return Key(*s, key);
    }

    static HWND WindowOf(sDrawnSurface* s) { return s ? static_cast<sGdiSurface*>(s)->window : nullptr; }

    // The first normal show also brings the window to the foreground, exactly once (s.shown).
    // After that, normal only restores a minimised window or shows a hidden one, without taking
    // the foreground.
    static void ApplyShowState(sGdiSurface& s)
    {
        switch (s.state.showState)
        {
        case kShowHidden:
            ::ShowWindow(s.window, SW_HIDE);
            break;
        case kShowNormal:
            if (!s.shown)
            {
                ::ShowWindow(s.window, SW_SHOWNORMAL);
                ::SetForegroundWindow(s.window);
                s.shown = true;
            }
            else if (::IsIconic(s.window))
                ::ShowWindow(s.window, SW_RESTORE);
            else if (!::IsWindowVisible(s.window))
                ::ShowWindow(s.window, SW_SHOW);
            break;
        case kShowMinimized:
            ::ShowWindow(s.window, SW_MINIMIZE);
            break;
        default:
            break;
        }
    }

    // The window's top-left corner: centred on its owner, or on the desktop's work area.
    static POINT Centre(int width, int height, HWND owner)
    {
        RECT area{};
        // With no owner, or when its rectangle cannot be read, the window is centred on the work
        // area.
        if (!owner || !::GetWindowRect(owner, &area)) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        // For an area from 0 to 1920 and a width of 400, x = 0 + (1920 - 400) / 2 = 760.
        POINT at{area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2};
        RECT work{};
        // Only the left and top edges are clamped, so a window larger than the area, or an owner
        // near the edge, keeps its top-left corner on screen; the right and bottom are not
        // limited.
        if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        {
            at.x = std::max(at.x, work.left);
            at.y = std::max(at.y, work.top);
        }
        return at;
    }

    // &s goes in as the creation parameter that SurfaceProc stores at WM_NCCREATE. WS_EX_APPWINDOW
    // gives only an unowned window its own taskbar button.
    bool CreateSurface(sGdiSurface& s, const std::wstring& title, int width, int height, HWND owner)
    {
        s.backend = this;
        const POINT at = Centre(width, height, owner);
        // No caption or frame: the skin draws the whole window. The system menu and the minimise box
        // give the taskbar button its menu.
        s.window = ::CreateWindowExW(owner ? 0 : WS_EX_APPWINDOW, kSurfaceClass, title.c_str(),
                                     WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, at.x, at.y,
                                     width, height, owner, nullptr, ::GetModuleHandleW(nullptr), &s);
        if (!s.window) return false;
        // An owner that is already disabled, for example by another dialog, is left alone, so this
        // surface never re-enables an owner it did not disable.
        if (owner && ::IsWindowEnabled(owner))
        {
            // A dialog keeps its owner from input while it is there.
            ::EnableWindow(owner, FALSE);
            s.disabledOwner = owner;
        }
        return true;
    }

    // Clearing the user data first sends every message of the teardown to DefWindowProcW, which is
    // why WM_DESTROY in SurfaceProc sees only windows the system destroys on its own.
    void DestroySurface(sDrawnSurface& surface) override
    {
        auto& s = static_cast<sGdiSurface&>(surface);
        if (!s.window) return;
        // Messages must not reach a record that is going away.
        ::SetWindowLongPtrW(s.window, GWLP_USERDATA, 0);
        s.browsers.clear();
        // The owner first takes input again, so the system activates it when this one goes.
        if (s.disabledOwner) ::EnableWindow(s.disabledOwner, TRUE);
        s.disabledOwner = nullptr;
        ::DestroyWindow(s.window);
        // With window null, a second call returns at once.
        s.window = nullptr;
        s.children.clear();
        s.childTexts.clear();
    }

    // The buffer has room for the terminator, then shrinks to the count actually copied, since the
    // reported length may be larger than the text.
    static std::wstring ChildText(HWND child)
    {
        std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<size_t>(::GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        return text;
    }

    // A skinned box is modeless: it is shown, and its answer comes later through EndBox. When the
    // box cannot be made, or the request is not skinned, the system box runs inside this task and
    // answers at once.
    void OpenMessage(CWindow* owner, const sMessageRequest& request, std::function<void(int)> answer) override
    {
        HWND ownerWindow = WindowOf(SurfaceOf(owner));
        if (IsSkinned(request))
        {
            // From here on, the box is reachable only through m_boxes.
            auto* box = new sGdiSurface();
            DressBox(*box, request, std::move(answer));
            if (CreateSurface(*box, BoxCaption(request), box->state.rect.Width(), box->state.rect.Height(),
                              ownerWindow))
            {
                m_boxes.insert(box);
                ::ShowWindow(box->window, SW_SHOWNORMAL);
                ::SetForegroundWindow(box->window);
                return;
            }
            // DressBox moved the answer into the box, so it is taken back before the box is
            // deleted.
            answer = std::move(box->answer);
            delete box;
        }
        answer(PlainBox(ownerWindow, request));
    }

    // The system's own box. Its loop runs inside this task and keeps the thread's other windows
    // drawn; its answers are numbered as the model numbers them.
    static int PlainBox(HWND owner, const sMessageRequest& request)
    {
        // Any type not listed falls back to a single OK button.
        const UINT type = request.type == kBoxOkCancel      ? MB_OKCANCEL
                          : request.type == kBoxYesNo       ? MB_YESNO
                          : request.type == kBoxRetryCancel ? MB_RETRYCANCEL
                                                            : MB_OK;
        const std::wstring caption = BoxCaption(request);
        // With an owner, only the owner is kept from input. With none, MB_TASKMODAL disables every
        // top-level window of the thread.
        const int answer = ::MessageBoxW(owner, request.text.c_str(), caption.c_str(),
                                         type | MB_SETFOREGROUND | (owner ? MB_APPLMODAL : MB_TASKMODAL));
        // MessageBoxW returns 0 when it fails, which is then answered as if the box had been
        // closed.
        return answer > 0 ? answer : ClosedAnswer(request.type);
    }

    // Reaches FolderEvent through BROWSEINFOW.lParam and lives on ChooseFolder's stack for as long
    // as the dialog runs.
    struct sFolderQuestion
    {
        const sFolderRequest* request;
        std::wstring initial;
    };

    // On start, the dialog selects the initial folder (TRUE means a path string). On each
    // selection change, the status line shows what describe says of the path; an item with no
    // file-system path shows an empty status.
    static int CALLBACK FolderEvent(HWND dialog, UINT message, LPARAM lParam, LPARAM data)
    {
        auto* question = reinterpret_cast<sFolderQuestion*>(data);
        if (message == BFFM_INITIALIZED && !question->initial.empty())
            ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                           reinterpret_cast<LPARAM>(question->initial.c_str()));
        else if (message == BFFM_SELCHANGED && question->request->describe)
        {
            wchar_t path[MAX_PATH] = {};
            std::wstring status;
            if (::SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path))
                status = question->request->describe(path);
            ::SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(status.c_str()));
        }
        return 0;
    }

    // Runs as a posted task on the window thread, with the dialog's own loop inside it.
    // Cancelling, or choosing an item with no file-system path, gives an empty string.
    std::wstring ChooseFolder(CWindow* owner, const sFolderRequest& request)
    {
        sFolderQuestion question{&request, win32::WidePath(request.initialFolder)};
        BROWSEINFOW info{};
        info.hwndOwner = WindowOf(SurfaceOf(owner));
        info.lpszTitle = request.title.c_str();
        // The status line that describes the selection exists only in the classic dialog.
        info.ulFlags = BIF_RETURNONLYFSDIRS | (request.describe ? BIF_STATUSTEXT : BIF_NEWDIALOGSTYLE);
        info.lpfn = FolderEvent;
        info.lParam = reinterpret_cast<LPARAM>(&question);
        PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
        if (!chosen) return {};
        wchar_t path[MAX_PATH] = {};
        const bool named = ::SHGetPathFromIDListW(chosen, path);
        ::CoTaskMemFree(chosen);
        return named ? std::wstring(path) : std::wstring();
    }

    // backend is set in CreateSurface before the window exists, so it is valid for every message
    // that finds the surface.
    static CGdiBackend& Self(sGdiSurface& s) { return static_cast<CGdiBackend&>(*s.backend); }

    // Drawing goes into the canvas and is copied to the window in one BitBlt. When the canvas
    // cannot take the client size, nothing is drawn, but BeginPaint and EndPaint still validate
    // the window, and FramePainted is called either way.
    void Paint(sGdiSurface& s)
    {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(s.window, &paint);
        RECT client{};
        ::GetClientRect(s.window, &client);
        gdi::CCanvas& canvas = s.canvas;
        if (canvas.Resize(client.right, client.bottom))
        {
            // Black first, so any area the images leave uncovered shows black.
            canvas.Fill(sRect{0, 0, client.right, client.bottom}, 0x000000);
            if (s.skin)
                gdi::PaintFrame(canvas, m_images.Get(s.state.skin, s.skin->frameLeft),
                                m_images.Get(s.state.skin, s.skin->frameMiddle),
                                m_images.Get(s.state.skin, s.skin->frameRight));
            else
                gdi::PaintImage(canvas, m_images.Get(s.state.skin, s.state.background), 0, 0, client.right,
                                client.bottom);
            gdi::CControlPainter painter(canvas, m_images, m_fonts, s.state.skin);
            for (const sControl& c : s.state.controls)
                PaintControl(painter, c, s.pointer);
            ::GdiFlush();
            ::BitBlt(dc, 0, 0, client.right, client.bottom, canvas.Dc(), 0, 0, SRCCOPY);
        }
        ::EndPaint(s.window, &paint);
        FramePainted(s);
    }

    // Messages before WM_NCCREATE, or after DestroySurface has cleared the user data, go straight
    // to DefWindowProcW.
    static LRESULT CALLBACK SurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
        {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* surface = reinterpret_cast<sGdiSurface*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!surface) return ::DefWindowProcW(window, message, wParam, lParam);
        sGdiSurface& s = *surface;
        CGdiBackend& self = Self(s);
        // Casting to short keeps negative coordinates, which arrive while the mouse is captured
        // outside the window; these values mean something only for mouse messages.
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        switch (message)
        {
        case WM_ERASEBKGND:
            // Paint covers the whole client area, so skipping the erase avoids a flash of the
            // class background.
            return 1;
        case WM_PAINT:
            self.Paint(s);
            return 0;
        case WM_MOUSEMOVE:
            if (!s.tracking)
            {
                // The hover image goes when the pointer leaves: the system says so only when asked.
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                s.tracking = ::TrackMouseEvent(&track) != FALSE;
            }
            self.Hover(s, x, y);
            return 0;
        case WM_MOUSELEAVE:
            s.tracking = false;
            self.Leave(s);
            return 0;
        case WM_LBUTTONDOWN:
            // A press on a control captures the mouse so its release arrives even outside the
            // window. Otherwise a faked caption press hands the drag to the system's move loop.
            if (self.Press(s, x, y))
                ::SetCapture(window);
            else
            {
                // Dragging the background moves the window, as a caption would.
                ::ReleaseCapture();
                ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            }
            return 0;
        case WM_LBUTTONUP:
        {
            int clicked = -1;
            // A false return means the release is not handled here; clicked stays -1 when no
            // control was clicked.
            if (!self.Release(s, x, y, clicked)) return 0;
            ::ReleaseCapture();
            if (clicked >= 0) Click(s, clicked);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Losing the capture to another window in the middle of a press cancels the press.
            // Capture moving to this same window is ignored.
            if (s.pointer.pressed >= 0 && reinterpret_cast<HWND>(lParam) != window)
            {
                s.pointer.pressed = -1;
                s.pointer.pressInside = false;
                self.Redraw(s);
            }
            return 0;
        case WM_CLOSE:
            // Alt+F4 and the taskbar menu's Close come here instead of DefWindowProcW, so the
            // model decides whether the window goes.
            CloseAsked(s);
            return 0;
        case WM_KEYDOWN:
            if (wParam != VK_ESCAPE || !EscapeCloses(s))
                return ::DefWindowProcW(window, message, wParam, lParam);
            CloseAsked(s);
            return 0;
        case WM_DESTROY:
            // Only when the system takes the window with its owner: a box then answers as closed.
            s.window = nullptr;
            s.disabledOwner = nullptr;
            if (!s.model)
            {
                CGdiBackend* backend = &self;
                backend->m_loop->Post(
                    [backend, surface]
                    {
                        if (backend->m_boxes.count(surface)) backend->EndBox(*surface, kAnswerClosed);
                    });
            }
            return 0;
        case WM_COMMAND:
            // Only user edits in model windows are reported, and the child is found by its handle.
            if (HIWORD(wParam) == EN_CHANGE && !s.settingText && s.model)
            {
                for (const auto& [id, child] : s.children)
                    if (child == reinterpret_cast<HWND>(lParam))
                    {
                        TextEdited(s, id, ChildText(child));
                        break;
                    }
            }
            return 0;
        case WM_CTLCOLOREDIT:
        // A read-only edit asks with WM_CTLCOLORSTATIC, so both text boxes and edits get the same
        // colours; the brush belongs to the back end and is deleted in its destructor.
        case WM_CTLCOLORSTATIC:
        {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, kFieldText);
            ::SetBkColor(dc, kFieldBackground);
            return reinterpret_cast<LRESULT>(self.m_fieldBrush);
        }
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
    }

    // Reset explicitly at the end of the destructor, after the teardown task has run.
    std::unique_ptr<CWindowThread> m_loop;
    gdi::CFontCache m_fonts;
    // Window thread only.
    gdi::CImageCache m_images;
    // Made on the window thread in the constructor and deleted there in the destructor.
    HBRUSH m_fieldBrush = nullptr;
};
} // namespace

// Gives null, with the reason in error, when the window thread cannot make its windows; the back
// end is built only on a running loop.
std::shared_ptr<IWindowBackend> CreateGdiBackend(std::string* error)
{
    std::unique_ptr<CWindowThread> loop = CWindowThread::Start(error);
    if (!loop) return nullptr;
    return std::make_shared<CGdiBackend>(std::move(loop));
}

} // namespace platform::ui
