// The launcher as a player runs it, with its drawn window on the private X server: the whole road
// ends at the game start button, the remembered check box and the close button act on the run, the
// message box's answers reach the workflow, the keyboard does what the pointer does, and a second
// launcher brings the first one forward.
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/PositionMap.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "tests/gui/GuiEnvironment.h"
#include "tests/support/LaunchStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using guitest::g_gui;
using guitest::sImage;
using platform::ui::sRect;
using testsupport::Contains;
using testsupport::Quoted;
using testsupport::Read;

namespace
{
constexpr const char* kTitle = "VelmoraLauncher";

class LaunchWindow : public testsupport::LaunchStage
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guitest::Ready());
        ASSERT_NO_FATAL_FAILURE(LaunchStage::SetUp());
    }

    void Start() { testsupport::RunCommand(LaunchCommand(ExitFile()) + " &"); }
    std::string ExitFile() const { return m_dir.NativePath() + "/launcher.exit"; }

    // Where the launcher window is once its pixel at (x, y) of the window shows the bitmap's pixel
    // at (bx, by); nothing when it does not within the time.
    std::optional<sRect> WaitUntilShown(int x, int y, const sImage& bitmap, int bx, int by, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::optional<sRect> window = g_gui->x->WaitForWindow(kTitle, 1))
            {
                const sImage shot = g_gui->x->Shot();
                if (guitest::SameColour(shot.At(window->left + x, window->top + y), bitmap.At(bx, by)))
                    return window;
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    // The window once its game start button is enabled (the updater has finished with success).
    std::optional<sRect> WaitUntilReady(double seconds)
    {
        const sImage enabled = guitest::SkinBitmap(kResLauncherGameStartButton);
        const sImage disabled = guitest::SkinBitmap(kResLauncherGameStartButton + 3);
        const sGUIRect button = guitest::LauncherPosition(L"BUTTON_Exit");
        // A point where the two images differ tells the states apart.
        for (int y = 0; y < enabled.height; ++y)
            for (int x = 0; x < enabled.width; ++x)
                if (!guitest::SameColour(enabled.At(x, y), disabled.At(x, y)))
                    return WaitUntilShown(button.left + x, button.top + y, enabled, x, y, seconds);
        return std::nullopt;
    }

    // Presses a button of the next message box, where the box's own position text puts it (moved
    // right as far as the box was widened).
    ::testing::AssertionResult AnswerBox(const wchar_t* button)
    {
        const std::optional<sRect> box = g_gui->x->WaitForWindow("Caution", 60);
        if (!box) return ::testing::AssertionFailure() << "no message box\n" << Read(Output());
        IWindowResourceLoader loader;
        CPositionMap map;
        RegisterMessageBoxNames(map);
        ReadMessageBoxPositions(loader, g_gui->module.get(), g_gui->manager, map);
        const sGUIRect at = map.Find(button).value_or(sGUIRect{});
        const int d = box->Width() - map.Find(L"Message_InitRect").value_or(sGUIRect{}).right;
        g_gui->x->Click(box->left + at.left + d + 8, box->top + at.top + 8);
        return ::testing::AssertionSuccess();
    }

    void ClickAt(const sRect& window, const wchar_t* position, int dx = 8, int dy = 8)
    {
        const sGUIRect r = guitest::LauncherPosition(position);
        g_gui->x->Click(window.left + r.left + dx, window.top + r.top + dy);
    }

    testsupport::ScopedEnv m_gtk{"VELMORA_UI", "gtk"};
};
} // namespace

// The whole road once more, seen: the old launcher updates itself through its clone, the new one
// patches and waits for the player, whose press on the game start button starts the client.
TEST_F(LaunchWindow, WholeRoadEndsAtTheGameStartButton)
{
    Stage("");
    Start();
    const std::optional<sRect> window = WaitUntilReady(90);
    ASSERT_TRUE(window) << Read(Output());
    EXPECT_FALSE(fs::exists(Record())) << "the game waits for the player";
    ClickAt(*window, L"BUTTON_Exit", 40, 20);
    WaitUntilNoLauncherRuns();
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());
    EXPECT_EQ(ExitWritten(ExitFile()), "0\n");
    ExpectLauncherOf("0.12");
    EXPECT_TRUE(g_gui->x->WindowGone(kTitle, 5));
}

