/*
 * Answers the extension's JSON requests. Serve reads frames until the stream ends, Answer turns
 * each request into exactly one JSON answer, and Reported hands each error answer to the optional
 * error-line callback. AnswerRequest checks the caller, then the request's {"method", "args"}
 * shape and its string arguments. It refuses any start whose hand-off is not acceptable for the
 * allowed hosts, and it bounds the names passed to the three query methods before it calls the
 * control.
 */
#include "control/NativeHost.h"

#include "control/ControlIdentity.h"
#include "control/HandOff.h"
#include "control/Json.h"
#include "platform/text/TextCodec.h"

namespace control
{
namespace
{

std::string Utf8(std::wstring_view text)
{
    return platform::text::WideToUtf8(text);
}

std::string ResultAnswer(std::wstring_view text)
{
    return "{\"result\":" + JsonString(Utf8(text)) + "}";
}

// Without a shown message the answer is a result: the control's text, or "" when hasText is false.
std::string FromControl(const sControlAnswer& answer)
{
    // The page cannot see a box the host shows, so its text is the answer.
    if (!answer.shownMessage.empty()) return ErrorAnswer(Utf8(answer.shownMessage));
    return ResultAnswer(answer.hasText ? answer.text : std::wstring());
}

bool HasControlCharacter(std::wstring_view text)
{
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

} // namespace

std::string ErrorAnswer(std::string_view utf8)
{
    return "{\"error\":" + JsonString(utf8) + "}";
}

// With no arguments the caller is let through; otherwise the first argument is compared with the
// Chromium origin and the second with the Firefox id.
bool IsAllowedCaller(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) return true;
    if (arguments[0] == kChromiumExtensionOrigin) return true;
    return arguments.size() >= 2 && arguments[1] == kFirefoxExtensionId;
}

std::string CNativeHost::Answer(std::string_view request)
{
    return Reported(AnswerRequest(request));
}

std::string CNativeHost::Reported(std::string answer) const
{
    // rfind with position 0 tests only the prefix, so only answers that begin with {"error": reach
    // the callback.
    if (m_errorLine && answer.rfind("{\"error\":", 0) == 0) m_errorLine(answer);
    return answer;
}

std::string CNativeHost::AnswerRequest(std::string_view request)
{
    if (!m_callerAllowed) return ErrorAnswer("this extension is not allowed to use the launch control");
    sJsonValue message;
    std::string reason;
    if (!ParseJson(request, message, reason)) return ErrorAnswer("the request is not valid JSON: " + reason);
    const sJsonValue* method = message.Member("method");
    const sJsonValue* args = message.Member("args");
    // Other members are ignored, but the kinds are checked, so "args":"x" or a numeric method is
    // refused.
    if (message.kind != eJsonKind::Object || !method || method->kind != eJsonKind::String || !args ||
        args->kind != eJsonKind::Array)
        return ErrorAnswer("a request is {\"method\": NAME, \"args\": [...]}");
    const std::string& name = method->text;

    std::vector<std::wstring> strings;
    for (const sJsonValue& item : args->items)
    {
        // A single argument that is not a string refuses the whole request before any call is
        // made.
        if (item.kind != eJsonKind::String) return ErrorAnswer(name + ": every argument must be a string");
        strings.push_back(platform::text::Utf8ToWide(item.text));
    }

    if (name == "Run" || name == "RunExt" || name == "Runs_Variable")
    {
        // Only the hand-off ever reaches the launcher's command line.
        if (strings.size() != 1) return ErrorAnswer(name + ": pass exactly one hand-off text");
        std::wstring refusal;
        if (!IsAcceptableHandOff(strings[0], m_allowedHosts, refusal))
            return ErrorAnswer(name + ": " + Utf8(refusal));
        const sControlAnswer answer = name == "Run"      ? m_control.Run(strings)
                                      : name == "RunExt" ? m_control.RunExt(strings)
                                                         : m_control.Runs_Variable(strings);
        if (!answer.refusal.empty()) return ErrorAnswer(name + ": " + Utf8(answer.refusal));
        return FromControl(answer);
    }

    if (name != "GetInfo" && name != "GetSystemInfo" && name != "ProcessCheck")
        return ErrorAnswer("unknown method " + JsonString(name));
    if (strings.size() != 1) return ErrorAnswer(name + ": pass exactly one name");
    // size() counts wide characters, so a name of 256 passes and one of 257 fails.
    if (strings[0].size() > kMaxNameChars || HasControlCharacter(strings[0]))
        return ErrorAnswer(name + ": the name is too long or holds control characters");
    if (name == "GetInfo") return FromControl(m_control.GetInfo(strings[0]));
    if (name == "GetSystemInfo") return FromControl(m_control.GetSystemInfo(strings[0]));
    return FromControl(m_control.ProcessCheck(strings[0]));
}

// Returns 0 when the input ends, whether cleanly or inside a frame, and 1 when an answer cannot be
// written. A truncated request still gets an error answer before the loop stops.
int CNativeHost::Serve(CFrameReader& reader, const ByteWriter& write)
{
    for (;;)
    {
        std::string request;
        uint32_t declared = 0;
        switch (reader.Next(request, declared))
        {
        case eFrame::End:
            return 0;
        case eFrame::Truncated:
            WriteFrame(write, Reported(ErrorAnswer("the request ended early")));
            return 0;
        case eFrame::Oversize:
            if (!WriteFrame(write, Reported(ErrorAnswer("the request is larger than " +
                                                        std::to_string(kMaxRequestBytes) + " bytes"))))
                return 1;
            // Its bytes are passed over so the next request is read from its own start.
            if (!reader.Skip(declared)) return 0;
            continue;
        case eFrame::Message:
            if (!WriteFrame(write, Answer(request))) return 1;
            continue;
        }
    }
}

} // namespace control
