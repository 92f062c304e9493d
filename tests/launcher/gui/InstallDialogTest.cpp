// The install dialog on the shipped skin, driven through the window model the way a back end
// drives it: presses, typed text and picked folders arrive as events once the dialog waits for the
// player, and the dialog's answer, folder and options are read afterwards.
#include "launcher/gui/InstallDialog.h"

#include "launcher/gui/InstallFolder.h"
#include "launcher/gui/PositionText.h"
#include "tests/launcher/gui/InstallDialogBench.h"
#include "zpak/log/ZpakLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using installdialogtest::CWindow;
using installdialogtest::sControl;
using platform::ui::eControlKind;
using InstallDialog = installdialogtest::InstallDialogBench;

namespace
{
// Reads the skin's position table the way the install dialog does, so expected rects come from the
// skin itself; the name must be present in the table.
sGUIRect RectIn(const platform::resource::CResourceModule& module, CCustomResourceManager& manager,
                const wchar_t* name)
{
    IWindowResourceLoader loader;
    CPositionMap map;
    RegisterInstallDialogNames(map);
    ReadInstallDialogPositions(loader, &module, manager, map);
    return *map.Find(name);
}
} // namespace

// With no act set, the player closes the dialog as soon as it waits, so DoModal answers
// kInstallLeft and the test reads the state the dialog opened in.
TEST_F(InstallDialog, OpensWithEveryControlWhereTheSkinPutsIt)
{
    auto dialog = Make();
    // Options 0 and 2 are on, so check boxes 1 and 3 are expected to show checked.
    dialog->SetOptionState(0, 1);
    dialog->SetOptionState(2, 1);
    EXPECT_EQ(dialog->DoModal(), kInstallLeft);

    const platform::ui::sRect window = dialog->Window().GetRect();
    EXPECT_TRUE(window.left == 0 && window.top == 0 && window.right == 520 && window.bottom == 440)
        << "the window takes the size of its background";
    EXPECT_EQ(dialog->GetBackgroundBitmap(), manager.GetResourceId(kResInstallBackground));
    const struct
    {
        int id;
        const wchar_t* position;
        eControlKind kind;
        int firstImageEntry;
    } controls[] = {
        {kIdInstallLogo, L"IMAGE_FernwayBI", eControlKind::Image, kResInstallLogoDefault},
        {kIdInstallClose, L"BUTTON_Close", eControlKind::Button, kResInstallCloseButton},
        {kIdInstallMinimize, L"BUTTON_Minimize", eControlKind::Button, kResInstallMinimizeButton},
        {kIdInstallAgree, L"BUTTON_Agree", eControlKind::Button, kResInstallAgreeButton},
        {kIdInstallExit, L"BUTTON_Exit", eControlKind::Button, kResInstallExitButton},
        {kIdInstallBrowse, L"BUTTON_FIND", eControlKind::Button, kResInstallFindButton},
        {kIdInstallNeedSpace, L"TXT_NeedSpace", eControlKind::Text, -1},
        {kIdInstallHaveSpace, L"TXT_HaveSpace", eControlKind::Text, -1},
        {kIdInstallCheck1, L"CHECK_01", eControlKind::CheckBox, -1},
        {kIdInstallCheck2, L"CHECK_02", eControlKind::CheckBox, -1},
        {kIdInstallCheck3, L"CHECK_03", eControlKind::CheckBox, -1},
        {kIdInstallFolderEdit, L"TXT_InstallFolder", eControlKind::Edit, -1},
        {kIdInstallTerms, L"TXT_CopyRight", eControlKind::TextBox, -1},
    };
    // Kind and rect must match the skin. Text controls have no image and an image has one entry; a
    // button uses four consecutive entries for normal, hover, pressed and disabled.
    for (const auto& c : controls)
    {
        std::optional<sControl> control = dialog->Window().GetControl(c.id);
        ASSERT_TRUE(control) << c.id;
        const sGUIRect r = RectIn(*module, manager, c.position);
        EXPECT_TRUE(control->kind == c.kind && control->rect.left == r.left && control->rect.top == r.top &&
                    control->rect.right == r.right && control->rect.bottom == r.bottom)
            << c.id;
        const sControlImages images = dialog->GetControlImages(c.id);
        if (c.firstImageEntry < 0)
            EXPECT_EQ(images.normal, 0) << c.id;
        else if (c.kind == eControlKind::Image)
            EXPECT_EQ(images.normal, manager.GetResourceId(c.firstImageEntry));
        else
            EXPECT_TRUE(images.normal == manager.GetResourceId(c.firstImageEntry) &&
                        images.hover == manager.GetResourceId(c.firstImageEntry + 1) &&
                        images.pressed == manager.GetResourceId(c.firstImageEntry + 2) &&
                        images.disabled == manager.GetResourceId(c.firstImageEntry + 3))
                << c.id;
    }
    EXPECT_TRUE(Shown(kIdInstallCheck1).checked && !Shown(kIdInstallCheck2).checked &&
                Shown(kIdInstallCheck3).checked);
    EXPECT_EQ(Shown(kIdInstallCheck1).text, L"바탕화면에 벨모라 바로가기를 생성합니다.");
    EXPECT_EQ(Shown(kIdInstallFolderEdit).text, dir.Path() + L"/Games");
    // 1610612736 bytes divided by 1024³ is 1.5, printed with two decimals.
    EXPECT_EQ(Shown(kIdInstallNeedSpace).text, L"-필요한 디스크 공간:1.50GB");
    // Only the prefix is checked, because free space depends on the machine.
    EXPECT_EQ(Shown(kIdInstallHaveSpace).text.rfind(L"-남은 디스크 공간:", 0), 0u);
    EXPECT_EQ(Shown(kIdInstallTerms).text, L"") << "no terms source, no terms";
    EXPECT_EQ(dialog->Window().GetTitle(), L"Install");
    EXPECT_FALSE(fs::exists(fs::path(dir.NativePath()) / "Games")) << "opening and leaving creates nothing";
}

