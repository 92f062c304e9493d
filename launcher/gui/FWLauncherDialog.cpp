// The launcher window over the window model in one file (about 530 lines): the skin's controls,
// their events and the progress texts all work on the dialog's one control table.
#include "launcher/gui/FWLauncherDialog.h"

#include "launcher/app/AppLimits.h"
#include "launcher/app/MessageBox.h"
#include "launcher/app/StringTable.h"
#include "launcher/gui/CurrentResourceModule.h"
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/DefaultGUISetup.h"
#include "launcher/gui/GuiLimits.h"
#include "launcher/gui/SkinBitmap.h"
#include "launcher/gui/SkinMessageBox.h"
#include "launcher/info/GameInfo.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/report/ActionReport.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
using platform::ui::eControlKind;
using platform::ui::eControlRole;

// The public methods take small indexes: text 0-2, button 0-3, bar 0-1 and check box 0-2. These
// arrays map each index to its control id, and the counts below must equal the array lengths.
constexpr int kTextIds[] = {kIdVersionText, kIdStatusText, kIdCurrentFileText};
constexpr int kButtonIds[] = {kIdGameStartButton, kIdStartButton, kIdCloseButton, kIdMinimizeButton};
constexpr int kBarIds[] = {kIdTotalBar, kIdFileBar};
constexpr int kCheckIds[] = {kIdCheckBox1, kIdCheckBox2, kIdCheckBox3};
constexpr uint16_t kTextCount = 3;
constexpr uint16_t kButtonCount = 4;
constexpr uint16_t kBarCount = 2;
constexpr uint16_t kCheckCount = 3;

// String-table entry of the status text once the updater has finished.
constexpr unsigned kEntryReady = 20;
using gui_limits::kFinishPause;
// Longest text of a failed updater run.
constexpr size_t kFailureTextChars = app_limits::kMessageChars;

constexpr const wchar_t* kExpiredText =
    L"인증 시간이 만료되었습니다. 홈페이지에서 게임을 다시 실행해 주세요.";

// The default clock gives whole seconds since the epoch; the authentication window is measured
// with it.
int64_t SystemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

platform::ui::sRect ToRect(const sGUIRect& r)
{
    return platform::ui::sRect{r.left, r.top, r.right, r.bottom};
}
} // namespace

// The creation time comes from the given clock, so an injected clock controls the expiry check in
// OnGameStartButton. Closing the window runs FinalizeGUI, which stops the updater.
CFWLauncherDialog::CFWLauncherDialog(std::shared_ptr<platform::ui::IWindowBackend> backend, Clock clock)
    : m_window(std::move(backend)), m_clock(clock ? std::move(clock) : Clock(SystemSeconds))
{
    m_creationTime = m_clock();
    m_window.SetCommandHandler([this](int id) { OnCommand(id); });
    m_window.SetCloseHandler([this] { FinalizeGUI(); });
}

CFWLauncherDialog::~CFWLauncherDialog() = default;

void CFWLauncherDialog::SetSkin(const platform::resource::CResourceModule* module,
                                CCustomResourceManager* manager)
{
    // The skin counts as given even with a null module, so DoModal does not replace it with the
    // current resource module.
    m_module = module;
    m_manager = manager;
    m_skinGiven = true;
}

int CFWLauncherDialog::SkinBitmap(int entry, int* width, int* height)
{
    // Uses the module and manager held now. The size outputs may be left out, as the progress bars
    // do.
    return SkinBitmapId(m_module, m_manager, entry, width, height);
}

platform::ui::sTextStyle CFWLauncherDialog::SetupTextStyle() const
{
    // Uses the GUI setup's font and size when a setup is attached, else the defaults of
    // sGUISetupSettings. Colours are left to each caller.
    const sGUISetupSettings defaults;
    const sGUISetupSettings& settings = m_setup ? m_setup->GetSettings() : defaults;
    platform::ui::sTextStyle style;
    style.face = settings.DefaultFont;
    style.points = settings.DefaultFontSize;
    style.bold = false;
    return style;
}

