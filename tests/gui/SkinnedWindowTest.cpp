// The drawn windows on a private X server: the launcher window, the skinned message box and the
// install dialog shown by the GTK back end from the shipped skin, photographed and compared pixel by
// pixel with the skin's own bitmaps, and driven with the pointer.
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/gui/InstallDialog.h"
#include "launcher/gui/PositionMap.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/SkinMessageBox.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "platform/linux/ui/gtk/GtkBackend.h"
#include "platform/resource/ResourceModule.h"
#include "platform/text/TextCodec.h"
#include "tests/gui/GuiEnvironment.h"
#include "tests/gui/OpenLauncherWindow.h"
#include "tests/gui/XServer.h"
#include "tests/support/ModuleMessageBoxSkin.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using guitest::sImage;
using platform::ui::sRect;

namespace
{
using guitest::g_gui;

class SkinnedWindow : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(guitest::Ready()); }

    const guitest::CXServer& X() { return *g_gui->x; }

    // A box shown on another thread is answered before its thread is waited for, also when an
    // assertion ends the test early: its close button is pressed until the answer is in. A box that
    // cannot be closed ends the test program (the watchdog then ends its processes) rather than
    // leaving it waiting for the test's time to run out.
    void EndBox(std::future<int>& answer, const std::string& title,
                const std::function<std::pair<int, int>(const sRect& window)>& closeButton)
    {
        if (!answer.valid()) return;
        for (int i = 0; i < 10 && answer.wait_for(0s) != std::future_status::ready; ++i)
        {
            if (const std::optional<sRect> window = X().WaitForWindow(title, 1))
            {
                const auto [x, y] = closeButton(*window);
                X().Click(x, y);
            }
            answer.wait_for(1s);
        }
        if (answer.wait_for(0s) == std::future_status::ready) return;
        std::fprintf(stderr, "the box \"%s\" could not be closed; ending the test program\n", title.c_str());
        std::_Exit(1);
    }

    platform::resource::CResourceModule& Module() { return *g_gui->module; }
    CCustomResourceManager& Manager() { return g_gui->manager; }

    sImage Bitmap(int entry)
    {
        std::vector<char> bytes;
        Module().Read(kResourceTypeBitmap, Manager().GetResourceId(entry), bytes);
        return guitest::DecodeImage(bytes);
    }

    bool Eventually(const std::function<bool(const sImage&)>& check) { return X().Eventually(check); }
};

// The window's pixel at a window point is the bitmap's pixel at a bitmap point.
::testing::AssertionResult Shows(const sImage& shot, const sRect& window, int x, int y, const sImage& bitmap,
                                 int bx, int by)
{
    const uint32_t drawn = shot.At(window.left + x, window.top + y);
    const uint32_t expected = bitmap.At(bx, by);
    if (guitest::SameColour(drawn, expected)) return ::testing::AssertionSuccess();
    char text[128];
    std::snprintf(text, sizeof text, "at (%d, %d): drawn %06X, bitmap (%d, %d) %06X", x, y, drawn, bx, by,
                  expected);
    return ::testing::AssertionFailure() << text;
}

// A point of the bitmap pair where the two images differ (the hover image must be told apart).
std::optional<std::pair<int, int>> Difference(const sImage& a, const sImage& b)
{
    for (int y = 0; y < std::min(a.height, b.height); ++y)
        for (int x = 0; x < std::min(a.width, b.width); ++x)
            if (!guitest::SameColour(a.At(x, y), b.At(x, y))) return std::make_pair(x, y);
    return std::nullopt;
}

} // namespace

