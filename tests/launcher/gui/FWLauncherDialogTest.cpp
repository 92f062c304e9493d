/*
 * Drives the launcher dialog without a real window: the fixture builds it on a headless back end
 * writing to a temporary file, gives it a full position table, fake launcher links and a settings
 * file path, and installs a skinned message box. The fake links run the updater on a thread that
 * reports a chosen result back to the dialog, so tests steer the success, failure, full-disk and
 * restart paths. They then check game starts, option calls, recorded reports and the back end's
 * text. Further tests cover authentication expiry, check box persistence, a missing position and
 * the skinned message box's answers and fallback.
 */
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/app/MessageBox.h"
#include "launcher/gui/SkinMessageBox.h"
#include "platform/ui/HeadlessBackend.h"
#include "tests/support/TempDir.h"
#include "zpak/message/ResultCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Gives each of the 17 listed names a 100-wide, 20-high rect stacked downward (10,0-110,20, then
// 10,20-110,40, and so on); the background's rect is then replaced by 0,0-640,480.
WindowPositionTable FullTable()
{
    WindowPositionTable table;
    int y = 0;
    for (const wchar_t* name :
         {L"Web_Notice", L"IMAGE_Background", L"IMAGE_Game", L"IMAGE_FernwayBI", L"IMAGE_GameBI",
          L"BUTTON_Exit", L"BUTTON_Start", L"BUTTON_Close", L"BUTTON_Minimize", L"PROGRESS_TotalProgress",
          L"PROGRESS_FileProgress", L"TXT_Version", L"TXT_Status", L"TXT_CurrentFile", L"CHECK_01",
          L"CHECK_02", L"CHECK_03"})
    {
        table[name] = sGUIRect{10, y, 110, y + 20};
        y += 20;
    }
    table[L"IMAGE_Background"] = sGUIRect{0, 0, 640, 480};
    return table;
}

// The rest of the launcher: an updater thread that ends with a chosen result.
class CFakeLinks : public ILauncherWindowLinks
{
public:
    bool HasUpdater() override { return true; }
    // Returns at once; the thread sets the failure detail first and then calls OnPatchFinished
    // with the chosen result, so the dialog sees the detail when it handles the result.
    int StartUpdater() override
    {
        updater = std::jthread(
            [this]
            {
                gui->SetFailureDetail(failureDetail.c_str());
                gui->OnPatchFinished(updaterResult);
            });
        return ZP::kResultOk;
    }
    // Counts each stop and joins the updater so it has finished calling into the dialog before
    // results are read; after the join the thread is no longer joinable, so a second stop only
    // counts.
    void StopUpdater() override
    {
        ++stops;
        if (updater.joinable()) updater.join();
    }
    void ClearPatchSystemWindow() override {}
    // The comma operator counts the start and then returns 1.
    int DoApplication() override { return ++applications, 1; }
    // Each option call is recorded as index and state under the mutex, because dialog calls may
    // arrive from the updater thread.
    int DoOption(uint16_t index, bool checked) override
    {
        std::lock_guard<std::mutex> hold(lock);
        options.emplace_back(index, checked);
        return ZP::kResultOk;
    }
    std::wstring GetOwnVersion() override { return L"0.11"; }

    CFWLauncherGUI* gui = nullptr;
    int updaterResult = ZP::kResultOk;
    std::wstring failureDetail;
    // Not joinable until StartUpdater runs; the missing-position test relies on that.
    std::jthread updater;
    std::atomic<int> applications{0};
    std::atomic<int> stops{0};
    std::mutex lock;
    std::vector<std::pair<uint16_t, bool>> options;
};

class CRecordingDialog : public CFWLauncherDialogEx
{
public:
    using CFWLauncherDialogEx::CFWLauncherDialogEx;
    // Returns a copy taken under the lock, so the caller never reads the vector while SendReport
    // appends.
    std::vector<std::string> Reports()
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        return m_reports;
    }

protected:
    // Keeps each report as "code:flag" instead of sending it.
    void SendReport(const std::string& code, const std::string& flag) override
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        m_reports.push_back(code + ":" + flag);
    }

private:
    std::mutex m_reportLock;
    std::vector<std::string> m_reports;
};

