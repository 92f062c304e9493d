/*
 * Gives script code a process starter: paths and arguments arrive as narrow text in the
 * connector's code page and are widened before being passed to the owned starter. Each subclass
 * only picks which starter it owns. GetProcessIdOfStarted asks that same starter, so it reflects
 * the last start made through this object.
 */
#include "launcher/script/ExecuteWrapper.h"

#include "launcher/process/StartProcess.h"
#include "launcher/script/ScriptText.h"
#include "zpak/log/ZpakLog.h"

CExecuteWrapper::CExecuteWrapper(CObjectConnector* connector, std::unique_ptr<IStartProcessBase> starter)
    : m_connector(connector), m_starter(std::move(starter))
{
}

CExecuteWrapper::~CExecuteWrapper() = default;

uint32_t CExecuteWrapper::CreateAppProcess(const char* path, const char* arguments)
{
    unsigned codePage = script_text::CodePageOf(m_connector);
    std::wstring widePath = script_text::ToWide(path, codePage);
    // Null or empty arguments become an empty wide string.
    std::wstring wideArguments =
        arguments && *arguments ? script_text::ToWide(arguments, codePage) : std::wstring();
    ZP::LogF(L"CreateAppProcess : %s, %s", widePath.c_str(), wideArguments.c_str());
    // Without a starter nothing is started, and the call returns 0.
    if (!m_starter) return 0;
    // A nil path names no program.
    if (!path) return m_starter->CreateCurrentProcess(nullptr, nullptr);
    return static_cast<uint32_t>(m_starter->CreateCurrentProcess(widePath.c_str(), wideArguments.c_str()));
}

uint32_t CExecuteWrapper::GetProcessIdOfStarted()
{
    // Gives 0 when there is no starter.
    return m_starter ? m_starter->GetProcessId() : 0;
}

CStartProcessWrapper::CStartProcessWrapper(CObjectConnector* connector)
    : CExecuteWrapper(connector, std::make_unique<IStartProcess>())
{
}

CShellExecuteWrapper::CShellExecuteWrapper(CObjectConnector* connector)
    : CExecuteWrapper(connector, std::make_unique<IShellExecute>())
{
}