TEST_F(SkinnedWindow, LauncherWindowDrawsItsSkinAndFollowsThePointer)
{
    WindowPositionTable table;
    for (const wchar_t* name : LauncherWindowNames())
        table[name] = guitest::LauncherPosition(name);
    // Without links the window opens and waits (no updater): the test is the player.
    guitest::COpenLauncherWindow open(g_gui->backend, &Module(), &Manager(), table, L"VelmoraGuiTest");
    CFWLauncherDialog& dialog = open.Dialog();
    const std::optional<sRect> window = X().WaitForWindow("VelmoraGuiTest", 10);
    ASSERT_TRUE(window);
    const sImage background = Bitmap(kResLauncherBackground);
    EXPECT_EQ(window->Width(), background.width) << "the window takes its background's size";
    EXPECT_EQ(window->Height(), background.height);

    // During a patch: the total bar at 37 %, its fill's columns up to there, the background after.
    dialog.SetProgress(0, 37);
    dialog.SetText(1, L"새 파일을 내려받고 있습니다.");
    const sGUIRect bar = table[L"PROGRESS_TotalProgress"];
    const sImage fill = Bitmap(kResTotalProgressFill);
    const int filled = (bar.right - bar.left) * 37 / 100;
    const int y = (bar.top + bar.bottom) / 2;
    EXPECT_TRUE(Eventually(
        [&](const sImage& shot)
        { return Shows(shot, *window, bar.left + filled - 1, y, fill, filled - 1, y - bar.top); }));
    sImage shot = X().Shot();
    EXPECT_TRUE(Shows(shot, *window, bar.left + 2, y, fill, 2, y - bar.top));
    EXPECT_TRUE(Shows(shot, *window, bar.left + filled + 2, y, background, bar.left + filled + 2, y))
        << "right of the fill the background shows";
    // Where no control is, the background bitmap as it is.
    EXPECT_TRUE(Shows(shot, *window, 5, 240, background, 5, 240));
    EXPECT_TRUE(Shows(shot, *window, background.width - 3, background.height - 3, background,
                      background.width - 3, background.height - 3));

    // A bar that shrinks gives the background back.
    dialog.SetProgress(0, 10);
    EXPECT_TRUE(Eventually(
        [&](const sImage& s)
        { return Shows(s, *window, bar.left + filled - 1, y, background, bar.left + filled - 1, y); }));

    // The hover image under the pointer, the normal one once it leaves.
    const sGUIRect close = table[L"BUTTON_Close"];
    const sImage normal = Bitmap(kResLauncherCloseButton);
    const sImage hover = Bitmap(kResLauncherCloseButton + 1);
    const auto spot = Difference(normal, hover);
    ASSERT_TRUE(spot) << "the close button's hover image differs from its normal one";
    X().Move(window->left + close.left + 3, window->top + close.top + 3);
    EXPECT_TRUE(Eventually(
        [&](const sImage& s)
        {
            return Shows(s, *window, close.left + spot->first, close.top + spot->second, hover, spot->first,
                         spot->second);
        }));
    X().Move(window->left + 5, window->top + 240);
    EXPECT_TRUE(Eventually(
        [&](const sImage& s)
        {
            return Shows(s, *window, close.left + spot->first, close.top + spot->second, normal, spot->first,
                         spot->second);
        }));

    // A click on check box 1 checks it: the accent mark where the box was empty.
    const sGUIRect check = table[L"CHECK_01"];
    const int markX = check.left + 7, markY = check.top + 11;
    EXPECT_TRUE(guitest::SameColour(X().Shot().At(window->left + markX, window->top + markY), 0x39393B));
    X().Click(window->left + check.left + 6, window->top + check.top + 6);
    EXPECT_TRUE(Eventually(
        [&](const sImage& s)
        { return guitest::SameColour(s.At(window->left + markX, window->top + markY), 0x8995FF); }));
    EXPECT_TRUE(dialog.GetCheckBoxCheck(0));

    // The minimise and close buttons are the window's own: close ends the window's loop.
    dialog.CloseLauncher();
    open.Join();
    EXPECT_TRUE(X().WindowGone("VelmoraGuiTest", 5));
}

