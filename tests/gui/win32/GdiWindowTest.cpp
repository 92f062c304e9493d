// The GDI windows on a desktop of their own (Wine on a private Xvfb, started by the test's command):
// the launcher window, the skinned message box and the install dialog drawn from the shipped skin,
// photographed from the screen and compared pixel by pixel with the skin's bitmaps, and driven with
// the pointer and the keyboard. One file (about 620 lines): the windows share one desktop and one
// fixture that starts the back end once.
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/gui/InstallDialog.h"
#include "launcher/gui/PositionMap.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/SkinMessageBox.h"
#include "launcher/gui/WindowPositions.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "platform/resource/ResourceModule.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/DrawnBackend.h"
#include "platform/win32/Win32.h"
#include "platform/win32/ui/GdiBackend.h"
#include "platform/win32/ui/SkinImage.h"
#include "tests/gui/OpenLauncherWindow.h"
#include "tests/support/ModuleMessageBoxSkin.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/TempDir.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <future>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using platform::ui::gdi::sPixels;

namespace
{
// What the screen shows of one window, in window coordinates, as 0xRRGGBB.
struct sShot
{
    RECT window{};
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const
    {
        const int width = window.right - window.left;
        if (x < 0 || y < 0 || x >= width || y >= window.bottom - window.top) return 0xFF000000u;
        return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu;
    }
};

// The screen under the window, copied from the desktop's own device context: what a player sees.
sShot Shoot(HWND window)
{
    sShot shot;
    ::GetWindowRect(window, &shot.window);
    const int width = shot.window.right - shot.window.left, height = shot.window.bottom - shot.window.top;
    if (width <= 0 || height <= 0) return shot;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, dib);
    ::BitBlt(memory, 0, 0, width, height, screen, shot.window.left, shot.window.top, SRCCOPY);
    ::GdiFlush();
    shot.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(width) * height);
    ::SelectObject(memory, old);
    ::DeleteObject(dib);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return shot;
}

bool SameColour(uint32_t a, uint32_t b)
{
    if ((a | b) & 0xFF000000u) return false;
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
    return true;
}

// The window's pixel at a window point is the bitmap's pixel at a bitmap point.
::testing::AssertionResult Shows(const sShot& shot, int x, int y, const sPixels& bitmap, int bx, int by)
{
    const uint32_t drawn = shot.At(x, y);
    const uint32_t expected = bitmap.At(bx, by) & 0xFFFFFFu;
    if (SameColour(drawn, expected)) return ::testing::AssertionSuccess();
    char text[128];
    std::snprintf(text, sizeof text, "at (%d, %d): drawn %06X, bitmap (%d, %d) %06X", x, y, drawn, bx, by,
                  expected);
    return ::testing::AssertionFailure() << text;
}

