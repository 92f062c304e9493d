// The drawn windows driven by the keyboard alone on the private X server: Enter, Escape, Tab and
// Space in the launcher window, the skinned message box and the install dialog, and the focus mark
// that Tab draws.
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/gui/InstallDialog.h"
#include "launcher/gui/LauncherWindowLinks.h"
#include "launcher/gui/PositionMap.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/SkinMessageBox.h"
#include "launcher/gui/WindowPositions.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "platform/text/TextCodec.h"
#include "platform/ui/DrawnBackend.h"
#include "tests/gui/GuiEnvironment.h"
#include "tests/gui/OpenLauncherWindow.h"
#include "tests/support/ModuleMessageBoxSkin.h"
#include "tests/support/ScopedValue.h"
#include "tests/support/TempDir.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using guitest::g_gui;
using guitest::sImage;
using platform::ui::sRect;

namespace
{
constexpr const char* kTitle = "VelmoraKeyTest";

// The rest of the launcher as far as the keys reach it: the game start is counted.
class CCountingLinks : public ILauncherWindowLinks
{
public:
    bool HasUpdater() override { return true; }
    int StartUpdater() override { return ZP::kResultOk; }
    void StopUpdater() override {}
    void ClearPatchSystemWindow() override {}
    int DoApplication() override { return ++applications, ZP::kResultOk; }
    int DoOption(uint16_t, bool) override { return ZP::kResultOk; }
    std::wstring GetOwnVersion() override { return L"0.11"; }

    std::atomic<int> applications{0};
};

class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(guitest::Ready()); }

    const guitest::CXServer& X() { return *g_gui->x; }

    // Shots until the check holds (drawing follows a change by a frame or two).
    bool Eventually(const std::function<bool(const sImage&)>& check)
    {
        for (int i = 0; i < 50; ++i)
        {
            if (check(X().Shot())) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    static bool Until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
};

// The focus mark's first dot is at the top-left corner of its frame: inside a button's edge, just
// left of a check box's label.
bool MarkedAt(const sImage& shot, const sRect& window, const sGUIRect& control, bool button)
{
    const int x = control.left + (button ? platform::ui::kFocusMarkInset : 15);
    const int y = control.top + (button ? platform::ui::kFocusMarkInset : 0);
    return guitest::SameColour(shot.At(window.left + x, window.top + y),
                               button ? platform::ui::kButtonFocusMarkColour
                                      : platform::ui::kFocusMarkColour);
}

} // namespace

// Enter presses the game start button only once it is enabled, Escape is refused while the close
// lock is set, Tab walks the enabled buttons and check boxes with a visible mark and Space presses
// the marked one (check box 3, which is written to the settings file).
TEST_F(Keyboard, LauncherWindowStartsClosesAndChecksFromTheKeyboard)
{
    WindowPositionTable table;
    for (const wchar_t* name : LauncherWindowNames())
        table[name] = guitest::LauncherPosition(name);
    CCountingLinks links;
    guitest::COpenLauncherWindow open(g_gui->backend, g_gui->module.get(), &g_gui->manager, table,
                                      platform::text::Utf8ToWide(kTitle), &links);
    CFWLauncherDialog& dialog = open.Dialog();
    const std::optional<sRect> window = X().WaitForWindow(kTitle, 10);
    ASSERT_TRUE(window);

    // The game start button is disabled until the updater has finished.
    X().Keys(kTitle, "Return");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(links.applications.load(), 0);
    EXPECT_FALSE(dialog.Window().IsClosed());

    // No mark before the first Tab: the window looks as it always did.
    const sGUIRect close = table[L"BUTTON_Close"];
    const sGUIRect minimise = table[L"BUTTON_Minimize"];
    const sGUIRect check3 = table[L"CHECK_03"];
    EXPECT_FALSE(MarkedAt(X().Shot(), *window, close, true));
    // The first enabled control in the window's order is the close button.
    X().Keys(kTitle, "Tab");
    EXPECT_TRUE(Eventually([&](const sImage& s) { return MarkedAt(s, *window, close, true); }));
    // Past the minimise button and check boxes 1 and 2 to check box 3, and back and forth once.
    X().Keys(kTitle, "Tab Tab Tab Tab shift+Tab Tab");
    EXPECT_TRUE(
        Eventually([&](const sImage& s)
                   { return MarkedAt(s, *window, check3, false) && !MarkedAt(s, *window, close, true); }));
    EXPECT_FALSE(MarkedAt(X().Shot(), *window, minimise, true)) << "one mark at a time";
    X().Keys(kTitle, "space");
    EXPECT_TRUE(Until([&] { return dialog.GetCheckBoxCheck(2); }));
    EXPECT_TRUE(Eventually(
        [&](const sImage& s)
        {
            return guitest::SameColour(s.At(window->left + check3.left + 7, window->top + check3.top + 11),
                                       platform::ui::kCheckBox.accent);
        }));
    EXPECT_EQ(open.Folder().ReadFile(L"Setting"), std::string(1, '\1'));
    // Unchecked again, or the end of the updater run would start the game without a key.
    X().Keys(kTitle, "space");
    EXPECT_TRUE(Until([&] { return !dialog.GetCheckBoxCheck(2); }));

    // Escape goes the close button's way: while the lock is set nothing closes.
    dialog.SetCloseLock(1);
    X().Keys(kTitle, "Escape");
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(dialog.Window().IsClosed());
    dialog.SetCloseLock(0);

    dialog.OnPatchFinished(ZP::kResultOk);
    X().Keys(kTitle, "Return");
    EXPECT_TRUE(Until([&] { return links.applications.load() == 1; }));
    EXPECT_TRUE(X().WindowGone(kTitle, 5)) << "the game start closes the window";
    open.Join();
}

