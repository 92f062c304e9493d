// The GTK back end of the window model in one file (about 600 lines): every signal handler works on
// the back end's one window table, as the GDI back end's window procedures do.
#include "platform/linux/ui/gtk/GtkBackend.h"

#include "platform/linux/ui/gtk/GtkLoop.h"
#include "platform/linux/ui/gtk/GtkPaint.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/DrawnBackend.h"
#include "platform/ui/SystemMessageBox.h"

#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <set>

namespace platform::ui
{

namespace
{
// Real widgets take the skin's dark colours. A skin's one-line edit has the height of its slot: the
// theme's own minimum height and padding would make it taller than the slot and cover what the skin
// draws below it (the toolkit's own dialogs keep the theme's).
constexpr const char* kWidgetStyle =
    "entry, textview, textview text { background-color: #1e2126; color: #b8b8b8; "
    "font-family: NanumGothic; font-size: 9pt; border-color: #39393b; }"
    "entry.velmora-slot { min-height: 0; padding-top: 0; padding-bottom: 0; }";

class CGtkBackend;

// The web engine is loaded only for a window that shows a notice page: linked in, it would double
// the launcher's start-up work and memory for every player whose portal sets none.
struct sWebEngine
{
    // Resolved from the web engine's shared library, never linked; this stays null unless the
    // loader found both entry points in the same library.
    GtkWidget* (*newView)() = nullptr;
    void (*loadUri)(GtkWidget* view, const char* uri) = nullptr;
};

// Returns the loaded engine, or null when no known library could be opened with both symbols. The
// lookup runs once per process, as a function-local static, and later calls reuse its result.
const sWebEngine* WebEngine()
{
    static const sWebEngine engine = []
    {
        sWebEngine e;
        // The library names are tried in order, so the first one that loads with both symbols
        // wins.
        for (const char* name : {"libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.0.so.37"})
        {
            void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (!library) continue;
            e.newView = reinterpret_cast<GtkWidget* (*)()>(dlsym(library, "webkit_web_view_new"));
            e.loadUri = reinterpret_cast<void (*)(GtkWidget*, const char*)>(
                dlsym(library, "webkit_web_view_load_uri"));
            if (e.newView && e.loadUri) break;
            // A library that opened but lacked either symbol leaves nothing half-filled behind
            // before the next name is tried.
            e = sWebEngine{};
        }
        return e;
    }();
    return engine.newView ? &engine : nullptr;
}

// A window of the model or a message box, as a GTK window with one drawing area.
struct sGtkSurface : sDrawnSurface
{
    // The undecorated top-level window; destroying it also destroys the fixed container, the
    // drawing area and every child widget.
    GtkWidget* window = nullptr;
    // Fixed-position container that holds the drawing area at the origin and each real widget at
    // its control's rectangle.
    GtkWidget* fixed = nullptr;
    // The single drawing surface on which the background, frame and every painted control are
    // drawn, and which receives all pointer events.
    GtkWidget* area = nullptr;
    std::map<int, GtkWidget*> widgets; // edits, text boxes and browsers by control id
};

// Implements the drawn window model on GTK. Every method that touches a widget runs on the loop's
// GTK thread, reached through Call (blocking) or Post (queued). The model's surfaces and the
// skinned message boxes are sGtkSurface records whose addresses are the data of every signal
// handler, so handlers must be disconnected before a record goes away.
class CGtkBackend : public CDrawnBackend
{
public:
    explicit CGtkBackend(std::unique_ptr<gtk::CGtkLoop> loop) : m_loop(std::move(loop))
    {
        // The provider is installed for the whole default screen at application priority, which
        // outranks the theme, so every edit and text box created later takes the dark style.
        m_loop->Call(
            [this]
            {
                m_css = gtk_css_provider_new();
                gtk_css_provider_load_from_data(m_css, kWidgetStyle, -1, nullptr);
                gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_css),
                                                          GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            });
    }