HWND WaitForWindow(const wchar_t* title, std::chrono::seconds timeout)
{
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;)
    {
        HWND window = ::FindWindowW(nullptr, title);
        if (window && ::IsWindowVisible(window)) return window;
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

bool WindowGone(const wchar_t* title, std::chrono::seconds timeout)
{
    for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;)
    {
        if (!::FindWindowW(nullptr, title)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void MoveTo(HWND window, int x, int y)
{
    RECT at{};
    ::GetWindowRect(window, &at);
    ::SetCursorPos(at.left + x, at.top + y);
}

// A press and release of the left button at a window point, as the system's input queue takes it.
void Click(HWND window, int x, int y)
{
    MoveTo(window, x, y);
    std::this_thread::sleep_for(100ms);
    INPUT press[2] = {};
    press[0].type = press[1].type = INPUT_MOUSE;
    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, press, sizeof(INPUT));
}

// Key presses in the window, which is brought to the front first as a click on it would.
void PressKeys(HWND window, std::initializer_list<WORD> keys)
{
    ::SetForegroundWindow(window);
    std::this_thread::sleep_for(100ms);
    for (WORD key : keys)
    {
        INPUT press[2] = {};
        press[0].type = press[1].type = INPUT_KEYBOARD;
        press[0].ki.wVk = press[1].ki.wVk = key;
        press[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, press, sizeof(INPUT));
        std::this_thread::sleep_for(80ms);
    }
}

// A point where the two images differ (the hover image must be told apart).
std::optional<std::pair<int, int>> Difference(const sPixels& a, const sPixels& b)
{
    for (int y = 0; y < std::min(a.height, b.height); ++y)
        for (int x = 0; x < std::min(a.width, b.width); ++x)
            if (!SameColour(a.At(x, y) & 0xFFFFFF, b.At(x, y) & 0xFFFFFF)) return std::make_pair(x, y);
    return std::nullopt;
}

class GdiWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        s_backend = platform::ui::CreateGdiBackend(&error);
        s_error = error;
        s_module = platform::resource::CResourceModule::Open(
            platform::text::Utf8ToWide(testsupport::BinaryDir() + "/FWLDRS.dll"));
        FillDefaultResourceIds(s_manager);
    }
    static void TearDownTestSuite()
    {
        s_backend.reset();
        s_module.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_backend) << "no window (" << s_error << "): run under xvfb-run";
        ASSERT_TRUE(s_module) << "no resource module beside the programs";
    }

    sPixels Bitmap(int entry)
    {
        std::vector<char> bytes;
        s_module->Read(kResourceTypeBitmap, s_manager.GetResourceId(entry), bytes);
        return platform::ui::gdi::DecodeSkinImage(bytes).value_or(sPixels{});
    }

    // Shots until the check holds (drawing follows a change by a message or two).
    static bool Eventually(HWND window, const std::function<bool(const sShot&)>& check)
    {
        for (int i = 0; i < 50; ++i)
        {
            if (check(Shoot(window))) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    static inline std::shared_ptr<platform::ui::IWindowBackend> s_backend;
    static inline std::string s_error;
    static inline std::unique_ptr<platform::resource::CResourceModule> s_module;
    static inline CCustomResourceManager s_manager;
};

sGUIRect LauncherPosition(platform::resource::CResourceModule& module, CCustomResourceManager& manager,
                          const wchar_t* name)
{
    IWindowResourceLoader loader;
    CPositionMap map;
    RegisterLauncherWindowNames(map);
    ReadLauncherWindowPositions(loader, &module, manager, map);
    return map.Find(name).value_or(sGUIRect{});
}

} // namespace

