/*
 * The install dialog's behaviour: DoModal picks the skin and runs the window modally, and on
 * opening OnInitDialog builds every control from the skin's positions and bitmaps, then fills in
 * the terms, folder and space texts. Player input arrives through OnCommand and the edit handler,
 * which route to EndDialog, OnBrowse, OnAgree and the check boxes. The m_ended flag they share
 * makes the first answer final and drops any later event. A failed setup leaves a sized, empty
 * dialog holding a failure text, and DoModal then returns kInstallLeft.
 * CFernwayLauncherInstallDialog picks the logo by the portal's site code, vets typed folders and
 * creates the folder before agreeing.
 */
#include "launcher/gui/InstallDialog.h"

#include "launcher/app/Components.h"
#include "launcher/app/MessageBox.h"
#include "launcher/app/StringTable.h"
#include "launcher/gui/CurrentResourceModule.h"
#include "launcher/gui/DefaultGUISetup.h"
#include "launcher/gui/GuiLimits.h"
#include "launcher/gui/InstallFolder.h"
#include "launcher/gui/PositionText.h"
#include "launcher/gui/SelectFolder.h"
#include "launcher/gui/SkinBitmap.h"
#include "launcher/gui/TermsText.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/info/HttpDownloader.h"
#include "platform/resource/DialogTemplate.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/file/FileBase.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

#include <string_view>
#include <vector>

namespace
{
using platform::ui::eControlKind;
using platform::ui::eControlRole;

// Both arrays are index-matched with m_options: entry i of each belongs to option i, so each must
// hold kOptionCount entries.
constexpr int kCheckIds[] = {kIdInstallCheck1, kIdInstallCheck2, kIdInstallCheck3};
constexpr const wchar_t* kCheckPositions[] = {L"CHECK_01", L"CHECK_02", L"CHECK_03"};
// The window's title when the skin's template gives none.
constexpr const wchar_t* kDefaultTitle = L"Install";

struct sSiteLogo
{
    const wchar_t* siteCode;
    int entry;
};
// LogoEntry compares the site code against these in order and takes the first match's skin entry.
constexpr sSiteLogo kSiteLogos[] = {
    {L"NHN", kResInstallLogoNhn},
    {L"DAUM", kResInstallLogoDaum},
    {L"NAVER", kResInstallLogoNaver},
    {L"NC", kResInstallLogoNc},
};

// A UTF-8 terms text may start with a byte-order mark, which is no part of the text.
std::string_view WithoutByteOrderMark(std::string_view bytes)
{
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    // Only a leading mark is removed; bytes shorter than the mark never compare equal and are left
    // as they are.
    if (bytes.substr(0, kMark.size()) == kMark) bytes.remove_prefix(kMark.size());
    return bytes;
}
} // namespace

CInstallDialog::CInstallDialog(std::shared_ptr<platform::ui::IWindowBackend> backend,
                               CObjectConnector* connector)
    : m_connector(connector), m_window(std::move(backend))
{
    m_window.SetCommandHandler([this](int id) { OnCommand(id); });
    m_window.SetEditHandler(
        [this](int id, const std::wstring& text)
        {
            // Once the dialog has ended, edits are ignored, just as OnCommand ignores commands.
            if (!m_ended && id == kIdInstallFolderEdit) OnFolderEdited(text);
        });
}

CInstallDialog::~CInstallDialog() = default;

void CInstallDialog::SetOptionState(unsigned index, uint8_t state)
{
    // An out-of-range index is ignored; any state other than 1 is shown unchecked by
    // InitResources.
    if (index < kOptionCount) m_options[index] = state;
}

void CInstallDialog::SetSkin(const platform::resource::CResourceModule* module,
                             CCustomResourceManager* manager)
{
    m_module = module;
    m_manager = manager;
    m_skinGiven = true;
}

sControlImages CInstallDialog::GetControlImages(int id)
{
    std::optional<platform::ui::sControl> control = m_window.GetControl(id);
    return control ? control->images : sControlImages{};
}

int CInstallDialog::DoModal()
{
    // Without SetSkin the current module and manager are looked up afresh on each DoModal.
    if (!m_skinGiven)
    {
        m_module = GetResourceModule();
        m_manager = GetCurrentResourceManager();
    }
    // Resetting the answer and the end flag lets the same dialog be run again after an earlier
    // DoModal.
    m_answer = kInstallLeft;
    m_ended = false;
    m_window.SetOwner(m_owner);
    // An owner already on its way out asks no more of the player.
    if (m_owner && m_owner->IsClosing()) m_window.PostClose();
    // The callback runs when the loop starts: the controls are built first, and only then is the
    // window reported as waiting for the player.
    m_window.RunModal(
        [this]
        {
            OnInitDialog();
            m_window.NotifyAwaitingUser();
        });
    // The owner link lasts only for this run.
    m_window.SetOwner(nullptr);
    return m_answer;
}

