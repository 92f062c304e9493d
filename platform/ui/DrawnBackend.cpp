/*
 * Runs the system-independent part of the drawn window back end: one sDrawnSurface per model
 * window in m_surfaces, one per open message box in m_boxes. MarkDirty, callable from any thread,
 * records windows in m_dirty under m_lock and posts one ApplyDirty, which copies their states and
 * lets Apply open or update each surface. Pointer and key handlers turn input into posted commands
 * for a window or an answer for a box. A worker's question reaches a box through Post and waits on
 * a future until EndBox replies; images are cleared once no surface or box is left.
 */
#include "platform/ui/DrawnBackend.h"

#include "platform/text/TextCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <utility>

namespace platform::ui
{

namespace
{
// The topmost visible control under the point that takes clicks; -1 for the background.
int HitTest(const sDrawnSurface& s, double x, double y, bool buttonsOnly)
{
    // Walks the list from its end, so of overlapping controls the one listed later wins; a
    // rectangle includes its left and top edges but not its right and bottom. With buttonsOnly
    // check boxes are skipped, as Hover wants for its highlight.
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
} // namespace

// The button image falls back in steps: a disabled button uses its disabled image or the normal
// one, a press still inside uses pressed or normal, and hover uses the hover image only if there
// is one; an image id of 0 means none.
void PaintControl(IControlPainter& painter, const sControl& control, const sPointerState& pointer)
{
    if (!control.visible) return;
    const sRect& r = control.rect;
    const bool held = pointer.pressed == control.id && pointer.pressInside;
    switch (control.kind)
    {
    case eControlKind::Image:
        painter.Image(control.images.normal, r.left, r.top, r.Width(), r.Height());
        break;
    case eControlKind::Button:
    {
        int id = control.images.normal;
        if (!control.enabled)
            id = control.images.disabled ? control.images.disabled : control.images.normal;
        else if (held)
            id = control.images.pressed ? control.images.pressed : control.images.normal;
        else if (pointer.hover == control.id && control.images.hover)
            id = control.images.hover;
        painter.Image(id, r.left, r.top, r.Width(), r.Height());
        break;
    }
    case eControlKind::ProgressBar:
    {
        // Fills a share of the width: width 200 at position 37 fills 74, and positions outside 0
        // to 100 are clamped, so 150 fills 200.
        const int fill = std::min(r.Width(), r.Width() * std::clamp(control.position, 0, 100) / 100);
        painter.Image(control.images.normal, r.left, r.top, fill, r.Height());
        break;
    }
    case eControlKind::Text:
        painter.Text(control);
        break;
    case eControlKind::CheckBox:
        painter.CheckBox(control, held);
        break;
    default:
        break;
    }
    // Only the focused control, and only while it is enabled, gets a mark.
    if (pointer.focus != control.id || !control.enabled) return;
    if (control.kind == eControlKind::Button)
        painter.FocusMark(sRect{r.left + kFocusMarkInset, r.top + kFocusMarkInset, r.right - kFocusMarkInset,
                                r.bottom - kFocusMarkInset},
                          kButtonFocusMarkColour);
    else if (control.kind == eControlKind::CheckBox)
    {
        // The label sits between x 16 and 20 + its width, y 1 to 15; the box at 1 to 13.
        const sRect mark = control.text.empty() ? sRect{r.left, r.top, r.left + 15, r.top + 15}
                                                : sRect{r.left + 15, r.top,
                                                        r.left + 22 + painter.TextWidth(control), r.top + 16};
        // The mark is clipped to the control: with a 40-wide label it runs from left + 15 to left
        // + 62, unless the control ends sooner.
        painter.FocusMark(
            sRect{mark.left, mark.top, std::min(mark.right, r.right), std::min(mark.bottom, r.bottom)},
            kFocusMarkColour);
    }
}

// Calls dot for every other pixel of the outline, picked by the parity of the offset from the
// top-left corner, so the pattern stays the same when the rectangle moves. Rect 0,0,4,3 gives
// (0,0), (2,0), (0,2), (2,2) and (3,1).
void ForEachFocusDot(const sRect& rect, const std::function<void(int x, int y)>& dot)
{
    const int right = rect.right - 1, bottom = rect.bottom - 1;
    auto at = [&](int x, int y)
    {
        if ((x - rect.left + y - rect.top) % 2 == 0) dot(x, y);
    };
    for (int x = rect.left; x <= right; ++x)
    {
        at(x, rect.top);
        if (bottom > rect.top) at(x, bottom);
    }
    // The sides run between the rows, so each corner is visited once; a one-pixel-wide rectangle
    // gets a single column.
    for (int y = rect.top + 1; y < bottom; ++y)
    {
        at(rect.left, y);
        if (right > rect.left) at(right, y);
    }
}

sFrameLayout LayOutFrame(int width, int leftWidth, int rightWidth)
{
    // The middle takes what the two sides leave: width 300 with sides 20 and 30 leaves 250.
    return sFrameLayout{leftWidth, rightWidth, width - leftWidth - rightWidth};
}

int ClosedAnswer(unsigned type)
{
    // The answer of a box closed without a button: No for a yes/no box, OK for an OK box, Cancel
    // for any other type.
    return type == kBoxYesNo ? kAnswerNo : type == kBoxOk ? kAnswerOk : kAnswerCancel;
}

// False for message boxes, which have no model; a window closes on Escape only while it has no
// visible, enabled button.
bool EscapeCloses(const sDrawnSurface& s)
{
    if (!s.model) return false;
    for (const sControl& c : s.state.controls)
        if (c.kind == eControlKind::Button && c.visible && c.enabled) return false;
    return true;
}

bool IsChildControl(const sControl& control)
{
    return control.kind == eControlKind::Edit || control.kind == eControlKind::TextBox ||
           control.kind == eControlKind::Browser;
}

CDrawnBackend::CDrawnBackend()
{
    // Any value of VELMORA_UI_TRACE, even an empty one, turns tracing on.
    m_trace = std::getenv("VELMORA_UI_TRACE") != nullptr;
}

int CDrawnBackend::AnswerMessage(CWindow* window, const sMessageRequest& request)
{
    // The player has closed the window; a worker that still asks (while the close waits for it)
    // gets the answer a closed box gives instead of a box nobody expects.
    if (request.windowClosing || m_messagesEnded.load() || IsWindowThread())
    {
        const int answer = ClosedAnswer(request.type);
        std::fprintf(stderr, "[message after close] %s -> %d\n", text::WideToUtf8(request.text).c_str(),
                     answer);
        return answer;
    }
    // The promise is shared with the posted task, which fulfils it either at once or through the
    // box's answer callback; get() blocks this thread until then. On the window thread the branch
    // above answers instead, as get() would wait for a task that thread has to run.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    Post(
        [this, window, request, answer]
        {
            // Checked again here: EndMessages may have run between the question and this task.
            if (m_messagesEnded.load())
                answer->set_value(ClosedAnswer(request.type));
            else
                OpenMessage(window, request, [answer](int a) { answer->set_value(a); });
        });
    return result.get();
}

void CDrawnBackend::EndMessages()
{
    // Set before the post, so every AnswerMessage from now on answers at once instead of queueing
    // a box.
    m_messagesEnded.store(true);
    Post(
        [this]
        {
            // A copy, because EndBox removes each box from m_boxes while the loop runs.
            const std::set<sDrawnSurface*> open = m_boxes;
            for (sDrawnSurface* box : open)
                EndBox(*box, kAnswerClosed);
            ClosePlainBoxes();
        });
}

void CDrawnBackend::MarkDirty(CWindow& window)
{
    bool post = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_dirty.insert(&window);
        // Only the call that turns m_applyPosted from false to true posts, so at most one
        // ApplyDirty is pending; the set holds each window once, so ten marks before the apply
        // cost one GetState.
        post = !std::exchange(m_applyPosted, true);
    }
    if (post) Post([this] { ApplyDirty(); });
}

