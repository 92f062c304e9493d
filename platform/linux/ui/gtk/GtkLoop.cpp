#include "platform/linux/ui/gtk/GtkLoop.h"

#include "platform/linux/ui/gtk/GtkPaint.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>

namespace platform::ui::gtk
{

namespace
{
// The skin names the Korean system fonts of its home platform; here they stand for whichever
// Korean font the system has.
constexpr const char* kKoreanFontAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>굴림</family><prefer><family>NanumGothic</family><family>Noto Sans CJK KR</family><family>UnDotum</family></prefer></alias>
  <alias binding="same"><family>굴림체</family><prefer><family>NanumGothicCoding</family><family>NanumGothic</family></prefer></alias>
  <alias binding="same"><family>돋움</family><prefer><family>NanumGothic</family><family>Noto Sans CJK KR</family><family>UnDotum</family></prefer></alias>
  <alias binding="same"><family>돋움체</family><prefer><family>NanumGothicCoding</family><family>NanumGothic</family></prefer></alias>
  <alias binding="same"><family>Gulim</family><prefer><family>NanumGothic</family></prefer></alias>
  <alias binding="same"><family>Dotum</family><prefer><family>NanumGothic</family></prefer></alias>
</fontconfig>
)";

gboolean RunTask(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void DeleteTask(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}
} // namespace

std::unique_ptr<CGtkLoop> CGtkLoop::Start(std::string* error)
{
    std::unique_ptr<CGtkLoop> loop(new CGtkLoop());
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    bool opened = false;
    loop->m_thread = std::thread(
        [&]
        {
            FcInit();
            FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                           reinterpret_cast<const FcChar8*>(kKoreanFontAliases), FcFalse);
            const bool ok = gtk_init_check(nullptr, nullptr);
            {
                std::lock_guard<std::mutex> hold(lock);
                opened = ok;
                done = true;
            }
            ready.notify_all();
            if (!ok) return;
            // The skin's Korean fonts are found and loaded now, while the program is busy with
            // other things, rather than when the first frame is drawn.
            MeasureText(sTextStyle{}, L"게임시작", 0);
            gtk_main();
        });
    {
        std::unique_lock<std::mutex> hold(lock);
        ready.wait(hold, [&] { return done; });
    }
    if (!opened)
    {
        loop->m_thread.join();
        if (error) *error = "the display cannot be opened";
        return nullptr;
    }
    return loop;
}

CGtkLoop::~CGtkLoop()
{
    if (!m_thread.joinable()) return;
    Post([] { gtk_main_quit(); });
    m_thread.join();
}

void CGtkLoop::Post(std::function<void()> task)
{
    // An idle source, not an invocation: a task posted from the GTK thread itself runs after the
    // current one, not inside it.
    g_idle_add_full(G_PRIORITY_DEFAULT, RunTask, new std::function<void()>(std::move(task)), DeleteTask);
}

void CGtkLoop::Call(const std::function<void()>& task)
{
    if (IsGtkThread())
    {
        task();
        return;
    }
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    Post(
        [&]
        {
            task();
            {
                std::lock_guard<std::mutex> hold(lock);
                done = true;
            }
            finished.notify_all();
        });
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [&] { return done; });
}

} // namespace platform::ui::gtk