TEST_F(GdiWindow, LauncherWindowDrawsItsSkinAndFollowsThePointer)
{
    WindowPositionTable table;
    for (const wchar_t* name : LauncherWindowNames())
        table[name] = LauncherPosition(*s_module, s_manager, name);
    // Without links the window opens and waits (no updater): the test is the player.
    guitest::COpenLauncherWindow open(s_backend, s_module.get(), &s_manager, table, L"VelmoraGuiTest");
    CFWLauncherDialog& dialog = open.Dialog();
    HWND window = WaitForWindow(L"VelmoraGuiTest", 10s);
    ASSERT_TRUE(window);
    const sPixels background = Bitmap(kResLauncherBackground);
    ASSERT_GT(background.width, 0);
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, background.width) << "the window takes its background's size";
    EXPECT_EQ(client.bottom, background.height);

    // During a patch: the total bar at 37 %, its fill's columns up to there, the background after.
    dialog.SetProgress(0, 37);
    dialog.SetText(1, L"Downloading new files.");
    const sGUIRect bar = table[L"PROGRESS_TotalProgress"];
    const sPixels fill = Bitmap(kResTotalProgressFill);
    const int filled = (bar.right - bar.left) * 37 / 100;
    const int y = (bar.top + bar.bottom) / 2;
    EXPECT_TRUE(Eventually(window, [&](const sShot& s)
                           { return Shows(s, bar.left + filled - 1, y, fill, filled - 1, y - bar.top); }));
    sShot shot = Shoot(window);
    EXPECT_TRUE(Shows(shot, bar.left + 2, y, fill, 2, y - bar.top));
    EXPECT_TRUE(Shows(shot, bar.left + filled + 2, y, background, bar.left + filled + 2, y))
        << "right of the fill the background shows";
    // Where no control is, the background bitmap as it is, unscaled.
    EXPECT_TRUE(Shows(shot, 5, 240, background, 5, 240));
    EXPECT_TRUE(Shows(shot, background.width - 3, background.height - 3, background, background.width - 3,
                      background.height - 3));

    // The status line is written in its style's colour (DrawTextW) where the background showed.
    const std::optional<platform::ui::sControl> status =
        dialog.Window().GetControl(dialog.Window().FindControl(platform::ui::eControlRole::StatusText));
    ASSERT_TRUE(status);
    auto written = [&](const sShot& s)
    {
        const platform::ui::sRect& r = status->rect;
        for (int ty = r.top; ty < r.bottom; ++ty)
            for (int tx = r.left; tx < std::min(r.right, r.left + 120); ++tx)
                if (SameColour(s.At(tx, ty), status->style.colour)) return true;
        return false;
    };
    EXPECT_TRUE(Eventually(window, written));
    dialog.SetText(1, L"");
    EXPECT_TRUE(Eventually(window, [&](const sShot& s) { return !written(s); }))
        << "an empty text leaves no trace";

    // A bar that shrinks gives the background back.
    dialog.SetProgress(0, 10);
    EXPECT_TRUE(
        Eventually(window, [&](const sShot& s)
                   { return Shows(s, bar.left + filled - 1, y, background, bar.left + filled - 1, y); }));

    // The hover image under the pointer, the normal one once it leaves.
    const sGUIRect close = table[L"BUTTON_Close"];
    const sPixels normal = Bitmap(kResLauncherCloseButton);
    const sPixels hover = Bitmap(kResLauncherCloseButton + 1);
    const auto spot = Difference(normal, hover);
    ASSERT_TRUE(spot) << "the close button's hover image differs from its normal one";
    MoveTo(window, close.left + 3, close.top + 3);
    EXPECT_TRUE(Eventually(window,
                           [&](const sShot& s) {
                               return Shows(s, close.left + spot->first, close.top + spot->second, hover,
                                            spot->first, spot->second);
                           }));
    MoveTo(window, 5, 240);
    EXPECT_TRUE(Eventually(window,
                           [&](const sShot& s) {
                               return Shows(s, close.left + spot->first, close.top + spot->second, normal,
                                            spot->first, spot->second);
                           }));

    // A click on check box 1 checks it: the accent mark where the box was empty.
    const sGUIRect check = table[L"CHECK_01"];
    const int markX = check.left + 7, markY = check.top + 11;
    EXPECT_TRUE(SameColour(Shoot(window).At(markX, markY), 0x39393B));
    Click(window, check.left + 6, check.top + 6);
    EXPECT_TRUE(Eventually(window, [&](const sShot& s) { return SameColour(s.At(markX, markY), 0x8995FF); }));
    EXPECT_TRUE(dialog.GetCheckBoxCheck(0));

    // Dragging the background moves the window by as much as the pointer moved.
    RECT before{};
    ::GetWindowRect(window, &before);
    MoveTo(window, 5, 240);
    std::this_thread::sleep_for(100ms);
    INPUT press{};
    press.type = INPUT_MOUSE;
    press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    ::SendInput(1, &press, sizeof press);
    std::this_thread::sleep_for(200ms);
    for (int step = 1; step <= 5; ++step)
    {
        ::SetCursorPos(before.left + 5 + step * 8, before.top + 240 + step * 6);
        std::this_thread::sleep_for(50ms);
    }
    press.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &press, sizeof press);
    RECT after{};
    for (int i = 0; i < 50; ++i)
    {
        std::this_thread::sleep_for(100ms);
        ::GetWindowRect(window, &after);
        if (after.left != before.left) break;
    }
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 30);

    dialog.CloseLauncher();
    open.Join();
    EXPECT_TRUE(WindowGone(L"VelmoraGuiTest", 5s));
}