void CDrawnBackend::Forget(CWindow& window)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Removed first, so a pending ApplyDirty no longer asks this window for its state.
        m_dirty.erase(&window);
    }
    Call(
        [this, &window]
        {
            auto it = m_surfaces.find(&window);
            if (it == m_surfaces.end()) return;
            DestroySurface(*it->second);
            m_surfaces.erase(it);
            if (m_surfaces.empty() && m_boxes.empty()) ClearImages();
        });
}

void CDrawnBackend::ApplyDirty()
{
    std::vector<std::pair<CWindow*, sWindowState>> states;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Reset under the same lock that empties m_dirty, so a MarkDirty arriving after this posts
        // a new apply rather than being lost.
        m_applyPosted = false;
        for (CWindow* window : m_dirty)
            states.emplace_back(window, window->GetState());
        m_dirty.clear();
    }
    // States were copied under the lock and are applied after it is released.
    for (auto& [window, state] : states)
        Apply(window, std::move(state));
}

void CDrawnBackend::Apply(CWindow* model, sWindowState state)
{
    auto it = m_surfaces.find(model);
    if (it == m_surfaces.end())
    {
        // A window appears once it has a size.
        if (state.rect.Width() <= 0 || state.rect.Height() <= 0) return;
        std::unique_ptr<sDrawnSurface> surface = NewSurface();
        surface->model = model;
        it = m_surfaces.emplace(model, std::move(surface)).first;
        // The owner's surface, or null when the owner has none; a surface that fails to open is
        // removed again, so a later state tries anew.
        if (!OpenSurface(*it->second, state, SurfaceOf(state.owner)))
        {
            m_surfaces.erase(it);
            return;
        }
    }
    sDrawnSurface& s = *it->second;
    // Worked out before the new state replaces the old one; only a change of width or height
    // counts, a move does not.
    const bool resized =
        s.state.rect.Width() != state.rect.Width() || s.state.rect.Height() != state.rect.Height();
    s.state = std::move(state);
    UpdateSurface(s, resized);
}