TEST_F(SkinnedWindow, MessageBoxWidensForLongTextsAndAnswersByButton)
{
    auto skin = std::make_shared<testsupport::CModuleMessageBoxSkin>(Module(), Manager());
    CSkinMessageBox box(g_gui->backend, skin);
    ASSERT_EQ(box.InitializeGUI(), ZP::kResultOk);
    CPositionMap map;
    RegisterMessageBoxNames(map);
    {
        IWindowResourceLoader loader;
        ReadMessageBoxPositions(loader, &Module(), Manager(), map);
    }
    const sGUIRect init = *map.Find(L"Message_InitRect");
    const sGUIRect closeAt = *map.Find(L"BUTTON_Close");
    const sImage closeImage = Bitmap(kResMessageBoxCloseButton);

    const struct
    {
        const wchar_t* text;
        bool widened;
        int press; // 0 left, 1 right, 2 close
        int answer;
    } cases[] = {
        {L"게임이 설치되어 있지 않습니다.", false, 1, 7},
        {L"서버에 연결할 수 없습니다. 네트워크 연결을 확인한 뒤 잠시 후 다시 시도해 주십시오. 문제가 "
         L"계속되면 "
         L"고객센터로 문의해 주십시오.",
         true, 2, 8},
        {L"예", false, 0, 6},
    };
    for (const auto& c : cases)
    {
        box.SetType(platform::ui::kBoxYesNo);
        box.SetText(c.text);
        std::future<int> answer = std::async(std::launch::async, [&] { return box.Show(); });
        testsupport::OnScopeExit closeFirst(
            [&]
            {
                EndBox(answer, "Caution",
                       [&](const sRect& w)
                       {
                           const int d = w.Width() - (init.right - init.left);
                           return std::pair{w.left + closeAt.left + d + 8, w.top + closeAt.top + 8};
                       });
            });
        const std::optional<sRect> window = X().WaitForWindow("Caution", 10);
        ASSERT_TRUE(window) << "no box for " << platform::text::WideToUtf8(c.text);
        const int d = window->Width() - (init.right - init.left);
        EXPECT_EQ(d > 0, c.widened) << "width " << window->Width();
        EXPECT_GE(d, 0) << "a box never narrows";
        // The close button moved right by as much as the box widened.
        EXPECT_TRUE(Eventually(
            [&](const sImage& s)
            { return Shows(s, *window, closeAt.left + d + 10, closeAt.top + 10, closeImage, 10, 10); }));
        const sGUIRect at =
            c.press == 2 ? closeAt : *map.Find(c.press == 0 ? L"Message_Button01" : L"Message_Button02");
        X().Click(window->left + at.left + d + 8, window->top + at.top + 8);
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
        EXPECT_TRUE(X().WindowGone("Caution", 5));
    }
}

TEST_F(SkinnedWindow, InstallDialogDrawsItsSkinAndAgrees)
{
    CInstallDialog dialog(g_gui->backend, nullptr);
    dialog.SetSkin(&Module(), &Manager());
    testsupport::TempDir dir;
    dialog.SetInstallFolder(dir.Path() + L"/Games");
    dialog.SetRequiredBytes(1u << 30);
    std::future<int> answer = std::async(std::launch::async, [&] { return dialog.DoModal(); });
    testsupport::OnScopeExit closeFirst(
        [&]
        {
            if (answer.valid()) dialog.Window().PostClose();
        });
    // The title comes from the skin's template once the dialog opens.
    for (int i = 0; i < 100 && dialog.Window().GetTitle().empty(); ++i)
        std::this_thread::sleep_for(50ms);
    const std::optional<sRect> window =
        X().WaitForWindow(platform::text::WideToUtf8(dialog.Window().GetTitle()), 10);
    ASSERT_TRUE(window);
    const sImage background = Bitmap(kResInstallBackground);
    EXPECT_EQ(window->Width(), background.width);
    EXPECT_EQ(window->Height(), background.height);

    IWindowResourceLoader loader;
    CPositionMap map;
    RegisterInstallDialogNames(map);
    ReadInstallDialogPositions(loader, &Module(), Manager(), map);
    const sGUIRect agree = *map.Find(L"BUTTON_Agree");
    const sImage agreeImage = Bitmap(kResInstallAgreeButton);
    EXPECT_TRUE(Eventually(
        [&](const sImage& s)
        {
            return Shows(s, *window, agree.left + 12, agree.top + 12, agreeImage, 12, 12) &&
                   Shows(s, *window, 3, background.height / 2, background, 3, background.height / 2);
        }));
    X().Click(window->left + agree.left + 12, window->top + agree.top + 12);
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answer.get(), kInstallAgreed);
}