TEST_F(GdiWindow, MessageBoxDrawsItsFrameAndAnswersByButton)
{
    auto skin = std::make_shared<testsupport::CModuleMessageBoxSkin>(*s_module, s_manager);
    CSkinMessageBox box(s_backend, skin);
    ASSERT_EQ(box.InitializeGUI(), ZP::kResultOk);
    CPositionMap map;
    RegisterMessageBoxNames(map);
    {
        IWindowResourceLoader loader;
        ReadMessageBoxPositions(loader, s_module.get(), s_manager, map);
    }
    const sGUIRect init = *map.Find(L"Message_InitRect");
    const sGUIRect closeAt = *map.Find(L"BUTTON_Close");
    const sPixels closeImage = Bitmap(kResMessageBoxCloseButton);

    const struct
    {
        const wchar_t* text;
        int press; // 0 left, 1 right, 2 close
        int answer;
    } cases[] = {
        {L"The game is not installed.", 1, 7},
        {L"The server cannot be reached. Check the network connection and try again in a while; if the "
         L"problem stays, ask the help desk.",
         2, 8},
        {L"Yes", 0, 6},
    };
    for (const auto& c : cases)
    {
        box.SetType(platform::ui::kBoxYesNo);
        box.SetText(c.text);
        std::future<int> answer = std::async(std::launch::async, [&] { return box.Show(); });
        HWND window = WaitForWindow(L"Caution", 10s);
        ASSERT_TRUE(window) << "no box for " << platform::text::WideToUtf8(c.text);
        RECT client{};
        ::GetClientRect(window, &client);
        const int d = client.right - (init.right - init.left);
        EXPECT_GE(d, 0) << "a box never narrows";
        // The close button moved right by as much as the box widened.
        EXPECT_TRUE(
            Eventually(window, [&](const sShot& s)
                       { return Shows(s, closeAt.left + d + 10, closeAt.top + 10, closeImage, 10, 10); }));
        const sGUIRect at =
            c.press == 2 ? closeAt : *map.Find(c.press == 0 ? L"Message_Button01" : L"Message_Button02");
        Click(window, at.left + d + 8, at.top + 8);
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
        EXPECT_TRUE(WindowGone(L"Caution", 5s));
    }
}

