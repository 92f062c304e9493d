#include "platform/win32/ui/GdiBackend.h"

#include "platform/text/TextCodec.h"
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
constexpr UINT kRunTask = WM_APP + 1;
constexpr const wchar_t* kThreadClass = L"VelmoraWindowThread";
constexpr const wchar_t* kSurfaceClass = L"VelmoraSkinnedWindow";

// Real controls (edits, text boxes) take the skin's dark colours.
constexpr COLORREF kFieldBackground = RGB(0x1E, 0x21, 0x26);
constexpr COLORREF kFieldText = RGB(0xB8, 0xB8, 0xB8);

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
    static std::unique_ptr<CWindowThread> Start(std::string* error)
    {
        std::unique_ptr<CWindowThread> loop(new CWindowThread());
        std::promise<std::string> started;
        std::future<std::string> result = started.get_future();
        loop->m_thread = std::thread([raw = loop.get(), &started] { raw->Run(started); });
        const std::string failure = result.get();
        if (failure.empty()) return loop;
        loop->m_thread.join();
        if (error) *error = failure;
        return nullptr;
    }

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

    void Post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_tasks.push_back(std::move(task));
        }
        ::PostMessageW(m_window, kRunTask, 0, 0);
    }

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

    bool IsWindowThread() const { return ::GetCurrentThreadId() == m_threadId; }

private:
    CWindowThread() = default;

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
        HWND probe = ::CreateWindowExW(0, kThreadClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance,
                                       nullptr);
        std::string failure;
        if (!probe)
            failure = ErrorText("CreateWindowExW");
        else
        {
            ::DestroyWindow(probe);
            m_window =
                ::CreateWindowExW(0, kThreadClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
            if (!m_window) failure = ErrorText("CreateWindowExW");
        }
        if (!failure.empty())
        {
            if (SUCCEEDED(ole)) ::OleUninitialize();
            started.set_value(failure);
            return;
        }
        started.set_value({});
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::DestroyWindow(m_window);
        if (SUCCEEDED(ole)) ::OleUninitialize();
    }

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
                if (self->m_tasks.empty()) return 0;
                task = std::move(self->m_tasks.front());
                self->m_tasks.pop_front();
            }
            task();
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    std::thread m_thread;
    DWORD m_threadId = 0;
    HWND m_window = nullptr;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_tasks;
};

class CGdiBackend;

// One shown window: a window of the model, or a message box that belongs to no model.
struct sSurface
{
    CGdiBackend* backend = nullptr;
    CWindow* model = nullptr;
    HWND window = nullptr;
    HWND disabledOwner = nullptr;
    sWindowState state;
    std::shared_ptr<const sMessageSkin> skin;
    std::function<void(int)> answer;
    std::map<int, HWND> children; // edits, text boxes and the notice page by control id
    std::map<int, std::wstring> childTexts;
    std::map<int, std::unique_ptr<gdi::CNoticeBrowser>> browsers;
    gdi::sPointerState pointer;
    gdi::CCanvas canvas;
    bool tracking = false;
    bool drawn = false;
    bool shown = false;
    bool settingText = false;
};

class CGdiBackend : public IWindowBackend
{
public:
    explicit CGdiBackend(std::unique_ptr<CWindowThread> loop) : m_loop(std::move(loop))
    {
        m_trace = std::getenv("VELMORA_UI_TRACE") != nullptr;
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
            });
    }

    ~CGdiBackend() override
    {
        m_loop->Call(
            [this]
            {
                for (auto& entry : m_surfaces)
                    DestroySurface(*entry.second);
                m_surfaces.clear();
                // A box still open is answered as closed: nobody is left to click it.
                for (sSurface* box : std::set<sSurface*>(m_boxes))
                    EndBox(*box, kAnswerClosed);
                m_images.Clear();
                if (m_fieldBrush) ::DeleteObject(m_fieldBrush);
            });
        m_loop.reset();
    }

    void OnControlChanged(CWindow& window, const sControl& /*control*/) override { MarkDirty(window); }
    void OnShowStateChanged(CWindow& window, int /*state*/) override { MarkDirty(window); }
    void OnWindowChanged(CWindow& window) override { MarkDirty(window); }
    void OnClosed(CWindow& window) override { Forget(window); }
    void OnDestroyed(CWindow& window) override { Forget(window); }

    sSize MeasureText(const sTextStyle& style, std::wstring_view text, int width) override
    {
        return gdi::MeasureText(m_fonts, style, text, width);
    }

    int AnswerMessage(CWindow* window, const sMessageRequest& request) override
    {
        // The player has closed the window; a worker that still asks (while the close waits for
        // it) gets the answer a closed box gives instead of a box nobody expects.
        if (request.windowClosing || m_loop->IsWindowThread())
        {
            const int answer = ClosedAnswer(request.type);
            std::fprintf(stderr, "[message after close] %s -> %d\n", text::WideToUtf8(request.text).c_str(),
                         answer);
            return answer;
        }
        auto answer = std::make_shared<std::promise<int>>();
        std::future<int> result = answer->get_future();
        m_loop->Post([this, window, request, answer]
                     { OpenMessage(window, request, [answer](int a) { answer->set_value(a); }); });
        return result.get();
    }

    std::wstring PickFolder(CWindow* owner, const sFolderRequest& request) override
    {
        auto chosen = std::make_shared<std::promise<std::wstring>>();
        std::future<std::wstring> result = chosen->get_future();
        m_loop->Post([this, owner, request, chosen] { chosen->set_value(ChooseFolder(owner, request)); });
        return result.get();
    }

