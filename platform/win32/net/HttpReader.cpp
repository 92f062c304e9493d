/*
 * Fetches one HTTP or HTTPS GET response through WinINet and hands its body to the caller in
 * pieces. HttpRequest::Open checks and splits the URL and opens the connection and request on a
 * process-wide session handle. It then starts a worker thread that sends the request, stores the
 * status, raw headers and final URL, and appends body bytes to a shared buffer. Open waits for the
 * headers and Read waits for buffered bytes, both through WaitUntil, which also polls a cancel
 * callback and a stall limit. Impl's mutex guards what the two threads share, and its condition
 * variable wakes either side on each change.
 */
#include "platform/net/HttpReader.h"
#include "platform/net/HeaderText.h"

#include "platform/text/TextCodec.h"
#include "platform/win32/Win32.h"

#include <wininet.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform::net
{
namespace
{
using Clock = std::chrono::steady_clock;

// The worker waits before its next read once this many unread bytes are buffered, so a slow caller
// holds back the download; the buffer can exceed this by at most one read.
constexpr size_t kBufferCap = limits::kBufferedBodyBytes;
// Upper bound on the bytes a single InternetReadFile call asks for.
constexpr DWORD kReadBlock = DWORD(limits::kWinInetReadBytes);
// How often a waiting caller wakes to check the cancel callback and the stall clock.
constexpr auto kPollStep = limits::kWinInetPoll;

// One internet handle per access mode and user agent, for the life of the process: WinINet keeps
// its connections per handle, so requests that share one reuse them.
HINTERNET SessionHandle(const HttpSession& session)
{
    // Entries are only added, never closed or removed; a failed InternetOpenW is not stored, so
    // the next call for that key tries again.
    static std::mutex lock;
    static std::map<std::pair<int, std::string>, HINTERNET> handles;
    std::lock_guard<std::mutex> hold(lock);
    auto key = std::make_pair(static_cast<int>(session.Mode()), session.UserAgent());
    auto it = handles.find(key);
    if (it != handles.end()) return it->second;
    // WinINet's default of two connections per server would queue the fetcher's parallel transfers.
    DWORD connections = 16;
    ::InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &connections, sizeof(connections));
    ::InternetSetOptionW(nullptr, INTERNET_OPTION_MAX_CONNS_PER_1_0_SERVER, &connections,
                         sizeof(connections));
    std::wstring agent = text::Utf8ToWide(session.UserAgent());
    // Direct opens without a proxy; any other mode uses the system's configured settings.
    DWORD access =
        session.Mode() == eAccessMode::Direct ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PRECONFIG;
    HINTERNET h = ::InternetOpenW(agent.c_str(), access, nullptr, nullptr, 0);
    if (h) handles.emplace(key, h);
    return h;
}

// Text without "scheme://" is no URL at all; a scheme other than http(s) is one WinINet will not
// fetch. Told apart before the system parses it, as the Linux reader tells them apart.
int CheckScheme(std::string_view url)
{
    size_t colon = url.find("://");
    // colon == 0 rejects "://host", which has an empty scheme.
    if (colon == std::string_view::npos || colon == 0) return kInternetInvalidUrl;
    for (size_t i = 0; i < colon; ++i)
    {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return kInternetInvalidUrl;
    }
    std::string_view scheme = url.substr(0, colon);
    if (!EqualsNoCase(scheme, "http") && !EqualsNoCase(scheme, "https")) return kInternetUnrecognizedScheme;
    return kInternetOk;
}

void SetTimeout(HINTERNET h, DWORD option, int64_t ms)
{
    // Clamped to 1..0x7FFFFFFF ms: zero or a negative input becomes 1 ms, and a large int64 cannot
    // wrap in the DWORD.
    DWORD value = static_cast<DWORD>(std::clamp<int64_t>(ms, 1, 0x7FFFFFFF));
    ::InternetSetOptionW(h, option, &value, sizeof(value));
}
} // namespace

HttpSession::HttpSession(eAccessMode mode, std::string userAgent)
    : m_mode(mode), m_userAgent(std::move(userAgent))
{
}