// ShowLauncher(true) brings the window forward, over a window that covered it, with the keyboard.
TEST_F(SkinnedWindow, ShowLauncherBringsTheWindowForward)
{
    WindowPositionTable table;
    for (const wchar_t* name : LauncherWindowNames())
        table[name] = guitest::LauncherPosition(name);
    guitest::COpenLauncherWindow open(g_gui->backend, &Module(), &Manager(), table, L"VelmoraGuiTest");
    CFWLauncherDialog& dialog = open.Dialog();
    const std::optional<sRect> window = X().WaitForWindow("VelmoraGuiTest", 10);
    ASSERT_TRUE(window);

    platform::ui::CWindow cover(g_gui->backend);
    cover.SetTitle(L"Cover");
    cover.SetRect(sRect{0, 0, window->Width() + 40, window->Height() + 40});
    ASSERT_TRUE(X().WaitForWindow("Cover", 10));
    X().Focus("Cover");
    auto onTop = [&] { return !X().Stacking().empty() && X().Stacking().front() == "VelmoraGuiTest"; };
    ASSERT_FALSE(onTop());
    dialog.ShowLauncher(true);
    for (int i = 0; i < 50 && !onTop(); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(onTop());
    EXPECT_EQ(X().FocusedTitle(), "VelmoraGuiTest");
}

// The transfer figures appear in the skin's slot for them; a skin that places no slot draws the
// window exactly as before, figures or not.
TEST_F(SkinnedWindow, TransferFiguresShowInTheirSlotOnlyWhereTheSkinPlacesOne)
{
    const sImage background = Bitmap(kResLauncherBackground);
    const wchar_t* const figures = L"12.4 MB / 20.0 MB · 512 KB/초 · 15초 남음";
    for (const bool placed : {true, false})
    {
        SCOPED_TRACE(placed ? "slot placed" : "no slot");
        WindowPositionTable table;
        for (const wchar_t* name : LauncherWindowNames())
            table[name] = guitest::LauncherPosition(name);
        const sGUIRect slot = table[kTransferTextPosition];
        ASSERT_GT(slot.right - slot.left, 0) << "the shipped skin places the slot";
        // An older skin: the name is registered, so it reads as an empty rectangle.
        if (!placed) table[kTransferTextPosition] = sGUIRect{};
        guitest::COpenLauncherWindow open(g_gui->backend, &Module(), &Manager(), table, L"VelmoraGuiTest");
        CFWLauncherDialog& dialog = open.Dialog();
        const std::optional<sRect> window = X().WaitForWindow("VelmoraGuiTest", 10);
        ASSERT_TRUE(window);
        auto slotDrawn = [&](const sImage& shot)
        {
            for (int y = slot.top; y < slot.bottom; ++y)
                for (int x = slot.left; x < slot.right; ++x)
                    if (!guitest::SameColour(shot.At(window->left + x, window->top + y), background.At(x, y)))
                        return true;
            return false;
        };
        EXPECT_TRUE(Eventually([&](const sImage& shot) { return !slotDrawn(shot); })) << "empty at first";
        const sImage before = X().Shot();

        dialog.SetTransferText(figures);
        if (placed)
        {
            EXPECT_TRUE(Eventually(slotDrawn)) << "the figures are drawn in their slot";
            const std::optional<platform::ui::sControl> text = dialog.Window().GetControl(kIdTransferText);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text, figures);
        }
        else
        {
            EXPECT_FALSE(dialog.Window().HasControl(kIdTransferText));
            // Give a redraw the time it would take, then compare the whole window.
            std::this_thread::sleep_for(300ms);
            const sImage after = X().Shot();
            for (int y = 0; y < window->Height(); ++y)
                for (int x = 0; x < window->Width(); ++x)
                    ASSERT_TRUE(guitest::SameColour(after.At(window->left + x, window->top + y),
                                                    before.At(window->left + x, window->top + y)))
                        << "changed at (" << x << ", " << y << ")";
        }
        dialog.CloseLauncher();
        open.Join();
        EXPECT_TRUE(X().WindowGone("VelmoraGuiTest", 5));
    }
}