    // All widgets are torn down on the GTK thread first; only then does resetting the loop post a
    // quit to the GTK main loop and join its thread, so no handler can run against the freed
    // records.
    ~CGtkBackend() override
    {
        m_loop->Call(
            [this]
            {
                DestroySurfaces();
                // Skinned boxes still open at shutdown are owned here as raw pointers and are
                // freed after their windows are gone.
                for (sDrawnSurface* box : m_boxes)
                {
                    DestroySurface(*box);
                    delete box;
                }
                m_boxes.clear();
                m_images.Clear();
                if (m_css) g_object_unref(m_css);
            });
        m_loop.reset();
    }

    sSize MeasureText(const sTextStyle& style, std::wstring_view text, int width) override
    {
        sSize size;
        // Call blocks until the lambda has run on the GTK thread, so capturing the arguments and
        // result by reference is sound here.
        m_loop->Call([&] { size = gtk::MeasureText(style, text, width); });
        return size;
    }

    // Blocks the calling thread until the user answers the chooser; the promise is shared between
    // this frame and the response handler, which sets an empty string on Cancel or close.
    std::wstring PickFolder(CWindow* owner, const sFolderRequest& request) override
    {
        auto chosen = std::make_shared<std::promise<std::wstring>>();
        std::future<std::wstring> result = chosen->get_future();
        m_loop->Post([this, owner, request, chosen] { OpenFolderPicker(owner, request, chosen); });
        return result.get();
    }

    // The system's plain box, for messages without a window.
    int PlainBox(std::wstring_view text, std::wstring_view caption, unsigned style)
    {
        sMessageRequest request;
        request.text = std::wstring(text);
        request.caption = std::wstring(caption);
        // Only the low four bits of the style choose the box; any value not matched here gives a
        // plain OK box.
        request.type = (style & 0xF) == kStyleOkCancel ? kBoxOkCancel
                       : (style & 0xF) == kStyleYesNo  ? kBoxYesNo
                       : (style & 0xF) == 0x5          ? kBoxRetryCancel
                                                       : kBoxOk;
        return AnswerMessage(nullptr, request);
    }

    // What SyncChildren asks of the toolkit.
    GtkWidget* MakeChild(sDrawnSurface& surface, const sControl& c)
    {
        // The caller's surface is always one this back end created through NewSurface, so the
        // downcast holds.
        auto& s = static_cast<sGtkSurface&>(surface);
        GtkWidget* widget = MakeWidget(s, c);
        // Kinds without a real widget, and a browser when no web engine is present, get no child
        // at all.
        if (!widget) return nullptr;
        gtk_fixed_put(GTK_FIXED(s.fixed), widget, c.rect.left, c.rect.top);
        gtk_widget_set_size_request(widget, c.rect.Width(), c.rect.Height());
        // show_all is needed because a text box is a scrolled window wrapping a view, and both
        // must be shown.
        gtk_widget_show_all(widget);
        return widget;
    }

    static void MoveChild(GtkWidget* widget, const sControl& c)
    {
        // The parent is always the surface's fixed container, where MakeChild placed the widget.
        gtk_fixed_move(GTK_FIXED(gtk_widget_get_parent(widget)), widget, c.rect.left, c.rect.top);
        gtk_widget_set_size_request(widget, c.rect.Width(), c.rect.Height());
    }

    static void ShowChild(GtkWidget* widget, const sControl& c)
    {
        gtk_widget_set_visible(widget, c.visible);
        gtk_widget_set_sensitive(widget, c.enabled);
    }