// The transfer runs on a thread of its own, blocking in WinINet; the caller waits on the buffer in
// short steps, so a cancel request, a stall or the connect limit ends the wait at once by closing
// the handles, which is how a blocked WinINet call is interrupted.
struct HttpRequest::Impl
{
    // Guards every field below that both the worker and the caller touch.
    std::mutex lock;
    // Notified when headers arrive, after each body append, after Read drains bytes, and when the
    // transfer ends.
    std::condition_variable changed;
    // Owned here and closed only through CloseHandles under lock; closing them is also what makes
    // a blocked WinINet call in the worker fail.
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    std::thread worker;

    // Set by the worker once status, headers and final URL are stored; Open waits for it.
    bool headersDone = false;
    // Once true, result no longer changes; Read returns result when it finds the buffer empty.
    bool finished = false;
    // Tells the worker to leave its loop; only Stop and a cancel or stall in WaitUntil set it,
    // never Fail.
    bool stopping = false;
    // kInternetOk or the first recorded error; a clean end of body leaves it kInternetOk.
    int result = kInternetOk;
    int status = 0;
    std::string headers; // the final response's header block, lines ending in CRLF
    std::string finalUrl;
    std::string body;
    // Offset of the first unread byte: Read advances it instead of erasing from the front, and
    // body is cleared once all of it is read.
    size_t bodyStart = 0;
    // Time of the last header or body arrival; WaitUntil measures stalls from it.
    Clock::time_point lastProgress = Clock::now();

    int64_t stallMs = limits::kStallMs;
    int64_t connectMs = limits::kConnectMs;
    // Bytes per second; zero or less means no limit.
    int64_t rateLimit = 0;

    // Cancels a running transfer and joins the worker, so the worker never outlives the fields it
    // uses.
    ~Impl() { Stop(kInternetOperationCancelled); }

    // Callers hold lock.
    size_t Buffered() const { return body.size() - bodyStart; }

