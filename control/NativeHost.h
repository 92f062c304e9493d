#pragma once
// The control as a browser native-messaging host: one request {"method": NAME, "args": [...]} per
// frame, one answer {"result": TEXT} or {"error": TEXT} per request. The host stays up after any
// bad request and ends when the browser closes its input.
#include "control/ControlLimits.h"
#include "control/MessageFraming.h"
#include "control/VelmoraControl.h"
#include "platform/net/AllowedHosts.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace control
{

// Names passed to GetInfo, GetSystemInfo and ProcessCheck are at most this long.
using limits::kMaxNameChars;

// True when the browser's arguments name a caller allowed to use the host: Chromium passes the
// extension's origin first, Firefox the manifest path and then the extension id. Without any
// argument the host was started by hand, which gives no more than starting the launcher directly.
bool IsAllowedCaller(const std::vector<std::string>& arguments);

class CNativeHost
{
public:
    // A Run's hand-off must name one of allowedHosts (platform/net/AllowedHosts.h). Every error
    // answer is also given to errorLine when one is set (the host's standard error, which the
    // browser keeps in its log).
    CNativeHost(CVelmoraControl& control, bool callerAllowed,
                std::vector<platform::net::sAllowedHost> allowedHosts,
                std::function<void(const std::string&)> errorLine = {})
        : m_control(control), m_callerAllowed(callerAllowed), m_allowedHosts(std::move(allowedHosts)),
          m_errorLine(std::move(errorLine))
    {
    }

    // The answer to one request text.
    std::string Answer(std::string_view request);
    // Serves frames until the input ends. The exit code of the host.
    int Serve(CFrameReader& reader, const ByteWriter& write);

private:
    std::string AnswerRequest(std::string_view request);
    // The answer, after giving it to the error line when it is an error.
    std::string Reported(std::string answer) const;

    CVelmoraControl& m_control;
    bool m_callerAllowed;
    std::vector<platform::net::sAllowedHost> m_allowedHosts;
    std::function<void(const std::string&)> m_errorLine;
};

std::string ErrorAnswer(std::string_view utf8);

} // namespace control
