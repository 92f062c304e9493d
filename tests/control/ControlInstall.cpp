#include "tests/control/ControlInstall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace testsupport
{

CControlInstall::CControlInstall()
{
    std::filesystem::copy_file(BinaryDir() + "/VelmoraLx" + ExeSuffix(), Control());
#ifdef _WIN32
    // No shell here: the test child program records its arguments by the steps beside it.
    std::filesystem::copy_file(TestChild(), m_folder.NativePath() + "/VelmoraLauncher.exe");
    m_folder.WriteFile(L"VelmoraLauncher.steps", "--record\n" + m_folder.NativePath() + "/launched.txt\n");
    // This return skips the shell script, so the script below is only written on the other
    // systems.
    return;
#endif
    // The arguments go to launched.tmp and are then renamed, so launched.txt appears only once it
    // is complete and a waiter never reads half a list.
    std::string standIn = "#!/bin/sh\n"
                          "dir=$(dirname \"$0\")\n"
                          "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
                          "printf '%s\\n%s\\n' \"$in\" \"$out\" > \"$dir/stdio.txt\"\n"
                          "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/launched.tmp\"\n"
                          "mv \"$dir/launched.tmp\" \"$dir/launched.txt\"\n";
    m_folder.WriteFile(L"VelmoraLauncher", standIn);
    // owner_all replaces the whole mode and adds the execute bit the control needs to start the
    // script.
    std::filesystem::permissions(m_folder.NativePath() + "/VelmoraLauncher",
                                 std::filesystem::perms::owner_all);
}

bool CControlInstall::Launched() const
{
    return std::filesystem::exists(m_folder.NativePath() + "/launched.txt");
}

bool CControlInstall::WaitForLaunch(std::string& arguments, int timeoutMs) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Launched())
    {
        // The deadline is checked only after each miss, so a launch seen just before it still
        // counts; on timeout, arguments is left untouched.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    arguments = m_folder.ReadFile(L"launched.txt");
    return true;
}

} // namespace testsupport
