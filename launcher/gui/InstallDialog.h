#pragma once
// The install dialog: before the game is installed the player reads the terms of use, picks the
// install folder and the three options, and agrees or leaves. It is a second window on the window
// model, owned by the launcher window, and runs modally on the thread that opens it (the script's
// thread, which is the updater's); its answer and fields are read after DoModal.
#include "launcher/gui/CustomResourceManager.h"
#include "launcher/gui/PositionMap.h"
#include "launcher/gui/WindowResourceLoader.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CObjectConnector;
struct sGUISetupSettings;

// Control ids.
constexpr int kIdInstallLogo = 1043;
constexpr int kIdInstallClose = 1044;
constexpr int kIdInstallMinimize = 1045;
constexpr int kIdInstallAgree = 1046;
constexpr int kIdInstallExit = 1047;
constexpr int kIdInstallBrowse = 1048;
constexpr int kIdInstallNeedSpace = 1049;
constexpr int kIdInstallHaveSpace = 1050;
constexpr int kIdInstallCheck1 = 1051;
constexpr int kIdInstallCheck2 = 1052;
constexpr int kIdInstallCheck3 = 1053;
constexpr int kIdInstallFolderEdit = 1054;
constexpr int kIdInstallTerms = 1055;
// The text a dialog whose skin failed shows in place of its controls.
constexpr int kIdInstallFailure = 1056;

// The dialog's answers.
constexpr int kInstallAgreed = 1;
constexpr int kInstallLeft = 2;

using platform::ui::sControlImages;

class CInstallDialog : public IWindowResourceLoader
{
public:
    static constexpr unsigned kOptionCount = 3;

    // connector: string table and game information manager; may be null.
    CInstallDialog(std::shared_ptr<platform::ui::IWindowBackend> backend, CObjectConnector* connector);
    ~CInstallDialog() override;
    CInstallDialog(const CInstallDialog&) = delete;
    CInstallDialog& operator=(const CInstallDialog&) = delete;

    // Set before DoModal.
    void SetInstallFolder(const std::wstring& folder) { m_installFolder = folder; }
    void SetTermsSource(const std::wstring& url) { m_termsSource = url; }
    void SetRequiredBytes(uint32_t bytes) { m_requiredBytes = bytes; }
    // Backslash-separated parts that browsing appends to a chosen folder lacking them.
    void SetFolderSuffix(const std::wstring& suffix) { m_folderSuffix = suffix; }
    void SetOptionState(unsigned index, uint8_t state);
    // Check box texts; the defaults of the GUI setup when none is given. Not owned.
    void SetGUISetup(const sGUISetupSettings* settings) { m_setup = settings; }
    // The launcher window; the dialog closes with it. Not owned; must outlive DoModal.
    void SetOwner(platform::ui::CWindow* owner) { m_owner = owner; }
    // The skin read from; by default the current resource module and resource manager.
    void SetSkin(const platform::resource::CResourceModule* module, CCustomResourceManager* manager);

    // Opens the dialog and works through its events on the calling thread until it ends:
    // kInstallAgreed, or kInstallLeft when closed or exited (also when it could not be set up).
    int DoModal();

    const std::wstring& GetInstallFolder() const { return m_installFolder; }
    uint8_t GetOptionState(unsigned index) const { return index < kOptionCount ? m_options[index] : 0; }
    const std::wstring& GetTermsText() const { return m_termsText; }
    platform::ui::CWindow& Window() { return m_window; }
    // For a drawing back end: the dialog's background bitmap and each control's images.
    int GetBackgroundBitmap() const { return m_background; }
    sControlImages GetControlImages(int id);

protected:
    // The skin table entry of the portal logo; the plain dialog always shows the default one.
    virtual int LogoEntry();
    // The player changed the folder edit's text. The plain dialog's folder cannot be typed over.
    virtual void OnFolderEdited(const std::wstring& text);
    // The agree button. The plain dialog accepts whatever folder it holds.
    virtual void OnAgree();

    // Ends the dialog's loop with the answer; the first answer counts.
    void EndDialog(int answer);
    // A notice box with the string-table entry.
    void ShowEntry(unsigned entry);
    void ShowFolderInEdit();
    void UpdateSpaceTexts();

    CObjectConnector* m_connector;
    std::wstring m_installFolder;

private:
    void OnInitDialog();
    int InitResources();
    int InitPositionResource();
    void PrepareTermsDlg();
    // The dialog's skin failed with code: says so in the empty dialog.
    void ShowFailure(int code);
    void OnCommand(int id);
    void OnBrowse();
    // The bitmap's resource id when the module holds a readable bitmap for the entry, else 0.
    int LoadBitmap(int entry, int* width = nullptr, int* height = nullptr);
    bool AddControl(const wchar_t* position, int id, platform::ui::eControlKind kind,
                    platform::ui::eControlRole role, const std::wstring& text,
                    const sControlImages& images = {});

    platform::ui::CWindow m_window;
    platform::ui::CWindow* m_owner = nullptr;
    const sGUISetupSettings* m_setup = nullptr;
    const platform::resource::CResourceModule* m_module = nullptr;
    CCustomResourceManager* m_manager = nullptr;
    bool m_skinGiven = false;
    CPositionMap m_positions;
    std::wstring m_termsSource;
    std::wstring m_termsText;
    std::wstring m_folderSuffix;
    uint32_t m_requiredBytes = 0;
    uint8_t m_options[kOptionCount] = {0, 0, 0};
    int m_background = 0;
    int m_answer = kInstallLeft;
    bool m_ended = false;
};

// The launcher's dialog: the logo of the player's portal, a folder edit that refuses characters no
// folder may hold, and an agree button that checks the folder and creates it before accepting.
class CFernwayLauncherInstallDialog : public CInstallDialog
{
public:
    using CInstallDialog::CInstallDialog;

protected:
    int LogoEntry() override;
    void OnFolderEdited(const std::wstring& text) override;
    void OnAgree() override;
};