// Check box 3 is written when clicked and shown checked at the next start (where it starts the game
// on its own once the patch is done); the close button ends a run without starting anything.
TEST_F(LaunchWindow, CheckBoxThreeIsRememberedAndTheCloseButtonEndsTheRun)
{
    Stage("--launcher 0.12 --server-version 0.12 --patched");
    Start();
    std::optional<sRect> window = WaitUntilReady(60);
    ASSERT_TRUE(window) << Read(Output());
    ClickAt(*window, L"CHECK_03", 6, 6);
    const fs::path setting = LauncherDir() / "Setting";
    for (int i = 0; i < 50 && Read(setting) != std::string(1, '\1'); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Read(setting), std::string(1, '\1'));
    ClickAt(*window, L"BUTTON_Close", 10, 10);
    WaitUntilNoLauncherRuns();
    EXPECT_EQ(ExitWritten(ExitFile()), "0\n");
    EXPECT_FALSE(fs::exists(Record())) << "closing starts no game";

    Start();
    const sGUIRect check = guitest::LauncherPosition(L"CHECK_03");
    sImage accent;
    accent.width = accent.height = 1;
    accent.rgb = {0x89, 0x95, 0xFF};
    EXPECT_TRUE(WaitUntilShown(check.left + 7, check.top + 11, accent, 0, 0, 30))
        << "check box 3 shown checked";
    WaitUntilNoLauncherRuns();
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << "started on its own\n"
                                                                   << Read(Output());
}

// The close button while the patch runs: the updater is stopped and the launcher ends.
TEST_F(LaunchWindow, CloseDuringThePatchStopsTheUpdater)
{
    Stage("--launcher 0.12 --server-version 0.12 --rate 64k --files 60");
    Start();
    std::optional<sRect> window = g_gui->x->WaitForWindow(kTitle, 30);
    ASSERT_TRUE(window);
    // Past the self-update's status texts, into the patch.
    for (int i = 0; i < 100 && !Contains(Log(), "StartAutoPatchSystem") && !Contains(Log(), "Patch"); ++i)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(500ms);
    const auto pressed = std::chrono::steady_clock::now();
    ClickAt(*window, L"BUTTON_Close", 10, 10);
    WaitUntilNoLauncherRuns();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 20s);
    EXPECT_EQ(ExitWritten(ExitFile()), "0\n");
    EXPECT_FALSE(fs::exists(Record()));
    EXPECT_TRUE(Contains(Log(), "launcher.start.fail.closedbyuser") || Contains(Log(), "Force Terminate"))
        << Log();
}

// The install question of a game that is not installed, answered in the drawn box.
TEST_F(LaunchWindow, YesAndNoOfTheMessageBoxReachTheWorkflow)
{
    const fs::path opened = UseStandInOpener();

    const struct
    {
        const wchar_t* button;
        bool pageOpened;
    } cases[] = {{L"Message_Button02", false}, {L"Message_Button01", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pageOpened ? "yes" : "no");
        Stage("--launcher 0.12 --server-version 0.12 --not-installed");
        fs::remove(opened);
        Start();
        ASSERT_TRUE(AnswerBox(c.button));
        WaitUntilNoLauncherRuns();
        EXPECT_EQ(ExitWritten(ExitFile()), "0\n");
        EXPECT_FALSE(fs::exists(Record())) << "no game started";
        if (c.pageOpened)
            EXPECT_EQ(Read(opened), m_setup.at("STAGE_INSTALL_PAGE"));
        else
            EXPECT_FALSE(fs::exists(opened));
    }
}

