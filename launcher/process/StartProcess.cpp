/*
 * Starts external programs and waits for them. The base class holds the shared check, handle
 * release and waits. IStartProcess starts the program directly with split arguments, while
 * IShellExecute hands it to the shell. m_started is set only after a start succeeds and is cleared
 * by CloseProcessHandles, so one object can start again after its handles are closed.
 */
#include "launcher/process/StartProcess.h"

#include "platform/process/CommandLine.h"
#include "platform/process/Elevation.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/log/ZpakLog.h"

namespace proc = platform::process;

namespace
{
std::wstring TextOf(const wchar_t* text)
{
    // A null text becomes an empty string, so the platform calls always get a valid string.
    return text ? std::wstring(text) : std::wstring();
}
} // namespace

int IStartProcessBase::StartElevated(const wchar_t* path, const wchar_t* parameters)
{
    // The user may refuse the prompt; the script goes on either way.
    proc::ShellRunAs(TextOf(path), TextOf(parameters));
    // Ok is returned whatever the prompt led to.
    return ZP::kResultOk;
}

int IStartProcessBase::CheckStart(const wchar_t* path, const char* operation, int line)
{
    // A second start on the same object is refused with 0 and logged until CloseProcessHandles
    // runs.
    if (m_started)
    {
        ZP_LOG_ERROR(0, operation, line);
        return 0;
    }
    if (!path || !ZP::FileExists(path))
    {
        ZP_LOG_ERROR(ZP::kErrorFileMissing, operation, line);
        return ZP::kErrorFileMissing;
    }
    return ZP::kResultOk;
}

int IStartProcessBase::CreateCurrentProcess(const wchar_t* path, const wchar_t* arguments)
{
    if (m_started) return 0;
    // The base starts nothing, so StartNewProcess on a base object only checks that the file
    // exists.
    return path && ZP::FileExists(path) ? ZP::kResultOk : ZP::kErrorFileMissing;
}

int IStartProcessBase::StartNewProcess(const wchar_t* path, const wchar_t* arguments)
{
    int r = CreateCurrentProcess(path, arguments);
    if (r == ZP::kResultOk)
    {
        // The handle is released and m_started cleared at once, so later waits return kWaitFailed.
        // m_processId stays readable.
        CloseProcessHandles();
        return ZP::kResultOk;
    }
    ZP_LOG_ERROR(r, "IStartProcessBase::StartNewProcess", 52);
    return r;
}

void IStartProcessBase::CloseProcessHandles()
{
    m_process.Release();
    m_started = false;
}

bool IStartProcessBase::WaitForEndWithMessages()
{
    return m_started && WaitWithMessages(-1) != kWaitFailed;
}

int IStartProcessBase::WaitWithMessages(int milliseconds)
{
    if (!m_started) return kWaitFailed;
    switch (m_process.Wait(milliseconds))
    {
    case proc::eWait::Ended:
        return kWaitProcessEnded;
    case proc::eWait::Timeout:
        return kWaitTimedOut;
    // Failed, like any unlisted value, ends at kWaitFailed.
    case proc::eWait::Failed:
        break;
    }
    return kWaitFailed;
}

int IStartProcess::CreateCurrentProcess(const wchar_t* path, const wchar_t* arguments)
{
    int r = CheckStart(path, "IStartProcess::CreateCurrentProcess", 103);
    if (r != ZP::kResultOk) return r;
    std::vector<std::wstring> split =
        arguments ? proc::SplitArguments(arguments) : std::vector<std::wstring>();
    if (m_process.Start(path, split) != 0) return ZP::kErrorProcessCreate;
    // m_started is set only here, so a failed start leaves the object ready for another try.
    m_started = true;
    m_processId = m_process.Id();
    return ZP::kResultOk;
}

void IStartProcess::CloseProcessHandles()
{
    IStartProcessBase::CloseProcessHandles();
}

uint32_t IStartProcess::GetExitCode()
{
    uint32_t code = 1;
    // code starts at 1 as well, so 1 also comes back when the platform cannot report a code.
    return m_process.GetExitCode(code) ? code : 1;
}

int IShellExecute::CreateCurrentProcess(const wchar_t* path, const wchar_t* arguments)
{
    int r = CheckStart(path, "IShellExecute::CreateCurrentProcess", 148);
    if (r != ZP::kResultOk) return r;
    // The shell gets the argument text unsplit.
    if (proc::ShellOpen(path, TextOf(arguments), m_process) != 0) return ZP::kErrorProcessCreate;
    m_started = true;
    m_processId = m_process.Id();
    return ZP::kResultOk;
}
