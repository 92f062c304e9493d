// The toolkit-neutral window model in one file (about 520 lines): controls, layout and events over
// the one control tree both back ends draw.
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace platform::ui
{

CWindow::CWindow(std::shared_ptr<IWindowBackend> backend) : m_backend(std::move(backend)) {}

// Points are rounded up to pixels and two are added: 9 points gives (864 + 71) / 72 = 12, so a
// line is 14 pixels high, a Latin character 7 wide and one from U+1100 up 14. With width 50, ten
// Latin characters measure 70, wrap to (70 + 49) / 50 = 2 lines and give {50, 28}. Width 0 never
// wraps.
sSize IWindowBackend::MeasureText(const sTextStyle& style, std::wstring_view text, int width)
{
    // Pixels of a point at 96 dots per inch; a character is about half as wide as it is tall, and
    // a Hangul syllable about as wide.
    const int lineHeight = (style.points * 96 + 71) / 72 + 2;
    int lineWidth = 0;
    for (wchar_t c : text)
        lineWidth += (c >= 0x1100 ? lineHeight : lineHeight / 2);
    if (width <= 0 || lineWidth <= width) return sSize{lineWidth, lineHeight};
    const int lines = (lineWidth + width - 1) / width;
    return sSize{width, lines * lineHeight};
}

// The back end hears of the destruction before anything else is torn down. Then the window leaves
// its owner's list, so the owner's close no longer posts to it, and queued questions are answered
// last, with no owner.
CWindow::~CWindow()
{
    m_backend->OnDestroyed(*this);
    SetOwner(nullptr);
    // A worker may still wait for an answer that the loop can no longer give.
    AnswerQueuedMessages();
}

// Each setter changes state under m_lock and tells the back end only after releasing it. This
// keeps the back-end-then-window lock order: a back end that holds its own lock while reading this
// state would otherwise deadlock against a window that holds its lock while notifying.
void CWindow::SetTitle(std::wstring title)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_title = std::move(title);
    }
    m_backend->OnWindowChanged(*this);
}

std::wstring CWindow::GetTitle()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_title;
}

void CWindow::SetRect(const sRect& rect)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_rect = rect;
    }
    m_backend->OnWindowChanged(*this);
}

void CWindow::SetSkin(const resource::CResourceModule* module)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_skin = module;
    }
    m_backend->OnWindowChanged(*this);
}

void CWindow::SetBackground(int bitmapId)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_background = bitmapId;
    }
    m_backend->OnWindowChanged(*this);
}

// The copy is taken under one lock, so the back end sees title, rect and controls from the same
// moment. The owner is read afterwards under m_ownerLock, so the two locks are never held
// together.
sWindowState CWindow::GetState()
{
    sWindowState state;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        state.title = m_title;
        state.rect = m_rect;
        state.showState = m_showState;
        state.skin = m_skin;
        state.background = m_background;
        state.controls.reserve(m_controls.size());
        for (const auto& entry : m_controls)
            state.controls.push_back(entry.second);
    }
    state.owner = GetOwner();
    return state;
}

sRect CWindow::GetRect()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_rect;
}

void CWindow::SetShowState(int state)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_showState = state;
    }
    m_backend->OnShowStateChanged(*this, state);
}

int CWindow::GetShowState()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_showState;
}

void CWindow::BringToFront()
{
    m_backend->OnBringToFront(*this);
}

// The position is clamped to 0..100 before it is stored. A control whose id is already present is
// refused, and the back end hears nothing.
bool CWindow::AddControl(const sControl& control)
{
    sControl added = control;
    added.position = std::clamp(added.position, 0, 100);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_controls.emplace(control.id, added).second) return false;
    }
    m_backend->OnControlChanged(*this, added);
    return true;
}

// An unknown id notifies nothing. The removal is reported as a window change, since no control is
// left to pass.
void CWindow::RemoveControl(int id)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_controls.erase(id) == 0) return;
    }
    m_backend->OnWindowChanged(*this);
}

void CWindow::RemoveAllControls()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_controls.empty()) return;
        m_controls.clear();
    }
    m_backend->OnWindowChanged(*this);
}

bool CWindow::HasControl(int id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_controls.count(id) != 0;
}

std::optional<sControl> CWindow::GetControl(int id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_controls.find(id);
    if (it == m_controls.end()) return std::nullopt;
    return it->second;
}

// Returns the first control with the role in the container's iteration order, or -1 when none has
// it.
int CWindow::FindControl(eControlRole role)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& [id, control] : m_controls)
        if (control.role == role) return id;
    return -1;
}

// change edits the control in place and returns whether anything differed. Only then is a copy
// made under the lock and passed to the back end after it is released, so repeating a value or
// naming an unknown id stays silent.
template <typename Change> void CWindow::ChangeControl(int id, Change change)
{
    sControl copy;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_controls.find(id);
        if (it == m_controls.end() || !change(it->second)) return;
        copy = it->second;
    }
    m_backend->OnControlChanged(*this, copy);
}