sDrawnSurface* CDrawnBackend::SurfaceOf(CWindow* window)
{
    auto it = window ? m_surfaces.find(window) : m_surfaces.end();
    return it == m_surfaces.end() ? nullptr : it->second.get();
}

void CDrawnBackend::DestroySurfaces()
{
    for (auto& entry : m_surfaces)
        DestroySurface(*entry.second);
    m_surfaces.clear();
}

bool CDrawnBackend::IsSkinned(const sMessageRequest& request)
{
    const sMessageSkin* skin = request.skin.get();
    // A box is drawn from a skin only when it has a module and a positive width and height.
    return skin && skin->module && skin->size.width > 0 && skin->size.height > 0;
}

void CDrawnBackend::DressBox(sDrawnSurface& box, const sMessageRequest& request,
                             std::function<void(int)> answer)
{
    const sMessageSkin& skin = *request.skin;
    // The box keeps its own reference to the skin, where Click later looks up answers; its
    // rectangle starts at 0,0 with the skin's size.
    box.skin = request.skin;
    box.answer = std::move(answer);
    box.state.rect = sRect{0, 0, skin.size.width, skin.size.height};
    box.state.skin = skin.module;
    box.state.controls = skin.controls;
}

std::wstring CDrawnBackend::BoxCaption(const sMessageRequest& request)
{
    return request.caption.empty() ? L"Caution" : request.caption;
}

void CDrawnBackend::EndBox(sDrawnSurface& box, int answer)
{
    // Taken out first because the box, and its answer with it, is deleted below; the reply runs
    // only after the box is gone from m_boxes.
    auto reply = std::move(box.answer);
    DestroySurface(box);
    m_boxes.erase(&box);
    delete &box;
    if (m_surfaces.empty() && m_boxes.empty()) ClearImages();
    if (reply) reply(answer);
}

bool CDrawnBackend::Press(sDrawnSurface& s, double x, double y)
{
    // Check boxes take presses too; false when the point is over the background.
    const int hit = HitTest(s, x, y, false);
    if (hit < 0) return false;
    s.pointer.pressed = hit;
    s.pointer.pressInside = true;
    Redraw(s);
    return true;
}

bool CDrawnBackend::Release(sDrawnSurface& s, double x, double y, int& clicked)
{
    clicked = -1;
    if (s.pointer.pressed < 0) return false;
    const int pressed = std::exchange(s.pointer.pressed, -1);
    // A click counts only when the release is over the control the press began on; true whenever a
    // press was pending, click or not.
    if (HitTest(s, x, y, false) == pressed) clicked = pressed;
    s.pointer.pressInside = false;
    Redraw(s);
    return true;
}

void CDrawnBackend::Hover(sDrawnSurface& s, double x, double y)
{
    const int hover = HitTest(s, x, y, true);
    // pressInside follows whether a held press is back over its control, so PaintControl shows the
    // pressed image only then; nothing is redrawn unless hover or that changes.
    const bool inside = s.pointer.pressed >= 0 && HitTest(s, x, y, false) == s.pointer.pressed;
    if (hover != s.pointer.hover || inside != s.pointer.pressInside)
    {
        s.pointer.hover = hover;
        s.pointer.pressInside = inside;
        Redraw(s);
    }
}

void CDrawnBackend::Leave(sDrawnSurface& s)
{
    // The press itself stays recorded; Release ends it.
    s.pointer.hover = -1;
    s.pointer.pressInside = false;
    Redraw(s);
}

