// The install dialog as a player sees it on a private X server with the shipped skin: the terms of a
// web page as text, the folder field inside its slot with the space texts below it, the folder
// picker's free-space text, and a dialog whose skin lacks an image that Escape or its window's close
// still ends.
#include "launcher/app/LauncherMessage.h"
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/InstallDialog.h"
#include "launcher/gui/PositionMap.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "platform/text/TextCodec.h"
#include "tests/gui/GuiEnvironment.h"
#include "tests/gui/XServer.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/message/PatchSystemMessage.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using guitest::g_gui;
using guitest::sImage;
using platform::ui::sRect;

namespace
{

// Runs on the toolkit's thread (the back end's) and waits for it: what the toolkit shows is read
// there only.
void OnGtkThread(const std::function<void()>& task)
{
    std::promise<void> done;
    struct sTask
    {
        const std::function<void()>* task;
        std::promise<void>* done;
    } call{&task, &done};
    g_idle_add(
        [](gpointer data) -> gboolean
        {
            auto* c = static_cast<sTask*>(data);
            (*c->task)();
            c->done->set_value();
            return G_SOURCE_REMOVE;
        },
        &call);
    done.get_future().wait();
}

// GTK thread: the shown toplevel with the title, null when there is none.
GtkWindow* Toplevel(const std::string& title)
{
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next)
    {
        GtkWindow* w = GTK_WINDOW(it->data);
        const char* t = gtk_window_get_title(w);
        if (t && title == t && gtk_widget_get_visible(GTK_WIDGET(w))) found = w;
    }
    g_list_free(all);
    return found;
}

// GTK thread: every label's and text view's text below widget, one per line.
void CollectTexts(GtkWidget* widget, std::string& out)
{
    if (GTK_IS_LABEL(widget))
        out += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "\n";
    else if (GTK_IS_TEXT_VIEW(widget))
    {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        out += std::string(text) + "\n";
        g_free(text);
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) { CollectTexts(child, *static_cast<std::string*>(data)); },
            &out);
}

// What the toolkit shows as text in the window with the title.
std::string TextsOf(const std::string& title)
{
    std::string texts;
    OnGtkThread(
        [&]
        {
            if (GtkWindow* w = Toplevel(title)) CollectTexts(GTK_WIDGET(w), texts);
        });
    return texts;
}

// Pixels of the rectangle (window coordinates) that differ from the background bitmap there.
int DrawnOver(const sImage& shot, const sRect& window, const sGUIRect& r, const sImage& background)
{
    int differing = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            differing += !guitest::SameColour(shot.At(window.left + x, window.top + y), background.At(x, y));
    return differing;
}

class InstallDialogWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guitest::Ready());
        IWindowResourceLoader loader;
        RegisterInstallDialogNames(m_positions);
        ReadInstallDialogPositions(loader, g_gui->module.get(), g_gui->manager, m_positions);
    }

    sGUIRect Slot(const wchar_t* name) { return m_positions.Find(name).value_or(sGUIRect{}); }

    // A dialog of the launcher reading the skin through manager, with a folder of the test's own.
    CInstallDialog& Make(CCustomResourceManager& manager)
    {
        Close();
        m_dialog = std::make_unique<CFernwayLauncherInstallDialog>(g_gui->backend, nullptr);
        m_dialog->SetSkin(g_gui->module.get(), &manager);
        m_dialog->SetInstallFolder(m_dir.Path());
        return *m_dialog;
    }

    // Opens the dialog on a thread of its own and waits for its window. The fixture closes it and
    // waits for its thread when the test ends, also when an assertion ends the test early.
    std::optional<sRect> Open()
    {
        CInstallDialog& dialog = *m_dialog;
        m_answer = std::async(std::launch::async, [&dialog] { return dialog.DoModal(); });
        // The title comes from the skin's template once the dialog opens.
        for (int i = 0; i < 100 && dialog.Window().GetTitle() == L""; ++i)
            std::this_thread::sleep_for(50ms);
        m_title = platform::text::WideToUtf8(dialog.Window().GetTitle());
        return g_gui->x->WaitForWindow(m_title, 10);
    }

    void Close()
    {
        if (m_answer.valid())
        {
            m_dialog->Window().PostClose();
            m_answer.wait();
        }
        m_answer = {};
        m_dialog.reset();
    }

    void TearDown() override { Close(); }

    CPositionMap m_positions;
    testsupport::TempDir m_dir;
    std::unique_ptr<CInstallDialog> m_dialog;
    std::future<int> m_answer;
    std::string m_title;
    CCustomResourceManager m_lacking; // a skin without one of the dialog's images
};

} // namespace

