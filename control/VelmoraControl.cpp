/*
 * Serves the page's methods over the injected services. Run, which RunExt and Runs_Variable call,
 * joins the arguments into one hand-off and admits it against the recent-start bound. It then
 * checks the launcher file beside the control, starts it, and marks the recorded attempt as
 * started or not. Failures show a box and return its text in shownMessage, while a refused start
 * returns only the refusal. GetSystemInfo goes to the collector, which reads facts through the
 * same services.
 */
#include "control/VelmoraControl.h"

#include "control/ControlLimits.h"
#include "platform/fs/Executable.h"

#include <cwchar>

namespace control
{
namespace
{
using limits::kStartFailureChars;
} // namespace

std::wstring JoinRunParameters(const std::vector<std::wstring>& elements)
{
    std::wstring parameters;
    for (const std::wstring& element : elements)
        parameters += element + L" ";
    return parameters;
}

// The collector's source captures services by reference, so the services object must outlive this
// control.
CVelmoraControl::CVelmoraControl(IControlServices& services)
    : m_services(services), m_launcherName(platform::fs::ProgramFileName(kLauncherFileName)),
      m_collector([&services](platform::sysinfo::sMachineFacts& facts)
                  { return services.ReadMachineFacts(facts); })
{
}

sControlAnswer CVelmoraControl::ShowError(std::wstring text, std::wstring_view caption)
{
    m_services.ShowError(text, std::wstring(caption));
    sControlAnswer answer;
    answer.shownMessage = std::move(text);
    return answer;
}

bool CVelmoraControl::AdmitStart(const std::wstring& parameters, std::wstring& refusal)
{
    const auto now = m_services.Now();
    // Attempts are pushed at the back with steady clock times, so the oldest is at the front and
    // expired ones leave from there.
    while (!m_recentStarts.empty() && now - m_recentStarts.front().when >= kStartWindow)
        m_recentStarts.pop_front();
    const std::wstring window = std::to_wstring(kStartWindow.count()) + L" s";
    for (const sStartAttempt& attempt : m_recentStarts)
        // A failed start asks the player to click again, so only a launcher that did start stands
        // in the way of the same hand-off.
        if (attempt.started && attempt.parameters == parameters)
        {
            refusal = L"the launcher was started with this hand-off less than " + window + L" ago";
            return false;
        }
    // Every admitted call counts here, including ones whose launcher file was missing or whose
    // start failed, because the attempt is recorded before those checks.
    if (m_recentStarts.size() >= kMaxStartsPerWindow)
    {
        refusal = L"the launcher was asked to start " + std::to_wstring(kMaxStartsPerWindow) +
                  L" times in the last " + window + L"; try again later";
        return false;
    }
    m_recentStarts.push_back({now, parameters, false});
    return true;
}

sControlAnswer CVelmoraControl::Run(const std::vector<std::wstring>& arguments)
{
    const std::wstring parameters = JoinRunParameters(arguments);
    sControlAnswer refused;
    // Before the file check too: a missing launcher would otherwise show a box per call.
    if (!AdmitStart(parameters, refused.refusal)) return refused;
    const std::wstring path = m_services.LauncherFolder() + m_launcherName;
    if (!m_services.CanOpenForReading(path))
        return ShowError(L"# 벨모라 런처 파일이 존재 하지 않습니다 ! (E:80003) (" + path + L" search failed)",
                         kControlCaption);
    int result = m_services.ShellOpen(path, parameters);
    // back() is the attempt AdmitStart pushed for this call; when the launcher file is missing,
    // Run returns earlier and the attempt keeps started false.
    m_recentStarts.back().started = result > kShellStartLimit;
    if (result <= kShellStartLimit)
    {
        wchar_t text[kStartFailureChars];
        std::swprintf(
            text, kStartFailureChars,
            L"# 벨모라 런처 실행 실패를 하였습니다 !\n다시 게임 스타트 버튼을 클릭해주세요. (E:80004 [%d])",
            result);
        return ShowError(text, kControlCaption);
    }
    return {};
}

sControlAnswer CVelmoraControl::GetInfo(std::wstring_view)
{
    sControlAnswer answer;
    answer.hasText = true;
    return answer;
}

sControlAnswer CVelmoraControl::GetSystemInfo(std::wstring_view name)
{
    sControlAnswer answer;
    // On failure answer.text is left alone, and the box's answer comes back with hasText false.
    if (!m_collector.GetSystemInfo(name, answer.text))
        return ShowError(L"Failed querying the system information\n관리자에게 문의하세요.", L"Error");
    answer.hasText = true;
    return answer;
}

sControlAnswer CVelmoraControl::ProcessCheck(std::wstring_view processName)
{
    sControlAnswer answer;
    answer.hasText = true;
    answer.text = L"0";
    // An empty name answers "0" without a search; otherwise the name is compared as a window
    // title.
    if (!processName.empty() && m_services.HasTopLevelWindow(std::wstring(processName))) answer.text = L"1";
    return answer;
}

} // namespace control
