#pragma once
// A toolkit-neutral window: controls at rectangles with their texts, bar positions, shown, enabled
// and checked states, and one event queue that the window's own thread works through. Every
// operation may be called from any thread; the state is guarded by the window's lock and a back end
// hears of each change after the lock is released. Button presses and close requests are posted and
// handled on the window's thread. A message box asked from another thread while the loop runs is
// answered on the window's thread, and the asking thread waits for the answer.
#include "platform/ui/SystemMessageBox.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::resource
{
class CResourceModule;
}

namespace platform::ui
{

struct sRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

enum class eControlKind
{
    Text,
    Button,
    ProgressBar,
    CheckBox,
    Image,
    Browser,
    Edit,    // one line the user types into; what they type reaches the window as an edit event
    TextBox, // several lines with a vertical scroll bar; the user reads and selects, never changes
};

// What a control means to a back end that shows the window without drawing it.
enum class eControlRole
{
    None,
    StatusText,
    CurrentFileText,
    TransferText, // bytes, rate and time left of the transfer in progress
    TotalBar,
    FileBar,
    ProceedButton, // the button that carries the user on once the work is done; Enter presses it
    CloseButton,   // Escape presses it (a window without one takes Escape as its close request)
};

// The bitmaps (resource ids of the window's skin module) a control shows; 0 where it shows none. A
// button uses all four; a progress bar's fill and an image panel's picture are the normal image.
struct sControlImages
{
    int normal = 0;
    int hover = 0;
    int pressed = 0;
    int disabled = 0;
};

enum class eTextAlign
{
    Left,
    Centre,
    Right,
};

// How a label or a check box writes its text. Colours are 0xRRGGBB; a point is 1/72 inch at the
// window's 96 dots per inch.
struct sTextStyle
{
    std::wstring face = L"돋움";
    int points = 8;
    bool bold = true;
    uint32_t colour = 0x808080;
    uint32_t shadowColour = 0x000000;
    bool shadow = false;
    eTextAlign align = eTextAlign::Left;
};

struct sSize
{
    int width = 0;
    int height = 0;
};

struct sControl
{
    int id = 0;
    eControlKind kind = eControlKind::Text;
    eControlRole role = eControlRole::None;
    sRect rect;
    std::wstring text;
    int position = 0; // progress bars: 0-100
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    sControlImages images;
    sTextStyle style;
};

// Message box types and answers, numbered as the launcher's home platform numbers them.
constexpr unsigned kBoxOk = 0;
constexpr unsigned kBoxOkCancel = 1;
constexpr unsigned kBoxYesNo = 2;
constexpr unsigned kBoxRetryCancel = 3;
// (OK 1, Cancel 2, Yes 6 and No 7 are those of the system message box.)
constexpr int kAnswerRetry = 4;
constexpr int kAnswerClosed = 8;

// A message box drawn from a skin: its size, a background composed of a left and a right frame
// bitmap with the middle one stretched between them, its controls, and the answer each of its
// buttons gives. A back end that draws shows this; one that does not answers from the type.
struct sMessageSkin
{
    const resource::CResourceModule* module = nullptr;
    sSize size;
    int frameLeft = 0;
    int frameMiddle = 0;
    int frameRight = 0;
    std::vector<sControl> controls;
    std::map<int, int> answers;
};

struct sMessageRequest
{
    std::wstring text;
    std::wstring caption;
    unsigned type = kBoxOk;
    std::shared_ptr<const sMessageSkin> skin;
    // Asked while the window it belongs to closes: nobody is there to answer any more.
    bool windowClosing = false;
};

// The result of a window's work that went well (the launcher's result code for success).
constexpr int kWorkOk = 1;

// Show states.
constexpr int kShowHidden = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;

// A folder picker's question. describe gives the status text for a selected folder (free space and
// the like); it may be empty.
struct sFolderRequest
{
    std::wstring title;
    std::wstring initialFolder;
    std::function<std::wstring(const std::wstring& folder)> describe;
};

class CWindow;

// Everything a drawing back end shows of a window, copied at one moment.
struct sWindowState
{
    std::wstring title;
    sRect rect;
    int showState = kShowNormal;
    const resource::CResourceModule* skin = nullptr;
    int background = 0;
    std::vector<sControl> controls;
    CWindow* owner = nullptr;
};

// How a window reaches the user. Change notices come on the thread that made the change, with
// copies of the new state; the window's lock is not held, so a back end may call the window back.
class IWindowBackend
{
public:
    virtual ~IWindowBackend() = default;
    virtual void OnControlChanged(CWindow& window, const sControl& control) = 0;
    virtual void OnShowStateChanged(CWindow& /*window*/, int /*state*/) {}
    // The title, rectangle, skin or background changed, or controls were removed.
    virtual void OnWindowChanged(CWindow& /*window*/) {}
    // The window object is going away (called from its destructor); the back end lets go of it
    // before this returns.
    virtual void OnDestroyed(CWindow& /*window*/) {}
    // The size a text needs in the style, wrapped at width (unbounded when 0). Without a way to
    // measure, an estimate from the character count.
    virtual sSize MeasureText(const sTextStyle& style, std::wstring_view text, int width);
    // Something was posted to the window's queue (a back end with its own main loop wakes it).
    virtual void OnEventPosted(CWindow& /*window*/) {}
    // The window's work has ended with a result (kWorkOk on success); a back end without a user acts here.
    virtual void OnWorkFinished(CWindow& /*window*/, int /*result*/) {}
    // The window is gone: its loop has ended.
    virtual void OnClosed(CWindow& /*window*/) {}
    // Brings the window to the front of the screen and gives it the keyboard.
    virtual void OnBringToFront(CWindow& /*window*/) {}
    // The user's answer. Runs on the window's thread while its loop runs; otherwise (before the
    // loop, while the window closes, after it) on the asking thread; window may then be null.
    virtual int AnswerMessage(CWindow* window, const sMessageRequest& request) = 0;
    // The folder the user chose, empty when none was chosen. Same threads as AnswerMessage.
    virtual std::wstring PickFolder(CWindow* /*owner*/, const sFolderRequest& /*request*/) { return {}; }
    // The run is ending (a termination request): every box shown now is answered as its close button
    // would answer it, and every box asked for from now on at once, so that no question holds the
    // end up. Any thread.
    virtual void EndMessages() {}
    // A dialog is open and waits for the user's choice: its loop runs (on the thread that called
    // RunModal, which may be a worker) and its controls exist. A back end without a user chooses
    // here by posting to the window (it must end in a close, or the dialog waits for ever).
    virtual void OnAwaitingUser(CWindow& /*window*/) {}
};

class CWindow
{
public:
    explicit CWindow(std::shared_ptr<IWindowBackend> backend);
    ~CWindow();
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;

