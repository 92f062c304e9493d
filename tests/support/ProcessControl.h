#pragma once
// Probing and killing a process by its id, for tests that end a program in the middle of its work.
#include <cstdint>

namespace testsupport
{

bool ProcessIsAlive(uint32_t pid);
// Ends the process at once, with no chance to clean up (SIGKILL; TerminateProcess on Windows).
bool KillProcess(uint32_t pid);

} // namespace testsupport