int CFWLauncherDialog::DoModal()
{
    // Without SetSkin, the current resource module and manager are taken at the moment the dialog
    // opens.
    if (!m_skinGiven)
    {
        m_module = GetResourceModule();
        m_manager = GetCurrentResourceManager();
    }
    // A skin message box is owned by this window only while the modal loop runs, so messages shown
    // during the run attach to the launcher. The result is kAnswerOk however the loop ended.
    auto box = std::dynamic_pointer_cast<CSkinMessageBox>(GetCurrentMessageBox());
    m_window.RunModal(
        [this, &box]
        {
            if (box) box->SetOwnerWindow(&m_window);
            OnInitDialog();
        });
    if (box) box->SetOwnerWindow(nullptr);
    return platform::ui::kAnswerOk;
}

void CFWLauncherDialog::OnInitDialog()
{
    m_window.SetTitle(m_title);
    // Runs inside the modal loop. A failed GUI setup closes the window. A missing updater leaves
    // the window open with the game start button still disabled, so the player can only close it.
    if (InitializeGUI() != ZP::kResultOk)
    {
        ZP::LogF(L"InitializeGUI Failed");
        CloseLauncher();
        return;
    }
    if (!m_links || !m_links->HasUpdater())
    {
        ZP::LogF(L"Updater Failed");
        return;
    }
    ZP::LogF(L"Launcher Updater Start");
    // A failed updater start closes the window.
    if (m_links->StartUpdater() != ZP::kResultOk) CloseLauncher();
}

int CFWLauncherDialog::InitializeGUI()
{
    const int r = InitializeLauncherResource();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, "CFWLauncherDialog::InitializeGUI", 128);
        return r;
    }
    // Index 0 is the game start button and index 1 the start button (see kButtonIds). The game
    // start button stays disabled until OnPatchFinished sees success.
    ShowButton(0, true);
    ShowButton(1, false);
    m_window.SetEnabled(kIdGameStartButton, false);
    return ZP::kResultOk;
}

int CFWLauncherDialog::InitializeLauncherResource()
{
    ZP::LogF(L"InitializeLauncherResource");
    // The steps run in this order, and the first failure stops the rest. Each entry carries the
    // number passed to the error log with its failure.
    const struct
    {
        int (CFWLauncherDialog::*step)();
        int line;
    } steps[] = {
        {&CFWLauncherDialog::InitializePositionResource, 329},
        {&CFWLauncherDialog::InitializeStaticTextResource, 339},
        {&CFWLauncherDialog::InitializeButtonResource, 347},
        {&CFWLauncherDialog::InitializeProgressBarResource, 355},
        {&CFWLauncherDialog::InitializeCheckBox, 359},
    };
    for (const auto& s : steps)
    {
        const int r = (this->*s.step)();
        if (r != ZP::kResultOk)
        {
            ZP_LOG_ERROR(r, "CFWLauncherDialog::InitializeLauncherResource", s.line);
            return r;
        }
        // The notice browser and the window size are set right after the position table is read,
        // before any control is added.
        if (s.step == &CFWLauncherDialog::InitializePositionResource)
        {
            // A window without its notice page still works.
            InitializeWebBrowserResource();
            // The window takes the size of its background bitmap; without a skin module, the size of
            // the background's position.
            if (m_module)
            {
                int width = 0, height = 0;
                // With a skin module, a missing background bitmap fails the whole setup. Otherwise
                // the window takes the bitmap's size: an 800x600 bitmap gives the rect
                // 0,0,800,600.
                const int background = SkinBitmap(kResLauncherBackground, &width, &height);
                if (!background)
                {
                    ZP_LOG_ERROR(ZP::kErrorWindowResourceLoad,
                                 "CFWLauncherDialog::InitializeLauncherResource", 336);
                    return ZP::kErrorWindowResourceLoad;
                }
                m_window.SetSkin(m_module);
                m_window.SetBackground(background);
                m_window.SetRect(platform::ui::sRect{0, 0, width, height});
            }
            else if (auto background = m_table.find(L"IMAGE_Background"); background != m_table.end())
            {
                const sGUIRect& b = background->second;
                // Only the size of the position is used, and the origin is always 0,0: left 10 and
                // right 810 give a width of 800.
                m_window.SetRect(platform::ui::sRect{0, 0, b.right - b.left, b.bottom - b.top});
            }
        }
    }
    // Sent only after all five steps have succeeded.
    SendReport("launcher.start.success", "1");
    return ZP::kResultOk;
}

