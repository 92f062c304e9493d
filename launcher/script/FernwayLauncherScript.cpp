/*
 * Hosts the launcher's Lua scripts on top of the general host. It makes the GUI and GUI-setup
 * wrappers and keeps them on the host's connector. It binds the launcher's script APIs in one
 * fixed order and supplies the launcher's own global-function object. It also turns fields of the
 * game information manager into code-page texts for the script. The wrappers exist only between
 * Initialize and Finalize, and SetConnector and GetLauncherGUISetup check for that.
 */
#include "launcher/script/FernwayLauncherScript.h"

#include "launcher/info/GameInfoManager.h"
#include "launcher/script/FernwayLauncherGlobalFunction.h"
#include "launcher/script/LauncherGUIWrapper.h"
#include "launcher/script/ScriptApi.h"
#include "launcher/script/ScriptText.h"
#include "zpak/message/ResultCodes.h"

CFernwayLauncherScript::CFernwayLauncherScript() = default;

CFernwayLauncherScript::~CFernwayLauncherScript()
{
    // Finalize runs here too, so the host and the wrappers are torn down with the object.
    Finalize();
}

std::unique_ptr<CGlobalFunctionForScript> CFernwayLauncherScript::CreateGlobalFunction()
{
    // The host builds its global-function object through this, so scripts get the launcher's
    // install dialog, shortcuts and version name.
    return std::make_unique<CFernwayLauncherGlobalFunction>();
}

int CFernwayLauncherScript::Initialize()
{
    // Once a Lua state exists the call returns at once, so a second call neither replaces the
    // wrappers nor restarts the host.
    if (GetLuaState()) return ZP::kResultOk;
    m_gui = std::make_unique<CLauncherGUIWrapper>();
    m_setup = std::make_unique<CLauncherGUISetupWrapper>();
    // When there is no connector yet, SetConnector hands it to the wrappers later.
    if (CObjectConnector* connector = GetConnector())
    {
        m_gui->SetConnector(connector);
        m_setup->SetConnector(connector);
    }
    return CLauncherScript_Lua::Initialize();
}

void CFernwayLauncherScript::Finalize()
{
    CLauncherScript_Lua::Finalize();
    m_gui.reset();
    m_setup.reset();
}

void CFernwayLauncherScript::SetConnector(CObjectConnector* connector)
{
    CLauncherScript_Lua::SetConnector(connector);
    if (m_gui) m_gui->SetConnector(connector);
    if (m_setup) m_setup->SetConnector(connector);
}

void CFernwayLauncherScript::RegisterClasses()
{
    RegisterGlobalFunctionClass();
    RegisterLauncherInfoClass();
    RegisterGameInfoClasses();
    RegisterGameInfoManagerClass();
    RegisterLauncherImplClass();
    RegisterLauncherGUIClass();
    RegisterInterMessageQueueClass();
    RegisterLauncherGUISetupClass();
    RegisterProcessClasses();
    RegisterLauncherScriptClass();
}

void CFernwayLauncherScript::RegisterLauncherScriptClass()
{
    CLauncherScript_Lua::RegisterLauncherScriptClass();
    BindScriptApi(GetLuaState(), kApiFernwayLauncherScript);
}

void CFernwayLauncherScript::RegisterGlobalFunctionClass()
{
    CLauncherScript_Lua::RegisterGlobalFunctionClass();
    BindScriptApi(GetLuaState(), kApiFernwayGlobalFunction);
}

void CFernwayLauncherScript::RegisterGameInfoManagerClass()
{
    // Unlike the two overrides above, no general registration runs before the binding.
    BindScriptApi(GetLuaState(), kApiGameInfoManager);
}

void CFernwayLauncherScript::RegisterLauncherGUISetupClass()
{
    BindScriptApi(GetLuaState(), kApiLauncherGUISetup);
}

void CFernwayLauncherScript::RegisterLauncherGUIClass()
{
    BindScriptApi(GetLuaState(), kApiLauncherGUI);
}

CLauncherGUISetupWrapper* CFernwayLauncherScript::GetLauncherGUISetup()
{
    // Nil before Initialize, and also when the setup wrapper has no target.
    return m_setup && m_setup->Target() ? m_setup.get() : nullptr;
}

CDefaultGameInfoManager* CFernwayLauncherScript::GetGameInfoManager()
{
    CObjectConnector* connector = GetConnector();
    return dynamic_cast<CDefaultGameInfoManager*>(connector ? connector->GetGameInfoManager() : nullptr);
}

const char* CFernwayLauncherScript::HandOffText(eHandOffSlot slot)
{
    CObjectConnector* connector = GetConnector();
    CGameInfoManagerBase* manager = connector ? connector->GetGameInfoManager() : nullptr;
    auto* defaults = dynamic_cast<CDefaultGameInfoManager*>(manager);
    // Empty text used for every slot when there is no manager, and for the root-key slot when the
    // manager is not a CDefaultGameInfoManager.
    static const std::wstring none;
    // The order must follow eHandOffSlot: the install URL slot takes the install-base field and
    // the client path slot takes the install-dir field.
    const std::wstring* sources[kSlotCount] = {
        manager ? &manager->GetField(kFieldGameId) : &none,
        manager ? &manager->GetField(kFieldInstallBase) : &none,
        manager ? &manager->GetField(kFieldInstallFile) : &none,
        manager ? &manager->GetField(kFieldInstallDir) : &none,
        manager ? &manager->GetField(kFieldPatcher) : &none,
        manager ? &manager->GetField(kFieldRegArgument) : &none,
        defaults ? &defaults->GetRegistryName(kRegRootKey) : &none,
    };
    unsigned codePage = GetCodePage();
    for (int i = 0; i < kSlotCount; ++i)
        script_text::ToBuffer(*sources[i], codePage, m_texts[i], kTextSlotBytes);
    // The slot's buffer lives as long as the object, but the next getter call rewrites its text.
    return m_texts[slot];
}

const char* CFernwayLauncherScript::GetGameID()
{
    return HandOffText(kSlotGameId);
}

const char* CFernwayLauncherScript::GetGameInstallURL()
{
    return HandOffText(kSlotInstallUrl);
}

const char* CFernwayLauncherScript::GetGameInstallFile()
{
    return HandOffText(kSlotInstallFile);
}

const char* CFernwayLauncherScript::GetClientPath()
{
    return HandOffText(kSlotClientPath);
}

const char* CFernwayLauncherScript::GetClientPatcherName()
{
    return HandOffText(kSlotPatcher);
}

const char* CFernwayLauncherScript::GetClientArgument()
{
    return HandOffText(kSlotArgument);
}

const char* CFernwayLauncherScript::GetRegistryRootKey()
{
    return HandOffText(kSlotRootKey);
}