// Enter is the box's first button, Escape its close answer, Tab and Space reach the second button;
// an OK box takes Enter as OK.
TEST_F(Keyboard, MessageBoxAnswersByKey)
{
    auto skin = std::make_shared<testsupport::CModuleMessageBoxSkin>(*g_gui->module, g_gui->manager);
    CSkinMessageBox box(g_gui->backend, skin);
    ASSERT_EQ(box.InitializeGUI(), ZP::kResultOk);
    const struct
    {
        unsigned type;
        const char* keys;
        int answer;
    } cases[] = {
        {platform::ui::kBoxYesNo, "Return", platform::ui::kAnswerYes},
        {platform::ui::kBoxYesNo, "Escape", platform::ui::kAnswerClosed},
        {platform::ui::kBoxYesNo, "Tab Tab space", platform::ui::kAnswerNo},
        {platform::ui::kBoxOk, "KP_Enter", platform::ui::kAnswerOk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keys);
        box.SetType(c.type);
        box.SetText(L"키보드로 답합니다.");
        std::future<int> answer = std::async(std::launch::async, [&] { return box.Show(); });
        testsupport::OnScopeExit closeFirst(
            [&]
            {
                // A box the keys did not answer is ended the way termination ends it.
                if (answer.valid() && answer.wait_for(0s) != std::future_status::ready)
                    g_gui->backend->EndMessages();
            });
        ASSERT_TRUE(X().WaitForWindow("Caution", 10));
        X().Keys("Caution", c.keys);
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
        EXPECT_TRUE(X().WindowGone("Caution", 5));
    }
}

// The install dialog: Enter agrees, Escape leaves, Tab and Space change an option, and the folder
// edit keeps what is typed into it, Space included.
TEST_F(Keyboard, InstallDialogAgreesLeavesAndTypesFromTheKeyboard)
{
    IWindowResourceLoader loader;
    CPositionMap map;
    RegisterInstallDialogNames(map);
    ReadInstallDialogPositions(loader, g_gui->module.get(), g_gui->manager, map);
    const sGUIRect edit = *map.Find(L"TXT_InstallFolder");

    const struct
    {
        const char* name;
        bool typeIntoEdit;
        const char* keys;
        int answer;
        bool option1;
    } cases[] = {
        {"typing", true, "space x Return", kInstallAgreed, false},
        {"enter", false, "Return", kInstallAgreed, false},
        {"escape", false, "Escape", kInstallLeft, false},
        // Close, minimise, agree, exit and browse come before the check boxes.
        {"tab to option 1", false, "Tab Tab Tab Tab Tab Tab space Return", kInstallAgreed, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        CFernwayLauncherInstallDialog dialog(g_gui->backend, nullptr);
        dialog.SetSkin(g_gui->module.get(), &g_gui->manager);
        dialog.SetInstallFolder(dir.Path() + L"/Games");
        dialog.SetRequiredBytes(1u << 20);
        std::future<int> answer = std::async(std::launch::async, [&] { return dialog.DoModal(); });
        testsupport::OnScopeExit closeFirst(
            [&]
            {
                if (answer.valid() && answer.wait_for(0s) != std::future_status::ready)
                    dialog.Window().PostClose();
            });
        ASSERT_TRUE(Until([&] { return !dialog.Window().GetTitle().empty(); }));
        const std::string title = platform::text::WideToUtf8(dialog.Window().GetTitle());
        const std::optional<sRect> window = X().WaitForWindow(title, 10);
        ASSERT_TRUE(window);
        if (c.typeIntoEdit)
        {
            // Into the folder's text, then to its end, as a player would.
            X().Click(window->left + (edit.left + edit.right) / 2,
                      window->top + (edit.top + edit.bottom) / 2);
            X().Xdotool("key End");
        }
        X().Keys(title, c.keys);
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(answer.get(), c.answer);
        if (c.answer == kInstallAgreed)
        {
            EXPECT_EQ(dialog.GetOptionState(0) != 0, c.option1);
        }
        if (c.typeIntoEdit)
        {
            EXPECT_EQ(platform::text::WideToUtf8(dialog.GetInstallFolder()),
                      platform::text::WideToUtf8(dir.Path() + L"/Games x"));
        }
        EXPECT_TRUE(X().WindowGone(title, 5));
    }
}
