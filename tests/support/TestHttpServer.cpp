/*
 * A loopback HTTP/1.1 server that answers test requests from in-memory content or a root folder,
 * with per-path faults that change the status, framing, timing and delivery of a response. The
 * constructor binds a port the system picks and starts AcceptLoop. Each accepted socket gets a
 * Connection with its own thread running Serve, which parses requests and hands each one to Answer
 * until a read fails or Answer returns false. Answer reads the counters, the fault and the content
 * under m_mutex, then writes the header and streams the body from a BodySource outside the lock.
 * m_stopping, guarded by m_mutex and signalled through m_stopSignal, ends Pause, the accept loop
 * and the Windows wait; the destructor sets it, wakes the accept, shuts down open connections and
 * joins every thread.
 */
#include "tests/support/TestHttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "platform/fs/FileSystem.h"

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace testsupport
{

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace
{

// Upper bound on one body write: a 1 MiB body goes out in four writes, or in smaller pieces when a
// drip, stall or cut limit applies.
constexpr size_t kSendBlock = 256 * 1024;

// Turns each %XX escape into one byte and copies every other character unchanged, so "/a%20b"
// becomes "/a b".
std::string PercentDecode(std::string_view s)
{
    // Value of one hex digit in either case, or -1 so a malformed escape is left alone.
    auto hex = [](char c) -> int
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        // A '%' is decoded only when two hex digits follow it: "%2F" becomes '/', while "%G1" or a
        // trailing "%4" pass through as they are.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0)
        {
            out.push_back(char(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        }
        else
        {
            out.push_back(s[i]);
        }
    }
    return out;
}

// "/a/b?x=1" and "http://host:port/a/b?x=1" both name "/a/b".
std::string PathOfTarget(std::string_view target)
{
    if (size_t scheme = target.find("://"); scheme != std::string_view::npos && target.front() != '/')
    {
        size_t slash = target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    // Cuts at the first '?' or '#' before decoding, so an escaped "%3F" stays part of the path.
    if (size_t q = target.find_first_of("?#"); q != std::string_view::npos) target = target.substr(0, q);
    return PercentDecode(target);
}

// Accepts only a string that is entirely digits; empty text, trailing characters such as "5x", and
// values too large for uint64_t all fail.
bool ParseNumber(std::string_view s, uint64_t& out)
{
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// Outcome of ParseRange, which Answer maps to the response status.
enum class eRange
{
    Whole,         // no usable Range header: answer 200
    Part,          // answer 206 with [first, last]
    Unsatisfiable, // answer 416
};

// One range per request is all the launcher ever asks for; a list of ranges or a malformed header
// is answered with the whole body, as the protocol allows.
eRange ParseRange(std::string_view header, uint64_t total, uint64_t& first, uint64_t& last)
{
    constexpr std::string_view prefix = "bytes=";
    // Any unit other than "bytes=" is served whole.
    if (header.size() < prefix.size() || header.substr(0, prefix.size()) != prefix) return eRange::Whole;
    std::string_view bounds = header.substr(prefix.size());
    while (!bounds.empty() && bounds.front() == ' ')
        bounds.remove_prefix(1);
    while (!bounds.empty() && bounds.back() == ' ')
        bounds.remove_suffix(1);
    // A list such as "0-1,5-9" falls back to the whole body, not to 416.
    if (bounds.find(',') != std::string_view::npos) return eRange::Whole;
    size_t dash = bounds.find('-');
    if (dash == std::string_view::npos) return eRange::Whole;
    std::string_view from = bounds.substr(0, dash), to = bounds.substr(dash + 1);
    uint64_t a = 0, b = 0;
    // Suffix form "-N" asks for the last N bytes.
    if (from.empty())
    {
        if (!ParseNumber(to, b)) return eRange::Whole;
        // "-0", or any suffix on an empty body, cannot be met.
        if (b == 0 || total == 0) return eRange::Unsatisfiable;
        // With total 1000, "-100" gives 900..999; "-5000" is clamped to the whole body, 0..999.
        first = total - std::min(b, total);
        last = total - 1;
        return eRange::Part;
    }
    if (!ParseNumber(from, a)) return eRange::Whole;
    // A reversed range such as "5-3", or a bad end, is ignored rather than refused.
    if (!to.empty() && (!ParseNumber(to, b) || b < a)) return eRange::Whole;
    // A start at or past the end cannot be met: "1000-" on a 1000-byte body answers 416.
    if (a >= total) return eRange::Unsatisfiable;
    first = a;
    // An open end runs to the last byte, and an end past the body is clamped: "990-2000" on 1000
    // bytes gives 990..999.
    last = to.empty() ? total - 1 : std::min(b, total - 1);
    return eRange::Part;
}

// The bytes of one response body: stored content or an open file, read block by block.
class BodySource
{
public:
    BodySource() = default;
    // Not copyable, because it may hold an open file handle.
    BodySource(const BodySource&) = delete;
    BodySource& operator=(const BodySource&) = delete;

    // Holds a share of the string, so a SetContent or RemoveContent during a response leaves the
    // bytes being sent intact.
    void UseBytes(std::shared_ptr<const std::string> bytes) { m_bytes = std::move(bytes); }

    // Fails for a path that cannot be opened or stat'd and for a directory, closing the handle so
    // Size and Fetch fall back to the stored bytes that Answer then supplies.
    bool OpenFile(const std::filesystem::path& path)
    {
        platform::fs::sFileStat st;
        if (!m_file.Open(path.wstring(), platform::fs::eOpenMode::Read) || !m_file.GetStat(st) ||
            st.isDirectory)
        {
            m_file.Close();
            return false;
        }
        // The size is taken once, at open time; later changes to the file are not seen by Size.
        m_fileSize = st.size;
        return true;
    }

    // An open file wins over stored bytes; with neither, the size is 0.
    uint64_t Size() const { return m_file.IsOpen() ? m_fileSize : (m_bytes ? m_bytes->size() : 0); }

    // Points at n bytes from offset, using scratch when they have to be read; null on a read error.
    const char* Fetch(uint64_t offset, size_t n, std::vector<char>& scratch)
    {
        // Without a file, m_bytes must have been set by UseBytes; the result points straight into
        // the shared string, without copying.
        if (!m_file.IsOpen()) return m_bytes->data() + offset;
        // scratch only grows, so one buffer serves every block of a response.
        scratch.resize(std::max(scratch.size(), n));
        if (!m_file.Seek(int64_t(offset), platform::fs::eSeekOrigin::Begin)) return nullptr;
        size_t done = 0;
        // Read may return fewer bytes than asked for, so it loops; a result of 0 or less, meaning
        // end of file or an error, gives null, and Answer then drops the connection.
        while (done < n)
        {
            int64_t r = m_file.Read(scratch.data() + done, n - done);
            if (r <= 0) return nullptr;
            done += size_t(r);
        }
        return scratch.data();
    }

private:
    std::shared_ptr<const std::string> m_bytes;
    // Open only when OpenFile succeeded; its state decides which source Size and Fetch use.
    platform::fs::File m_file;
    uint64_t m_fileSize = 0;
};

#ifdef _WIN32
// The platform's constant for shutting down both directions, used by the destructor on raw
// handles.
constexpr int kShutBoth = SD_BOTH;
#else
constexpr int kShutBoth = SHUT_RDWR;
#endif

} // namespace

// The io_context and the acceptor bound to it; the header only forward-declares this, so
// Boost.Asio stays inside this file.
struct TestHttpServer::Listener
{
    asio::io_context io;
    tcp::acceptor acceptor{io};
};

struct TestHttpServer::Connection
{
    // The native handle is copied once, so the destructor can call ::shutdown on it while the
    // serving thread owns the socket object.
    explicit Connection(tcp::socket s) : socket(std::move(s)), fd(socket.native_handle()) {}
    tcp::socket socket;
    tcp::socket::native_handle_type fd;
    // Joined by AcceptLoop once finished is set, or else by the destructor.
    std::jthread thread;
    bool finished = false; // guarded by the server's mutex; once set, fd may be closed
    // Set by Answer when a cut asks for a reset; the serving thread then skips the send shutdown,
    // so the close with zero linger sends RST.
    bool abortive = false; // end with a reset rather than an orderly close
};

// One parsed request: path is decoded and has no query, and range is the raw Range header text, or
// empty when there was none.
struct TestHttpServer::Request
{
    http::verb method = http::verb::get;
    std::string path;
    std::string range;
    bool keepAlive = true;
};

TestHttpServer::TestHttpServer(std::filesystem::path root)
    : m_root(std::move(root)), m_listener(std::make_unique<Listener>())
{
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), 0);
    tcp::acceptor& acceptor = m_listener->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    // Read back after bind, so Port and Url are valid as soon as the constructor returns.
    m_port = acceptor.local_endpoint().port();
    // All members are constructed before the body runs, so the accept thread can use the mutex and
    // the lists at once.
    m_acceptor = std::jthread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so Pause, AcceptLoop and each serving thread see it the next time
        // they check under the mutex.
        m_stopping = true;
    }
    // Wakes every Pause, ending delays, stalls and drips at once.
    m_stopSignal.notify_all();
    // Wakes the blocking accept without touching the acceptor from two threads: on Linux shutting
    // the listener down makes it fail with EINVAL; Windows ignores that, so a connection of our
    // own lets it return.
#ifdef _WIN32
    {
        asio::io_context io;
        tcp::socket wake(io);
        boost::system::error_code ignored;
        wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), Port()), ignored);
    }
