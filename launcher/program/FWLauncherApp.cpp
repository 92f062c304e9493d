/*
 * Builds the launcher's components through factory methods, starts them in a fixed order and tears
 * them down. Bring stores each pointer before Initialize, so FinalizeFramework's Drop also
 * finalises a component whose start failed. The chain stops at the first failure, and the slots
 * after it stay null, which Drop skips. The message provider is installed for the app's lifetime.
 */
#include "launcher/program/FWLauncherApp.h"

#include "launcher/app/CurrentScript.h"
#include "launcher/app/LauncherMessage.h"
#include "launcher/app/LauncherScript.h"
#include "launcher/app/LauncherUpdater.h"
#include "launcher/app/RestartProcess.h"
#include "launcher/app/StringTable.h"
#include "launcher/components/ProcessStatus.h"
#include "launcher/gui/LauncherGUI.h"
#include "launcher/info/GameInfoManager.h"
#include "launcher/patch/PatchSystemProcess.h"
#include "launcher/workflow/LauncherImplement.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

namespace
{
// Stores what the factory made (so a component whose start fails is still finalised), starts it
// and hands it the connector.
template <typename T>
int Bring(T*& slot, T* made, CObjectConnector* connector, bool becomesCurrentScript = false)
{
    // A null factory result leaves the slot untouched and returns kErrorInvalidPointer.
    if (!made) return ZP::kErrorInvalidPointer;
    slot = made;
    int r = made->Initialize();
    if (r != ZP::kResultOk) return r;
    // Only the script is registered as current, and only when it implements IScriptRunner.
    if (becomesCurrentScript)
    {
        if (auto* runner = dynamic_cast<IScriptRunner*>(made)) SetCurrentScript(runner);
    }
    // Components that are not receivers get no connector; the app itself is passed as the
    // connector.
    if (auto* receiver = dynamic_cast<CObjectConnectorReceiver*>(made)) receiver->SetConnector(connector);
    return ZP::kResultOk;
}

template <typename T> void Drop(T*& slot)
{
    if (!slot) return;
    slot->Finalize();
    delete slot;
    slot = nullptr;
}
} // namespace

CFWLauncherApp::CFWLauncherApp() : m_message(std::make_unique<CLauncherMessage>())
{
    ZP::SetMessageProvider(m_message.get());
}

CFWLauncherApp::~CFWLauncherApp()
{
    ZP::RestoreDefaultMessageProvider();
}

int CFWLauncherApp::InitializeFramework()
{
    int r = Bring(m_script, CreateScript(), this, true);
    if (r == ZP::kResultOk) r = Bring(m_restart, CreateRestartProcess(), this);
    if (r == ZP::kResultOk) r = Bring(m_updater, CreateUpdater(), this);
    if (r == ZP::kResultOk) r = Bring(m_implement, CreateImplement(), this);
    if (r == ZP::kResultOk) r = Bring(m_stringTable, CreateStringTable(), this);
    if (r == ZP::kResultOk) r = Bring(m_processStatus, CreateProcessStatus(), this);
    if (r == ZP::kResultOk) r = Bring(m_patch, CreatePatchSystem(), this);
    if (r == ZP::kResultOk) r = Bring(m_gui, CreateLauncherGUI(), this);
    if (r == ZP::kResultOk) r = Bring(m_gameInfo, CreateGameInfoManager(), this);
    // A failure is logged once, with the result of the step that failed.
    if (r != ZP::kResultOk) ZP_LOG_ERROR(r, "CFWLauncherApp::InitializeFramework");
    return r;
}

int CFWLauncherApp::FinalizeFramework()
{
    // The GUI is deleted first and without Finalize.
    if (m_gui)
    {
        delete m_gui;
        m_gui = nullptr;
    }
    Drop(m_implement);
    // The current-script pointer is cleared before the script is deleted, so it never points at a
    // freed object.
    if (m_script && GetCurrentScript() == dynamic_cast<IScriptRunner*>(m_script)) SetCurrentScript(nullptr);
    Drop(m_script);
    Drop(m_restart);
    Drop(m_updater);
    Drop(m_patch);
    Drop(m_gameInfo);
    Drop(m_stringTable);
    Drop(m_processStatus);
    // Teardown always reports ok.
    return ZP::kResultOk;
}