void CInstallDialog::EndDialog(int answer)
{
    // A second answer, such as a close arriving after agree, changes nothing and posts no second
    // close.
    if (m_ended) return;
    m_ended = true;
    m_answer = answer;
    m_window.PostClose();
}

void CInstallDialog::OnInitDialog()
{
    const int r = InitResources();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CInstallDialog::OnInitDialog", 88);
        // What was made before the failing step goes too: the player can only close the dialog.
        m_window.RemoveAllControls();
        // Background 0 means none, so a background set before the failing step is dropped.
        m_window.SetBackground(0);
        // A window without a size is never shown, and a dialog nobody sees cannot be closed.
        if (m_window.GetRect().Width() <= 0 || m_window.GetRect().Height() <= 0)
            m_window.SetRect(
                platform::ui::sRect{0, 0, gui_limits::kEmptyDialogWidth, gui_limits::kEmptyDialogHeight});
        ShowFailure(r);
        m_window.SetShowState(platform::ui::kShowNormal);
        // Setting m_ended without touching m_answer makes every command ignored, and the dialog
        // returns kInstallLeft when the player closes it.
        m_ended = true;
        return;
    }
    PrepareTermsDlg();
    ShowFolderInEdit();
    UpdateSpaceTexts();
    m_window.SetShowState(platform::ui::kShowNormal);
}

void CInstallDialog::ShowFailure(int code)
{
    // A text, not a button: with no button to press, the back end lets Escape close the window.
    const platform::ui::sRect window = m_window.GetRect();
    platform::ui::sControl text;
    text.id = kIdInstallFailure;
    text.kind = eControlKind::Text;
    // The text is a 20-pixel band across the full width around the middle: a window 120 high gives
    // top 50 and bottom 70.
    text.rect = platform::ui::sRect{0, window.Height() / 2 - 10, window.Width(), window.Height() / 2 + 10};
    const wchar_t* message = ZP::GetMessageText(code);
    // With no message for the code, the text is the code alone in brackets.
    text.text = std::wstring(message ? message : L"") + L"[" + std::to_wstring(code) + L"]";
    text.style.align = platform::ui::eTextAlign::Centre;
    text.style.bold = false;
    m_window.AddControl(text);
}

int CInstallDialog::LoadBitmap(int entry, int* width, int* height)
{
    return SkinBitmapId(m_module, m_manager, entry, width, height);
}

bool CInstallDialog::AddControl(const wchar_t* position, int id, eControlKind kind, eControlRole role,
                                const std::wstring& text, const sControlImages& images)
{
    std::optional<sGUIRect> rect = m_positions.Find(position);
    // An unknown position makes no control; callers report it as kErrorWindowResourceCreate.
    if (!rect) return false;
    platform::ui::sControl control;
    control.id = id;
    control.kind = kind;
    control.role = role;
    control.rect = platform::ui::sRect{rect->left, rect->top, rect->right, rect->bottom};
    control.text = text;
    control.images = images;
    // Every text of the dialog is in the launcher's font, at normal weight.
    const sGUISetupSettings defaults;
    // Without a GUI setup, a default-constructed settings record supplies the font face and size.
    const sGUISetupSettings& setup = m_setup ? *m_setup : defaults;
    control.style.face = setup.DefaultFont;
    control.style.points = setup.DefaultFontSize;
    control.style.bold = false;
    return m_window.AddControl(control);
}

int CInstallDialog::InitPositionResource()
{
    // A fresh map on each run keeps no positions from an earlier skin; the dialog's names are
    // registered before the skin's values are read into it.
    m_positions = CPositionMap();
    RegisterInstallDialogNames(m_positions);
    // With no manager nothing can be read, and the whole setup fails.
    if (!m_manager) return ZP::kResultFail;
    return ReadInstallDialogPositions(*this, m_module, *m_manager, m_positions);
}