    static void SetChildText(sDrawnSurface& s, const sControl& c, GtkWidget* widget)
    {
        const std::string utf8 = text::WideToUtf8(c.text);
        switch (c.kind)
        {
        case eControlKind::Edit:
        {
            // Setting equal text is skipped, so an echo of what the user just typed neither moves
            // the caret nor fires another change.
            if (gtk_entry_get_text(GTK_ENTRY(widget)) == utf8) break;
            // The text set back after a refused edit keeps the caret where the user had it.
            const int caret = gtk_editable_get_position(GTK_EDITABLE(widget));
            // The flag makes OnEntryChanged ignore the change signal raised by this programmatic
            // set, so the model does not see its own text as a user edit.
            s.settingText = true;
            gtk_entry_set_text(GTK_ENTRY(widget), utf8.c_str());
            s.settingText = false;
            // A refused edit restores the old text with the caret one place back, clamped at zero:
            // a caret at 5 after the rejected keystroke ends at 4.
            gtk_editable_set_position(GTK_EDITABLE(widget), std::max(0, caret - 1));
            break;
        }
        case eControlKind::TextBox:
        {
            // The text view is the scrolled window's single child, as MakeWidget built it.
            GtkWidget* view = gtk_bin_get_child(GTK_BIN(widget));
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), utf8.c_str(), -1);
            break;
        }
        case eControlKind::Browser:
            if (!utf8.empty() && WebEngine()) WebEngine()->loadUri(widget, utf8.c_str());
            break;
        default:
            break;
        }
        // Records the text now shown, whatever the kind, including a browser whose address was
        // empty or had no engine to load it.
        s.childTexts[c.id] = c.text;
    }

    static void DropChild(sDrawnSurface& s, int /*id*/, GtkWidget* widget)
    {
        // The entry's change handler carries the surface as its data, so it is cut before the
        // widget is destroyed.
        g_signal_handlers_disconnect_by_data(widget, &static_cast<sGtkSurface&>(s));
        gtk_widget_destroy(widget);
    }