    IWindowBackend& Backend() { return *m_backend; }
    // For a second window (a dialog) that the same back end shows.
    std::shared_ptr<IWindowBackend> SharedBackend() const { return m_backend; }

    // A dialog names the window it belongs to; a back end shows it above its owner and keeps the
    // owner from input meanwhile. When the owner's close request is handled, each window it owns
    // is asked to close first. The owned window calls SetOwner(nullptr) (its destructor does) before
    // it goes; the owner must outlive that.
    void SetOwner(CWindow* owner);
    CWindow* GetOwner();

    void SetTitle(std::wstring title);
    std::wstring GetTitle();
    void SetRect(const sRect& rect);
    sRect GetRect();
    // Stored in every case; a back end shows what it can.
    void SetShowState(int state);
    int GetShowState();
    // Any thread; a window not shown yet is not raised.
    void BringToFront();
    // The module the window's bitmaps come from (not owned; it must outlive the window) and the
    // background bitmap drawn unscaled from the top-left corner (0 for none).
    void SetSkin(const resource::CResourceModule* module);
    void SetBackground(int bitmapId);
    sWindowState GetState();

    // False when the id is taken.
    bool AddControl(const sControl& control);
    void RemoveControl(int id);
    void RemoveAllControls();
    bool HasControl(int id);
    std::optional<sControl> GetControl(int id);
    // The id of the first control with the role, -1 when there is none.
    int FindControl(eControlRole role);