int CInstallDialog::InitResources()
{
    // The default title stays unless the skin's dialog template is read, parses and has a
    // non-empty caption; a failure there is not an error.
    m_window.SetTitle(kDefaultTitle);
    int r = InitPositionResource();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CInstallDialog::InitResources", 321);
        return r;
    }
    if (m_module && m_manager)
    {
        std::vector<char> bytes;
        platform::resource::sDialogTemplate dialog;
        if (m_module->Read(kResourceTypeDialog, m_manager->GetResourceId(kResInstallDialog), bytes) ==
                platform::resource::eResourceError::None &&
            platform::resource::ParseDialogTemplate(bytes.data(), bytes.size(), dialog) &&
            !dialog.caption.empty())
            m_window.SetTitle(dialog.caption);
    }

    int width = 0, height = 0;
    // The window takes the background's size; a missing background is fatal, since no position or
    // size can be trusted without it.
    m_background = LoadBitmap(kResInstallBackground, &width, &height);
    if (!m_background)
    {
        ZP_LOG_ERROR(ZP::kErrorWindowResourceLoad, "CInstallDialog::InitResources", 324);
        return ZP::kErrorWindowResourceLoad;
    }
    m_window.SetRect(platform::ui::sRect{0, 0, width, height});
    m_window.SetSkin(m_module);
    m_window.SetBackground(m_background);

    const int logo = LoadBitmap(LogoEntry());
    // A logo that fails to load gives kErrorWindowResourceLoad, and a missing position gives
    // kErrorWindowResourceCreate.
    r = !logo ? ZP::kErrorWindowResourceLoad
        : AddControl(L"IMAGE_FernwayBI", kIdInstallLogo, eControlKind::Image, eControlRole::None, L"",
                     sControlImages{logo, 0, 0, 0})
            ? ZP::kResultOk
            : ZP::kErrorWindowResourceCreate;
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CInstallDialog::InitResources", 327);
        return r;
    }

    // Agree carries the proceed role and Exit the close role; Close and Exit both answer
    // kInstallLeft in OnCommand. The first button that fails stops setup with its code.
    const struct
    {
        const wchar_t* position;
        int id;
        int firstEntry;
        eControlRole role;
    } buttons[] = {
        {L"BUTTON_Close", kIdInstallClose, kResInstallCloseButton, eControlRole::None},
        {L"BUTTON_Minimize", kIdInstallMinimize, kResInstallMinimizeButton, eControlRole::None},
        {L"BUTTON_Agree", kIdInstallAgree, kResInstallAgreeButton, eControlRole::ProceedButton},
        {L"BUTTON_Exit", kIdInstallExit, kResInstallExitButton, eControlRole::CloseButton},
        {L"BUTTON_FIND", kIdInstallBrowse, kResInstallFindButton, eControlRole::None},
    };
    for (const auto& b : buttons)
    {
        sControlImages images;
        r = !SkinButtonImages(m_module, m_manager, b.firstEntry, images) ? ZP::kErrorWindowResourceLoad
            : AddControl(b.position, b.id, eControlKind::Button, b.role, L"", images)
                ? ZP::kResultOk
                : ZP::kErrorWindowResourceCreate;
        if (r != ZP::kResultOk)
        {
            ZP_LOG_ERROR(r, "CInstallDialog::InitResources", 330);
            return r;
        }
    }

    // These placeholder texts are overwritten by UpdateSpaceTexts once setup succeeds.
    if (!AddControl(L"TXT_NeedSpace", kIdInstallNeedSpace, eControlKind::Text, eControlRole::None,
                    L"RequireSpace") ||
        !AddControl(L"TXT_HaveSpace", kIdInstallHaveSpace, eControlKind::Text, eControlRole::None,
                    L"CurrentSpace"))
    {
        ZP_LOG_ERROR(ZP::kErrorWindowResourceCreate, "CInstallDialog::InitResources", 333);
        return ZP::kErrorWindowResourceCreate;
    }

    const sGUISetupSettings defaults;
    const sGUISetupSettings& setup = m_setup ? *m_setup : defaults;
    const std::wstring* texts[] = {&setup.CheckBoxText01, &setup.CheckBoxText02, &setup.CheckBoxText03};
    for (unsigned i = 0; i < kOptionCount; ++i)
    {
        if (!AddControl(kCheckPositions[i], kCheckIds[i], eControlKind::CheckBox, eControlRole::None,
                        *texts[i]))
        {
            ZP_LOG_ERROR(ZP::kErrorWindowResourceCreate, "CInstallDialog::InitResources", 336);
            return ZP::kErrorWindowResourceCreate;
        }
        // Only state 1 is shown checked.
        m_window.SetChecked(kCheckIds[i], m_options[i] == 1);
    }

    if (!AddControl(L"TXT_InstallFolder", kIdInstallFolderEdit, eControlKind::Edit, eControlRole::None,
                    L"") ||
        !AddControl(L"TXT_CopyRight", kIdInstallTerms, eControlKind::TextBox, eControlRole::None, L""))
    {
        ZP_LOG_ERROR(ZP::kErrorWindowResourceCreate, "CInstallDialog::InitResources", 339);
        return ZP::kErrorWindowResourceCreate;
    }
    return ZP::kResultOk;
}

void CInstallDialog::PrepareTermsDlg()
{
    // Without a source the terms box stays empty and m_termsText keeps its value.
    if (m_termsSource.empty()) return;
    IHttpDownloader downloader;
    char* buffer = nullptr;
    uint32_t size = 0;
    const int r = downloader.DownloadFileToMemory(m_termsSource.c_str(), &buffer, &size);
    // A failed download is logged only; the dialog opens without terms.
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CInstallDialog::PrepareTermsDlg", 483);
        return;
    }
    // The bytes are decoded after the mark is stripped, passed through ReadableTerms, and then the
    // buffer is freed.
    m_termsText =
        ReadableTerms(platform::text::Utf8ToWide(WithoutByteOrderMark(std::string_view(buffer, size))));
    ZP::FreeBuffer(buffer);
    m_window.SetText(kIdInstallTerms, m_termsText);
}

