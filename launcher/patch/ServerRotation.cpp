/*
 * Keeps the patch servers' base URLs with a preferred index and hands them out one pass at a time,
 * starting from the preferred one. Restart arms a new pass and NextUrl walks it, skipping the
 * server the pass began with. OnEachServer drives the loop: it tries one server at a time and
 * retries only transient failures, with a doubling wait. m_serverBusy is cleared before each
 * attempt and set by NoteAnswer when that is called during the attempt; WorthAskingAgain reads it
 * afterwards.
 */
#include "launcher/patch/ServerRotation.h"

#include "launcher/app/AppLimits.h"
#include "platform/net/HttpReader.h"
#include "zpak/common/Format.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/FileHttp.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

using namespace ZP;

void CServerRotation::Add(const std::wstring& url)
{
    m_urls.push_back(url);
    // Only the first URL added becomes preferred: adding A then B leaves m_preferred at 0, because
    // 0 is still in range.
    if (m_preferred < 0 || static_cast<size_t>(m_preferred) >= m_urls.size())
        m_preferred = static_cast<int>(m_urls.size() - 1);
}

void CServerRotation::Clear()
{
    m_urls.clear();
    m_preferred = -1;
    m_cursor = 0;
    m_restart = false;
}

std::wstring CServerRotation::NextUrl()
{
    if (m_urls.empty()) return std::wstring();
    // An out-of-range preferred index falls back to the first server.
    size_t first = m_preferred >= 0 && static_cast<size_t>(m_preferred) < m_urls.size()
                       ? static_cast<size_t>(m_preferred)
                       : 0;
    // The pass's first server is remembered in m_firstOfPass so the cursor steps over it later.
    // With three URLs and preferred 1, the pass yields 1, 0, 2 and then an empty string.
    if (m_restart)
    {
        m_restart = false;
        m_cursor = 0;
        m_preferred = static_cast<int>(first);
        m_firstOfPass = first;
        return m_urls[first];
    }
    while (m_cursor < m_urls.size() && m_cursor == m_firstOfPass)
        ++m_cursor;
    if (m_cursor >= m_urls.size()) return std::wstring();
    // Each URL handed out becomes preferred, so the next pass begins with the last server tried,
    // which is the one that succeeded when OnEachServer returned ok.
    m_preferred = static_cast<int>(m_cursor);
    return m_urls[m_cursor++];
}

void CServerRotation::NoteAnswer(IFileBase* http, int result)
{
    auto* file = dynamic_cast<CFileHttp*>(http);
    // atoi reads the leading status number of the answer, so 500 and up counts as busy. Any other
    // result, or a non-HTTP file, clears the flag.
    m_serverBusy = result == kErrorInternetQuery && file && std::atoi(file->GetAnswerBuffer()) >= 500;
}

bool CServerRotation::WorthAskingAgain(int result) const
{
    // A server that is overloaded or restarting answers 5xx or drops the connection for a moment;
    // anything else (a missing file, a refused name, a bad signature) it would answer again alike.
    return (result == kErrorInternetQuery && m_serverBusy) ||
           result == platform::net::kInternetConnectionAborted ||
           result == platform::net::kInternetConnectionReset;
}

bool CServerRotation::WaitBeforeRetry(int retry)
{
    const sTransferLimits limits = GetTransferLimits();
    // The wait is retryDelay times 2^retry, with the exponent capped at 16: retry 0 waits 1x and
    // retry 2 waits 4x.
    const auto until = std::chrono::steady_clock::now() + limits.retryDelay * (1 << std::min(retry, 16));
    while (std::chrono::steady_clock::now() < until)
    {
        if (CStopper::IsStopRequested()) return false;
        // The wait sleeps at most kStopPoll at a time, so a stop is noticed within one poll
        // period.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kStopPoll, until - std::chrono::steady_clock::now()));
    }
    return !CStopper::IsStopRequested();
}

int CServerRotation::OnEachServer(const std::function<int(const std::wstring& base)>& attempt)
{
    const int retries = GetTransferLimits().serverRetries;
    int result = kErrorNoUrl;
    // Restarting here means every call begins with the preferred server.
    Restart();
    for (std::wstring base = NextUrl(); !base.empty(); base = NextUrl())
    {
        for (int retry = 0;; ++retry)
        {
            if (CStopper::IsStopRequested()) return kErrorStopped;
            m_serverBusy = false;
            result = attempt(base);
            // Success, a stop or a full disk ends the whole loop, since another server would not
            // change these.
            if (result == kResultOk || result == kErrorStopped || result == kErrorNoDiskSpace ||
                result == kErrorDiskFull)
                return result;
            // retry counts from 0, so a busy server gets up to serverRetries + 1 attempts.
            if (retry >= retries || !WorthAskingAgain(result)) break;
            if (m_note)
                m_note(FormatWide(app_limits::kMessageChars, L"[서버 재시도 %d] [ErrCode:%d] %s", retry + 1,
                                  result, base.c_str()));
            if (!WaitBeforeRetry(retry)) return kErrorStopped;
        }
    }
    return result;
}
