/*
 * Decides who answers a message box: a handler installed through SetMessageBoxHandler first, then
 * the system's box, and, failing both, a line on stderr with an answer taken from the environment.
 */
#include "platform/ui/SystemMessageBox.h"

#include "platform/text/TextCodec.h"
#include "platform/ui/NativeMessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform::ui
{
namespace
{
std::mutex g_handlerLock;
MessageBoxHandler g_handler;

int HeadlessAnswer(unsigned style)
{
    // The low four bits pick the button set; only the two Yes/No sets read the environment, and
    // every other style answers OK.
    unsigned kind = style & 0xF;
    if (kind == kStyleYesNo || kind == 0x3 /* yes/no/cancel */)
    {
        const char* env = std::getenv("VELMORA_HEADLESS_ANSWER");
        int answer = env && *env ? std::atoi(env) : kAnswerNo;
        return answer > 0 ? answer : kAnswerNo;
    }
    return kAnswerOk;
}
} // namespace

// The system's box where there is one; else the text goes to stderr and the answer follows the
// headless policy.
int SystemMessageBox(std::wstring_view text, std::wstring_view caption, unsigned style)
{
    MessageBoxHandler handler;
    {
        // The handler is copied under the lock and called outside it, so a handler may install
        // another one without deadlock.
        std::lock_guard<std::mutex> guard(g_handlerLock);
        handler = g_handler;
    }
    if (handler) return handler(text, caption, style);
    if (int answer = NativeMessageBox(text, caption, style); answer != 0) return answer;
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
