// What a held child reports without a system call of its own: the back end's Reap says whether it
// has ended and keeps the code it ended with.
#include "platform/process/Process.h"

namespace platform::process
{

bool Process::GetExitCode(uint32_t& code)
{
    if (m_pid > 0 && !Reap(false))
    {
        code = kStillActive;
        return true;
    }
    if (!m_exited) return false;
    code = m_exitCode;
    return true;
}

} // namespace platform::process