void CDrawnBackend::OnBringToFront(CWindow& window)
{
    Post(
        [this, &window]
        {
            // The show state set just before takes effect first; the window is only looked up, as it
            // may be gone by now.
            ApplyDirty();
            if (sDrawnSurface* s = SurfaceOf(&window)) Raise(*s);
        });
}

bool CDrawnBackend::Key(sDrawnSurface& s, eKey key)
{
    auto find = [&s](int id) -> const sControl*
    {
        for (const sControl& c : s.state.controls)
            if (c.id == id) return &c;
        return nullptr;
    };
    auto pressable = [](const sControl* c)
    {
        return c && c->visible && c->enabled &&
               (c->kind == eControlKind::Button || c->kind == eControlKind::CheckBox);
    };
    auto byRole = [&s](eControlRole role)
    {
        for (const sControl& c : s.state.controls)
            if (c.role == role) return &c;
        return static_cast<const sControl*>(nullptr);
    };
    switch (key)
    {
    case eKey::Enter:
    {
        // Enter clicks the proceed-role button only when it can be pressed; false reports the key
        // unused.
        const sControl* proceed = byRole(eControlRole::ProceedButton);
        if (!pressable(proceed)) return false;
        Click(s, proceed->id);
        return true;
    }
    case eKey::Escape:
    {
        // The close button's own handling decides (a window may refuse to close for now).
        const sControl* close = s.model ? byRole(eControlRole::CloseButton) : nullptr;
        // A visible but disabled close button swallows Escape; with no visible one, and always in
        // a box, the close is asked for directly.
        if (close && close->visible)
        {
            if (close->enabled) Click(s, close->id);
        }
        else
            CloseAsked(s);
        return true;
    }
    case eKey::Space:
        if (!pressable(find(s.pointer.focus))) return false;
        Click(s, s.pointer.focus);
        return true;
    case eKey::Tab:
    case eKey::BackTab:
    {
        std::vector<int> order;
        for (const sControl& c : s.state.controls)
            if (pressable(&c)) order.push_back(c.id);
        // With nothing pressable the key is used but the focus stays where it is.
        if (order.empty()) return true;
        // A box lists its controls in the order it made them; the walk goes by id as in a window.
        std::sort(order.begin(), order.end());
        // From where the mark is, or was: the control under it may have gone or been disabled.
        int next;
        // With pressable ids 3, 5 and 9: Tab from 5 gives 9 and from 9 wraps to 3, BackTab from 5
        // gives 3; with no focus (-1) Tab gives 3 and BackTab 9; from a vanished id 6, Tab gives 9
        // and BackTab 5.
        if (key == eKey::Tab)
        {
            auto it = std::upper_bound(order.begin(), order.end(), s.pointer.focus);
            next = it == order.end() ? order.front() : *it;
        }
        else
        {
            auto it = std::lower_bound(order.begin(), order.end(), s.pointer.focus);
            next = (s.pointer.focus < 0 || it == order.begin()) ? order.back() : *(it - 1);
        }
        s.pointer.focus = next;
        Redraw(s);
        return true;
    }
    }
    return false;
}

void CDrawnBackend::Click(sDrawnSurface& s, int id)
{
    // A window turns the click into a posted command; a box ends with the answer its skin maps to
    // the id, and an id without one does nothing.
    if (s.model)
    {
        s.model->PostCommand(id);
        return;
    }
    auto it = s.skin->answers.find(id);
    if (it != s.skin->answers.end()) s.backend->EndBox(s, it->second);
}

void CDrawnBackend::CloseAsked(sDrawnSurface& s)
{
    // A window is asked to close through its model; a box ends with kAnswerClosed.
    if (s.model)
        s.model->PostClose();
    else
        s.backend->EndBox(s, kAnswerClosed);
}

void CDrawnBackend::TextEdited(sDrawnSurface& s, int id, std::wstring text)
{
    // The text is kept on the surface before it is posted; the surface must have a model.
    s.childTexts[id] = text;
    s.model->PostTextEdited(id, std::move(text));
}

void CDrawnBackend::FramePainted(sDrawnSurface& s)
{
    // Only the first painted frame counts; the trace line, for windows only, is flushed so it
    // appears at once.
    if (s.drawn) return;
    s.drawn = true;
    if (m_trace && s.model)
    {
        std::fprintf(stderr, "ui: first frame: %s\n", text::WideToUtf8(s.state.title).c_str());
        std::fflush(stderr);
    }
}

} // namespace platform::ui
