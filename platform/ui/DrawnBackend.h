#pragma once
// What the drawn back ends share whatever toolkit shows their windows: the windows whose state
// changed, read again on the window thread once for any number of changes; the surface of each
// shown window and the message boxes that belong to no window; which control the pointer is over
// or holds, and which bitmap each control shows for it. A toolkit supplies its own thread and the
// primitives that make, update, redraw and destroy one surface.
#include "platform/ui/Window.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform::ui
{

// Colours (0xRRGGBB) of the skin's check box, which the skin has no bitmaps for.
struct sCheckBoxColours
{
    uint32_t background, boxFill, accent, label, frame;
};
constexpr sCheckBoxColours kCheckBox{0x1E2126, 0x39393B, 0x8995FF, 0x999999, 0x737476};

// The focus mark: a dotted frame in the colour of the control's own text (the skin has no bitmap for
// it), drawn inside a button's edge and round a check box's label (round its box when it has none).
// The skin's button captions are near white on dark and on accent faces alike.
constexpr uint32_t kFocusMarkColour = kCheckBox.label;
constexpr uint32_t kButtonFocusMarkColour = 0xF0F0F0;
constexpr int kFocusMarkInset = 3;

// What the pointer and the keyboard do to a window's controls at the moment of drawing.
struct sPointerState
{
    int hover = -1;   // the button under the pointer
    int pressed = -1; // the button or check box held down
    bool pressInside = false;
    int focus = -1; // the button or check box Tab moved the keyboard to; none until the first Tab
};

// The keys a drawn window answers itself. Enter presses the window's proceed button, Escape its
// close button (or asks it to close when it has none; a message box gives its close answer), Tab
// and Shift+Tab move the focus mark through the enabled buttons and check boxes, Space presses the
// one with the mark.
enum class eKey
{
    Enter,
    Escape,
    Tab,
    BackTab,
    Space,
};

class CDrawnBackend;

// One shown window: a window of the model, or a message box that belongs to no model. A toolkit
// derives its own record with the handles of its window and child controls.
struct sDrawnSurface
{
    virtual ~sDrawnSurface() = default;

    CDrawnBackend* backend = nullptr;
    CWindow* model = nullptr; // null for a message box
    sWindowState state;
    std::shared_ptr<const sMessageSkin> skin; // a message box's
    std::function<void(int)> answer;          // a message box's
    std::map<int, std::wstring> childTexts;   // the text each child control was last given, by id
    sPointerState pointer;
    bool drawn = false;
    bool shown = false;
    bool settingText = false; // the back end itself changes an edit's text: no edit event
};

// The drawing primitives one control needs; PaintControl decides which of them it takes.
class IControlPainter
{
public:
    // The skin's bitmap id at (x, y), clipped to width and height.
    virtual void Image(int id, int x, int y, int width, int height) = 0;
    virtual void Text(const sControl& control) = 0;
    virtual void CheckBox(const sControl& control, bool pressPreview) = 0;
    // A one-pixel dotted frame just inside the rectangle.
    virtual void FocusMark(const sRect& rect, uint32_t colour) = 0;
    // How wide the control's text is drawn, in pixels.
    virtual int TextWidth(const sControl& control) = 0;

protected:
    ~IControlPainter() = default;
};

// The pixels of a focus mark round the rectangle's inside edge: every other one, so that the mark
// shows on light and dark bitmaps alike and reads as the system's own focus frame.
void ForEachFocusDot(const sRect& rect, const std::function<void(int x, int y)>& dot);

// One control as the skin draws it (edits, text boxes and the notice page are the toolkit's own).
void PaintControl(IControlPainter& painter, const sControl& control, const sPointerState& pointer);

// Where a message box's background frames go: the left one at the left edge, the right one flush
// with the right edge, the middle one stretched over the gap between them (none when gap <= 0).
struct sFrameLayout
{
    int leftWidth = 0;
    int rightWidth = 0;
    int gap = 0;
};
sFrameLayout LayOutFrame(int width, int leftWidth, int rightWidth);

// The answer of a box closed without a button: Cancel where there is one, else its only way out.
int ClosedAnswer(unsigned type);

// Whether Escape asks the window to close: a window of the model without a button to press (a
// dialog whose skin failed to load) has no other way out.
bool EscapeCloses(const sDrawnSurface& s);

// Edits, text boxes and the notice page: the toolkit's own controls above the painted surface.
bool IsChildControl(const sControl& control);

// Keeps a surface's child controls in step with its state: made when they appear, moved, shown and
// given their text as they change, dropped when they go. The toolkit supplies MakeChild (placed at
// the control's rectangle; empty when it cannot be made), MoveChild, ShowChild, SetChildText and
// DropChild.
template <class Handle, class Toolkit>
void SyncChildren(sDrawnSurface& s, std::map<int, Handle>& children, Toolkit& toolkit)
{
    std::set<int> present;
    for (const sControl& c : s.state.controls)
    {
        if (!IsChildControl(c)) continue;
        present.insert(c.id);
        auto found = children.find(c.id);
        Handle child = found == children.end() ? Handle{} : found->second;
        if (!child)
        {
            child = toolkit.MakeChild(s, c);
            if (!child) continue;
            children[c.id] = child;
        }
        else
            toolkit.MoveChild(child, c);
        toolkit.ShowChild(child, c);
        if (s.childTexts[c.id] != c.text || c.kind == eControlKind::Edit) toolkit.SetChildText(s, c, child);
    }
    for (auto it = children.begin(); it != children.end();)
    {
        if (present.count(it->first))
        {
            ++it;
            continue;
        }
        toolkit.DropChild(s, it->first, it->second);
        s.childTexts.erase(it->first);
        it = children.erase(it);
    }
}

// The model side of a drawn back end. The lock order is back end first, then window: a window tells
// the back end of a change only after it let go of its own lock, and it cannot be destroyed while
// its state is read on the window thread (Forget waits for this lock). Surfaces and boxes belong to
// the window thread. A derived back end empties both in its destructor, on the window thread,
// before it stops that thread.
class CDrawnBackend : public IWindowBackend
{
public:
    CDrawnBackend();

    void OnControlChanged(CWindow& window, const sControl& /*control*/) override { MarkDirty(window); }
    void OnShowStateChanged(CWindow& window, int /*state*/) override { MarkDirty(window); }
    void OnWindowChanged(CWindow& window) override { MarkDirty(window); }
    void OnClosed(CWindow& window) override { Forget(window); }
    void OnDestroyed(CWindow& window) override { Forget(window); }
    void OnBringToFront(CWindow& window) override;

    int AnswerMessage(CWindow* window, const sMessageRequest& request) override;
    void EndMessages() override;

protected:
    // The window thread: tasks run there in the order posted; Call waits for its task (and runs it
    // at once on the window thread itself).
    virtual void Post(std::function<void()> task) = 0;
    virtual void Call(const std::function<void()>& task) = 0;
    virtual bool IsWindowThread() const = 0;

    // Window thread, from here on.
    virtual std::unique_ptr<sDrawnSurface> NewSurface() = 0;
    // Makes the toolkit's window for a window of the model that has just got a size (its state is
    // given to UpdateSurface next); false when it cannot (the window is then not shown).
    virtual bool OpenSurface(sDrawnSurface& s, const sWindowState& state, sDrawnSurface* owner) = 0;
    // Brings the toolkit's window in step with s.state, which has just changed.
    virtual void UpdateSurface(sDrawnSurface& s, bool resized) = 0;
    virtual void DestroySurface(sDrawnSurface& s) = 0;
    virtual void Redraw(sDrawnSurface& s) = 0;
    // Shows the surface above every other window and gives it the keyboard.
    virtual void Raise(sDrawnSurface& s) = 0;
    // The skin's decoded bitmaps are dropped when no surface is left to show them.
    virtual void ClearImages() = 0;
    // Shows the box and answers through answer once the user has answered.
    virtual void OpenMessage(CWindow* owner, const sMessageRequest& request,
                             std::function<void(int)> answer) = 0;
    // Answers the toolkit's own boxes that are open as their close button would (EndMessages).
    virtual void ClosePlainBoxes() {}

    sDrawnSurface* SurfaceOf(CWindow* window);
    // The surfaces of the model's windows go (for a derived back end's destructor).
    void DestroySurfaces();
    // A message box is drawn when the request brings a skin; else the toolkit shows its own.
    static bool IsSkinned(const sMessageRequest& request);
    // Gives a drawn box its skin, its controls and the answer to give.
    static void DressBox(sDrawnSurface& box, const sMessageRequest& request, std::function<void(int)> answer);
    static std::wstring BoxCaption(const sMessageRequest& request);
    void EndBox(sDrawnSurface& box, int answer);

    // The pointer's events, in the surface's coordinates. Press is false on the background (the
    // toolkit then lets the user drag the window). Release is false when nothing was held; else
    // clicked is the control to click (-1 when the pointer left it), which the toolkit passes to
    // Click last of all, as a box's click ends the box and its record.
    bool Press(sDrawnSurface& s, double x, double y);
    bool Release(sDrawnSurface& s, double x, double y, int& clicked);
    void Hover(sDrawnSurface& s, double x, double y);
    void Leave(sDrawnSurface& s);
    // A key pressed on the surface; false when the surface has no use for it. A toolkit passes it
    // last of all, as Click, since a box's key ends the box and its record.
    bool Key(sDrawnSurface& s, eKey key);
    static void Click(sDrawnSurface& s, int id);
    static void CloseAsked(sDrawnSurface& s);
    static void TextEdited(sDrawnSurface& s, int id, std::wstring text);
    void FramePainted(sDrawnSurface& s);

    std::map<CWindow*, std::unique_ptr<sDrawnSurface>> m_surfaces;
    std::set<sDrawnSurface*> m_boxes; // owned; deleted by EndBox or the destructor of the back end
    bool m_trace = false;
    std::atomic<bool> m_messagesEnded{false};

private:
    // Any thread.
    void MarkDirty(CWindow& window);
    void Forget(CWindow& window);
    // Window thread.
    void ApplyDirty();
    void Apply(CWindow* model, sWindowState state);

    std::mutex m_lock;
    std::set<CWindow*> m_dirty;
    bool m_applyPosted = false;
};

} // namespace platform::ui
