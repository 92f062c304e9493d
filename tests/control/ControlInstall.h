#pragma once
// A control installed in a fresh folder with a stand-in launcher beside it. The stand-in writes the
// arguments it was started with, one a line, to "launched.txt" in its folder, and what its standard
// input and output were to "stdio.txt" (on Linux; on Windows the stand-in is the test child program).
// While it exists, the control takes hand-offs for the launcher server 127.0.0.1 (any port), as the
// launcher does in the tests.
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <string>

namespace testsupport
{

class CControlInstall
{
public:
    CControlInstall();

    const TempDir& Folder() const { return m_folder; }
    // The installed control's path.
    std::string Control() const { return m_folder.NativePath() + "/VelmoraLx" + ExeSuffix(); }
    // Waits up to timeoutMs for the stand-in to have run; its arguments, else nullopt-like false.
    bool WaitForLaunch(std::string& arguments, int timeoutMs = 10000) const;
    bool Launched() const;

private:
    TempDir m_folder;
    ScopedEnv m_server{"VELMORA_LAUNCHER_SERVER", "http://127.0.0.1:9"};
};

} // namespace testsupport