// The keyboard in the launcher window: Tab marks the close button, Tab on to check box 3 and Space
// check it, Escape does nothing under the close lock and closes without it; ShowLauncher(true)
// brings the window to the front.
TEST_F(GdiWindow, LauncherWindowTakesTabSpaceAndEscape)
{
    WindowPositionTable table;
    for (const wchar_t* name : LauncherWindowNames())
        table[name] = LauncherPosition(*s_module, s_manager, name);
    guitest::COpenLauncherWindow open(s_backend, s_module.get(), &s_manager, table, L"VelmoraKeyTest");
    CFWLauncherDialog& dialog = open.Dialog();
    HWND window = WaitForWindow(L"VelmoraKeyTest", 10s);
    ASSERT_TRUE(window);

    // The game start button is disabled: the first mark is inside the close button's edge.
    const sGUIRect close = table[L"BUTTON_Close"];
    const int markX = close.left + platform::ui::kFocusMarkInset,
              markY = close.top + platform::ui::kFocusMarkInset;
    EXPECT_FALSE(SameColour(Shoot(window).At(markX, markY), platform::ui::kButtonFocusMarkColour));
    PressKeys(window, {VK_TAB});
    EXPECT_TRUE(Eventually(window, [&](const sShot& s)
                           { return SameColour(s.At(markX, markY), platform::ui::kButtonFocusMarkColour); }));
    PressKeys(window, {VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_SPACE});
    for (int i = 0; i < 50 && !dialog.GetCheckBoxCheck(2); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(dialog.GetCheckBoxCheck(2));
    EXPECT_FALSE(dialog.GetCheckBoxCheck(1));

    // ShowLauncher(true) brings the window back to the front over another window that took it.
    platform::ui::CWindow cover(s_backend);
    cover.SetTitle(L"Cover");
    cover.SetRect(platform::ui::sRect{0, 0, 200, 100});
    HWND coverWindow = WaitForWindow(L"Cover", 10s);
    ASSERT_TRUE(coverWindow);
    ::SetForegroundWindow(coverWindow);
    for (int i = 0; i < 50 && ::GetForegroundWindow() != coverWindow; ++i)
        std::this_thread::sleep_for(100ms);
    dialog.ShowLauncher(true);
    for (int i = 0; i < 50 && ::GetForegroundWindow() != window; ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(::GetForegroundWindow(), window);

    dialog.SetCloseLock(1);
    PressKeys(window, {VK_ESCAPE});
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(dialog.Window().IsClosed());
    dialog.SetCloseLock(0);
    PressKeys(window, {VK_ESCAPE});
    EXPECT_TRUE(WindowGone(L"VelmoraKeyTest", 5s));
    open.Join();
}

// A box takes Enter as its first button, Escape as its close answer, Tab and Space reach the second.
TEST_F(GdiWindow, MessageBoxAnswersByKey)
{
    auto skin = std::make_shared<testsupport::CModuleMessageBoxSkin>(*s_module, s_manager);
    CSkinMessageBox box(s_backend, skin);
    ASSERT_EQ(box.InitializeGUI(), ZP::kResultOk);
    const struct
    {
        std::initializer_list<WORD> keys;
        int answer;
    } cases[] = {
        {{VK_RETURN}, platform::ui::kAnswerYes},
        {{VK_ESCAPE}, platform::ui::kAnswerClosed},
        {{VK_TAB, VK_TAB, VK_SPACE}, platform::ui::kAnswerNo},
    };
    for (const auto& c : cases)
    {
        box.SetType(platform::ui::kBoxYesNo);
        box.SetText(L"Answered by key.");
        std::future<int> answer = std::async(std::launch::async, [&] { return box.Show(); });
        HWND window = WaitForWindow(L"Caution", 10s);
        ASSERT_TRUE(window);
        PressKeys(window, c.keys);
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
        EXPECT_TRUE(WindowGone(L"Caution", 5s));
    }
}

TEST_F(GdiWindow, InstallDialogDrawsItsSkinWithItsFieldsAndAgrees)
{
    CInstallDialog dialog(s_backend, nullptr);
    dialog.SetSkin(s_module.get(), &s_manager);
    testsupport::TempDir dir;
    dialog.SetInstallFolder(dir.Path() + L"/Games");
    dialog.SetRequiredBytes(1u << 30);
    std::future<int> answer = std::async(std::launch::async, [&] { return dialog.DoModal(); });
    // The title comes from the skin's template once the dialog opens.
    for (int i = 0; i < 100 && dialog.Window().GetTitle().empty(); ++i)
        std::this_thread::sleep_for(50ms);
    const std::wstring title = dialog.Window().GetTitle();
    HWND window = WaitForWindow(title.c_str(), 10s);
    ASSERT_TRUE(window);
    const sPixels background = Bitmap(kResInstallBackground);
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, background.width);
    EXPECT_EQ(client.bottom, background.height);

    IWindowResourceLoader loader;
    CPositionMap map;
    RegisterInstallDialogNames(map);
    ReadInstallDialogPositions(loader, s_module.get(), s_manager, map);

    // The folder field and the terms are the system's edit controls, holding the model's texts; the
    // folder field keeps to its slot, so the space texts below it show.
    const sGUIRect slot = *map.Find(L"TXT_InstallFolder");
    int edits = 0;
    bool folderShown = false;
    for (HWND child = ::FindWindowExW(window, nullptr, L"EDIT", nullptr); child;
         child = ::FindWindowExW(window, child, L"EDIT", nullptr))
    {
        ++edits;
        wchar_t text[512] = {};
        ::GetWindowTextW(child, text, 512);
        if (std::wstring(text).find(L"Games") == std::wstring::npos) continue;
        folderShown = true;
        RECT field{};
        ::GetWindowRect(child, &field);
        EXPECT_LE(field.bottom - field.top, slot.bottom - slot.top);
    }
    EXPECT_GE(edits, 1);
    EXPECT_TRUE(folderShown) << "the install folder is in one of the edit controls";
    const sGUIRect agree = *map.Find(L"BUTTON_Agree");
    const sPixels agreeImage = Bitmap(kResInstallAgreeButton);
    EXPECT_TRUE(Eventually(window,
                           [&](const sShot& s)
                           {
                               return Shows(s, agree.left + 12, agree.top + 12, agreeImage, 12, 12) &&
                                      Shows(s, 3, background.height / 2, background, 3,
                                            background.height / 2);
                           }));
    Click(window, agree.left + 12, agree.top + 12);
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(answer.get(), kInstallAgreed);
    EXPECT_TRUE(WindowGone(title.c_str(), 5s));
}

// A skin without one of the dialog's images leaves a dialog with no button: it is shown all the same
// and ends with the cancel answer on Escape and on its window's close.
TEST_F(GdiWindow, InstallDialogWithoutItsImagesClosesOnEscapeAndItsWindowsClose)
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
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCustomResourceManager lacking;
        FillDefaultResourceIds(lacking);
        lacking.SetResourceId(c.missingEntry, 999999);
        CFernwayLauncherInstallDialog dialog(s_backend, nullptr);
        dialog.SetSkin(s_module.get(), &lacking);
        testsupport::TempDir dir;
        dialog.SetInstallFolder(dir.Path());
        std::future<int> answer = std::async(std::launch::async, [&] { return dialog.DoModal(); });
        testsupport::OnScopeExit closeFirst(
            [&]
            {
                if (answer.valid()) dialog.Window().PostClose();
            });
        for (int i = 0; i < 100 && dialog.Window().GetTitle().empty(); ++i)
            std::this_thread::sleep_for(50ms);
        const std::wstring title = dialog.Window().GetTitle();
        HWND window = WaitForWindow(title.c_str(), 10s);
        ASSERT_TRUE(window) << "the dialog is shown so that it can be closed";
        if (c.escape)
        {
            ::SetForegroundWindow(window);
            std::this_thread::sleep_for(100ms);
            INPUT key[2] = {};
            key[0].type = key[1].type = INPUT_KEYBOARD;
            key[0].ki.wVk = key[1].ki.wVk = VK_ESCAPE;
            key[1].ki.dwFlags = KEYEVENTF_KEYUP;
            ::SendInput(2, key, sizeof(INPUT));
        }
        else
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), kInstallLeft);
        EXPECT_TRUE(WindowGone(title.c_str(), 5s));
    }
}