int CFWLauncherDialog::InitializePositionResource()
{
    if (!m_positions) return ZP::kErrorInvalidPointer;
    // Cleared first so that a repeated setup keeps no positions from an earlier read.
    m_table.clear();
    return m_positions->ReadWindowPositions(m_table);
}

bool CFWLauncherDialog::AddControl(const wchar_t* position, int id, eControlKind kind, eControlRole role,
                                   const std::wstring& text, const platform::ui::sControlImages& images,
                                   const platform::ui::sTextStyle& style)
{
    // A position name that is not in the table adds no control and returns false. The control's
    // rectangle comes straight from the table.
    auto it = m_table.find(position);
    if (it == m_table.end()) return false;
    platform::ui::sControl control;
    control.id = id;
    control.kind = kind;
    control.role = role;
    control.rect = ToRect(it->second);
    control.text = text;
    control.images = images;
    control.style = style;
    return m_window.AddControl(control);
}

int CFWLauncherDialog::AddImageControl(const wchar_t* position, int id, eControlKind kind, eControlRole role,
                                       bool imagesLoaded, const platform::ui::sControlImages& images)
{
    // Unloaded images count as a load failure; a missing position or a refused control counts as a
    // create failure.
    if (!imagesLoaded) return ZP::kErrorWindowResourceLoad;
    return AddControl(position, id, kind, role, L"", images) ? ZP::kResultOk : ZP::kErrorWindowResourceCreate;
}

int CFWLauncherDialog::InitializeWebBrowserResource()
{
    ZP::LogF(L"InitializeWebBrowserResource");
    auto it = m_table.find(L"Web_Notice");
    // A missing Web_Notice position is an error. An empty notice address or an empty or inverted
    // rectangle is not an error; the window just has no browser.
    if (it == m_table.end()) return ZP::kErrorWindowResourceLoad;
    const std::wstring url = m_setup ? m_setup->GetSettings().NoticeURL : std::wstring();
    const sGUIRect& r = it->second;
    if (url.empty() || r.right <= r.left || r.bottom <= r.top) return ZP::kResultOk;
    // Any earlier browser control is removed first, so a repeated setup does not add a second one.
    m_window.RemoveControl(kIdNoticeBrowser);
    if (!AddControl(L"Web_Notice", kIdNoticeBrowser, eControlKind::Browser, eControlRole::None, url))
        return ZP::kErrorWindowResourceCreate;
    return ZP::kResultOk;
}

int CFWLauncherDialog::InitializeStaticTextResource()
{
    ZP::LogF(L"InitializeStaticTextResource");
    // The version text is the links' own version, or empty without links. The status and
    // current-file styles copy the setup font and differ only in colour.
    const std::wstring version = m_links ? m_links->GetOwnVersion() : std::wstring();
    platform::ui::sTextStyle status = SetupTextStyle();
    status.colour = status.shadowColour = 0x999999;
    platform::ui::sTextStyle currentFile = SetupTextStyle();
    currentFile.colour = 0x9091FF;
    if (!AddControl(L"TXT_Version", kIdVersionText, eControlKind::Text, eControlRole::None, version) ||
        !AddControl(L"TXT_Status", kIdStatusText, eControlKind::Text, eControlRole::StatusText, L"", {},
                    status) ||
        !AddControl(L"TXT_CurrentFile", kIdCurrentFileText, eControlKind::Text, eControlRole::CurrentFileText,
                    L"", {}, currentFile))
        return ZP::kErrorWindowResourceCreate;
    // The transfer figures only where the skin gives them room: every registered name reads as an
    // empty rectangle when the skin does not place it, and an older skin must draw as it always did.
    auto transfer = m_table.find(kTransferTextPosition);
    // The && chain stops early, so AddControl runs only for a placed rectangle. A failed add
    // leaves m_hasTransferText false instead of failing the setup, and SetTransferText then does
    // nothing.
    m_hasTransferText = transfer != m_table.end() && transfer->second.right > transfer->second.left &&
                        transfer->second.bottom > transfer->second.top &&
                        AddControl(kTransferTextPosition, kIdTransferText, eControlKind::Text,
                                   eControlRole::TransferText, L"", {}, currentFile);
    return ZP::kResultOk;
}