class FWLauncherDialog : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the output file and back end exist before the
    // dialog. The dialog's clock reads now, so a test moves time by storing into it.
    FWLauncherDialog()
        : out(std::tmpfile()), backend(std::make_shared<platform::ui::CHeadlessBackend>(out, false)),
          dialog(backend, [this] { return now.load(); })
    {
        links.gui = &dialog;
        dialog.SetLinks(&links);
        dialog.SetPositionSource(&positions);
        // The settings file lives in the per-test temporary directory, so remembered check box
        // state cannot leak between tests.
        dialog.SetSettingsFilePath(dir.Join(L"Setting"));
        // A skin that loads: messages go through the window.
        InstallMessageBox(std::make_shared<CSkinMessageBox>(backend, std::make_shared<CReadySkin>()));
    }
    // Uninstalls the message box before closing the output file.
    ~FWLauncherDialog() override
    {
        RemoveMessageBox();
        std::fclose(out);
    }

    // Flushes and rewinds, so every call returns all output written so far, from the start.
    std::string Output()
    {
        std::fflush(out);
        std::rewind(out);
        std::string text;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0)
            text.append(buffer, n);
        return text;
    }

    struct CReadySkin : IMessageBoxSkin
    {
        bool LoadTemplate() override { return true; }
        bool LoadPositions() override { return true; }
        bool LoadFrameBitmaps() override { return true; }
    };

    testsupport::TempDir dir;
    std::FILE* out;
    std::shared_ptr<platform::ui::CHeadlessBackend> backend;
    // Clock value in seconds, as the one-hour expiry test uses it.
    std::atomic<int64_t> now{1'000'000};
    CPlainWindowPositions positions{FullTable()};
    CFakeLinks links;
    // Declared last, so it is built after everything it is handed and destroyed first.
    CRecordingDialog dialog;
};
} // namespace

// The updater succeeds, so the game starts once and the updater is stopped once. Option calls come
// for indexes 0 to 2, all unchecked because no settings file exists.
TEST_F(FWLauncherDialog, SuccessfulUpdaterRunStartsTheGameThroughTheStartButton)
{
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(links.applications.load(), 1);
    EXPECT_EQ(links.stops.load(), 1);
    EXPECT_EQ(links.options, (std::vector<std::pair<uint16_t, bool>>{{0, false}, {1, false}, {2, false}}));
    EXPECT_EQ(dialog.Reports(),
              (std::vector<std::string>{"launcher.start.success:1", "launcher.patch.status:1",
                                        "launcher.game.start:1"}));
    // Closing destroyed the controls.
    EXPECT_FALSE(dialog.Window().HasControl(kIdGameStartButton));
}

TEST_F(FWLauncherDialog, RememberedCheckBox3StartsTheGameOnceWithoutAPress)
{
    // A one-byte settings file holding 1 remembers check box 3. The game then starts with no
    // press, and the last option call carries index 2 checked.
    dir.WriteFile(L"Setting", std::string(1, '\x01'));
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(links.applications.load(), 1);
    EXPECT_EQ(links.options.back(), (std::pair<uint16_t, bool>{2, true}));
}

