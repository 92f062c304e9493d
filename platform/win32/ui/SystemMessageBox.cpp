#include "platform/ui/SystemMessageBox.h"

#include "platform/text/TextCodec.h"
#include "platform/win32/Win32.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::ui
{
namespace
{
std::mutex g_handlerLock;
MessageBoxHandler g_handler;

int HeadlessAnswer(unsigned style)
{
    unsigned kind = style & 0xF;
    if (kind == kStyleYesNo || kind == 0x3 /* yes/no/cancel */)
    {
        const char* env = std::getenv("VELMORA_HEADLESS_ANSWER");
        int answer = env && *env ? std::atoi(env) : kAnswerNo;
        return answer > 0 ? answer : kAnswerNo;
    }
    return kAnswerOk;
}

bool RunsHeadless()
{
    const char* ui = std::getenv("VELMORA_UI");
    return ui && std::string(ui) == "headless";
}
} // namespace

// The system's box unless the run is headless (VELMORA_UI=headless) or no box can be shown (no
// desktop); then the text goes to stderr and the answer follows the headless policy.
int SystemMessageBox(std::wstring_view text, std::wstring_view caption, unsigned style)
{
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(g_handlerLock);
        handler = g_handler;
    }
    if (handler) return handler(text, caption, style);
    if (!RunsHeadless())
    {
        std::wstring body(text);
        std::wstring title(caption);
        int answer = ::MessageBoxW(nullptr, body.c_str(), title.c_str(), style);
        if (answer != 0) return answer;
    }
    std::string line = "[" + text::WideToUtf8(caption) + "] " + text::WideToUtf8(text) + "\n";
    std::fputs(line.c_str(), stderr);
    return HeadlessAnswer(style);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> guard(g_handlerLock);
    MessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

} // namespace platform::ui