// Only an exact upper-case site code picks a portal logo. Lower case, a longer code or an empty
// code fall back to the default, and the plain CInstallDialog keeps the default whatever the site
// code.
TEST_F(InstallDialog, PortalLogoFollowsTheSiteCode)
{
    const struct
    {
        const wchar_t* site;
        int entry;
    } cases[] = {{L"NHN", kResInstallLogoNhn},     {L"DAUM", kResInstallLogoDaum},
                 {L"NAVER", kResInstallLogoNaver}, {L"NC", kResInstallLogoNc},
                 {L"nc", kResInstallLogoDefault},  {L"NCX", kResInstallLogoDefault},
                 {L"", kResInstallLogoDefault}};
    for (const auto& c : cases)
    {
        // Refreshes the shared manager's game information, which both dialogs of this pass are
        // built on.
        connector.SetSiteCode(c.site);
        auto dialog = Make();
        dialog->DoModal();
        EXPECT_EQ(dialog->GetControlImages(kIdInstallLogo).normal, manager.GetResourceId(c.entry)) << c.site;
        auto plain = Make<CInstallDialog>();
        plain->DoModal();
        EXPECT_EQ(plain->GetControlImages(kIdInstallLogo).normal,
                  manager.GetResourceId(kResInstallLogoDefault))
            << "the plain dialog always shows the default logo";
    }
}

// Each pass points one skin entry at an id that does not load. The dialog then holds only a
// failure text with the code in brackets, logs where InitResources and OnInitDialog stopped, and
// has no agree button to press.
TEST_F(InstallDialog, MissingSkinPartLeavesADialogThatCanOnlyClose)
{
    const struct
    {
        int entry;
        int line;
        int code; // the failure the empty dialog names
    } cases[] = {{kResInstallPositions, 321, ZP::kResultFail},
                 {kResInstallBackground, 324, ZP::kErrorWindowResourceLoad},
                 {kResInstallLogoDefault, 327, ZP::kErrorWindowResourceLoad},
                 {kResInstallAgreeButton + 1, 330, ZP::kErrorWindowResourceLoad},
                 {kResInstallFindButton + 3, 330, ZP::kErrorWindowResourceLoad}};
    for (const auto& c : cases)
    {
        // Refilling first undoes the entry broken by the previous pass.
        FillDefaultResourceIds(manager);
        manager.SetResourceId(c.entry, 9999);
        // Log lines before mark belong to earlier passes, so only newer ones are searched.
        const size_t mark = ZP::GetLog()->GetHeldLines().size();
        auto dialog = Make();
        player->act = [](CWindow& w) { w.PostCommand(kIdInstallAgree); };
        EXPECT_EQ(dialog->DoModal(), kInstallLeft) << "entry " << c.entry;
        EXPECT_FALSE(dialog->Window().HasControl(kIdInstallAgree)) << "entry " << c.entry;
        // Shown, so that the player can close it, and saying why it is empty.
        const platform::ui::sRect rect = dialog->Window().GetRect();
        EXPECT_TRUE(rect.Width() > 0 && rect.Height() > 0) << "entry " << c.entry;
        const std::optional<sControl> failure = dialog->Window().GetControl(kIdInstallFailure);
        EXPECT_TRUE(failure &&
                    failure->text.find(L"[" + std::to_wstring(c.code) + L"]") != std::wstring::npos)
            << "entry " << c.entry;
        const std::vector<std::wstring> all = ZP::GetLog()->GetHeldLines();
        std::wstring lines;
        for (size_t i = mark; i < all.size(); ++i)
            lines += all[i] + L"\n";
        const std::wstring where =
            L"File : InstallDialog, Function : CInstallDialog::InitResources, Line : " +
            std::to_wstring(c.line);
        EXPECT_NE(lines.find(where), std::wstring::npos) << platform::text::WideToUtf8(lines);
        EXPECT_NE(lines.find(L"CInstallDialog::OnInitDialog, Line : 88"), std::wstring::npos);
    }
    player->act = nullptr;
}