TEST_F(FWLauncherDialog, FailedUpdaterRunShowsTheCodeAndCloses)
{
    // The box line holds the code in brackets followed by the headless answer 1, and a separate
    // result line repeats the code; the game never starts.
    links.updaterResult = 14003;
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(links.applications.load(), 0);
    EXPECT_TRUE(links.options.empty()); // the close request came before the headless close press
    const std::string text = Output();
    EXPECT_NE(text.find("[14003] -> 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("result 14003"), std::string::npos) << text;
}

// A full disk names its folder and the room it lacked under the code, as the patch run found them.
TEST_F(FWLauncherDialog, AFullDiskNamesTheFolderAndTheRoomInTheBox)
{
    // kErrorDiskFull shows as [14091], and the detail set on the updater thread follows on the
    // next line of the same box.
    links.updaterResult = ZP::kErrorDiskFull;
    links.failureDetail = L"/games/velmora (120000 bytes needed, 4096 free)";
    EXPECT_EQ(dialog.DoModal(), 1);
    const std::string text = Output();
    EXPECT_NE(text.find("[14091]\n/games/velmora (120000 bytes needed, 4096 free) -> 1\n"), std::string::npos)
        << text;
}

// The self-update handed over to its successor: the window closes without asking the player.
TEST_F(FWLauncherDialog, RestartForTheSelfUpdateClosesWithoutAMessage)
{
    // Output is searched for the restart code in brackets to prove that no box was shown.
    links.updaterResult = ZP::kRestartNeeded;
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(links.applications.load(), 0);
    const std::string text = Output();
    EXPECT_EQ(text.find("[14099]"), std::string::npos) << text;
}

TEST_F(FWLauncherDialog, AuthenticationExpiresAfterOneHour)
{
    // Each pass builds a fresh dialog and links, so counts and options start empty. 3599 is still
    // inside the hour, 3600 is the first expired value, and -10 (the clock moved back) still
    // counts as valid.
    for (int64_t elapsed : {3599, 3600, -10})
    {
        CFakeLinks localLinks;
        CRecordingDialog local(backend, [&] { return now.load(); });
        localLinks.gui = &local;
        local.SetLinks(&localLinks);
        local.SetPositionSource(&positions);
        local.SetSettingsFilePath(dir.Join(L"Setting"));
        ASSERT_EQ(local.InitializeGUI(), ZP::kResultOk);
        // created is the clock at InitializeGUI. The clock moves by elapsed before the start press
        // and is restored afterward, so every pass starts from the same time.
        const int64_t created = now.load();
        now = created + elapsed;
        local.OnGameStartButton();
        const bool expired = elapsed >= 3600;
        EXPECT_EQ(localLinks.applications.load(), expired ? 0 : 1) << elapsed;
        EXPECT_EQ(localLinks.options.empty(), expired) << elapsed;
        EXPECT_EQ(local.Reports().back(),
                  expired ? "launcher.start.fail.authkeyexpired:1" : "launcher.game.start:1");
        now = created;
    }
    // The expired pass's message reaches the shared output file.
    EXPECT_NE(Output().find("인증 시간이 만료되었습니다."), std::string::npos);
}

TEST_F(FWLauncherDialog, CloseButtonCheckBox3AndIndexesOutsideTheArrays)
{
    // InitializeGUI alone builds the controls, so each step below is driven by hand.
    ASSERT_EQ(dialog.InitializeGUI(), ZP::kResultOk);
    EXPECT_FALSE(dialog.GetCheckBoxCheck(2)); // no settings file
    platform::ui::CWindow& window = dialog.Window();

    dialog.SetCloseLock(1);
    dialog.OnCloseButton();
    EXPECT_TRUE(dialog.Reports().back() == "launcher.start.success:1");

    // Each click toggles the box before the window writes the file.
    window.PostCommand(kIdCheckBox3);
    window.PostCommand(kIdCheckBox3);
    window.PostCommand(kIdCheckBox3);
    // Index 3 for texts and check boxes, 4 for buttons and 2 for progress bars are all outside
    // their arrays. These calls must change nothing, so check box 3 still reads false.
    dialog.SetText(3, L"x");
    dialog.ShowButton(4, false);
    dialog.SetCheckBoxCheck(3, true);
    dialog.SetProgress(2, 50);
    EXPECT_FALSE(dialog.GetCheckBoxCheck(3));
    // The close is queued behind the three toggles, so RunModal handles them before the window
    // writes the file.
    dialog.CloseLauncher();
    window.RunModal();
    EXPECT_EQ(dir.ReadFile(L"Setting"), std::string(1, '\x01'));
    // No option call is made because the game was never started.
    EXPECT_TRUE(links.options.empty());
}

TEST_F(FWLauncherDialog, MissingPositionClosesTheWindowWithoutStartingTheUpdater)
{
    WindowPositionTable table = FullTable();
    // Without the close button's position the window cannot be built. DoModal still returns 1, but
    // no updater starts and no report is sent.
    table.erase(L"BUTTON_Close");
    CPlainWindowPositions partial(table);
    dialog.SetPositionSource(&partial);
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_FALSE(links.updater.joinable());
    EXPECT_TRUE(dialog.Reports().empty());
}

TEST(SkinMessageBox, AnswersOfTheButtons)
{
    // Left and right answers depend on the type; the close button answers 8 for every type.
    struct
    {
        unsigned type;
        int left, right;
    } cases[] = {{0, 1, 2}, {1, 1, 2}, {2, 6, 7}, {3, 4, 2}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(CSkinMessageBox::AnswerForButton(c.type, kMessageButtonLeft), c.left) << c.type;
        EXPECT_EQ(CSkinMessageBox::AnswerForButton(c.type, kMessageButtonRight), c.right) << c.type;
        EXPECT_EQ(CSkinMessageBox::AnswerForButton(c.type, kMessageButtonClose), 8) << c.type;
    }
}

TEST(SkinMessageBox, WithoutItsSkinTheTextGoesToThePlainBox)
{
    // Frame bitmaps never load; templateThere decides whether the template does.
    struct CBrokenSkin : IMessageBoxSkin
    {
        bool templateThere = true;
        bool LoadTemplate() override { return templateThere; }
        bool LoadPositions() override { return true; }
        bool LoadFrameBitmaps() override { return false; }
    };
    std::vector<std::wstring> plain;
    // Replaces the plain platform box with one that records caption, text and style and answers 7;
    // the previous handler is restored below.
    auto previous = platform::ui::SetMessageBoxHandler(
        [&](std::wstring_view text, std::wstring_view caption, unsigned style)
        {
            plain.push_back(std::wstring(caption) + L"|" + std::wstring(text) + L"|" +
                            std::to_wstring(style));
            return 7;
        });
    auto skin = std::make_shared<CBrokenSkin>();
    CSkinMessageBox box(std::make_shared<platform::ui::CHeadlessBackend>(std::tmpfile(), false), skin);
    // With the template present but no frame bitmaps, initialization fails with 14004. Without the
    // template it returns 0, and Show then falls back to the plain box.
    EXPECT_EQ(box.InitializeGUI(), 14004);
    skin->templateThere = false;
    EXPECT_EQ(box.InitializeGUI(), 0);
    box.SetType(2);
    box.SetText(L"설치할까요?");
    EXPECT_EQ(box.Show(), 7);
    platform::ui::SetMessageBoxHandler(previous);
    // Type 2 reaches the plain box as style 4 with the caption Caution, and the plain box's answer
    // 7 is returned unchanged.
    EXPECT_EQ(plain, std::vector<std::wstring>{L"Caution|설치할까요?|4"});
}