int CFWLauncherDialog::InitializeButtonResource()
{
    ZP::LogF(L"InitializeButtonResource");
    const struct
    {
        const wchar_t* position;
        int id;
        eControlRole role;
        int firstEntry;
        int line;
    } buttons[] = {
        {L"BUTTON_Start", kIdStartButton, eControlRole::None, kResLauncherStartButton, 496},
        {L"BUTTON_Exit", kIdGameStartButton, eControlRole::ProceedButton, kResLauncherGameStartButton, 501},
        {L"BUTTON_Close", kIdCloseButton, eControlRole::CloseButton, kResLauncherCloseButton, 506},
        {L"BUTTON_Minimize", kIdMinimizeButton, eControlRole::None, kResLauncherMinimizeButton, 511},
    };
    for (const auto& b : buttons)
    {
        platform::ui::sControlImages images;
        // Without a skin module, buttons get no images and count as loaded. With a module, a
        // button whose images fail to load fails the setup.
        const bool loaded = !m_module || SkinButtonImages(m_module, m_manager, b.firstEntry, images);
        const int r = AddImageControl(b.position, b.id, eControlKind::Button, b.role, loaded, images);
        if (r != ZP::kResultOk)
        {
            ZP_LOG_ERROR(r, "CFWLauncherDialog::InitializeButtonResource", b.line);
            return r;
        }
    }
    return ZP::kResultOk;
}

int CFWLauncherDialog::InitializeProgressBarResource()
{
    ZP::LogF(L"InitializeProgressBarResource");
    const struct
    {
        const wchar_t* position;
        int id;
        eControlRole role;
        int fillEntry;
        int line;
    } bars[] = {
        {L"PROGRESS_TotalProgress", kIdTotalBar, eControlRole::TotalBar, kResTotalProgressFill, 576},
        {L"PROGRESS_FileProgress", kIdFileBar, eControlRole::FileBar, kResFileProgressFill, 579},
    };
    for (const auto& b : bars)
    {
        platform::ui::sControlImages images;
        images.normal = SkinBitmap(b.fillEntry);
        // A zero fill bitmap counts as a failure only when a skin module is set.
        const bool loaded = !m_module || images.normal;
        const int r = AddImageControl(b.position, b.id, eControlKind::ProgressBar, b.role, loaded, images);
        if (r != ZP::kResultOk)
        {
            ZP_LOG_ERROR(r, "CFWLauncherDialog::InitializeProgressBarResource", b.line);
            return r;
        }
    }
    return ZP::kResultOk;
}

int CFWLauncherDialog::InitializeCheckBox()
{
    ZP::LogF(L"InitializeCheckBox");
    const sGUISetupSettings defaults;
    const sGUISetupSettings& settings = m_setup ? m_setup->GetSettings() : defaults;
    const std::wstring* texts[] = {&settings.CheckBoxText01, &settings.CheckBoxText02,
                                   &settings.CheckBoxText03};
    const wchar_t* positions[] = {L"CHECK_01", L"CHECK_02", L"CHECK_03"};
    // Each check box takes its text from the setup settings, or from the defaults when no setup is
    // attached.
    for (uint16_t i = 0; i < kCheckCount; ++i)
        if (!AddControl(positions[i], kCheckIds[i], eControlKind::CheckBox, eControlRole::None, *texts[i], {},
                        SetupTextStyle()))
            return ZP::kErrorWindowResourceCreate;

    unsigned char remembered = 0;
    platform::fs::File file;
    // Check box 3 is restored from one byte of the settings file. Any non-zero byte checks it; a
    // missing file or a short read leaves it unchecked.
    if (file.Open(SettingsFilePath(), platform::fs::eOpenMode::Read) && file.Read(&remembered, 1) != 1)
        remembered = 0;
    m_window.SetChecked(kIdCheckBox3, remembered != 0);
    return ZP::kResultOk;
}