// A termination request while a question waits for the player ends the run at once: the box is
// answered as its close button would (no install page is opened), the window closes, exit code 0.
TEST_F(LaunchWindow, TerminationSignalAnswersAnOpenMessageBox)
{
    const fs::path opened = UseStandInOpener();
    Stage("--launcher 0.12 --server-version 0.12 --not-installed");
    Start();
    ASSERT_TRUE(g_gui->x->WaitForWindow("Caution", 60)) << "no message box\n" << Read(Output());
    const auto signalled = std::chrono::steady_clock::now();
    for (pid_t id : LauncherProcesses())
        ::kill(id, SIGTERM);
    WaitUntilNoLauncherRuns();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 15s) << "the box held the close up";
    EXPECT_EQ(ExitWritten(ExitFile()), "0\n");
    EXPECT_TRUE(Contains(Log(), "Close requested")) << Log();
    EXPECT_FALSE(fs::exists(opened)) << "closing the box is not a Yes";
    EXPECT_FALSE(g_gui->x->WaitForWindow("Caution", 1)) << "the box is gone";
}

// Without the pointer: Tab to check box 3 and Space remember it, Enter starts the game.
TEST_F(LaunchWindow, TabSpaceAndEnterCheckBoxThreeAndStartTheGame)
{
    Stage("--launcher 0.12 --server-version 0.12 --patched");
    Start();
    ASSERT_TRUE(WaitUntilReady(60)) << Read(Output());
    // The game start and close buttons, the minimise button, check boxes 1, 2 and 3.
    g_gui->x->Keys(kTitle, "Tab Tab Tab Tab Tab Tab space");
    const fs::path setting = LauncherDir() / "Setting";
    for (int i = 0; i < 50 && Read(setting) != std::string(1, '\1'); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Read(setting), std::string(1, '\1'));
    g_gui->x->Keys(kTitle, "Return");
    WaitUntilNoLauncherRuns();
    EXPECT_TRUE(Contains(ClientRecord(), "arg\tvelmora-auth-1\n")) << Read(Output());
    EXPECT_EQ(ExitWritten(ExitFile()), "0\n");
}

// A launcher started while one runs brings that one's window forward, over a window that covered
// it, before it says so (E:90011); Escape answers its box, and Escape then ends the first run as its
// close button would.
TEST_F(LaunchWindow, SecondLauncherBringsTheFirstForwardAndEscapeCloses)
{
    Stage("--launcher 0.12 --server-version 0.12 --patched");
    Start();
    const std::optional<sRect> first = WaitUntilReady(60);
    ASSERT_TRUE(first) << Read(Output());

    platform::ui::CWindow cover(g_gui->backend);
    cover.SetTitle(L"Cover");
    cover.SetRect(sRect{0, 0, first->Width() + 40, first->Height() + 40});
    ASSERT_TRUE(g_gui->x->WaitForWindow("Cover", 10));
    g_gui->x->Focus("Cover");
    auto above =
        [](const std::vector<std::string>& stacking, const std::string& upper, const std::string& lower)
    {
        const auto u = std::find(stacking.begin(), stacking.end(), upper);
        const auto l = std::find(stacking.begin(), stacking.end(), lower);
        return u != stacking.end() && l != stacking.end() && u < l;
    };
    ASSERT_TRUE(above(g_gui->x->Stacking(), "Cover", kTitle)) << "the launcher starts covered";

    const std::string secondExit = m_dir.NativePath() + "/second.exit";
    testsupport::RunCommand(LaunchCommand(secondExit) + " &");
    ASSERT_TRUE(g_gui->x->WaitForWindow("Caution", 60)) << Read(Output());
    const std::vector<std::string> stacking = g_gui->x->Stacking();
    EXPECT_TRUE(above(stacking, kTitle, "Cover")) << "the first launcher came forward";
    EXPECT_TRUE(above(stacking, "Caution", kTitle)) << "the notice shows above it";
    g_gui->x->Keys("Caution", "Escape");
    EXPECT_NE(ExitWritten(secondExit), "") << "the second launcher ended";
    EXPECT_FALSE(Contains(Log(), "No window of the running launcher")) << Log();

    g_gui->x->Keys(kTitle, "Escape");
    WaitUntilNoLauncherRuns();
    EXPECT_EQ(ExitWritten(ExitFile()), "0\n");
    EXPECT_FALSE(fs::exists(Record())) << "closing starts no game";
}