#else
    ::shutdown(m_listener->acceptor.native_handle(), SHUT_RDWR);
#endif
    // After this join no new Connection can be added, so the list is walked below without the
    // lock.
    m_acceptor.join();
    {
        std::lock_guard lock(m_mutex);
        // Only unfinished connections are shut down: a finished thread may already have closed its
        // handle, and its number could belong to another socket.
        for (auto& connection : m_connections)
            if (!connection->finished) ::shutdown(connection->fd, kShutBoth);
    }
    // Joining waits for each serving thread to close its socket; the loop ends because reads fail
    // on the shut-down sockets.
    for (auto& connection : m_connections)
        connection->thread.join();
}

std::string TestHttpServer::Url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void TestHttpServer::SetContent(const std::string& path, std::string bytes)
{
    // The shared string is built outside the lock, so the critical section only swaps the pointer.
    auto stored = std::make_shared<const std::string>(std::move(bytes));
    std::lock_guard lock(m_mutex);
    m_content[path] = std::move(stored);
}

void TestHttpServer::RemoveContent(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_content.erase(path);
}

void TestHttpServer::SetFault(const std::string& path, sHttpFault fault)
{
    std::lock_guard lock(m_mutex);
    // times 0 would mean a fault that applies to no request, so it removes any fault on the path
    // instead of storing one.
    if (fault.times == 0)
        m_faults.erase(path);
    else
        m_faults[path] = std::move(fault);
}

