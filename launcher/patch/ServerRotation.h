#pragma once
// The patch servers of one run and the order they are asked in: the one that answered last is
// asked first, then the others in the order they were added. A server that is only busy for a
// moment is asked again after a growing wait before the next one gets its turn.
#include "launcher/app/AppLimits.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ZP
{
class IFileBase;
}

class CServerRotation
{
public:
    // Called with a line for the log whenever a server is asked again.
    using NoteFn = std::function<void(const std::wstring& text)>;

    void SetNote(NoteFn note) { m_note = std::move(note); }
    void Add(const std::wstring& url);
    void Clear();
    bool Empty() const { return m_urls.empty(); }
    // The next NextUrl starts a new pass with the preferred server.
    void Restart() { m_restart = true; }
    // The next URL to try after Restart: the preferred one, then the others in order; empty when
    // none is left. The URL returned becomes the preferred one.
    std::wstring NextUrl();

    // Runs attempt against the servers in NextUrl's order until one succeeds. A server that answers
    // 5xx or drops the connection is asked again up to the transfer limits' serverRetries times,
    // after retryDelay, doubled for every further retry; then the next one is tried. A stop (also
    // during a wait) ends it with kErrorStopped, a full disk at once; else the last failure is the
    // answer (kErrorNoUrl without servers).
    int OnEachServer(const std::function<int(const std::wstring& base)>& attempt);
    // Keeps whether a failed open was a server error (5xx), which makes the server worth asking again.
    void NoteAnswer(ZP::IFileBase* http, int result);

    // How often a wait between retries looks at the stop flag.
    static constexpr std::chrono::milliseconds kStopPoll = app_limits::kStopPoll;

private:
    bool WorthAskingAgain(int result) const;
    // Waits out the retry'th backoff; false when a stop came meanwhile.
    static bool WaitBeforeRetry(int retry);

    NoteFn m_note;
    std::vector<std::wstring> m_urls;
    int m_preferred = -1;
    size_t m_cursor = 0;
    size_t m_firstOfPass = 0;
    bool m_restart = false;
    bool m_serverBusy = false;
};
