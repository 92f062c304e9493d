#pragma once
// The updater's contract: the worker thread that the launcher window starts when it opens. It runs
// the first steps of the launcher workflow (self-update, install check, distribution packages,
// patching) and hands the result to its completion listener (the launcher implementation). The
// updater that runs the steps lives with the workflow (launcher/workflow/LauncherUpdater.h).
#include "launcher/app/Thread.h"

// The workflow steps the updater runs, in this order. The launcher implementation provides them
// beside CLauncherImplement; each returns 1 to go on or a result code.
class ILauncherUpdateSteps
{
public:
    virtual ~ILauncherUpdateSteps() = default;
    virtual int CheckLauncherUpdateAndRestart() = 0;
    virtual int CheckInstallVM() = 0;
    virtual int UpdateDistPackages() = 0;
    virtual int ProcessPatchSystem() = 0;
};

// The updater as the connector hands it out.
class CLauncherUpdater : public CThread
{
};