    // Each does nothing for an unknown id or an unchanged value. SetPosition clamps to 0-100.
    void SetText(int id, std::wstring_view text);
    void SetPosition(int id, int position);
    void SetVisible(int id, bool visible);
    void SetEnabled(int id, bool enabled);
    void SetChecked(int id, bool checked);
    bool IsChecked(int id);

    // Any thread. Handled in order on the window's thread; whatever is posted after a close
    // request, or after the loop has ended, is dropped.
    void PostCommand(int id);
    void PostClose();
    // A back end's report that the user changed an edit's text. On the window's thread the control
    // takes the text, then the edit handler runs (it may set another text back).
    void PostTextEdited(int id, std::wstring text);

    // Run on the window's thread: a command (button press, check box click) and the close request.
    // A command for a hidden or disabled control is dropped; a check box toggles before its command.
    // The close handler runs once; the loop ends after it.
    void SetCommandHandler(std::function<void(int id)> handler);
    void SetCloseHandler(std::function<void()> handler);
    void SetEditHandler(std::function<void(int id, const std::wstring& text)> handler);

    // Works through the queue on the calling thread, which becomes the window's thread, until the
    // close request has been handled. onOpen runs first, on that thread, once it is the window's
    // thread (what it starts may already ask questions). Returns at once when the window was closed
    // before.
    void RunModal(const std::function<void()>& onOpen = {});
    // Handles what is queued now without waiting; false once the window is closed.
    bool ProcessPending();
    bool IsClosed();
    bool IsClosing();
    bool IsWindowThread();

    // Blocks the caller until the user has answered (see IWindowBackend::AnswerMessage).
    int AskMessage(const sMessageRequest& request);
    // The same for a folder (IWindowBackend::PickFolder): empty when none was chosen.
    std::wstring AskFolder(const sFolderRequest& request);

    // Tells the back end that the window's work has ended.
    void NotifyWorkFinished(int result);
    // Tells the back end that the window waits for the user's choice (IWindowBackend::OnAwaitingUser).
    void NotifyAwaitingUser();

private:
    struct sPendingAnswer
    {
        sMessageRequest request;
        std::optional<int> answer;
        // A folder question in place of a message.
        std::optional<sFolderRequest> folderRequest;
        std::wstring folder;
    };
    struct sEvent
    {
        enum class eKind
        {
            Command,
            Close,
            Message,
            Edit,
        } kind = eKind::Command;
        int id = 0;
        std::wstring text;
        std::shared_ptr<sPendingAnswer> message;
    };

    template <typename Change> void ChangeControl(int id, Change change);
    // Answers pending on the window's thread while the loop runs; the asking thread waits.
    void AskOnWindowThread(const std::shared_ptr<sPendingAnswer>& pending);
    void Post(sEvent event);
    void Handle(sEvent& event);
    void AnswerQueuedMessages();
    void Answer(sPendingAnswer& pending, CWindow* window);

    std::shared_ptr<IWindowBackend> m_backend;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<int, sControl> m_controls;
    std::wstring m_title;
    sRect m_rect;
    int m_showState = kShowNormal;
    const resource::CResourceModule* m_skin = nullptr;
    int m_background = 0;
    std::deque<sEvent> m_queue;
    std::function<void(int)> m_commandHandler;
    std::function<void()> m_closeHandler;
    std::function<void(int, const std::wstring&)> m_editHandler;
    std::thread::id m_loopThread;
    bool m_looping = false;
    bool m_closeRequested = false;
    bool m_closing = false;
    bool m_closed = false;
    // Kept apart from m_lock: posting to an owned window must not hold this window's state lock.
    std::mutex m_ownerLock;
    CWindow* m_owner = nullptr;
    std::vector<CWindow*> m_owned;
};

} // namespace platform::ui