TEST_F(InstallDialogWindow, TermsReadAsTextAndTheSpaceTextsShowBelowTheFolderField)
{
    testsupport::TestHttpServer server;
    server.SetContent("/terms.html",
                      "<!DOCTYPE html><html><head><title>약관</title></head><body>"
                      "<h1>이용약관</h1><p>제1조 (목적)<br>이 약관은 &quot;벨모라&quot; 서비스의 "
                      "이용 조건을 정합니다.</p><p>제2조 (정의)</p></body></html>");
    CInstallDialog& dialog = Make(g_gui->manager);
    dialog.SetInstallFolder(m_dir.Path() + L"/Games");
    dialog.SetRequiredBytes(1610612736u);
    dialog.SetTermsSource(platform::text::Utf8ToWide(server.Url("/terms.html")));
    const std::optional<sRect> window = Open();
    ASSERT_TRUE(window);

    // The terms box holds the page's words and line breaks, not its markup.
    std::string texts;
    for (int i = 0; i < 50 && texts.find("제2조") == std::string::npos;
         ++i, std::this_thread::sleep_for(100ms))
        texts = TextsOf(m_title);
    EXPECT_EQ(texts.find("<"), std::string::npos) << texts;
    EXPECT_NE(texts.find("이용약관\r\n\r\n제1조 (목적)\r\n이 약관은 \"벨모라\" 서비스의"), std::string::npos)
        << texts;

    // The space texts are drawn in their slots, and the rows between the folder field's slot and
    // them show the background: the field ends inside its slot.
    const sImage background = guitest::SkinBitmap(kResInstallBackground);
    const sGUIRect field = Slot(L"TXT_InstallFolder");
    const sGUIRect have = Slot(L"TXT_HaveSpace");
    const sGUIRect need = Slot(L"TXT_NeedSpace");
    ASSERT_LT(field.bottom, have.top) << "the skin leaves room between the field and the space texts";
    const sGUIRect below{field.left, field.bottom, field.right, have.top};
    EXPECT_TRUE(g_gui->x->Eventually(
        [&](const sImage& shot)
        {
            return DrawnOver(shot, *window, have, background) > 50 &&
                   DrawnOver(shot, *window, need, background) > 50 &&
                   DrawnOver(shot, *window, below, background) == 0;
        }))
        << "space texts drawn: " << DrawnOver(g_gui->x->Shot(), *window, have, background) << " and "
        << DrawnOver(g_gui->x->Shot(), *window, need, background) << " pixels; below the field "
        << DrawnOver(g_gui->x->Shot(), *window, below, background) << " pixels differ";
}

TEST_F(InstallDialogWindow, FolderPickerShowsTheFreeSpace)
{
    CInstallDialog& dialog = Make(g_gui->manager);
    dialog.SetRequiredBytes(536870912u);
    ASSERT_TRUE(Open());
    dialog.Window().PostCommand(kIdInstallBrowse);
    ASSERT_TRUE(g_gui->x->WaitForWindow("Select", 10));
    std::string texts;
    for (int i = 0; i < 50 && texts.find("남은 공간") == std::string::npos;
         ++i, std::this_thread::sleep_for(100ms))
        texts = TextsOf("Select");
    EXPECT_NE(texts.find("폴더를 선택하세요.\n남은 공간 : "), std::string::npos) << texts;
    EXPECT_NE(texts.find(" GB\n최소 0.50 GB 의 여유 공간이 필요합니다."), std::string::npos) << texts;
    // Closed without a choice: the folder stays.
    OnGtkThread(
        [&]
        {
            if (GtkWindow* picker = Toplevel("Select")) gtk_window_close(picker);
        });
    EXPECT_TRUE(g_gui->x->WindowGone("Select", 5));
    EXPECT_EQ(dialog.GetInstallFolder(), m_dir.Path());
}

TEST_F(InstallDialogWindow, DialogWithoutItsImagesClosesOnEscapeAndItsWindowsClose)
{
    const struct
    {
        const char* what;
        int missingEntry;
        bool escape; // else the window's close
    } cases[] = {
        {"background, Escape", kResInstallBackground, true},
        {"background, window close", kResInstallBackground, false},
        {"pressed agree button, Escape", kResInstallAgreeButton + 2, true},
        {"pressed agree button, window close", kResInstallAgreeButton + 2, false},
    };
    // The launcher's texts for its result codes, as the launcher program sets them.
    ZP::SetMessageProvider(new CLauncherMessage());
    testsupport::OnScopeExit restore([] { delete ZP::RestoreDefaultMessageProvider(); });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FillDefaultResourceIds(m_lacking);
        m_lacking.SetResourceId(c.missingEntry, 999999);
        Make(m_lacking);
        const std::optional<sRect> window = Open();
        ASSERT_TRUE(window) << "the dialog is shown so that it can be closed";
        const std::optional<platform::ui::sControl> failure =
            m_dialog->Window().GetControl(kIdInstallFailure);
        EXPECT_EQ(failure ? failure->text : L"", L"윈도우 리소스 로딩 오류[14095]")
            << "the empty dialog says why";
        if (c.escape)
        {
            const std::string id = g_gui->x->Xdotool("search --onlyvisible --name '^" + m_title + "$'");
            g_gui->x->Move(window->left + 10, window->top + 10);
            g_gui->x->Xdotool("windowfocus --sync " + id.substr(0, id.find('\n')) + " key Escape");
        }
        else
            OnGtkThread(
                [&]
                {
                    if (GtkWindow* w = Toplevel(m_title)) gtk_window_close(w);
                });
        ASSERT_EQ(m_answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(m_answer.get(), kInstallLeft);
        EXPECT_TRUE(g_gui->x->WindowGone(m_title, 5));
    }
}
