#pragma once
// The updater that runs the workflow's first steps; it finds them on the launcher implementation
// that the connector hands out.
#include "launcher/app/LauncherUpdater.h"

class CDefaultLauncherUpdater : public CLauncherUpdater
{
public:
    // 1 when every step gave 1 or a stop was asked for between steps; otherwise the first other
    // result (14099 when this launcher must end for its successor); 14003 without an implementation.
    int Run() override;
};