private:
    void Post(std::function<void()> task) override { m_loop->Post(std::move(task)); }
    void Call(const std::function<void()>& task) override { m_loop->Call(task); }
    bool IsWindowThread() const override { return m_loop->IsGtkThread(); }

    std::unique_ptr<sDrawnSurface> NewSurface() override { return std::make_unique<sGtkSurface>(); }

    bool OpenSurface(sDrawnSurface& s, const sWindowState& state, sDrawnSurface* owner) override
    {
        // The window is built at the state's size and made modal over the owner's window when
        // there is one.
        CreateSurface(static_cast<sGtkSurface&>(s), state.title, state.rect.Width(), state.rect.Height(),
                      WindowOf(owner));
        return true;
    }

    void UpdateSurface(sDrawnSurface& surface, bool resized) override
    {
        auto& s = static_cast<sGtkSurface&>(surface);
        gtk_window_set_title(GTK_WINDOW(s.window), text::WideToUtf8(s.state.title).c_str());
        // A zero or negative size from the state leaves the window at its current size.
        if (resized && s.state.rect.Width() > 0 && s.state.rect.Height() > 0)
        {
            gtk_widget_set_size_request(s.area, s.state.rect.Width(), s.state.rect.Height());
            gtk_window_resize(GTK_WINDOW(s.window), s.state.rect.Width(), s.state.rect.Height());
        }
        // Child widgets are added, moved, shown and given their text before the window's own show
        // state is applied and a repaint is queued.
        SyncChildren(s, s.widgets, *this);
        ApplyShowState(s);
        gtk_widget_queue_draw(s.area);
    }

    void Redraw(sDrawnSurface& s) override { gtk_widget_queue_draw(static_cast<sGtkSurface&>(s).area); }
    void Raise(sDrawnSurface& s) override
    {
        GtkWidget* window = static_cast<sGtkSurface&>(s).window;
        // Hidden windows are left alone, since a window that is not mapped cannot be raised.
        if (!gtk_widget_get_visible(window)) return;
        GdkWindow* native = gtk_widget_get_window(window);
        gdk_window_raise(native);
        // At the server's present time: a present stamped with the last input this process saw is
        // refused once another window has taken the keyboard since.
        gdk_window_focus(native, GDK_CURRENT_TIME);
    }
    void ClearImages() override { m_images.Clear(); }

    static GtkWindow* WindowOf(sDrawnSurface* s)
    {
        return s ? GTK_WINDOW(static_cast<sGtkSurface*>(s)->window) : nullptr;
    }

    static void ApplyShowState(sGtkSurface& s)
    {
        switch (s.state.showState)
        {
        case kShowHidden:
            gtk_widget_hide(s.window);
            break;
        case kShowNormal:
            // On the first show only the container, the area and the window are shown, not all
            // descendants, so child widgets keep the visibility ShowChild gave them.
            if (!s.shown)
            {
                gtk_widget_show(s.fixed);
                gtk_widget_show(s.area);
                gtk_widget_show(s.window);
                s.shown = true;
            }
            gtk_window_deiconify(GTK_WINDOW(s.window));
            gtk_widget_show(s.window);
            break;
        case kShowMinimized:
            gtk_window_iconify(GTK_WINDOW(s.window));
            break;
        default:
            break;
        }
    }

    void CreateSurface(sGtkSurface& s, const std::wstring& title, int width, int height, GtkWindow* owner)
    {
        // Each handler reaches the back end through this pointer, using only the surface record
        // passed as signal data.
        s.backend = this;
        s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(s.window), text::WideToUtf8(title).c_str());
        // No system frame: the skin draws its own, and dragging the background moves the window
        // instead.
        gtk_window_set_decorated(GTK_WINDOW(s.window), FALSE);
        gtk_window_set_resizable(GTK_WINDOW(s.window), FALSE);
        if (owner)
        {
            gtk_window_set_transient_for(GTK_WINDOW(s.window), owner);
            gtk_window_set_modal(GTK_WINDOW(s.window), TRUE);
            gtk_window_set_position(GTK_WINDOW(s.window), GTK_WIN_POS_CENTER_ON_PARENT);
        }
        else
            gtk_window_set_position(GTK_WINDOW(s.window), GTK_WIN_POS_CENTER);
        s.fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(s.window), s.fixed);
        s.area = gtk_drawing_area_new();
        gtk_widget_set_size_request(s.area, width, height);
        gtk_fixed_put(GTK_FIXED(s.fixed), s.area, 0, 0);
        gtk_widget_add_events(s.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                          GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
        // Every handler receives the surface record itself; DestroySurface disconnects them by
        // this same pointer.
        g_signal_connect(s.area, "draw", G_CALLBACK(OnDraw), &s);
        g_signal_connect(s.area, "button-press-event", G_CALLBACK(OnPress), &s);
        g_signal_connect(s.area, "button-release-event", G_CALLBACK(OnRelease), &s);
        g_signal_connect(s.area, "motion-notify-event", G_CALLBACK(OnMotion), &s);
        g_signal_connect(s.area, "leave-notify-event", G_CALLBACK(OnLeave), &s);
        g_signal_connect(s.window, "delete-event", G_CALLBACK(OnDelete), &s);
        g_signal_connect(s.window, "key-press-event", G_CALLBACK(OnKey), &s);
    }

    void DestroySurface(sDrawnSurface& surface) override
    {
        auto& s = static_cast<sGtkSurface&>(surface);
        // A null window marks a surface already torn down, so a second call, as when shutdown
        // destroys again, does nothing.
        if (!s.window) return;
        // Signals must not reach a record that is going away.
        g_signal_handlers_disconnect_by_data(s.window, &s);
        g_signal_handlers_disconnect_by_data(s.area, &s);
        for (auto& entry : s.widgets)
            g_signal_handlers_disconnect_by_data(entry.second, &s);
        gtk_widget_destroy(s.window);
        // Clearing the pointers makes the record safe to destroy twice; the child widgets died
        // with the window.
        s.window = s.fixed = s.area = nullptr;
        s.widgets.clear();
    }

    static GtkWidget* MakeWidget(sGtkSurface& s, const sControl& c)
    {
        switch (c.kind)
        {
        case eControlKind::Edit:
        {
            GtkWidget* entry = gtk_entry_new();
            gtk_style_context_add_class(gtk_widget_get_style_context(entry), "velmora-slot");
            // The control id rides on the widget itself, since the change handler's data is the
            // whole surface.
            g_object_set_data(G_OBJECT(entry), "velmora-id", GINT_TO_POINTER(c.id));
            g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), &s);
            return entry;
        }
        case eControlKind::TextBox:
        {
            GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
            // No horizontal scrolling: the text wraps at word or character boundaries instead, and
            // the vertical bar is always shown.
            gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                           GTK_POLICY_ALWAYS);
            gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
            GtkWidget* view = gtk_text_view_new();
            gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
            gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
            // The text keeps off the box's frame, as the system's edit box keeps it.
            gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), 4);
            gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), 4);
            gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), 2);
            gtk_container_add(GTK_CONTAINER(scrolled), view);
            return scrolled;
        }
        case eControlKind::Browser:
        {
            // Without a web engine the window has no notice page and works as before.
            const sWebEngine* engine = WebEngine();
            if (!engine) return nullptr;
            GtkWidget* view = engine->newView();
            // The page is for reading; nothing dropped on it is opened.
            gtk_drag_dest_unset(view);
            return view;
        }
        default:
            return nullptr;
        }
    }

    void OpenMessage(CWindow* owner, const sMessageRequest& request, std::function<void(int)> answer) override
    {
        // A null owner, or one with no surface, gives a box with no parent window.
        GtkWindow* ownerWindow = WindowOf(SurfaceOf(owner));
        if (IsSkinned(request))
        {
            auto* box = new sGtkSurface();
            m_boxes.insert(box);
            // DressBox fills the box's state, including its size, which CreateSurface reads next,
            // so that call must come first.
            DressBox(*box, request, std::move(answer));
            CreateSurface(*box, BoxCaption(request), box->state.rect.Width(), box->state.rect.Height(),
                          ownerWindow);
            gtk_window_set_modal(GTK_WINDOW(box->window), TRUE);
            gtk_widget_show_all(box->window);
            gtk_window_present(GTK_WINDOW(box->window));
            return;
        }
        OpenPlainBox(ownerWindow, request, std::move(answer));
    }

    void ClosePlainBoxes() override
    {
        // The set is copied because answering a dialog runs OnPlainResponse at once, which erases
        // that dialog from the member set during the loop.
        const std::set<GtkWidget*> open = m_plainBoxes;
        for (GtkWidget* dialog : open)
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    }

    // Heap record carried by a plain box's response handler; it is deleted when that handler is
    // disconnected, which happens as the dialog is destroyed.
    struct sPlainBox
    {
        CGtkBackend* backend;
        std::function<void(int)> answer;
        // Answer reported when the dialog ends without one of its own buttons.
        int closed;
    };

    void OpenPlainBox(GtkWindow* owner, const sMessageRequest& request, std::function<void(int)> answer)
    {
        GtkWidget* dialog =
            gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                   text::WideToUtf8(request.text).c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), text::WideToUtf8(BoxCaption(request)).c_str());
        auto add = [dialog](const char* label, int response)
        { gtk_dialog_add_button(GTK_DIALOG(dialog), label, response); };
        switch (request.type)
        {
        case kBoxOkCancel:
            // Each button's response id is the answer code itself, so OnPlainResponse passes a
            // positive response through unchanged.
            add("OK", kAnswerOk);
            add("Cancel", kAnswerCancel);
            break;
        case kBoxYesNo:
            add("Yes", kAnswerYes);
            add("No", kAnswerNo);
            break;
        case kBoxRetryCancel:
            add("Retry", kAnswerRetry);
            add("Cancel", kAnswerCancel);
            break;
        default:
            add("OK", kAnswerOk);
            break;
        }
        // A box closed without a button: Cancel where there is one, else the box's only way out.
        const int closed = ClosedAnswer(request.type);
        auto* context = new sPlainBox{this, std::move(answer), closed};
        // The closure's destroy notify owns the context, so it is freed exactly when the signal
        // handler goes, whichever way the dialog ends.
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(OnPlainResponse), context,
            [](gpointer data, GClosure*) { delete static_cast<sPlainBox*>(data); }, GConnectFlags(0));
        m_plainBoxes.insert(dialog);
        gtk_widget_show_all(dialog);
        gtk_window_present(GTK_WINDOW(dialog));
    }

    static void OnPlainResponse(GtkDialog* dialog, gint response, gpointer data)
    {
        auto* context = static_cast<sPlainBox*>(data);
        // GTK's built-in responses, such as the window being closed or deleted, are negative, so
        // anything not above zero becomes the box's closing answer.
        const int answer = response > 0 ? response : context->closed;
        // The callback is taken out before the dialog is destroyed, because destroying it frees
        // the context that holds it.
        auto reply = std::move(context->answer);
        context->answer = nullptr;
        context->backend->m_plainBoxes.erase(GTK_WIDGET(dialog));
        gtk_widget_destroy(GTK_WIDGET(dialog));
        // The answer goes out last, after the dialog is untracked and gone, so the callback may
        // open a new box.
        if (reply) reply(answer);
    }

    void OpenFolderPicker(CWindow* owner, const sFolderRequest& request,
                          std::shared_ptr<std::promise<std::wstring>> chosen)
    {
        GtkWidget* dialog =
            gtk_file_chooser_dialog_new(text::WideToUtf8(request.title).c_str(), WindowOf(SurfaceOf(owner)),
                                        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Cancel", GTK_RESPONSE_CANCEL,
                                        "OK", GTK_RESPONSE_ACCEPT, nullptr);
        // The chooser is shown and this returns at once; the waiting thread is released only when
        // the response handler fulfils the promise.
        gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
        if (!request.initialFolder.empty())
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog),
                                                text::WideToUtf8(request.initialFolder).c_str());
        if (request.describe)
        {
            // The chooser has no status line of its own: the text goes below its file list.
            GtkWidget* status = gtk_label_new("");
            gtk_label_set_xalign(GTK_LABEL(status), 0.0f);
            gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dialog), status);
            auto* describe = new sFolderStatus{status, request.describe};
            // The status record belongs to the dialog's object data and is deleted when the dialog
            // is finalized, after which neither folder signal can fire.
            g_object_set_data_full(G_OBJECT(dialog), "velmora-status", describe,
                                   [](gpointer data) { delete static_cast<sFolderStatus*>(data); });
            g_signal_connect(dialog, "selection-changed", G_CALLBACK(OnFolderSelected), describe);
            g_signal_connect(dialog, "current-folder-changed", G_CALLBACK(OnFolderSelected), describe);
        }
        // The shared pointer itself is copied to the heap so the response closure holds its own
        // reference, freed by the closure's destroy notify.
        auto* context = new std::shared_ptr<std::promise<std::wstring>>(std::move(chosen));
        g_signal_connect_data(
            dialog, "response", G_CALLBACK(OnFolderResponse), context,
            [](gpointer data, GClosure*)
            { delete static_cast<std::shared_ptr<std::promise<std::wstring>>*>(data); },
            GConnectFlags(0));
        gtk_widget_show_all(dialog);
    }

    // Links the chooser's extra label with the caller's function that turns a folder path into the
    // status text shown there.
    struct sFolderStatus
    {
        GtkWidget* label;
        std::function<std::wstring(const std::wstring&)> describe;
    };

    // The selected folder, or the folder shown when none is selected (OK then chooses that one); a
    // selection without a path in the file system changes nothing.
    static void OnFolderSelected(GtkFileChooser* chooser, gpointer data)
    {
        auto& status = *static_cast<sFolderStatus*>(data);
        gchar* path = gtk_file_chooser_get_filename(chooser);
        if (!path) path = gtk_file_chooser_get_current_folder(chooser);
        if (!path) return;
        // The path crosses from UTF-8 to wide for the caller's function, and its answer crosses
        // back for the label.
        const std::string text = text::WideToUtf8(status.describe(text::Utf8ToWide(path)));
        g_free(path);
        gtk_label_set_text(GTK_LABEL(status.label), text.c_str());
    }

    static void OnFolderResponse(GtkDialog* dialog, gint response, gpointer data)
    {
        auto& chosen = *static_cast<std::shared_ptr<std::promise<std::wstring>>*>(data);
        std::wstring folder;
        // Cancel, closing the window or any other response leaves the folder empty, and the
        // waiting caller receives that empty string.
        if (response == GTK_RESPONSE_ACCEPT)
        {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)))
            {
                folder = text::Utf8ToWide(name);
                g_free(name);
            }
        }
        gtk_widget_destroy(GTK_WIDGET(dialog));
        // Resetting after the first value means a second response sets the promise no more than
        // once, which would otherwise throw.
        if (chosen)
        {
            chosen->set_value(folder);
            chosen.reset();
        }
    }

    static sGtkSurface& Of(gpointer data) { return *static_cast<sGtkSurface*>(data); }
    // The back end is the one CreateSurface stored, so this downcast holds for every surface it
    // built.
    static CGtkBackend& Self(sGtkSurface& s) { return static_cast<CGtkBackend&>(*s.backend); }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data)
    {
        sGtkSurface& s = Of(data);
        CGtkBackend& self = Self(s);
        const int width = s.state.rect.Width(), height = s.state.rect.Height();
        // Black is painted first so any part the skin images leave uncovered shows as black.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        if (s.skin)
            gtk::PaintFrame(cr, self.m_images.Get(s.state.skin, s.skin->frameLeft),
                            self.m_images.Get(s.state.skin, s.skin->frameMiddle),
                            self.m_images.Get(s.state.skin, s.skin->frameRight), width, height);
        else
            gtk::PaintImage(cr, self.m_images.Get(s.state.skin, s.state.background), 0, 0, width, height);
        gtk::CControlPainter painter(cr, self.m_images, s.state.skin);
        // Controls are painted in the state's order, so a later control overlaps an earlier one,
        // with the pointer position given for hover looks.
        for (const sControl& c : s.state.controls)
            PaintControl(painter, c, s.pointer);
        self.FramePainted(s);
        return TRUE;
    }

    static gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer data)
    {
        sGtkSurface& s = Of(data);
        // Only a single press of the left button counts; double and triple clicks and other
        // buttons are swallowed.
        if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return TRUE;
        // Dragging the background moves the window.
        if (!Self(s).Press(s, event->x, event->y))
            gtk_window_begin_move_drag(GTK_WINDOW(s.window), 1, static_cast<int>(event->x_root),
                                       static_cast<int>(event->y_root), event->time);
        return TRUE;
    }

    static gboolean OnRelease(GtkWidget*, GdkEventButton* event, gpointer data)
    {
        sGtkSurface& s = Of(data);
        int clicked = -1;
        // Release reports whether the press was handled and which control, if any, was clicked; -1
        // means none.
        if (event->button != 1 || !Self(s).Release(s, event->x, event->y, clicked)) return TRUE;
        if (clicked >= 0) Click(s, clicked);
        return TRUE;
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data)
    {
        sGtkSurface& s = Of(data);
        Self(s).Hover(s, event->x, event->y);
        // FALSE lets the event continue to other handlers after the model has updated its hover
        // state.
        return FALSE;
    }

    static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, gpointer data)
    {
        sGtkSurface& s = Of(data);
        Self(s).Leave(s);
        return FALSE;
    }

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
    {
        // TRUE blocks GTK's default destroy, so the window closes only if the model decides to
        // close it.
        CloseAsked(Of(data));
        return TRUE;
    }

    // Runs before the focused widget sees the key: a real widget with the keyboard (the folder edit)
    // keeps what it types, Space too, while Tab, Enter and Escape act on the window from anywhere.
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        sGtkSurface& s = Of(data);
        // Control and Alt combinations go on to the focused widget untouched, which keeps
        // shortcuts such as copy and paste working in edits.
        if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return FALSE;
        eKey key;
        switch (event->keyval)
        {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            key = eKey::Enter;
            break;
        case GDK_KEY_Escape:
            key = eKey::Escape;
            break;
        case GDK_KEY_Tab:
            // Shift-Tab usually arrives as ISO_Left_Tab; both forms map to a backward move.
            key = (event->state & GDK_SHIFT_MASK) ? eKey::BackTab : eKey::Tab;
            break;
        case GDK_KEY_ISO_Left_Tab:
            key = eKey::BackTab;
            break;
        case GDK_KEY_space:
            key = eKey::Space;
            break;
        default:
            return FALSE;
        }
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(s.window));
        // Space goes to a focused real widget as typed text and reaches the model only when
        // nothing has focus.
        if (key == eKey::Space && focus) return FALSE;
        // The mark takes the keyboard over from the edit or text box that had it.
        if ((key == eKey::Tab || key == eKey::BackTab) && focus)
            gtk_window_set_focus(GTK_WINDOW(s.window), nullptr);
        // The window's own handling stops the key only when the model used it; otherwise it
        // reaches the focused widget.
        return Self(s).Key(s, key) ? TRUE : FALSE;
    }

    static void OnEntryChanged(GtkEditable* editable, gpointer data)
    {
        sGtkSurface& s = Of(data);
        // Changes raised by SetChildText, or on a surface with no model, are not reported as
        // edits.
        if (s.settingText || !s.model) return;
        const int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(editable), "velmora-id"));
        TextEdited(s, id, text::Utf8ToWide(gtk_entry_get_text(GTK_ENTRY(editable))));
    }

    // Owns the GTK thread; reset in the destructor after cleanup so the thread is joined before
    // the other members die.
    std::unique_ptr<gtk::CGtkLoop> m_loop;
    // GTK thread only.
    gtk::CImageCache m_images;
    GtkCssProvider* m_css = nullptr;
    // Tracked so ClosePlainBoxes can end every open one; each dialog removes itself in
    // OnPlainResponse.
    std::set<GtkWidget*> m_plainBoxes; // the toolkit's own boxes that are open
};
} // namespace

std::shared_ptr<IWindowBackend> CreateGtkBackend(std::string* error)
{
    // A null loop means GTK could not open a display, and error has already been filled by Start.
    std::unique_ptr<gtk::CGtkLoop> loop = gtk::CGtkLoop::Start(error);
    if (!loop) return nullptr;
    auto backend = std::make_shared<CGtkBackend>(std::move(loop));
    // Boxes without a window are the toolkit's own from now on; the back end lives as long as the
    // handler holds it.
    std::weak_ptr<CGtkBackend> weak = backend;
    // The previous handler lives in a shared slot so the lambda can capture it before
    // SetMessageBoxHandler has returned it.
    auto previous = std::make_shared<MessageBoxHandler>();
    *previous = SetMessageBoxHandler(
        [weak, previous](std::wstring_view text, std::wstring_view caption, unsigned style)
        {
            if (auto live = weak.lock()) return live->PlainBox(text, caption, style);
            return *previous ? (*previous)(text, caption, style) : kAnswerOk;
        });
    return backend;
}

} // namespace platform::ui