namespace
{
// The shell's answer names the folder as the system spells it: compared by the full path, case aside.
std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH] = {};
    const std::wstring native = platform::win32::WidePath(path);
    if (!::GetFullPathNameW(native.c_str(), MAX_PATH, full, nullptr)) return native;
    std::wstring result = full;
    while (result.size() > 3 && result.back() == L'\\')
        result.pop_back();
    for (wchar_t& c : result)
        c = static_cast<wchar_t>(::towlower(c));
    return result;
}

// The name of the folder the dialog's tree has selected: the shell moves there from the desktop
// some time after the dialog shows, later on a loaded machine.
std::wstring SelectedFolderName(HWND dialog)
{
    HWND tree = nullptr;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM found) -> BOOL
        {
            wchar_t name[64] = {};
            ::GetClassNameW(child, name, 64);
            if (std::wstring(name) != L"SysTreeView32") return TRUE;
            *reinterpret_cast<HWND*>(found) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&tree));
    if (!tree) return {};
    auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!item) return {};
    wchar_t text[MAX_PATH] = {};
    TVITEMW info{};
    info.mask = TVIF_TEXT;
    info.hItem = item;
    info.pszText = text;
    info.cchTextMax = MAX_PATH;
    if (!::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return {};
    std::wstring name = text;
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(::towlower(c));
    return name;
}
} // namespace