void CWindow::SetText(int id, std::wstring_view text)
{
    ChangeControl(id,
                  [&](sControl& c)
                  {
                      if (c.text == text) return false;
                      c.text = std::wstring(text);
                      return true;
                  });
}

// The value is clamped first: 150 stores 100, -5 stores 0, and setting 100 again counts as no
// change.
void CWindow::SetPosition(int id, int position)
{
    const int clamped = std::clamp(position, 0, 100);
    ChangeControl(id, [&](sControl& c) { return std::exchange(c.position, clamped) != clamped; });
}

void CWindow::SetVisible(int id, bool visible)
{
    ChangeControl(id, [&](sControl& c) { return std::exchange(c.visible, visible) != visible; });
}

void CWindow::SetEnabled(int id, bool enabled)
{
    ChangeControl(id, [&](sControl& c) { return std::exchange(c.enabled, enabled) != enabled; });
}

void CWindow::SetChecked(int id, bool checked)
{
    ChangeControl(id, [&](sControl& c) { return std::exchange(c.checked, checked) != checked; });
}

bool CWindow::IsChecked(int id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_controls.find(id);
    return it != m_controls.end() && it->second.checked;
}

void CWindow::SetCommandHandler(std::function<void(int id)> handler)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_commandHandler = std::move(handler);
}

void CWindow::SetCloseHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_closeHandler = std::move(handler);
}

// Once a Close is queued or the window is closed, every later event is dropped, a second Close
// included, so Close is the last event the loop sees. The notify wakes RunModal's wait, and the
// back end is told after the lock is released.
void CWindow::Post(sEvent event)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_closeRequested || m_closed) return;
        if (event.kind == sEvent::eKind::Close) m_closeRequested = true;
        m_queue.push_back(std::move(event));
    }
    m_changed.notify_all();
    m_backend->OnEventPosted(*this);
}

void CWindow::SetEditHandler(std::function<void(int id, const std::wstring& text)> handler)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_editHandler = std::move(handler);
}

void CWindow::PostTextEdited(int id, std::wstring text)
{
    sEvent event;
    event.kind = sEvent::eKind::Edit;
    event.id = id;
    event.text = std::move(text);
    Post(std::move(event));
}

void CWindow::PostCommand(int id)
{
    sEvent event;
    event.kind = sEvent::eKind::Command;
    event.id = id;
    Post(std::move(event));
}

void CWindow::PostClose()
{
    sEvent event;
    event.kind = sEvent::eKind::Close;
    Post(std::move(event));
}

bool CWindow::IsClosed()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_closed;
}

bool CWindow::IsClosing()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_closing || m_closed;
}

bool CWindow::IsWindowThread()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_looping && m_loopThread == std::this_thread::get_id();
}

// window is this on the window thread, and null when the question is answered elsewhere or after
// the loop ended. A folder request leaves answer at 1 and a message leaves folder empty; storing
// both under the lock and notifying releases the wait in AskOnWindowThread.
void CWindow::Answer(sPendingAnswer& pending, CWindow* window)
{
    std::wstring folder;
    int answer = 1;
    if (pending.folderRequest)
        folder = m_backend->PickFolder(window, *pending.folderRequest);
    else
        answer = m_backend->AnswerMessage(window, pending.request);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        pending.folder = std::move(folder);
        pending.answer = answer;
    }
    m_changed.notify_all();
}

// Questions are taken out under the lock and answered after it is released, in queue order, since
// the back end may block while its box is open. Other events stay queued.
void CWindow::AnswerQueuedMessages()
{
    std::deque<sEvent> queued;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto it = m_queue.begin(); it != m_queue.end();)
        {
            if (it->kind == sEvent::eKind::Message)
            {
                queued.push_back(std::move(*it));
                it = m_queue.erase(it);
            }
            else
                ++it;
        }
    }
    for (sEvent& event : queued)
        Answer(*event.message, nullptr);
}

