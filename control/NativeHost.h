#pragma once
// The control as a browser native-messaging host: one request {"method": NAME, "args": [...]} per
// frame, one answer {"result": TEXT} or {"error": TEXT} per request. The host stays up after any
// bad request and ends when the browser closes its input.
#include "control/MessageFraming.h"
#include "control/VelmoraControl.h"

#include <string>
#include <string_view>
#include <vector>

namespace control
{

// Names passed to GetInfo, GetSystemInfo and ProcessCheck are at most this long.
constexpr size_t kMaxNameChars = 256;

// True when the browser's arguments name a caller allowed to use the host: Chromium passes the
// extension's origin first, Firefox the manifest path and then the extension id. Without any
// argument the host was started by hand, which gives no more than starting the launcher directly.
bool IsAllowedCaller(const std::vector<std::string>& arguments);

class CNativeHost
{
public:
    CNativeHost(CVelmoraControl& control, bool callerAllowed)
        : m_control(control), m_callerAllowed(callerAllowed)
    {
    }

    // The answer to one request text.
    std::string Answer(std::string_view request);
    // Serves frames until the input ends. The exit code of the host.
    int Serve(CFrameReader& reader, const ByteWriter& write);

private:
    CVelmoraControl& m_control;
    bool m_callerAllowed;
};

std::string ErrorAnswer(std::string_view utf8);

} // namespace control