void CFWLauncherDialog::FinalizeGUI()
{
    // This also runs from the window's close handler. The updater is stopped and detached from the
    // window before the controls are removed.
    if (m_links)
    {
        m_links->StopUpdater();
        m_links->ClearPatchSystemWindow();
    }
    m_window.RemoveAllControls();
}

bool CFWLauncherDialog::GetWindowPosition(sGUIPoint& out)
{
    const platform::ui::sRect r = m_window.GetRect();
    out.x = r.left;
    out.y = r.top;
    return true;
}

bool CFWLauncherDialog::GetWindowRect(sGUIRect& out)
{
    const platform::ui::sRect r = m_window.GetRect();
    out = sGUIRect{r.left, r.top, r.right, r.bottom};
    return true;
}

void CFWLauncherDialog::ShowLauncher(bool show)
{
    // Showing also brings the window to the front; hiding does not.
    SetShowState(show ? platform::ui::kShowNormal : platform::ui::kShowHidden);
    if (show) m_window.BringToFront();
}

void CFWLauncherDialog::SetShowState(int state)
{
    m_window.SetShowState(state);
}

void CFWLauncherDialog::SetProgress(uint16_t index, int percent)
{
    // Each index setter below ignores an out-of-range index, and a null text becomes empty.
    if (index < kBarCount) m_window.SetPosition(kBarIds[index], percent);
}

void CFWLauncherDialog::SetTextFromStringTable(uint16_t index, unsigned entry)
{
    CLauncherStringTable* table = m_connector ? m_connector->GetStringTable() : nullptr;
    if (table) SetText(index, table->GetString(entry));
}

void CFWLauncherDialog::SetText(uint16_t index, const wchar_t* text)
{
    if (index < kTextCount) m_window.SetText(kTextIds[index], text ? text : L"");
}

void CFWLauncherDialog::SetTransferText(const wchar_t* text)
{
    // Does nothing when the skin did not place the transfer text.
    if (m_hasTransferText) m_window.SetText(kIdTransferText, text ? text : L"");
}

void CFWLauncherDialog::ShowButton(uint16_t index, bool show)
{
    if (index < kButtonCount) m_window.SetVisible(kButtonIds[index], show);
}

void CFWLauncherDialog::SetCheckBoxText(uint16_t index, const wchar_t* text)
{
    if (index < kCheckCount) m_window.SetText(kCheckIds[index], text ? text : L"");
}

void CFWLauncherDialog::SetCheckBoxCheck(uint16_t index, bool check)
{
    if (index < kCheckCount) m_window.SetChecked(kCheckIds[index], check);
}

bool CFWLauncherDialog::GetCheckBoxCheck(uint16_t index)
{
    // Reads the window's own check state, so the player's clicks count as well as
    // SetCheckBoxCheck.
    return index < kCheckCount && m_window.IsChecked(kCheckIds[index]);
}

void CFWLauncherDialog::SendReport(const std::string& actionCode, const std::string& flag)
{
    CGameInfoManagerBase* manager = m_connector ? m_connector->GetGameInfoManager() : nullptr;
    CGameInfo* info = manager ? manager->GetGameInfo() : nullptr;
    // Without a connector, a manager or game info, no report is sent.
    if (!info) return;
    ActionReport(platform::text::WideToUtf8(info->GetWide(kGameBIUrl)), actionCode,
                 platform::text::WideToUtf8(info->GetWide(kGameEnv)),
                 platform::text::WideToUtf8(manager->GetMemberNo()), flag);
}

void CFWLauncherDialog::ApplyOptions()
{
    if (!m_links) return;
    // Every check box index 0-2 is passed to DoOption with its current state, in order.
    for (uint16_t i = 0; i < kCheckCount; ++i)
        m_links->DoOption(i, GetCheckBoxCheck(i));
}

void CFWLauncherDialog::OnCommand(int id)
{
    switch (id)
    {
    case kIdStartButton:
        OnStartButton();
        break;
    case kIdGameStartButton:
        OnGameStartButton();
        break;
    case kIdCloseButton:
        OnCloseButton();
        break;
    case kIdMinimizeButton:
        OnMinimizeButton();
        break;
    case kIdCheckBox3:
        OnCheckBox3();
        break;
    default:
        break;
    }
}

