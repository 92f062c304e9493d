#pragma once
// The launcher window of a skin, opened on a thread of its own as the program opens it: without an
// updater it waits, and the test is the player. For the window tests of either back end.
#include "launcher/gui/FWLauncherDialog.h"
#include "launcher/gui/WindowPositions.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>
#include <thread>

namespace guitest
{
class COpenLauncherWindow
{
public:
    COpenLauncherWindow(std::shared_ptr<platform::ui::IWindowBackend> backend,
                        const platform::resource::CResourceModule* module, CCustomResourceManager* manager,
                        const WindowPositionTable& table, const std::wstring& title,
                        ILauncherWindowLinks* links = nullptr)
        : m_positions(table), m_dialog(std::move(backend))
    {
        m_dialog.SetTitle(title);
        m_dialog.SetSkin(module, manager);
        m_dialog.SetPositionSource(&m_positions);
        if (links) m_dialog.SetLinks(links);
        m_dialog.SetSettingsFilePath(m_dir.Path() + L"/Setting");
        m_run = std::jthread([this] { m_dialog.DoModal(); });
    }
    // A test that ends early (a failed assertion) closes the window first, so the thread ends.
    ~COpenLauncherWindow()
    {
        if (m_run.joinable()) m_dialog.CloseLauncher();
    }
    COpenLauncherWindow(const COpenLauncherWindow&) = delete;
    COpenLauncherWindow& operator=(const COpenLauncherWindow&) = delete;

    CFWLauncherDialog& Dialog() { return m_dialog; }
    // The folder of the window's settings file ("Setting").
    testsupport::TempDir& Folder() { return m_dir; }
    // Waits for the window's loop to end (after a close or a game start).
    void Join() { m_run.join(); }

private:
    testsupport::TempDir m_dir;
    CPlainWindowPositions m_positions;
    CFWLauncherDialog m_dialog;
    std::jthread m_run;
};
} // namespace guitest