// Refused folders show the string id given for them, and the dialog stays open until the player's
// close. An accepted folder, including the temporary root itself, is created.
TEST_F(InstallDialog, AgreeChecksTheFolderThenCreatesIt)
{
    // A regular file, so no folder can be created below it.
    std::ofstream(fs::path(dir.NativePath()) / "plain-file") << "x";
    const std::wstring root = dir.Path();
    const struct
    {
        std::wstring folder;
        const wchar_t* message; // none: agreed
    } cases[] = {
        {root + L"/Games/Velmora/vel", nullptr},
        {root, nullptr},
        {L"Games", L"#36"},
        {L"c:", L"#37"},
        {L"C:\\", L"#37"},
        {L"/", L"#37"},
        {root + L"/a:b/vel", L"#35"},
        {L"D:\\Games", L"#36"},
        {root + L"/new/../escaped", L"#36"},
        {root + L"/plain-file/vel", L"#36"},
    };
    for (const auto& c : cases)
    {
        box->shown.clear();
        auto dialog = Make();
        dialog->SetInstallFolder(c.folder);
        player->act = [](CWindow& w) { w.PostCommand(kIdInstallAgree); };
        const int answer = dialog->DoModal();
        const std::string what = platform::text::WideToUtf8(c.folder);
        if (!c.message)
        {
            EXPECT_EQ(answer, kInstallAgreed) << what;
            EXPECT_TRUE(box->shown.empty()) << what;
            EXPECT_TRUE(fs::is_directory(platform::text::WideToUtf8(c.folder))) << what;
        }
        else
        {
            EXPECT_EQ(answer, kInstallLeft) << what << ": the dialog stays open until closed";
            EXPECT_EQ(box->shown, std::vector<std::wstring>{c.message}) << what;
        }
    }
    player->act = nullptr;
    EXPECT_FALSE(fs::exists(fs::path(dir.NativePath()) / "new"))
        << "nothing outside a chosen folder is created";
    EXPECT_FALSE(fs::exists(fs::path(dir.NativePath()) / "escaped"));
    // The other-drive case leaves no D: entry in the working directory.
    EXPECT_FALSE(fs::exists("D:"));

    // The plain dialog does not refuse a bare drive.
    auto plain = Make<CInstallDialog>();
    plain->SetInstallFolder(L"c:");
    player->act = [](CWindow& w) { w.PostCommand(kIdInstallAgree); };
    EXPECT_EQ(plain->DoModal(), kInstallAgreed) << "the plain dialog accepts what it holds";
    player->act = nullptr;
}