void CInstallDialog::ShowFolderInEdit()
{
    m_window.SetText(kIdInstallFolderEdit, m_installFolder);
}

void CInstallDialog::UpdateSpaceTexts()
{
    // Both space texts are refreshed together after setup and after each folder change.
    m_window.SetText(kIdInstallHaveSpace, FreeSpaceText(FreeBytesForFolder(m_installFolder)));
    m_window.SetText(kIdInstallNeedSpace, RequiredSpaceText(m_requiredBytes));
}

void CInstallDialog::ShowEntry(unsigned entry)
{
    // A null connector, table or entry gives an empty notice instead of no notice.
    CLauncherStringTable* table = m_connector ? m_connector->GetStringTable() : nullptr;
    const wchar_t* text = table ? table->GetString(entry) : nullptr;
    ShowMessage(text ? text : L"", kMessageNotice);
}

int CInstallDialog::LogoEntry()
{
    return kResInstallLogoDefault;
}

void CInstallDialog::OnFolderEdited(const std::wstring& text)
{
    // Any typed change is undone by showing m_installFolder again, so the plain dialog's folder
    // changes only by browsing.
    if (text != m_installFolder) ShowFolderInEdit();
}

void CInstallDialog::OnAgree()
{
    EndDialog(kInstallAgreed);
}

void CInstallDialog::OnBrowse()
{
    ISelectFolder picker;
    // If the picker is cancelled the folder is kept, yet the edit and space texts are still
    // refreshed.
    if (picker.SelectFolder(&m_window, m_requiredBytes, m_installFolder))
        m_installFolder = AppendFolderSuffix(picker.GetPath(), m_folderSuffix);
    ShowFolderInEdit();
    UpdateSpaceTexts();
}

void CInstallDialog::OnCommand(int id)
{
    // What the player did before the dialog ended and the loop has yet to work through no longer
    // counts.
    if (m_ended) return;
    switch (id)
    {
    case kIdInstallClose:
    case kIdInstallExit:
        EndDialog(kInstallLeft);
        break;
    case kIdInstallMinimize:
        m_window.SetShowState(platform::ui::kShowMinimized);
        break;
    case kIdInstallAgree:
        OnAgree();
        break;
    case kIdInstallBrowse:
        OnBrowse();
        break;
    case kIdInstallCheck1:
    case kIdInstallCheck2:
    case kIdInstallCheck3:
        // A click on any box rereads all three, so m_options matches the window after every click.
        for (unsigned i = 0; i < kOptionCount; ++i)
            m_options[i] = m_window.IsChecked(kCheckIds[i]) ? 1 : 0;
        break;
    default:
        break;
    }
}

int CFernwayLauncherInstallDialog::LogoEntry()
{
    // A missing connector or a manager of another type gives the default logo.
    auto* manager =
        dynamic_cast<CFWLGameInfoManager*>(m_connector ? m_connector->GetGameInfoManager() : nullptr);
    if (!manager) return kResInstallLogoDefault;
    for (const sSiteLogo& logo : kSiteLogos)
        if (manager->GetSiteCode() == logo.siteCode) return logo.entry;
    return kResInstallLogoDefault;
}

void CFernwayLauncherInstallDialog::OnFolderEdited(const std::wstring& text)
{
    if (HasForbiddenFolderCharacter(text))
    {
        // The folder is left as it was and the space texts are not updated.
        ShowEntry(kEntryFolderBadCharacter);
        // The back end keeps the caret where it was when the text it shows is set back.
        ShowFolderInEdit();
        return;
    }
    // Each accepted edit becomes the folder at once and refreshes the space texts.
    m_installFolder = text;
    UpdateSpaceTexts();
}

void CFernwayLauncherInstallDialog::OnAgree()
{
    // A nonzero refusal is a string-table entry. A missing folder is created only when nothing was
    // refused and is checked again afterwards; if it still does not exist, the refusal is
    // kEntryFolderInvalid.
    unsigned refusal = RefuseInstallFolder(m_installFolder);
    if (!refusal && !ZP::FolderExists(m_installFolder)) ZP::CreateFolderTree(m_installFolder);
    if (!refusal && !ZP::FolderExists(m_installFolder)) refusal = kEntryFolderInvalid;
    if (refusal)
    {
        // A refusal shows a notice and keeps the dialog open.
        ShowEntry(refusal);
        return;
    }
    EndDialog(kInstallAgreed);
}