void CFWLauncherDialog::OnStartButton()
{
    // This path neither applies the check-box options nor tests the authentication window before
    // starting the application and closing.
    if (m_links) m_links->DoApplication();
    CloseLauncher();
}

void CFWLauncherDialog::OnGameStartButton()
{
    // A clock set back counts as inside the window.
    if (m_clock() - m_creationTime >= kAuthenticationSeconds)
    {
        ShowMessage(kExpiredText, kMessageNotice);
        SendReport("launcher.start.fail.authkeyexpired", "1");
        CloseLauncher();
        return;
    }
    // Options are applied before the game starts, and the outcome is reported whether the start
    // worked or not.
    ApplyOptions();
    const int r = m_links ? m_links->DoApplication() : ZP::kResultFail;
    SendReport(r == ZP::kResultOk ? "launcher.game.start" : "launcher.game.cannotrunexefile", "1");
    CloseLauncher();
}

void CFWLauncherDialog::OnCloseButton()
{
    // A non-zero close lock makes the close button do nothing. When it does close, a user close
    // still applies the options.
    if (m_closeLock != 0) return;
    SendReport("launcher.start.fail.closedbyuser", "1");
    ApplyOptions();
    CloseLauncher();
}

std::wstring CFWLauncherDialog::SettingsFilePath() const
{
    // An explicit path wins. Otherwise the file sits beside the executable, so /opt/game/launcher
    // gives /opt/game/ followed by kSettingsFileName.
    if (!m_settingsPath.empty()) return m_settingsPath;
    std::wstring folder = platform::fs::ExecutablePath();
    const size_t slash = folder.find_last_of(L"/\\");
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
    return folder + L"/" + kSettingsFileName;
}

void CFWLauncherDialog::OnCheckBox3()
{
    // Each click rewrites the file with the new state of check box 3 as one byte, and
    // InitializeCheckBox reads it back on the next run.
    const unsigned char value = GetCheckBoxCheck(2) ? 1 : 0;
    platform::fs::File file;
    // Not kept when it cannot be written.
    if (file.Open(SettingsFilePath(), platform::fs::eOpenMode::CreateAlways)) file.WriteAll(&value, 1);
}

void CFWLauncherDialog::OnPatchFinished(int result)
{
    // Every result is reported first, with its code as the flag.
    SendReport("launcher.patch.status", std::to_string(result));
    if (result == ZP::kResultOk)
    {
        // On success, the pause comes before the ready text. Then both bars are filled to 100 and
        // the game start button is enabled. If check box 3 is set, the game starts at once through
        // the same path as a click, expiry check included.
        std::this_thread::sleep_for(kFinishPause);
        SetTextFromStringTable(kTextStatus, kEntryReady);
        SetText(kTextCurrentFile, L"");
        SetTransferText(L"");
        SetProgress(kBarTotal, 100);
        SetProgress(kBarCurrentFile, 100);
        m_window.SetEnabled(kIdGameStartButton, true);
        if (GetCheckBoxCheck(2)) OnGameStartButton();
    }
    else if (result == ZP::kRestartNeeded)
    {
        // A successor (the clone, then the new launcher) has taken over: this launcher just ends.
        // Asking the player to confirm would hold the chain twice per update, the second time while
        // the new launcher already runs.
        CloseLauncher();
    }
    else
    {
        // The message text, then the code in brackets, then any stored detail on a new line. A
        // message M with result 42 gives "M[42]". The whole text is cut to kFailureTextChars
        // characters.
        const wchar_t* message = ZP::GetMessageText(result);
        std::wstring text = std::wstring(message ? message : L"") + L"[" + std::to_wstring(result) + L"]";
        if (!m_failureDetail.empty()) text += L"\n" + m_failureDetail;
        if (text.size() > kFailureTextChars) text.resize(kFailureTextChars);
        ShowMessage(text.c_str(), kMessageNotice);
        CloseLauncher();
    }
    // Runs for every result, after any message box and close.
    m_window.NotifyWorkFinished(result);
}