TEST_F(GdiWindow, FolderPickerStartsAtTheGivenFolderAndAnswersIt)
{
    testsupport::TempDir dir;
    const std::wstring folder = dir.Path() + L"/Games";
    ASSERT_TRUE(::CreateDirectoryW(platform::win32::WidePath(folder).c_str(), nullptr));
    // With a description the classic dialog shows it in its status line; without, the newer dialog.
    for (const bool describe : {true, false})
    {
        platform::ui::sFolderRequest request;
        request.title = L"Install folder";
        request.initialFolder = folder;
        std::atomic<int> described{0};
        if (describe)
            request.describe = [&](const std::wstring&)
            {
                ++described;
                return std::wstring(L"1 GiB free");
            };
        std::future<std::wstring> chosen =
            std::async(std::launch::async, [&] { return s_backend->PickFolder(nullptr, request); });
        // The shell's dialog, by the class of the system's dialogs, accepted as the player would.
        HWND dialog = nullptr;
        for (int i = 0; i < 100 && !dialog; ++i)
        {
            std::this_thread::sleep_for(100ms);
            dialog = ::FindWindowW(L"#32770", nullptr);
        }
        ASSERT_TRUE(dialog) << "no folder dialog (describe " << describe << ")";
        for (int i = 0; i < 200 && SelectedFolderName(dialog) != L"games"; ++i)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(200ms);
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        ASSERT_EQ(chosen.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(FullPath(chosen.get()), FullPath(folder)) << "describe " << describe;
        if (describe)
        {
            EXPECT_GT(described.load(), 0) << "the selection was described";
        }
    }
}

TEST_F(GdiWindow, MessageWithoutSkinIsTheSystemBoxAndAnswersByItsButtons)
{
    const struct
    {
        unsigned type;
        UINT message;
        WPARAM button;
        int answer;
    } cases[] = {
        {platform::ui::kBoxYesNo, WM_COMMAND, IDYES, platform::ui::kAnswerYes},
        {platform::ui::kBoxRetryCancel, WM_COMMAND, IDRETRY, platform::ui::kAnswerRetry},
        {platform::ui::kBoxOkCancel, WM_CLOSE, 0, platform::ui::kAnswerCancel},
        {platform::ui::kBoxOk, WM_COMMAND, IDOK, platform::ui::kAnswerOk},
    };
    for (const auto& c : cases)
    {
        platform::ui::sMessageRequest request;
        request.text = L"The game is not installed.";
        request.caption = L"VelmoraPlainBox";
        request.type = c.type;
        std::future<int> answer =
            std::async(std::launch::async, [&] { return s_backend->AnswerMessage(nullptr, request); });
        HWND box = WaitForWindow(L"VelmoraPlainBox", 10s);
        ASSERT_TRUE(box) << "type " << c.type;
        ::PostMessageW(box, c.message, c.button, 0);
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << "type " << c.type;
        EXPECT_EQ(answer.get(), c.answer) << "type " << c.type;
        EXPECT_TRUE(WindowGone(L"VelmoraPlainBox", 5s));
    }
}
