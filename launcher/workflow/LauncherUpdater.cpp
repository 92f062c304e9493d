/*
 * Runs the updater's first workflow steps in a fixed order on the implementation the connector
 * hands out: the launcher self-update check, the install check, the distribution packages, then
 * the patch system. Each step's result other than OK is logged and returned at once, so no later
 * step runs after a failure.
 */
#include "launcher/workflow/LauncherUpdater.h"

#include "launcher/workflow/LauncherImplement.h"
#include "zpak/log/ZpakLog.h"
#include "zpak/message/ResultCodes.h"

int CDefaultLauncherUpdater::Run()
{
    static const char* const kWhere = "CDefaultLauncherUpdater::Run";
    // Without a connector, or one without an implementation, steps stays null and the run ends
    // with the invalid-pointer code.
    CLauncherImplement* implement = m_connector ? m_connector->GetImplement() : nullptr;
    ILauncherUpdateSteps* steps = implement;
    if (!steps)
    {
        ZP_LOG_ERROR(ZP::kErrorInvalidPointer, kWhere);
        return ZP::kErrorInvalidPointer;
    }
    // A stop asked for before a step ends the run as a success rather than an error; the same
    // check comes before each of the first three steps.
    if (IsStopRequested()) return ZP::kResultOk;

    int r = steps->CheckLauncherUpdateAndRestart();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, kWhere);
        return r;
    }
    if (IsStopRequested()) return ZP::kResultOk;
    r = steps->CheckInstallVM();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, kWhere);
        return r;
    }
    if (IsStopRequested()) return ZP::kResultOk;
    r = steps->UpdateDistPackages();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, kWhere);
        return r;
    }
    // The patch run looks at the stop byte itself, between its own steps.
    r = steps->ProcessPatchSystem();
    if (r != ZP::kResultOk)
    {
        ZP_LOG_ERROR(r, kWhere);
        return r;
    }
    ZP::LogF(L"LauncherUpdate, CheckInstall, PatchSystem complete...");
    return ZP::kResultOk;
}