void CWindow::Handle(sEvent& event)
{
    switch (event.kind)
    {
    case sEvent::eKind::Message:
        Answer(*event.message, this);
        break;
    case sEvent::eKind::Command:
    {
        std::function<void(int)> handler;
        std::optional<sControl> toggled;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto it = m_controls.find(event.id);
            // An id with no control still reaches the handler; only a known control that is hidden
            // or disabled stops the command.
            if (it != m_controls.end())
            {
                // Nobody can press what is hidden or disabled.
                if (!it->second.visible || !it->second.enabled) return;
                // A check box changes before its owner hears of the click.
                if (it->second.kind == eControlKind::CheckBox)
                {
                    it->second.checked = !it->second.checked;
                    toggled = it->second;
                }
            }
            handler = m_commandHandler;
        }
        // The model already holds the new checked state when the handler runs, and the back end
        // hears of it before the handler does.
        if (toggled) m_backend->OnControlChanged(*this, *toggled);
        if (handler) handler(event.id);
        break;
    }
    case sEvent::eKind::Edit:
    {
        std::function<void(int, const std::wstring&)> handler;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto it = m_controls.find(event.id);
            if (it == m_controls.end() || it->second.kind != eControlKind::Edit) return;
            // The back end already shows what was typed; the model only catches up with it.
            it->second.text = event.text;
            handler = m_editHandler;
        }
        if (handler) handler(event.id, event.text);
        break;
    }
    case sEvent::eKind::Close:
    {
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // From here on questions are answered on the asking thread: the close handler may wait
            // for a worker that is about to ask one.
            m_closing = true;
            handler = m_closeHandler;
        }
        // The close runs in this order: queued questions are answered, owned windows are asked to
        // close, and the handler runs. Only then is the window marked closed, which ends
        // ProcessPending and wakes any waiter; the back end hears last.
        AnswerQueuedMessages();
        {
            std::lock_guard<std::mutex> hold(m_ownerLock);
            for (CWindow* owned : m_owned)
                owned->PostClose();
        }
        if (handler) handler();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_closed = true;
            m_queue.clear();
        }
        m_changed.notify_all();
        m_backend->OnClosed(*this);
        break;
    }
    }
}

// Handles one event at a time with the lock released, so handlers may change state or post events.
// It returns false once the window is closed and true when the queue is empty.
bool CWindow::ProcessPending()
{
    for (;;)
    {
        sEvent event;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_closed) return false;
            if (m_queue.empty()) return true;
            event = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Handle(event);
    }
}

// A window that is already closed returns at once. The loop thread is recorded before onOpen runs,
// so a question asked from onOpen is answered right there with this window as owner.
void CWindow::RunModal(const std::function<void()>& onOpen)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_closed) return;
        m_looping = true;
        m_loopThread = std::this_thread::get_id();
    }
    if (onOpen) onOpen();
    while (ProcessPending())
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return !m_queue.empty() || m_closed; });
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_looping = false;
}

// There are three paths. With the loop running on another thread, the question is queued and the
// asker waits for its answer. On the loop thread itself it is answered at once with this window as
// owner. With no loop, or once closing has begun, the asking thread answers it with no owner.
void CWindow::AskOnWindowThread(const std::shared_ptr<sPendingAnswer>& pending)
{
    {
        std::unique_lock<std::mutex> hold(m_lock);
        const bool onWindowThread = m_looping && m_loopThread == std::this_thread::get_id();
        if (m_looping && !m_closing && !m_closed && !onWindowThread)
        {
            sEvent event;
            event.kind = sEvent::eKind::Message;
            event.message = pending;
            m_queue.push_back(std::move(event));
            hold.unlock();
            m_changed.notify_all();
            m_backend->OnEventPosted(*this);
            hold.lock();
            // Answered by the loop, or by whoever drops the queue (close, destruction).
            m_changed.wait(hold, [&] { return pending->answer.has_value(); });
            return;
        }
        if (onWindowThread && !m_closing)
        {
            hold.unlock();
            Answer(*pending, this);
            return;
        }
    }
    Answer(*pending, nullptr);
}

int CWindow::AskMessage(const sMessageRequest& request)
{
    auto pending = std::make_shared<sPendingAnswer>();
    pending->request = request;
    // Tells the back end whether the window was already closing when the question was asked.
    pending->request.windowClosing = IsClosing();
    AskOnWindowThread(pending);
    // Every path of AskOnWindowThread ends with the answer set, so this holds a value.
    return *pending->answer;
}

std::wstring CWindow::AskFolder(const sFolderRequest& request)
{
    auto pending = std::make_shared<sPendingAnswer>();
    pending->folderRequest = request;
    AskOnWindowThread(pending);
    return pending->folder;
}

void CWindow::NotifyWorkFinished(int result)
{
    m_backend->OnWorkFinished(*this, result);
}

void CWindow::NotifyAwaitingUser()
{
    m_backend->OnAwaitingUser(*this);
}

// The new owner is swapped in under this window's lock. Each list is then updated under its own
// window's lock in turn, so two owner locks are never held together. Setting the same owner again
// changes nothing.
void CWindow::SetOwner(CWindow* owner)
{
    CWindow* previous;
    {
        std::lock_guard<std::mutex> hold(m_ownerLock);
        previous = std::exchange(m_owner, owner);
    }
    if (previous == owner) return;
    if (previous)
    {
        std::lock_guard<std::mutex> hold(previous->m_ownerLock);
        std::erase(previous->m_owned, this);
    }
    if (owner)
    {
        std::lock_guard<std::mutex> hold(owner->m_ownerLock);
        owner->m_owned.push_back(this);
    }
}

CWindow* CWindow::GetOwner()
{
    std::lock_guard<std::mutex> hold(m_ownerLock);
    return m_owner;
}

} // namespace platform::ui