    // Ends the transfer with result (unless it has ended already) and waits for its thread.
    void Stop(int why)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            // The first reason wins: a transfer that already ended keeps its own result.
            if (!finished) result = why;
            finished = true;
            stopping = true;
            // Closing here makes a WinINet call blocked in the worker return with an error, so the
            // join below can finish.
            CloseHandles();
        }
        changed.notify_all();
        // Joined outside the lock, because the worker needs the lock to see stopping and return.
        if (worker.joinable()) worker.join();
    }

    // Callers hold lock; the request is closed before the connection it was opened on.
    void CloseHandles()
    {
        if (request) ::InternetCloseHandle(request);
        if (connection) ::InternetCloseHandle(connection);
        request = connection = nullptr;
    }

    // Used by the worker to end the transfer; stopping is left alone because the worker returns
    // right after calling it.
    void Fail(int error)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!finished) result = error;
        finished = true;
        changed.notify_all();
    }

    // Returns kInternetOk once the worker is running, or an error with no thread started; handles
    // opened before a failure stay in connection and request for the destructor to close.
    int Start(HINTERNET session, const std::string& url, int64_t rangeStart)
    {
        if (int check = CheckScheme(url); check != kInternetOk) return check;
        std::wstring wide = text::Utf8ToWide(url);
        URL_COMPONENTSW parts = {};
        parts.dwStructSize = sizeof(parts);
        // Nonzero lengths with null pointers make InternetCrackUrlW point each part into wide
        // instead of copying it, so the parts below are built from pointer and length.
        parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
        parts.dwUserNameLength = parts.dwPasswordLength = 1;
        if (!::InternetCrackUrlW(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
        {
            DWORD e = ::GetLastError();
            return e == ERROR_INTERNET_UNRECOGNIZED_SCHEME ? kInternetUnrecognizedScheme
                                                           : kInternetInvalidUrl;
        }
        // Checked again because the cracker, not CheckScheme, sets nScheme.
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
            return kInternetUnrecognizedScheme;
        if (parts.dwHostNameLength == 0) return kInternetInvalidUrl;
        std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        // The query string and any fragment come back together as extra info.
        path.append(parts.lpszExtraInfo ? std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength) : L"");
        size_t hash = path.find(L'#');
        if (hash != std::wstring::npos) path.resize(hash);
        if (path.empty()) path = L"/";
        connection = ::InternetConnectW(session, host.c_str(), parts.nPort, nullptr, nullptr,
                                        INTERNET_SERVICE_HTTP, 0, 0);
        // The raw GetLastError value becomes the result here.
        if (!connection) return static_cast<int>(::GetLastError());
        // Every fetch goes to the network: the cache is neither read nor written, no cookies are
        // sent or stored, and no dialog is shown.
        DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE |
                      INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES;
        if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
        request = ::HttpOpenRequestW(connection, L"GET", path.c_str(), nullptr, nullptr, nullptr, flags, 0);
        if (!request) return static_cast<int>(::GetLastError());
        // Connect has its own limit; send and receive use the stall limit, so WinINet also ends a
        // blocked call apart from WaitUntil closing the handles.
        SetTimeout(request, INTERNET_OPTION_CONNECT_TIMEOUT, connectMs);
        SetTimeout(request, INTERNET_OPTION_SEND_TIMEOUT, stallMs);
        SetTimeout(request, INTERNET_OPTION_RECEIVE_TIMEOUT, stallMs);
        std::wstring extra;
        // A resume asks for everything from rangeStart on: 1000 gives "Range: bytes=1000-"; a
        // negative rangeStart sends no Range header.
        if (rangeStart >= 0) extra = L"Range: bytes=" + std::to_wstring(rangeStart) + L"-\r\n";
        // The worker gets its own copy of the handle, so it never reads request, which
        // CloseHandles sets to null under lock.
        HINTERNET handle = request;
        // Started last, so every setting the worker reads is in place before it runs.
        worker = std::thread([this, handle, extra] { Run(handle, extra); });
        return kInternetOk;
    }

    // Worker thread: sends the request, publishes status and headers, then streams the body into
    // the buffer until it ends, a call fails or stopping is set.
    void Run(HINTERNET handle, std::wstring extra)
    {
        BOOL sent = ::HttpSendRequestW(handle, extra.empty() ? nullptr : extra.c_str(),
                                       extra.empty() ? 0 : static_cast<DWORD>(extra.size()), nullptr, 0);
        if (!sent)
        {
            Fail(static_cast<int>(::GetLastError()));
            return;
        }
        // If the status query fails, code stays 0 and Status reports 0.
        DWORD code = 0;
        DWORD size = sizeof(code);
        ::HttpQueryInfoW(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr);
        // First try 4096 characters; if that is too small, rawSize comes back as the bytes needed
        // and the query is repeated with that room plus one character.
        std::wstring raw(4096, L'\0');
        DWORD rawSize = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
        if (!::HttpQueryInfoW(handle, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &rawSize, nullptr) &&
            ::GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        {
            raw.assign(rawSize / sizeof(wchar_t) + 1, L'\0');
            ::HttpQueryInfoW(handle, HTTP_QUERY_RAW_HEADERS_CRLF, raw.data(), &rawSize, nullptr);
        }
        // rawSize is in bytes, so dividing by sizeof(wchar_t) gives the character count.
        raw.resize(rawSize / sizeof(wchar_t));
        // The URL after any redirects WinINet followed, cut at its terminator; if the query fails,
        // finalUrl is empty.
        std::wstring url(2048, L'\0');
        DWORD urlSize = static_cast<DWORD>(url.size() * sizeof(wchar_t));
        if (::InternetQueryOptionW(handle, INTERNET_OPTION_URL, url.data(), &urlSize))
            url.resize(std::wcslen(url.c_str()));
        else
            url.clear();
        {
            std::lock_guard<std::mutex> hold(lock);
            status = static_cast<int>(code);
            headers = text::WideToUtf8(raw);
            finalUrl = text::WideToUtf8(url);
            headersDone = true;
            lastProgress = Clock::now();
        }
        changed.notify_all();

        std::string block(kReadBlock, '\0');
        // -1 for a chunked body or a missing or unparsable Content-Length, which turns off the
        // short-body check below.
        const int64_t expected = ContentLength();
        int64_t received = 0;
        const Clock::time_point started = Clock::now();
        for (;;)
        {
            {
                std::unique_lock<std::mutex> hold(lock);
                // No read while kBufferCap unread bytes are waiting; the notify in Read wakes this
                // wait.
                changed.wait(hold, [&] { return stopping || Buffered() < kBufferCap; });
                if (stopping) return;
            }
            // Example: with rateLimit 100000 and 250000 bytes received, the next read waits until
            // 2500 ms after started, unless stopping is set first.
            if (rateLimit > 0)
            {
                // Ahead of the allowed rate: wait until the bytes so far are due.
                auto due = started + std::chrono::milliseconds(received * 1000 / rateLimit);
                std::unique_lock<std::mutex> hold(lock);
                if (changed.wait_until(hold, due, [&] { return stopping; })) return;
            }
            // A read of a whole block returns only once the block is full: a server that drips
            // would hold it for as long as the drip lasts, out of reach of the floor rate. Only
            // what has arrived is asked for (none: the body's end, which a full read then finds).
            DWORD ready = 0;
            if (!::InternetQueryDataAvailable(handle, &ready, 0, 0))
            {
                Fail(static_cast<int>(::GetLastError()));
                return;
            }
            // Example: ready 300 asks for 300 bytes, and ready above kReadBlock is capped at
            // kReadBlock.
            const DWORD want = ready == 0 ? kReadBlock : std::min(ready, kReadBlock);
            DWORD got = 0;
            if (!::InternetReadFile(handle, block.data(), want, &got))
            {
                Fail(static_cast<int>(::GetLastError()));
                return;
            }
            // Example: with Content-Length 1000 and 600 bytes received, the result is
            // kInternetConnectionAborted; when the length is unknown, every end counts as success.
            if (got == 0)
            {
                // A body shorter than its announced length was cut off.
                Fail(expected >= 0 && received < expected ? kInternetConnectionAborted : kInternetOk);
                return;
            }
            received += got;
            {
                std::lock_guard<std::mutex> hold(lock);
                // A fully consumed buffer is reset before appending, so body holds only unread
                // data.
                if (bodyStart > 0 && bodyStart == body.size())
                {
                    body.clear();
                    bodyStart = 0;
                }
                body.append(block.data(), got);
                lastProgress = Clock::now();
            }
            changed.notify_all();
        }
    }

    // Returns the first header named name, case ignored, with leading and trailing spaces and tabs
    // trimmed and copied into storage, or null if none; "Content-Length:  42 " gives "42".
    const std::string* FindHeader(std::string_view name, std::string& storage) const
    {
        // The loop stops when only a final CRLF remains, so the empty line ending the block is
        // never taken for a header.
        size_t pos = headers.find("\r\n"); // past the status line
        while (pos != std::string::npos && pos + 2 < headers.size())
        {
            size_t start = pos + 2;
            size_t end = headers.find("\r\n", start);
            if (end == std::string::npos) end = headers.size();
            std::string_view line(headers.data() + start, end - start);
            size_t colon = line.find(':');
            if (colon != std::string_view::npos && EqualsNoCase(line.substr(0, colon), name))
            {
                std::string_view value = line.substr(colon + 1);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                    value.remove_prefix(1);
                while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                    value.remove_suffix(1);
                storage.assign(value);
                return &storage;
            }
            pos = end;
        }
        return nullptr;
    }

    // A chunked Transfer-Encoding overrides any Content-Length; -1 also means no Content-Length or
    // a value from_chars cannot parse, such as "abc".
    int64_t ContentLength() const
    {
        std::string storage;
        if (const std::string* te = FindHeader("Transfer-Encoding", storage);
            te && EqualsNoCase(*te, "chunked"))
            return -1;
        const std::string* value = FindHeader("Content-Length", storage);
        int64_t length = -1;
        if (!value || std::from_chars(value->data(), value->data() + value->size(), length).ec != std::errc())
            return -1;
        return length;
    }

    // Waits until ready() holds or the transfer ends; a cancel request or a stall ends it first.
    template <class Ready> void WaitUntil(Ready ready, bool (*cancel)(void*), void* context, int64_t limitMs)
    {
        // Callers must not hold lock. Each pass sleeps at most kPollStep; a stall is measured from
        // lastProgress, so each arrival restarts the clock.
        std::unique_lock<std::mutex> hold(lock);
        while (!ready() && !finished)
        {
            changed.wait_for(hold, kPollStep);
            if (ready() || finished) break;
            bool cancelled = false;
            if (cancel)
            {
                // The cancel callback runs with the lock released, so the worker is not held up
                // while it runs.
                hold.unlock();
                cancelled = cancel(context);
                hold.lock();
            }
            int why = 0;
            if (cancelled)
                why = kInternetOperationCancelled;
            else if (Clock::now() - lastProgress > std::chrono::milliseconds(limitMs))
                why = kInternetTimeout;
            // Ends the transfer as Stop does but without joining; the worker is joined when Impl
            // is destroyed.
            if (why != 0)
            {
                if (!finished) result = why;
                finished = true;
                stopping = true;
                CloseHandles();
                changed.notify_all();
            }
        }
    }
};

HttpRequest::HttpRequest() = default;
HttpRequest::~HttpRequest() = default;

// Closes any earlier request, then blocks until headers arrive, the transfer fails, cancel is
// requested, or connectMs + stallMs pass without progress (10000 + 30000 gives 40000 ms). Returns
// kInternetOk with the request open, or an error with it closed.
int HttpRequest::Open(const HttpSession& session, const std::string& url, int64_t rangeStart)
{
    Close();
    HINTERNET internet = SessionHandle(session);
    if (!internet) return kInternetInternalError;
    m_impl = std::make_unique<Impl>();
    Impl& impl = *m_impl;
    impl.stallMs = session.StallTimeout().count();
    impl.connectMs = session.ConnectTimeout().count();
    impl.rateLimit = session.RateLimit();
    if (int started = impl.Start(internet, url, rangeStart); started != kInternetOk)
    {
        Close();
        return started;
    }
    impl.WaitUntil([&] { return impl.headersDone; }, m_cancel, m_cancelContext,
                   impl.connectMs + impl.stallMs);
    int failure = kInternetOk;
    {
        std::lock_guard<std::mutex> hold(impl.lock);
        // A transfer that ended before its headers without a recorded error still counts as
        // failed.
        if (!impl.headersDone) failure = impl.result == kInternetOk ? kInternetInternalError : impl.result;
    }
    if (failure != kInternetOk) Close();
    return failure;
}

int HttpRequest::Status() const
{
    return m_impl ? m_impl->status : 0;
}

int64_t HttpRequest::ContentLength() const
{
    return m_impl ? m_impl->ContentLength() : -1;
}

std::string HttpRequest::Header(std::string_view name) const
{
    if (!m_impl) return {};
    std::string storage;
    const std::string* value = m_impl->FindHeader(name, storage);
    return value ? *value : std::string();
}

std::string HttpRequest::FinalUrl() const
{
    return m_impl ? m_impl->finalUrl : std::string();
}

// Blocks until a byte is buffered or the transfer ends. Returns kInternetOk with got > 0, or with
// got 0 the transfer's result: kInternetOk at a clean end of body, otherwise the error. With 10
// bytes buffered and max 4, got is 4 and bodyStart moves on by 4.
int HttpRequest::Read(void* buf, size_t max, size_t& got)
{
    got = 0;
    if (!m_impl) return kInternetInternalError;
    if (max == 0) return kInternetOk;
    Impl& impl = *m_impl;
    impl.WaitUntil([&] { return impl.Buffered() > 0; }, m_cancel, m_cancelContext, impl.stallMs);
    std::unique_lock<std::mutex> hold(impl.lock);
    got = std::min(max, impl.Buffered());
    std::copy_n(impl.body.data() + impl.bodyStart, got, static_cast<char*>(buf));
    impl.bodyStart += got;
    if (impl.bodyStart == impl.body.size())
    {
        impl.body.clear();
        impl.bodyStart = 0;
    }
    hold.unlock();
    // Wakes the worker if it is waiting for room under kBufferCap.
    impl.changed.notify_all();
    if (got == 0) return impl.result;
    return kInternetOk;
}

size_t HttpRequest::Available()
{
    if (!m_impl) return 0;
    std::lock_guard<std::mutex> hold(m_impl->lock);
    return m_impl->Buffered();
}

void HttpRequest::Close()
{
    // Destroying Impl stops the transfer and joins the worker.
    m_impl.reset();
}

bool HttpRequest::IsOpen() const
{
    return m_impl != nullptr;
}

} // namespace platform::net
