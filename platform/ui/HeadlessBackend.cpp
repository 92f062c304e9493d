/*
 * Reports a window's progress and questions as text on one stream and answers for an absent user.
 * Control changes cache the current file, the transfer text and both bar positions, and
 * DrawProgress turns them into one line rewritten in place with a carriage return on a terminal
 * or, otherwise, a full line each time the total bar enters a new tenth. m_lineOpen records an
 * unfinished in-place line, so every other print first ends it through EndOpenLine. One mutex
 * keeps output from different threads apart, and window commands are posted only after it is
 * released.
 */
#include "platform/ui/HeadlessBackend.h"

#include "platform/text/TextCodec.h"

#include <cstdlib>
#include <string>

namespace platform::ui
{
CHeadlessBackend::CHeadlessBackend(std::FILE* out, bool terminal) : m_out(out), m_terminal(terminal) {}

// Any positive value of the answer variable is returned as given. Unset, or not a positive number,
// falls back to No, since atoi yields 0 for text it cannot read: "abc" and "-2" both give No.
int CHeadlessBackend::HeadlessAnswer(unsigned type)
{
    switch (type)
    {
    case kBoxYesNo:
    {
        const char* env = std::getenv("VELMORA_HEADLESS_ANSWER");
        const int answer = env && *env ? std::atoi(env) : kAnswerNo;
        return answer > 0 ? answer : kAnswerNo;
    }
    case kBoxOkCancel:
    case kBoxRetryCancel:
        // Nobody can fix what a retry needs, and nobody confirms for the user.
        return kAnswerCancel;
    default:
        return kAnswerOk;
    }
}

void CHeadlessBackend::EndOpenLine()
{
    if (m_lineOpen) std::fputc('\n', m_out);
    m_lineOpen = false;
}

void CHeadlessBackend::DrawProgress()
{
    const std::string file = text::WideToUtf8(m_file);
    const std::string transfer =
        m_transfer.empty() ? std::string() : "[" + text::WideToUtf8(m_transfer) + "] ";
    if (m_terminal)
    {
        // %-50.50s pads or cuts the file name to 50 bytes of UTF-8, so a shorter name overwrites
        // the tail of a longer one still on the line.
        std::fprintf(m_out, "\r[total %3d%%] [file %3d%%] %s%-50.50s", m_total, m_current, transfer.c_str(),
                     file.c_str());
        m_lineOpen = true;
    }
    else if (m_total / 10 != m_lastTenth)
    {
        // m_lastTenth starts at -1, so the first total is printed. Totals 5, 9 and 12 then print
        // at 5, skip 9 and print at 12, and 100 prints as a tenth of its own.
        m_lastTenth = m_total / 10;
        std::fprintf(m_out, "[total %3d%%] [file %3d%%] %s%s\n", m_total, m_current, transfer.c_str(),
                     file.c_str());
    }
    std::fflush(m_out);
}

// Off a terminal only a total bar change draws, so the file and transfer texts appear in the next
// line printed for a new tenth.
void CHeadlessBackend::OnControlChanged(CWindow&, const sControl& control)
{
    std::lock_guard<std::mutex> hold(m_lock);
    switch (control.role)
    {
    case eControlRole::StatusText:
        if (control.text.empty()) return;
        EndOpenLine();
        std::fprintf(m_out, "%s\n", text::WideToUtf8(control.text).c_str());
        std::fflush(m_out);
        return;
    case eControlRole::CurrentFileText:
        m_file = control.text;
        if (m_terminal) DrawProgress();
        return;
    case eControlRole::TransferText:
        m_transfer = control.text;
        if (m_terminal) DrawProgress();
        return;
    case eControlRole::TotalBar:
        m_total = control.position;
        DrawProgress();
        return;
    case eControlRole::FileBar:
        m_current = control.position;
        if (m_terminal) DrawProgress();
        return;
    default:
        return;
    }
}

void CHeadlessBackend::OnWorkFinished(CWindow& window, int result)
{
    // Success prints nothing; a window without a proceed button is left as it is.
    if (result == kWorkOk)
    {
        const int proceed = window.FindControl(eControlRole::ProceedButton);
        if (proceed >= 0) window.PostCommand(proceed);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        EndOpenLine();
        std::fprintf(m_out, "[finished] result %d\n", result);
        std::fflush(m_out);
    }
    // The print lock is already released here, so the window's lock taken by FindControl and
    // PostCommand never nests inside it.
    const int close = window.FindControl(eControlRole::CloseButton);
    if (close >= 0) window.PostCommand(close);
}

void CHeadlessBackend::OnClosed(CWindow&)
{
    std::lock_guard<std::mutex> hold(m_lock);
    EndOpenLine();
    std::fflush(m_out);
}

int CHeadlessBackend::AnswerMessage(CWindow*, const sMessageRequest& request)
{
    const int answer = HeadlessAnswer(request.type);
    std::lock_guard<std::mutex> hold(m_lock);
    EndOpenLine();
    std::string caption = text::WideToUtf8(request.caption);
    // An empty caption also drops the space, leaving a bare [message] tag.
    std::fprintf(m_out, "[message%s%s] %s -> %d\n", caption.empty() ? "" : " ", caption.c_str(),
                 text::WideToUtf8(request.text).c_str(), answer);
    std::fflush(m_out);
    return answer;
}

std::wstring CHeadlessBackend::PickFolder(CWindow*, const sFolderRequest& request)
{
    const char* env = std::getenv("VELMORA_HEADLESS_FOLDER");
    const std::wstring folder = env ? text::Utf8ToWide(env) : std::wstring();
    std::lock_guard<std::mutex> hold(m_lock);
    EndOpenLine();
    std::fprintf(m_out, "[folder %s] -> %s\n", text::WideToUtf8(request.title).c_str(),
                 folder.empty() ? "(none)" : text::WideToUtf8(folder).c_str());
    std::fflush(m_out);
    return folder;
}

void CHeadlessBackend::OnAwaitingUser(CWindow& window)
{
    const bool proceed = HeadlessAnswer(kBoxYesNo) == kAnswerYes;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        EndOpenLine();
        std::fprintf(m_out, "[dialog %s] -> %s\n", text::WideToUtf8(window.GetTitle()).c_str(),
                     proceed ? "proceed" : "close");
        std::fflush(m_out);
    }
    const int button = window.FindControl(eControlRole::ProceedButton);
    // Proceed is posted before the close request because Post drops every event once a close is
    // queued; in the other order the proceed command would be lost.
    if (proceed && button >= 0) window.PostCommand(button);
    // Whatever the proceed button led to, the dialog ends: a refusal would wait for a user.
    window.PostClose();
}

} // namespace platform::ui