void TestHttpServer::ClearFault(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_faults.erase(path);
}

void TestHttpServer::ClearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

int TestHttpServer::RequestCount(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_requestCounts.find(path);
    return it == m_requestCounts.end() ? 0 : it->second;
}

int TestHttpServer::TotalRequestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_totalRequests;
}

std::vector<std::string> TestHttpServer::RangesSeen(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_ranges.find(path);
    return it == m_ranges.end() ? std::vector<std::string>{} : it->second;
}

int TestHttpServer::ConnectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_connectionCount;
}

// Clears only the statistics; content and faults stay in place.
void TestHttpServer::ResetCounters()
{
    std::lock_guard lock(m_mutex);
    m_requestCounts.clear();
    m_ranges.clear();
    m_totalRequests = 0;
    m_connectionCount = 0;
}

bool TestHttpServer::Pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    // The predicate guards against spurious wakeups; the result is true after the full duration
    // and false as soon as stopping is set.
    return !m_stopSignal.wait_for(lock, duration, [this] { return m_stopping; });
}

void TestHttpServer::AcceptLoop()
{
    tcp::acceptor& acceptor = m_listener->acceptor;
    for (;;)
    {
        tcp::socket socket(m_listener->io);
        boost::system::error_code ec;
        // Blocks until a client connects, or until the destructor's wake-up makes it return.
        acceptor.accept(socket, ec);
        {
            std::lock_guard lock(m_mutex);
            // Checked right after accept returns, so the destructor's wake connection or the
            // failure caused by the shutdown ends the loop.
            if (m_stopping) return;
        }
        if (ec)
        {
            // Out of descriptors or the like: give the running connections a moment to finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Turns off Nagle's algorithm so small writes, such as drip pieces or a chunk trailer,
        // leave without waiting; a failure is ignored.
        socket.set_option(tcp::no_delay(true), ec);

        std::lock_guard lock(m_mutex);
        // Checked again under the lock, because the destructor may have set stopping since the
        // check above.
        if (m_stopping) return;

        // Join connections that have ended so a long test does not collect threads.
        for (auto it = m_connections.begin(); it != m_connections.end();)
        {
            // Joining while holding the mutex cannot deadlock: a finished thread never takes the
            // mutex again, it only closes its socket.
            if ((*it)->finished)
            {
                (*it)->thread.join();
                it = m_connections.erase(it);
            }
            else
            {
                ++it;
            }
        }
        // Counts accepted connections, so a test can tell whether clients reuse them.
        ++m_connectionCount;
        auto connection = std::make_unique<Connection>(std::move(socket));
        // The Connection is heap-held by a unique_ptr, so this reference stays valid while other
        // list entries are erased.
        Connection& ref = *connection;
        m_connections.push_back(std::move(connection));
        ref.thread = std::jthread(
            [this, &ref]
            {
                Serve(ref);
                bool orderly;
                {
                    std::lock_guard done(m_mutex);
                    ref.finished = true;
                    // Decided under the lock: during shutdown the destructor's ::shutdown has
                    // already ended the socket, so only the close remains.
                    orderly = !m_stopping;
                }
                boost::system::error_code ignored;
                // An orderly shutdown would put a FIN ahead of the reset the fault asked for.
                if (orderly && !ref.abortive) ref.socket.shutdown(tcp::socket::shutdown_send, ignored);
                ref.socket.close(ignored);
            });
    }
}

void TestHttpServer::Serve(Connection& connection)
{
    // The buffer lives across requests, so bytes read past one message, such as a pipelined next
    // request, stay for the next parse.
    boost::beast::flat_buffer buffer;
    for (;;)
    {
#ifdef _WIN32
        // A receive blocked on a socket does not end when the server shuts the socket down on
        // Windows, and WinINet keeps an idle connection in its pool for a minute: the next request is
        // awaited in short steps, so the server's end is not held up for that minute.
        while (buffer.size() == 0)
        {
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping) return;
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(connection.fd, &readable);
            timeval step{0, 50'000};
            // Waits up to 50 ms for the socket to become readable; a positive result means data or
            // a peer close is waiting, and the blocking read below takes over.
            const int ready = ::select(0, &readable, nullptr, nullptr, &step);
            if (ready < 0) return;
            if (ready > 0) break;
        }
#endif
        // A new parser for each request, since a parser holds one message only.
        http::request_parser<http::string_body> parser;
        // A request body over 1 MiB makes the read fail, which ends the connection.
        parser.body_limit(1 << 20);
        boost::system::error_code ec;
        http::read(connection.socket, buffer, parser, ec);
        // Any read error, including the client closing the connection, ends Serve quietly.
        if (ec) return;
        const auto& message = parser.get();
        Request request;
        request.method = message.method();
        request.path = PathOfTarget(std::string_view(message.target().data(), message.target().size()));
        if (auto range = message.find(http::field::range); range != message.end())
            request.range = std::string(range->value());
        request.keepAlive = message.keep_alive();
        // Answer returns false when the connection must not carry another request.
        if (!Answer(connection, request)) return;
    }
}

// Returns whether the connection can serve another request; false after a write error, a cut, a
// shutdown or a close-delimited or non-keep-alive response.
bool TestHttpServer::Answer(Connection& connection, const Request& request)
{
    sHttpFault fault;
    std::shared_ptr<const std::string> content;
    {
        std::lock_guard lock(m_mutex);
        // Counted before any fault or lookup, so 404, 405 and faulted requests show up in the
        // counters too.
        ++m_totalRequests;
        ++m_requestCounts[request.path];
        m_ranges[request.path].push_back(request.range);
        if (auto it = m_faults.find(request.path); it != m_faults.end())
        {
            fault = it->second;
            // times -1 is never decremented; with times 2 the fault applies to two requests and is
            // then removed.
            if (it->second.times > 0 && --it->second.times == 0) m_faults.erase(it);
        }
        if (auto it = m_content.find(request.path); it != m_content.end()) content = it->second;
    }
    // The delay comes before the status line; if the server starts stopping meanwhile, nothing is
    // sent.
    if (fault.delay.count() > 0 && !Pause(fault.delay)) return false;

    unsigned status = 200;
    BodySource source;
    bool rangesApply = true;
    auto textBody = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };
    // Precedence: a wrong method answers 405 before any fault, a fault status comes before a fault
    // body, and that comes before stored content, which comes before the folder.
    if (request.method != http::verb::get && request.method != http::verb::head)
    {
        status = 405;
        source.UseBytes(textBody("method not allowed\n"));
        rangesApply = false;
    }
    else if (fault.status != 0)
    {
        status = unsigned(fault.status);
        source.UseBytes(textBody(fault.body ? *fault.body : "status " + std::to_string(status) + "\n"));
        rangesApply = false;
    }
    else if (fault.body)
    {
        source.UseBytes(textBody(*fault.body));
    }
    else if (content)
    {
        source.UseBytes(content);
    }
    else
    {
        bool found = false;
        // relative_path drops the leading "/", so "/a/b.bin" looks up "a/b.bin" under the root.
        std::filesystem::path relative = std::filesystem::path(request.path).relative_path();
        bool escapes =
            std::any_of(relative.begin(), relative.end(), [](const auto& part) { return part == ".."; });
        // Without a root, with a ".." part, or for "/" itself, nothing is opened and the answer is
        // 404.
        if (!m_root.empty() && !escapes && !relative.empty()) found = source.OpenFile(m_root / relative);
        if (!found)
        {
            status = 404;
            source.UseBytes(textBody("not found\n"));
            rangesApply = false;
        }
    }

    // The size of the chosen source, which for an error status is the size of its short text.
    const uint64_t total = source.Size();
    uint64_t first = 0, length = total;
    std::string contentRange;
    // Ranges apply only to a body that would otherwise be served with 200, never to error texts.
    if (rangesApply && !request.range.empty() && !fault.ignoreRange)
    {
        uint64_t from = 0, to = 0;
        switch (ParseRange(request.range, total, from, to))
        {
        case eRange::Whole:
            break;
        case eRange::Part:
            status = 206;
            first = from;
            // "bytes=100-199" on 1000 bytes gives first 100, length 100 and "bytes 100-199/1000".
            length = to - from + 1;
            contentRange =
                "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" + std::to_string(total);
            break;
        case eRange::Unsatisfiable:
            status = 416;
            length = 0;
            contentRange = "bytes */" + std::to_string(total);
            break;
        }
    }
    // 1xx, 204 and 304 carry no body even when a fault supplies text, and they get no length
    // header.
    const bool noBody = status == 204 || status == 304 || status < 200;
    if (noBody) length = 0;

    // Version 11 means HTTP/1.1; the body is written by hand below, so the message itself has an
    // empty body.
    http::response<http::empty_body> response{static_cast<http::status>(status), 11};
    // A fault status that Beast has no reason phrase for gets "Status" rather than
    // "<unknown-status>".
    if (http::obsolete_reason(static_cast<http::status>(status)) == "<unknown-status>")
        response.reason("Status");
    response.set(http::field::server, "VelmoraTestServer");
    response.set(http::field::accept_ranges, "bytes");
    // Pages and their scripts are served as such, so a browser can show them.
    std::string_view type = "application/octet-stream";
    for (auto [suffix, mime] :
         {std::pair<std::string_view, std::string_view>{".html", "text/html; charset=utf-8"},
          {".js", "text/javascript"},
          {".css", "text/css"}})
        if (request.path.size() >= suffix.size() && request.path.ends_with(suffix)) type = mime;
    response.set(http::field::content_type, std::string(type));
    if (!contentRange.empty()) response.set(http::field::content_range, contentRange);
    if (!noBody)
    {
        if (fault.framing == eBodyFraming::ContentLength)
            response.set(http::field::content_length, std::to_string(length));
        else if (fault.framing == eBodyFraming::Chunked)
            response.set(http::field::transfer_encoding, "chunked");
    }
    // insert appends, so a header named twice is sent twice, and it can add to the fields set
    // above.
    for (const auto& [name, value] : fault.extraHeaders)
        response.insert(name, value);
    // A close-delimited body ends only with the connection, so keep-alive is refused.
    const bool keepAlive = request.keepAlive && fault.framing != eBodyFraming::CloseDelimited;
    response.keep_alive(keepAlive);

    boost::system::error_code ec;
    http::response_serializer<http::empty_body> serializer{response};
    http::write_header(connection.socket, serializer, ec);
    if (ec) return false;
    // HEAD gets headers only, with the Content-Length a GET would carry.
    if (request.method == http::verb::head || noBody) return keepAlive;

    const bool chunked = fault.framing == eBodyFraming::Chunked;
    std::vector<char> scratch;
    uint64_t sent = 0;
    // With no stall requested, the stall counts as already done.
    bool stalled = fault.stallAfterBytes < 0;
    for (;;)
    {
        if (!stalled && sent >= uint64_t(fault.stallAfterBytes))
        {
            stalled = true;
            if (!Pause(fault.stallFor)) return false;
        }
        // A cut fires only while body bytes remain: cutAfterBytes 4096 on a 10000-byte body sends
        // 4096 bytes and drops the connection, but a 3000-byte body is sent in full.
        if (fault.cutAfterBytes >= 0 && sent >= uint64_t(fault.cutAfterBytes) && sent < length)
        {
            if (fault.resetOnCut)
            {
                // Zero linger makes the close in the serving thread send RST instead of FIN.
                connection.socket.set_option(asio::socket_base::linger(true, 0), ec);
                connection.abortive = true;
            }
            return false;
        }
        // With endless set, the loop never ends on its own once length is above 0; it stops on a
        // write error, a cut or a shutdown. An empty body ends at once.
        if (sent >= length && !(fault.endless && length > 0)) break;
        // Endless sending wraps through the range: with length 1000 and 2500 bytes sent, the next
        // byte is at 500.
        const uint64_t at = fault.endless ? sent % length : sent;
        uint64_t n = std::min<uint64_t>(kSendBlock, length - at);
        if (fault.dripBytes > 0)
        {
            // The wait comes before each piece except the first, so 10 bytes with dripBytes 4 go
            // out as 4, 4 and 2 after two waits.
            if (sent > 0 && !Pause(fault.dripEvery)) return false;
            n = std::min<uint64_t>(n, uint64_t(fault.dripBytes));
        }
        if (!stalled) n = std::min<uint64_t>(n, uint64_t(fault.stallAfterBytes) - sent);
        // Caps the piece so sent lands exactly on the cut point.
        if (fault.cutAfterBytes >= 0) n = std::min<uint64_t>(n, uint64_t(fault.cutAfterBytes) - sent);
        // first shifts every read into the requested range.
        const char* data = source.Fetch(first + at, size_t(n), scratch);
        if (!data) return false;
        if (chunked)
        {
            char head[32];
            // The chunk size in hex: a 256 KiB piece is headed "40000\r\n".
            int headLength = std::snprintf(head, sizeof head, "%llx\r\n", static_cast<unsigned long long>(n));
            std::array<asio::const_buffer, 3> parts{asio::buffer(head, size_t(headLength)),
                                                    asio::buffer(data, size_t(n)), asio::buffer("\r\n", 2)};
            asio::write(connection.socket, parts, ec);
        }
        else
        {
            asio::write(connection.socket, asio::buffer(data, size_t(n)), ec);
        }
        if (ec) return false;
        sent += n;
    }
    if (chunked)
    {
        // The zero-length chunk ends a chunked body.
        asio::write(connection.socket, asio::buffer("0\r\n\r\n", 5), ec);
        if (ec) return false;
    }
    // Reached only after the whole body was sent.
    return keepAlive;
}

} // namespace testsupport