private:
    // A box closed without a button: Cancel where there is one, else the box's only way out.
    static int ClosedAnswer(unsigned type)
    {
        return type == kBoxYesNo ? kAnswerNo : type == kBoxOk ? kAnswerOk : kAnswerCancel;
    }

    // Any thread: the window's state is read again on the window thread, once for any number of
    // changes.
    void MarkDirty(CWindow& window)
    {
        bool post = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_dirty.insert(&window);
            post = !std::exchange(m_applyPosted, true);
        }
        if (post) m_loop->Post([this] { ApplyDirty(); });
    }

    void Forget(CWindow& window)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_dirty.erase(&window);
        }
        m_loop->Call(
            [this, &window]
            {
                auto it = m_surfaces.find(&window);
                if (it == m_surfaces.end()) return;
                DestroySurface(*it->second);
                m_surfaces.erase(it);
                if (m_surfaces.empty() && m_boxes.empty()) m_images.Clear();
            });
    }

    // Window thread. The lock order is back end first, then window: a window tells the back end of
    // a change only after it let go of its own lock, and it cannot be destroyed while its state is
    // read here (Forget waits for this lock).
    void ApplyDirty()
    {
        std::vector<std::pair<CWindow*, sWindowState>> states;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_applyPosted = false;
            for (CWindow* window : m_dirty)
                states.emplace_back(window, window->GetState());
            m_dirty.clear();
        }
        for (auto& [window, state] : states)
            Apply(window, std::move(state));
    }

    void Apply(CWindow* model, sWindowState state)
    {
        auto it = m_surfaces.find(model);
        if (it == m_surfaces.end())
        {
            // A window appears once it has a size.
            if (state.rect.Width() <= 0 || state.rect.Height() <= 0) return;
            auto surface = std::make_unique<sSurface>();
            surface->model = model;
            it = m_surfaces.emplace(model, std::move(surface)).first;
            if (!CreateSurface(*it->second, state.title, state.rect.Width(), state.rect.Height(),
                               OwnerOf(state.owner)))
            {
                std::fprintf(stderr, "velmora: %s; the window is not shown\n",
                             ErrorText("CreateWindowExW").c_str());
                m_surfaces.erase(it);
                return;
            }
        }
        sSurface& s = *it->second;
        const bool resized =
            s.state.rect.Width() != state.rect.Width() || s.state.rect.Height() != state.rect.Height();
        s.state = std::move(state);
        ::SetWindowTextW(s.window, s.state.title.c_str());
        if (resized && s.state.rect.Width() > 0 && s.state.rect.Height() > 0)
            ::SetWindowPos(s.window, nullptr, 0, 0, s.state.rect.Width(), s.state.rect.Height(),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        SyncChildren(s);
        ApplyShowState(s);
        ::InvalidateRect(s.window, nullptr, FALSE);
    }

    HWND OwnerOf(CWindow* owner)
    {
        auto it = owner ? m_surfaces.find(owner) : m_surfaces.end();
        return it == m_surfaces.end() ? nullptr : it->second->window;
    }

    static void ApplyShowState(sSurface& s)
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
        if (!owner || !::GetWindowRect(owner, &area)) ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        POINT at{area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2};
        RECT work{};
        if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        {
            at.x = std::max(at.x, work.left);
            at.y = std::max(at.y, work.top);
        }
        return at;
    }

    bool CreateSurface(sSurface& s, const std::wstring& title, int width, int height, HWND owner)
    {
        s.backend = this;
        const POINT at = Centre(width, height, owner);
        // No caption or frame: the skin draws the whole window. The system menu and the minimise box
        // give the taskbar button its menu.
        s.window = ::CreateWindowExW(owner ? 0 : WS_EX_APPWINDOW, kSurfaceClass, title.c_str(),
                                     WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, at.x, at.y,
                                     width, height, owner, nullptr, ::GetModuleHandleW(nullptr), &s);
        if (!s.window) return false;
        if (owner && ::IsWindowEnabled(owner))
        {
            // A dialog keeps its owner from input while it is there.
            ::EnableWindow(owner, FALSE);
            s.disabledOwner = owner;
        }
        return true;
    }

    static void DestroySurface(sSurface& s)
    {
        if (!s.window) return;
        // Messages must not reach a record that is going away.
        ::SetWindowLongPtrW(s.window, GWLP_USERDATA, 0);
        s.browsers.clear();
        // The owner first takes input again, so the system activates it when this one goes.
        if (s.disabledOwner) ::EnableWindow(s.disabledOwner, TRUE);
        s.disabledOwner = nullptr;
        ::DestroyWindow(s.window);
        s.window = nullptr;
        s.children.clear();
        s.childTexts.clear();
    }

    // Edits, text boxes and the notice page are child windows above the painted surface.
    void SyncChildren(sSurface& s)
    {
        std::set<int> present;
        for (const sControl& c : s.state.controls)
        {
            if (c.kind != eControlKind::Edit && c.kind != eControlKind::TextBox &&
                c.kind != eControlKind::Browser)
                continue;
            present.insert(c.id);
            auto found = s.children.find(c.id);
            HWND child = found == s.children.end() ? nullptr : found->second;
            if (!child)
            {
                child = MakeChild(s, c);
                if (!child) continue;
                s.children[c.id] = child;
            }
            else
                ::MoveWindow(child, c.rect.left, c.rect.top, c.rect.Width(), c.rect.Height(), TRUE);
            ::ShowWindow(child, c.visible ? SW_SHOWNA : SW_HIDE);
            ::EnableWindow(child, c.enabled);
            if (s.childTexts[c.id] != c.text || c.kind == eControlKind::Edit) SetChildText(s, c, child);
        }
        for (auto it = s.children.begin(); it != s.children.end();)
        {
            if (present.count(it->first))
            {
                ++it;
                continue;
            }
            s.browsers.erase(it->first);
            ::DestroyWindow(it->second);
            s.childTexts.erase(it->first);
            it = s.children.erase(it);
        }
    }

    HWND MakeChild(sSurface& s, const sControl& c)
    {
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
        DWORD style = WS_CHILD | WS_TABSTOP;
        if (c.kind == eControlKind::Edit)
            style |= ES_AUTOHSCROLL | ES_LEFT;
        else
            style |= WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
        HWND child =
            ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, c.rect.left, c.rect.top, c.rect.Width(),
                              c.rect.Height(), s.window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (!child) return nullptr;
        sTextStyle font;
        font.face = L"Tahoma";
        font.points = 9;
        font.bold = false;
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_fonts.Get(font)), FALSE);
        return child;
    }

    static std::wstring ChildText(HWND child)
    {
        std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<size_t>(::GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        return text;
    }

    static void SetChildText(sSurface& s, const sControl& c, HWND child)
    {
        switch (c.kind)
        {
        case eControlKind::Edit:
        {
            if (ChildText(child) == c.text) break;
            // The text set back after a refused edit keeps the caret where the user had it.
            DWORD caret = 0;
            ::SendMessageW(child, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&caret));
            s.settingText = true;
            ::SetWindowTextW(child, c.text.c_str());
            s.settingText = false;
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
                if (ch == L'\n' && (text.empty() || text.back() != L'\r')) text.push_back(L'\r');
                text.push_back(ch);
            }
            ::SetWindowTextW(child, text.c_str());
            break;
        }
        case eControlKind::Browser:
        {
            auto it = s.browsers.find(c.id);
            if (it != s.browsers.end() && !c.text.empty()) it->second->Navigate(c.text);
            break;
        }
        default:
            break;
        }
        s.childTexts[c.id] = c.text;
    }

    void OpenMessage(CWindow* owner, const sMessageRequest& request, std::function<void(int)> answer)
    {
        HWND ownerWindow = OwnerOf(owner);
        const sMessageSkin* skin = request.skin.get();
        if (skin && skin->module && skin->size.width > 0 && skin->size.height > 0)
        {
            auto* box = new sSurface();
            box->skin = request.skin;
            box->answer = std::move(answer);
            box->state.rect = sRect{0, 0, skin->size.width, skin->size.height};
            box->state.skin = skin->module;
            box->state.controls = skin->controls;
            if (CreateSurface(*box, request.caption.empty() ? L"Caution" : request.caption, skin->size.width,
                              skin->size.height, ownerWindow))
            {
                m_boxes.insert(box);
                ::ShowWindow(box->window, SW_SHOWNORMAL);
                ::SetForegroundWindow(box->window);
                return;
            }
            answer = std::move(box->answer);
            delete box;
        }
        answer(PlainBox(ownerWindow, request));
    }

    // The system's own box. Its loop runs inside this task and keeps the thread's other windows
    // drawn; its answers are numbered as the model numbers them.
    static int PlainBox(HWND owner, const sMessageRequest& request)
    {
        const UINT type = request.type == kBoxOkCancel      ? MB_OKCANCEL
                          : request.type == kBoxYesNo       ? MB_YESNO
                          : request.type == kBoxRetryCancel ? MB_RETRYCANCEL
                                                            : MB_OK;
        const std::wstring caption = request.caption.empty() ? L"Caution" : request.caption;
        const int answer = ::MessageBoxW(owner, request.text.c_str(), caption.c_str(),
                                         type | MB_SETFOREGROUND | (owner ? MB_APPLMODAL : MB_TASKMODAL));
        return answer > 0 ? answer : ClosedAnswer(request.type);
    }

    struct sFolderQuestion
    {
        const sFolderRequest* request;
        std::wstring initial;
    };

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

    std::wstring ChooseFolder(CWindow* owner, const sFolderRequest& request)
    {
        sFolderQuestion question{&request, win32::WidePath(request.initialFolder)};
        BROWSEINFOW info{};
        info.hwndOwner = OwnerOf(owner);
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

    void EndBox(sSurface& box, int answer)
    {
        auto reply = std::move(box.answer);
        DestroySurface(box);
        m_boxes.erase(&box);
        delete &box;
        if (m_surfaces.empty() && m_boxes.empty()) m_images.Clear();
        if (reply) reply(answer);
    }

    static void Click(sSurface& s, int id)
    {
        if (s.model)
        {
            s.model->PostCommand(id);
            return;
        }
        auto it = s.skin->answers.find(id);
        if (it != s.skin->answers.end()) s.backend->EndBox(s, it->second);
    }

    // The topmost visible control under the point that takes clicks; -1 for the background.
    static int HitTest(const sSurface& s, int x, int y, bool buttonsOnly)
    {
        for (auto it = s.state.controls.rbegin(); it != s.state.controls.rend(); ++it)
        {
            const sControl& c = *it;
            const bool clickable =
                c.kind == eControlKind::Button || (!buttonsOnly && c.kind == eControlKind::CheckBox);
            if (!clickable || !c.visible || !c.enabled) continue;
            if (x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom) return c.id;
        }
        return -1;
    }

    void Paint(sSurface& s)
    {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(s.window, &paint);
        RECT client{};
        ::GetClientRect(s.window, &client);
        gdi::CCanvas& canvas = s.canvas;
        if (canvas.Resize(client.right, client.bottom))
        {
            canvas.Fill(sRect{0, 0, client.right, client.bottom}, 0x000000);
            if (s.skin)
                gdi::PaintFrame(canvas, m_images.Get(s.state.skin, s.skin->frameLeft),
                                m_images.Get(s.state.skin, s.skin->frameMiddle),
                                m_images.Get(s.state.skin, s.skin->frameRight));
            else
                gdi::PaintImage(canvas, m_images.Get(s.state.skin, s.state.background), 0, 0, client.right,
                                client.bottom);
            for (const sControl& c : s.state.controls)
                gdi::PaintControl(canvas, m_images, m_fonts, s.state.skin, c, s.pointer);
            ::GdiFlush();
            ::BitBlt(dc, 0, 0, client.right, client.bottom, canvas.Dc(), 0, 0, SRCCOPY);
        }
        ::EndPaint(s.window, &paint);
        if (!s.drawn)
        {
            s.drawn = true;
            if (m_trace && s.model)
            {
                std::fprintf(stderr, "ui: first frame: %s\n", text::WideToUtf8(s.state.title).c_str());
                std::fflush(stderr);
            }
        }
    }

    static void Redraw(sSurface& s) { ::InvalidateRect(s.window, nullptr, FALSE); }

    static LRESULT CALLBACK SurfaceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
        {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* surface = reinterpret_cast<sSurface*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!surface) return ::DefWindowProcW(window, message, wParam, lParam);
        sSurface& s = *surface;
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        switch (message)
        {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            s.backend->Paint(s);
            return 0;
        case WM_MOUSEMOVE:
        {
            if (!s.tracking)
            {
                // The hover image goes when the pointer leaves: the system says so only when asked.
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                s.tracking = ::TrackMouseEvent(&track) != FALSE;
            }
            const int hover = HitTest(s, x, y, true);
            const bool inside = s.pointer.pressed >= 0 && HitTest(s, x, y, false) == s.pointer.pressed;
            if (hover != s.pointer.hover || inside != s.pointer.pressInside)
            {
                s.pointer.hover = hover;
                s.pointer.pressInside = inside;
                Redraw(s);
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            s.tracking = false;
            s.pointer.hover = -1;
            s.pointer.pressInside = false;
            Redraw(s);
            return 0;
        case WM_LBUTTONDOWN:
        {
            const int hit = HitTest(s, x, y, false);
            if (hit < 0)
            {
                // Dragging the background moves the window, as a caption would.
                ::ReleaseCapture();
                ::SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
                return 0;
            }
            s.pointer.pressed = hit;
            s.pointer.pressInside = true;
            ::SetCapture(window);
            Redraw(s);
            return 0;
        }
        case WM_LBUTTONUP:
        {
            if (s.pointer.pressed < 0) return 0;
            const int pressed = std::exchange(s.pointer.pressed, -1);
            const bool inside = HitTest(s, x, y, false) == pressed;
            s.pointer.pressInside = false;
            ::ReleaseCapture();
            Redraw(s);
            // Last: a message box's click ends the box and its record.
            if (inside) Click(s, pressed);
            return 0;
        }
        case WM_CAPTURECHANGED:
            if (s.pointer.pressed >= 0 && reinterpret_cast<HWND>(lParam) != window)
            {
                s.pointer.pressed = -1;
                s.pointer.pressInside = false;
                Redraw(s);
            }
            return 0;
        case WM_CLOSE:
            if (s.model)
                s.model->PostClose();
            else
                s.backend->EndBox(s, kAnswerClosed);
            return 0;
        case WM_DESTROY:
            // Only when the system takes the window with its owner: a box then answers as closed.
            s.window = nullptr;
            s.disabledOwner = nullptr;
            if (!s.model)
            {
                CGdiBackend* backend = s.backend;
                backend->m_loop->Post(
                    [backend, surface]
                    {
                        if (backend->m_boxes.count(surface)) backend->EndBox(*surface, kAnswerClosed);
                    });
            }
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == EN_CHANGE && !s.settingText && s.model)
            {
                for (const auto& [id, child] : s.children)
                    if (child == reinterpret_cast<HWND>(lParam))
                    {
                        std::wstring text = ChildText(child);
                        s.childTexts[id] = text;
                        s.model->PostTextEdited(id, std::move(text));
                        break;
                    }
            }
            return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        {
            HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, kFieldText);
            ::SetBkColor(dc, kFieldBackground);
            return reinterpret_cast<LRESULT>(s.backend->m_fieldBrush);
        }
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
        }
    }

    std::unique_ptr<CWindowThread> m_loop;
    bool m_trace = false;
    std::mutex m_lock;
    std::set<CWindow*> m_dirty;
    bool m_applyPosted = false;
    gdi::CFontCache m_fonts;
    // Window thread only.
    std::map<CWindow*, std::unique_ptr<sSurface>> m_surfaces;
    std::set<sSurface*> m_boxes;
    gdi::CImageCache m_images;
    HBRUSH m_fieldBrush = nullptr;
};
} // namespace

std::shared_ptr<IWindowBackend> CreateGdiBackend(std::string* error)
{
    std::unique_ptr<CWindowThread> loop = CWindowThread::Start(error);
    if (!loop) return nullptr;
    return std::make_shared<CGdiBackend>(std::move(loop));
}

} // namespace platform::ui