// The full dialog refuses an edit containing '*' with #35 and takes the next edit. The plain
// dialog ignores both edits and writes its starting folder back into the edit.
TEST_F(InstallDialog, FolderEditRefusesForbiddenCharactersAndThePlainEditCannotChange)
{
    const std::wstring start = dir.Path() + L"/Games";
    const std::wstring typed = dir.Path() + L"/Other";
    auto dialog = Make();
    // Both edits are queued ahead of the player's close, so they are handled in order.
    player->act = [&](CWindow& w)
    {
        w.PostTextEdited(kIdInstallFolderEdit, start + L"*");
        w.PostTextEdited(kIdInstallFolderEdit, typed);
    };
    dialog->DoModal();
    EXPECT_EQ(box->shown, std::vector<std::wstring>{L"#35"});
    EXPECT_EQ(dialog->GetInstallFolder(), typed) << "the refused text is gone, the next one counts";
    EXPECT_EQ(dialog->Window().GetControl(kIdInstallFolderEdit)->text, typed);

    box->shown.clear();
    auto plain = Make<CInstallDialog>();
    player->act = [&](CWindow& w)
    {
        w.PostTextEdited(kIdInstallFolderEdit, typed);
        w.PostTextEdited(kIdInstallFolderEdit, start + L"*");
    };
    plain->DoModal();
    EXPECT_TRUE(box->shown.empty());
    EXPECT_EQ(plain->GetInstallFolder(), start);
    EXPECT_EQ(plain->Window().GetControl(kIdInstallFolderEdit)->text, start) << "the text is written back";
    player->act = nullptr;
}

// The folder suffix is appended to a picked folder unless the folder already ends with it, with
// its backslash shown as a slash; an empty pick leaves the folder as it was. The picker always
// opens on the current folder.
TEST_F(InstallDialog, BrowseAppendsTheSuffixToThePickedFolder)
{
    const struct
    {
        std::wstring picked;
        std::wstring expected;
    } cases[] = {
        {dir.Path() + L"/Games", dir.Path() + L"/Games/Velmora/vel"},
        {dir.Path() + L"/Velmora/vel", dir.Path() + L"/Velmora/vel"},
        {L"", dir.Path() + L"/Games"}, // nothing picked: the folder stays
    };
    for (const auto& c : cases)
    {
        auto dialog = Make();
        player->picked = c.picked;
        player->act = [](CWindow& w) { w.PostCommand(kIdInstallBrowse); };
        dialog->DoModal();
        EXPECT_EQ(dialog->GetInstallFolder(), c.expected);
        EXPECT_EQ(Shown(kIdInstallFolderEdit).text, c.expected);
        EXPECT_EQ(player->pickerTitle, L"Select");
        EXPECT_EQ(player->pickerStart, dir.Path() + L"/Games");
        EXPECT_EQ(player->pickerStatus.rfind(L"폴더를 선택하세요.\n남은 공간 : ", 0), 0u);
        EXPECT_NE(player->pickerStatus.find(L"최소 1.50 GB 의 여유 공간이 필요합니다."), std::wstring::npos);
    }
    player->act = nullptr;
    // Neither the picked folder nor the suffixed one is created by browsing.
    EXPECT_TRUE(fs::is_empty(dir.NativePath())) << "browsing creates nothing";
}

// Close and exit both leave, and in the second case exit ends the dialog before the queued agree
// is handled. From options {1,0,0}, toggling boxes 1 and 3 gives {0,0,1}, and minimise does not
// end the dialog.
TEST_F(InstallDialog, ButtonsAnswerMinimiseAndTheOptionsFollowTheBoxes)
{
    const struct
    {
        std::vector<int> presses;
        int answer;
        uint8_t options[3];
    } cases[] = {
        {{kIdInstallClose}, kInstallLeft, {1, 0, 0}},
        {{kIdInstallExit, kIdInstallAgree}, kInstallLeft, {1, 0, 0}},
        {{kIdInstallCheck1, kIdInstallCheck3, kIdInstallMinimize, kIdInstallAgree},
         kInstallAgreed,
         {0, 0, 1}},
    };
    for (const auto& c : cases)
    {
        player->showStates.clear();
        auto dialog = Make();
        dialog->SetInstallFolder(dir.Path());
        // Option 0 starts on, so a press on check box 1 turns it off.
        dialog->SetOptionState(0, 1);
        player->act = [&](CWindow& w)
        {
            for (int id : c.presses)
                w.PostCommand(id);
        };
        EXPECT_EQ(dialog->DoModal(), c.answer);
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(dialog->GetOptionState(i), c.options[i]) << "option " << i;
        const bool minimised =
            std::find(c.presses.begin(), c.presses.end(), kIdInstallMinimize) != c.presses.end();
        // The last show state is minimised exactly when minimise was pressed.
        EXPECT_EQ(!player->showStates.empty() && player->showStates.back() == platform::ui::kShowMinimized,
                  minimised);
    }
    player->act = nullptr;
}
