/*
 * Checks HttpRequest on an HttpSession against a local TestHttpServer: whole bodies, bounded
 * buffering for a slow reader, error statuses, bodies without a length, ranges, redirects, cut and
 * stalled connections, refused and bad addresses, proxies from the environment, cancellation, rate
 * limits, connection reuse and requests handed between threads. The fixture owns a temporary
 * folder whose files the server serves, next to bodies set with SetContent. SetFault changes how
 * one path is answered, and the server's request, connection and range counters show what went
 * over the wire. ReadAll drives Read to the body's end, and the last tests check the server's own
 * answers over a raw socket.
 */
#include "platform/net/HttpReader.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Wine.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <curl/curl.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace platform::net;
using testsupport::eBodyFraming;
using testsupport::sHttpFault;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

namespace
{

// Deterministic bytes for a seed: each 64-bit draw fills 8 bytes, lowest byte first, and the last
// draw is cut to fit. For size 10 the second draw gives only its two low bytes.
std::string RandomBytes(size_t size, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::string out(size, '\0');
    for (size_t i = 0; i < size; i += 8)
    {
        uint64_t v = rng();
        for (size_t k = 0; k < 8 && i + k < size; ++k)
            out[i + k] = char(v >> (8 * k));
    }
    return out;
}

// Reads to the end of the body; returns Read's last result (1 when the body ended normally).
int ReadAll(HttpRequest& request, std::string& out, size_t block = 64 * 1024)
{
    std::vector<char> buf(block);
    for (;;)
    {
        size_t got = 0;
        int result = request.Read(buf.data(), buf.size(), got);
        out.append(buf.data(), got);
        // A non-OK result ends the loop, but the bytes that same call returned are already
        // appended to out.
        if (result != kInternetOk) return result;
        // OK with zero bytes is the end of the body, so the function returns kInternetOk only when
        // the body ended normally.
        if (got == 0) return kInternetOk;
    }
}

// Sends raw request text and returns everything the server sends until it closes the connection.
std::string RawExchange(uint16_t port, const std::string& requestText)
{
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    // Connects to the server on the loopback address; if that fails, the reply is an empty string.
    socket.connect({asio::ip::address_v4::loopback(), port}, ec);
    if (ec) return {};
    // A server that never closes fails the test instead of hanging it.
    std::atomic<bool> done{false};
    // After 500 waits of 10 ms, about five seconds, the watchdog shuts the socket down unless the
    // exchange has finished, so the read loop below meets an error and ends.
    std::jthread watchdog(
        [&]
        {
            for (int i = 0; i < 500 && !done; ++i)
                std::this_thread::sleep_for(10ms);
            if (!done) socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        });
    asio::write(socket, asio::buffer(requestText), ec);
    std::string reply;
    char buf[4096];
    // Reads until read_some reports an error, which includes the server closing the connection;
    // bytes that come with an error are still appended.
    for (size_t n; (n = socket.read_some(asio::buffer(buf), ec)) > 0 || !ec;)
        reply.append(buf, n);
    // Setting done stops the watchdog's wait before it is joined and the socket goes out of scope.
    done = true;
    watchdog.join();
    return reply;
}

// A name the resolver library rejects by itself (a label longer than 63 characters), so the test
// sends no query to any name server.
const std::string kUnresolvableHost = std::string(64, 'a') + ".invalid";

// Each test gets its own temporary folder, test server and direct session.
class HttpReaderTest : public ::testing::Test
{
protected:
    void WriteFile(const std::wstring& name, const std::string& bytes) { m_dir.WriteFile(name, bytes); }

    TestHttpServer& Server() { return m_server; }

    // Protected so tests can change the session's stall timeout and rate limit; Direct mode uses
    // no proxy.
    HttpSession m_session{eAccessMode::Direct};

private:
    testsupport::TempDir m_dir;
    // Declared after m_dir, so the folder exists when the server is built from its path, and the
    // server is destroyed before the folder.
    TestHttpServer m_server{m_dir.NativePath()};
};

TEST_F(HttpReaderTest, GetDeliversTheWholeBodyWithItsLength)
{
    // 5 MiB plus 123 bytes, so the length is not a multiple of any block size the reader or the
    // test uses.
    const std::string bytes = RandomBytes(5 * 1024 * 1024 + 123, 1);
    WriteFile(L"game.pak", bytes);

    HttpRequest request;
    ASSERT_EQ(request.Open(m_session, Server().Url("/game.pak")), kInternetOk);
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.ContentLength(), int64_t(bytes.size()));
    // Header names match regardless of case, and a header that is not there gives an empty string.
    EXPECT_EQ(request.Header("content-TYPE"), "application/octet-stream");
    EXPECT_EQ(request.Header("X-Not-There"), "");

    std::string body;
    // Odd block size: reads straddle the reader's internal blocks.
    EXPECT_EQ(ReadAll(request, body, 100'003), kInternetOk);
    EXPECT_TRUE(body == bytes) << "got " << body.size() << " of " << bytes.size() << " bytes";

    // got starts at 1 so the check below shows that Read set it to 0.
    size_t got = 1;
    char c;
    EXPECT_EQ(request.Read(&c, 1, got), kInternetOk) << "end of body is sticky";
    EXPECT_EQ(got, 0u);
    // Exactly one request reached the server, and it carried no Range header.
    EXPECT_EQ(Server().RangesSeen("/game.pak"), std::vector<std::string>{""});
}

TEST_F(HttpReaderTest, SlowReaderKeepsBufferBoundedAndLosesNothing)
{
    const std::string bytes = RandomBytes(8 * 1024 * 1024, 2);
    Server().SetContent("/big", bytes);

    // The server may finish sending, or close the connection, while the reader is paused.
    for (eBodyFraming framing :
         {eBodyFraming::ContentLength, eBodyFraming::Chunked, eBodyFraming::CloseDelimited})
    {
        SCOPED_TRACE(int(framing));
        // Each of the three ways the server can mark the body's end is tested while the reader is
        // paused.
        Server().SetFault("/big", {.framing = framing});
        HttpRequest request;
        ASSERT_EQ(request.Open(m_session, Server().Url("/big")), kInternetOk);

        // Let the reader fill up while nobody reads, until it stops growing.
        size_t buffered = 0;
        auto deadline = std::chrono::steady_clock::now() + 3s;
        int unchanged = 0;
        // Samples Available every 10 ms: 20 unchanged samples in a row, about 200 ms, count as
        // stopped, and 3 s is the limit.
        while (unchanged < 20 && std::chrono::steady_clock::now() < deadline)
        {
            size_t now = request.Available();
            unchanged = now == buffered ? unchanged + 1 : 0;
            buffered = now;
            std::this_thread::sleep_for(10ms);
        }
        // While nobody reads, the reader holds between 512 KiB and 1.5 MiB of the 8 MiB body.
        EXPECT_GE(buffered, 512u * 1024);
        EXPECT_LE(buffered, 1536u * 1024);

        // Small reads drain the buffer across many pause/resume cycles.
        std::string body;
        EXPECT_EQ(ReadAll(request, body, 4096), kInternetOk);
        EXPECT_TRUE(body == bytes) << "got " << body.size() << " of " << bytes.size() << " bytes";
    }

    // Closing a transfer that is paused mid-way must neither hang nor disturb the next one.
    Server().ClearFault("/big");
    HttpRequest request;
    ASSERT_EQ(request.Open(m_session, Server().Url("/big")), kInternetOk);
    // Waits until 1 MiB is buffered so the transfer is paused when Close runs.
    while (request.Available() < 1024 * 1024)
        std::this_thread::sleep_for(5ms);
    request.Close();
    EXPECT_FALSE(request.IsOpen());
    // Opened at 10 bytes before the end, so only the last 10 bytes of the body come back.
    ASSERT_EQ(request.Open(m_session, Server().Url("/big"), 8 * 1024 * 1024 - 10), kInternetOk);
    std::string body;
    EXPECT_EQ(ReadAll(request, body), kInternetOk);
    EXPECT_EQ(body, bytes.substr(bytes.size() - 10));
}

TEST_F(HttpReaderTest, ErrorStatusesAreAnsweredNotFailed)
{
    Server().SetContent("/file", "content");
    HttpRequest request; // reopened for every case
    for (int status : {400, 403, 404, 500, 503})
    {
        SCOPED_TRACE(status);
        Server().SetFault("/file", {.status = status});
        // An error status still opens: Open returns OK, Status carries the code and the body can
        // be read.
        ASSERT_EQ(request.Open(m_session, Server().Url("/file")), kInternetOk);
        EXPECT_EQ(request.Status(), status);
        std::string body;
        EXPECT_EQ(ReadAll(request, body), kInternetOk);
        // The test server sends this short text as the body of a status it was told to answer
        // with.
        EXPECT_EQ(body, "status " + std::to_string(status) + "\n");
    }

    // A path with no content on the server answers 404 and still opens.
    ASSERT_EQ(request.Open(m_session, Server().Url("/missing")), kInternetOk);
    EXPECT_EQ(request.Status(), 404);
}

TEST_F(HttpReaderTest, BodyWithoutContentLengthIsReadToItsEnd)
{
    const std::string bytes = RandomBytes(3 * 1024 * 1024 + 7, 3);
    Server().SetContent("/file", bytes);
    for (eBodyFraming framing : {eBodyFraming::Chunked, eBodyFraming::CloseDelimited})
    {
        SCOPED_TRACE(int(framing));
        Server().SetFault("/file", {.framing = framing});
        HttpRequest request;
        ASSERT_EQ(request.Open(m_session, Server().Url("/file")), kInternetOk);
        EXPECT_EQ(request.Status(), 200);
        // ContentLength is -1 when the response gives no length.
        EXPECT_EQ(request.ContentLength(), -1);
        std::string body;
        EXPECT_EQ(ReadAll(request, body), kInternetOk);
        EXPECT_TRUE(body == bytes) << "got " << body.size() << " of " << bytes.size() << " bytes";
    }
}

TEST_F(HttpReaderTest, RangeRequestGetsTheTail)
{
    const std::string bytes = RandomBytes(2 * 1024 * 1024, 4);
    WriteFile(L"data.bin", bytes);
    // 1500000 of 2097152 bytes, so the tail is 597152 bytes and Content-Range reads bytes
    // 1500000-2097151/2097152.
    const int64_t start = 1'500'000;

    HttpRequest request;
    ASSERT_EQ(request.Open(m_session, Server().Url("/data.bin"), start), kInternetOk);
    EXPECT_EQ(request.Status(), 206);
    EXPECT_EQ(request.Header("Content-Range"), "bytes " + std::to_string(start) + "-" +
                                                   std::to_string(bytes.size() - 1) + "/" +
                                                   std::to_string(bytes.size()));
    EXPECT_EQ(request.ContentLength(), int64_t(bytes.size()) - start);
    std::string body;
    EXPECT_EQ(ReadAll(request, body), kInternetOk);
    EXPECT_TRUE(body == bytes.substr(size_t(start)));
    EXPECT_EQ(Server().RangesSeen("/data.bin"), std::vector<std::string>{"bytes=1500000-"});

    // Starting at the body's size is past its end: the server answers 416 and names the full size
    // in Content-Range.
    ASSERT_EQ(request.Open(m_session, Server().Url("/data.bin"), int64_t(bytes.size())), kInternetOk);
    EXPECT_EQ(request.Status(), 416);
    EXPECT_EQ(request.Header("Content-Range"), "bytes */" + std::to_string(bytes.size()));
}

TEST_F(HttpReaderTest, ServerIgnoringRangeAnswersWithTheWholeBody)
{
    const std::string bytes = RandomBytes(100'000, 5);
    Server().SetContent("/file", bytes);
    Server().SetFault("/file", {.ignoreRange = true});

    HttpRequest request;
    // The request asks from byte 5000 but gets status 200 and the whole body, with no
    // Content-Range; the reader passes it on as it is.
    ASSERT_EQ(request.Open(m_session, Server().Url("/file"), 5000), kInternetOk);
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.Header("Content-Range"), "");
    std::string body;
    EXPECT_EQ(ReadAll(request, body), kInternetOk);
    EXPECT_TRUE(body == bytes);
}

TEST_F(HttpReaderTest, RedirectIsFollowedAndOnlyTheFinalHeadersShow)
{
    Server().SetContent("/new", "moved here");
    // The 302 carries an extra header that must not show on the final response.
    Server().SetFault("/old", {.status = 302, .extraHeaders = {{"Location", "/new"}, {"X-Hop", "1"}}});

    HttpRequest request;
    ASSERT_EQ(request.Open(m_session, Server().Url("/old")), kInternetOk);
    EXPECT_EQ(request.Status(), 200);
    EXPECT_EQ(request.Header("X-Hop"), "");
    // FinalUrl is the address reached after the redirect, not the one given to Open.
    EXPECT_EQ(request.FinalUrl(), Server().Url("/new"));
    std::string body;
    EXPECT_EQ(ReadAll(request, body), kInternetOk);
    EXPECT_EQ(body, "moved here");
}

TEST_F(HttpReaderTest, ConnectionCutMidBodyIsAnError)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "Wine's WinINet reports a cut chunked body as complete and a reset as the socket's "
                        "own error (10054)";
    const std::string bytes = RandomBytes(1024 * 1024, 6);
    Server().SetContent("/file", bytes);
    struct Case
    {
        eBodyFraming framing;
        bool reset;
        int expected;
    } cases[] = {
        {eBodyFraming::ContentLength, false, kInternetConnectionAborted},
        {eBodyFraming::Chunked, false, kInternetConnectionAborted},
        {eBodyFraming::ContentLength, true, kInternetConnectionReset},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "framing " << int(c.framing) << " reset " << c.reset);
        // The server stops after 300000 bytes, by closing the connection or by resetting it.
        Server().SetFault("/file", {.framing = c.framing, .cutAfterBytes = 300'000, .resetOnCut = c.reset});
        HttpRequest request;
        ASSERT_EQ(request.Open(m_session, Server().Url("/file")), kInternetOk);
        std::string body;
        // A close mid-body gives kInternetConnectionAborted for both framings, and a reset gives
        // kInternetConnectionReset.
        EXPECT_EQ(ReadAll(request, body), c.expected);
        EXPECT_LE(body.size(), 300'000u);
        // Whatever arrived before the cut must be the start of the real body.
        EXPECT_TRUE(body == bytes.substr(0, body.size())) << "bytes before the cut are not a prefix";
    }
}

TEST_F(HttpReaderTest, StalledServerTimesOut)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "Wine's WinINet reports a receive timeout as the socket's own error (10060), not "
                        "ERROR_INTERNET_TIMEOUT";
    Server().SetContent("/file", RandomBytes(200'000, 7));
    // Any silence longer than one second counts as a stall.
    m_session.SetStallTimeout(1s);
    struct Case
    {
        const char* what;
        sHttpFault fault;
        bool openFails;
    } cases[] = {
        {"before the headers", {.delay = 30s}, true},
        {"mid-body", {.stallAfterBytes = 65'536, .stallFor = 30s}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Server().SetFault("/file", c.fault);
        HttpRequest request;
        auto started = std::chrono::steady_clock::now();
        // A delay before the headers fails Open itself; a stall after 65536 bytes fails the read
        // once those bytes have arrived.
        int result = request.Open(m_session, Server().Url("/file"));
        std::string body;
        if (!c.openFails)
        {
            ASSERT_EQ(result, kInternetOk);
            result = ReadAll(request, body);
            EXPECT_EQ(body.size(), 65'536u);
        }
        EXPECT_EQ(result, kInternetTimeout);
        auto took = std::chrono::steady_clock::now() - started;
        // The timeout comes after about the 1 s stall time, between 900 ms and 4 s, far short of
        // the server's 30 s.
        EXPECT_GE(took, 900ms);
        EXPECT_LT(took, 4s);
    }

    // A pause shorter than the stall time is only a slow server.
    Server().SetFault("/file", {.delay = 300ms, .stallAfterBytes = 1000, .stallFor = 400ms});
    // 300 ms before the headers and 400 ms mid-body are each below the 1 s stall time, so all
    // 200000 bytes arrive.
    HttpRequest request;
    ASSERT_EQ(request.Open(m_session, Server().Url("/file")), kInternetOk);
    std::string body;
    EXPECT_EQ(ReadAll(request, body), kInternetOk);
    EXPECT_EQ(body.size(), 200'000u);
}

TEST_F(HttpReaderTest, ConnectionRefused)
{
    // A bound socket that does not listen refuses connections, and nobody else can take its port.
    namespace asio = boost::asio;
    asio::io_context io;
    asio::ip::tcp::socket bound(io);
    bound.open(asio::ip::tcp::v4());
    // Port 0 lets the system pick a free port, which the bound socket keeps while the test runs.
    bound.bind({asio::ip::address_v4::loopback(), 0});
    const uint16_t port = bound.local_endpoint().port();

    HttpRequest request;
    EXPECT_EQ(request.Open(m_session, "http://127.0.0.1:" + std::to_string(port) + "/x"),
              kInternetCannotConnect);
    // A failed Open leaves the request closed.
    EXPECT_FALSE(request.IsOpen());
}

TEST_F(HttpReaderTest, BadUrlsAndUnknownHostsFailAtOpen)
{
    // Each URL fails at Open with its own error: an unresolvable name, malformed text, an empty
    // host, an empty string, the ftp scheme and an unknown scheme.
    struct Case
    {
        std::string url;
        int expected;
    } cases[] = {
        {"http://" + kUnresolvableHost + "/file", kInternetNameNotResolved},
        {"not a url", kInternetInvalidUrl},
        {"http://", kInternetInvalidUrl},
        {"", kInternetInvalidUrl},
        {"ftp://127.0.0.1/file", kInternetUnrecognizedScheme},
        {"velmora://127.0.0.1/file", kInternetUnrecognizedScheme},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        HttpRequest request;
        EXPECT_EQ(request.Open(m_session, c.url), c.expected);
    }
}

TEST_F(HttpReaderTest, ProxyFromTheEnvironmentOnlyWhenConfigured)
{
#ifdef _WIN32
    GTEST_SKIP() << "the configured access on Windows is the system's proxy setting, not the environment";
#endif
    // A second server plays the proxy and answers the same path with other content, so the body
    // shows which server answered.
    TestHttpServer proxy;
    proxy.SetContent("/file", "via proxy");
    Server().SetContent("/file", "direct");
    testsupport::ScopedEnv httpProxy("http_proxy", proxy.Url("").c_str());
    // The other proxy variables get no value through ScopedEnv, so only http_proxy can choose a
    // proxy.
    testsupport::ScopedEnv allProxy("all_proxy", nullptr), allProxyUpper("ALL_PROXY", nullptr);
    testsupport::ScopedEnv noProxy("no_proxy", nullptr), noProxyUpper("NO_PROXY", nullptr);

    // Configured access goes through the proxy named in the environment; Direct ignores it.
    for (auto [mode, expected] :
         {std::pair{eAccessMode::Configured, "via proxy"}, {eAccessMode::Direct, "direct"}})
    {
        SCOPED_TRACE(expected);
        HttpSession session(mode);
        HttpRequest request;
        ASSERT_EQ(request.Open(session, Server().Url("/file")), kInternetOk);
        std::string body;
        EXPECT_EQ(ReadAll(request, body), kInternetOk);
        EXPECT_EQ(body, expected);
    }
    // One request reached each server, one through the proxy and one directly.
    EXPECT_EQ(proxy.RequestCount("/file"), 1);
    EXPECT_EQ(Server().RequestCount("/file"), 1);

    // With http_proxy naming a host that cannot be resolved, a configured session fails with the
    // name error, which shows the proxy is used and not skipped.
    testsupport::ScopedEnv deadProxy("http_proxy", ("http://" + kUnresolvableHost + ":3128").c_str());
    HttpSession session(eAccessMode::Configured);
    HttpRequest request;
    EXPECT_EQ(request.Open(session, Server().Url("/file")), kInternetNameNotResolved);
}

TEST_F(HttpReaderTest, ParallelDownloadsOnOneSession)
{
    const std::string first = RandomBytes(4 * 1024 * 1024, 8), second = RandomBytes(3 * 1024 * 1024, 9);
    Server().SetContent("/first", first);
    WriteFile(L"second", second);

    // Both threads open requests on the fixture's single session; each writes its result and body
    // to its own variables.
    auto fetch = [&](const std::string& path, std::string& body, int& result)
    {
        HttpRequest request;
        result = request.Open(m_session, Server().Url(path));
        if (result == kInternetOk) result = ReadAll(request, body, 32 * 1024);
    };
    std::string body1, body2;
    int result1 = 0, result2 = 0;
    std::jthread t1(fetch, "/first", std::ref(body1), std::ref(result1));
    std::jthread t2(fetch, "/second", std::ref(body2), std::ref(result2));
    t1.join();
    t2.join();
    EXPECT_EQ(result1, kInternetOk);
    EXPECT_EQ(result2, kInternetOk);
    EXPECT_TRUE(body1 == first);
    EXPECT_TRUE(body2 == second);
}

// A reader that takes exactly the announced length and closes, as the downloads do, leaves the
// connection to the next request, also when its body was paused for a slow reader.
TEST_F(HttpReaderTest, ConnectionIsKeptWhenTheReaderStopsAtTheLength)
{
    struct
    {
        size_t size;
        size_t block;
    } cases[] = {{100'000, 64 * 1024}, {3 * 1024 * 1024 + 17, 64 * 1024}, {3 * 1024 * 1024 + 17, 1 << 20}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " by " << c.block);
        // The size doubles as the seed, so each case has different bytes.
        const std::string bytes = RandomBytes(c.size, c.size);
        Server().SetContent("/file", bytes);
        // Counters are reset for each case, so its four requests must share at most one new
        // connection.
        Server().ResetCounters();
        for (int i = 0; i < 4; ++i)
        {
            HttpRequest request;
            ASSERT_EQ(request.Open(m_session, Server().Url("/file")), kInternetOk);
            std::string body;
            std::vector<char> buf(c.block);
            while (body.size() < bytes.size())
            {
                size_t got = 0;
                // Never asks beyond the known length, so the reader stops exactly at the end and
                // never reads past it.
                ASSERT_EQ(request.Read(buf.data(), std::min(buf.size(), bytes.size() - body.size()), got),
                          kInternetOk);
                ASSERT_GT(got, 0u);
                body.append(buf.data(), got);
                // A slow reader: the transfer pauses with a full buffer.
                if (body.size() == c.block) std::this_thread::sleep_for(50ms);
            }
            EXPECT_TRUE(body == bytes);
        }
        // One for all (none when the previous case's connection is still alive).
        EXPECT_LE(Server().ConnectionCount(), 1);
    }
}

// The cancel check ends a wait for a server that does not answer, well before any time limit.
TEST_F(HttpReaderTest, CancelCheckEndsTheWaitForAServer)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "closing the handles does not end a blocked WinINet call under Wine: the wait lasts "
                        "until its receive timeout";
    Server().SetContent("/file", RandomBytes(200'000, 12));
    struct
    {
        const char* what;
        sHttpFault fault;
        bool openFails;
    } cases[] = {
        {"before the headers", {.delay = 30s}, true},
        {"mid-body", {.stallAfterBytes = 65'536, .stallFor = 30s}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Server().SetFault("/file", c.fault);
        std::atomic<bool> cancel{false};
        std::jthread canceller(
            [&]
            {
                // The flag is set 300 ms in, while Open or the read is still waiting on the 30 s
                // delay or stall.
                std::this_thread::sleep_for(300ms);
                cancel.store(true);
            });
        HttpRequest request;
        // The check receives the flag as its context pointer and reports it.
        request.SetCancelCheck([](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(); },
                               &cancel);
        auto started = std::chrono::steady_clock::now();
        int result = request.Open(m_session, Server().Url("/file"));
        std::string body;
        // In the mid-body case Open succeeds, and the cancel arrives during ReadAll.
        if (!c.openFails && result == kInternetOk) result = ReadAll(request, body);
        request.Close();
        canceller.join();
        EXPECT_EQ(result, kInternetOperationCancelled);
        // Cancelling ends the wait well under the 30 s the server would hold it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    }
}

// The session's rate limit holds for a single request (the one-connection patch).
TEST_F(HttpReaderTest, SessionRateLimitHolds)
{
    const std::string bytes = RandomBytes(2 * 1024 * 1024, 21);
    Server().SetContent("/file", bytes);
    // A 2 MiB body at 1 MiB/s takes about 2 s, so the read must take between 1.8 s and 3 s.
    const int64_t rate = 1 << 20;
    m_session.SetRateLimit(rate);
    HttpRequest request;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(request.Open(m_session, Server().Url("/file")), kInternetOk);
    std::string body;
    EXPECT_EQ(ReadAll(request, body), kInternetOk);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(body == bytes);
    const double expected = double(bytes.size()) / double(rate);
    EXPECT_GE(seconds, expected * 0.9) << "faster than the limit";
    EXPECT_LE(seconds, expected * 1.5) << "far slower than the limit";
}

#ifndef _WIN32
// Several libcurl results share one code: both resolve failures, the send and receive errors, an
// empty reply and a short file, the three TLS failures, and the last three cases.
TEST(InternetErrorFromCurl, MapsLibcurlResults)
{
    struct Case
    {
        CURLcode code;
        int expected;
    } cases[] = {
        {CURLE_OK, 0},
        {CURLE_COULDNT_RESOLVE_HOST, 12007},
        {CURLE_COULDNT_RESOLVE_PROXY, 12007},
        {CURLE_COULDNT_CONNECT, 12029},
        {CURLE_OPERATION_TIMEDOUT, 12002},
        {CURLE_URL_MALFORMAT, 12005},
        {CURLE_UNSUPPORTED_PROTOCOL, 12006},
        {CURLE_RECV_ERROR, 12031},
        {CURLE_SEND_ERROR, 12031},
        {CURLE_GOT_NOTHING, 12030},
        {CURLE_PARTIAL_FILE, 12030},
        {CURLE_PEER_FAILED_VERIFICATION, 12038},
        {CURLE_SSL_CONNECT_ERROR, 12038},
        {CURLE_SSL_CACERT_BADFILE, 12038},
        {CURLE_OUT_OF_MEMORY, 12004},
        {CURLE_TOO_MANY_REDIRECTS, 12004},
        {CURLE_WEIRD_SERVER_REPLY, 12004},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InternetErrorFromCurl(c.code), c.expected) << curl_easy_strerror(c.code);
}
#endif

// The rest checks the test server on the wire, where the reader cannot look: every later
// integration test trusts these answers.
TEST_F(HttpReaderTest, TestServerSpeaksPlainHttp)
{
    Server().SetContent("/ten", "0123456789");
    // bytes=2-5 gives 206 with the four bytes 2345; the suffix bytes=-3 gives the last three, 7-9;
    // two ranges get the whole body as 200 without Content-Range; bytes=10- starts at the size and
    // gets 416; HEAD gives a length but no body; %65 decodes to e and the query is ignored; a path
    // climbing above the root gets 404.
    struct Case
    {
        const char* request;
        std::vector<std::string> present; // each appears in the reply
        // A text that must not appear in the reply, or null when there is none.
        const char* absent;
    } cases[] = {
        {"GET /ten HTTP/1.1\r\nHost: x\r\nRange: bytes=2-5\r\nConnection: close\r\n\r\n",
         {"HTTP/1.1 206", "Content-Range: bytes 2-5/10\r\n", "Content-Length: 4\r\n", "\r\n\r\n2345"},
         nullptr},
        {"GET /ten HTTP/1.1\r\nHost: x\r\nRange: bytes=-3\r\nConnection: close\r\n\r\n",
         {"Content-Range: bytes 7-9/10\r\n", "\r\n\r\n789"},
         nullptr},
        {"GET /ten HTTP/1.1\r\nHost: x\r\nRange: bytes=0-1,4-5\r\nConnection: close\r\n\r\n",
         {"HTTP/1.1 200", "\r\n\r\n0123456789"},
         "Content-Range"},
        {"GET /ten HTTP/1.1\r\nHost: x\r\nRange: bytes=10-\r\nConnection: close\r\n\r\n",
         {"HTTP/1.1 416", "Content-Range: bytes */10\r\n"},
         nullptr},
        {"HEAD /ten HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {"Content-Length: 10\r\n"}, "0123"},
        {"GET /t%65n?v=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {"\r\n\r\n0123456789"}, nullptr},
        {"GET /../etc/passwd HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", {"HTTP/1.1 404"}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        std::string reply = RawExchange(Server().Port(), c.request);
        for (const std::string& part : c.present)
            EXPECT_NE(reply.find(part), std::string::npos) << part << "\n" << reply;
        if (c.absent)
        {
            EXPECT_EQ(reply.find(c.absent), std::string::npos) << reply;
        }
    }

    // Two requests on one connection, the second closing it.
    Server().ResetCounters();
    // The first request keeps the connection open and the second asks to close it, so the server
    // must answer both on one connection.
    std::string reply =
        RawExchange(Server().Port(), "GET /ten HTTP/1.1\r\nHost: x\r\n\r\n"
                                     "GET /ten HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The first body must be followed directly by the second status line, with no bytes in
    // between.
    size_t first = reply.find("\r\n\r\n0123456789HTTP/1.1 200");
    EXPECT_NE(first, std::string::npos) << reply;
    // The second body must end the reply: 14 is the 4-byte blank line plus the 10-byte body.
    EXPECT_EQ(reply.find("\r\n\r\n0123456789", first + 1), reply.size() - 14) << reply;
    EXPECT_EQ(Server().RequestCount("/ten"), 2);
    EXPECT_EQ(Server().ConnectionCount(), 1);
}

TEST_F(HttpReaderTest, TestServerFaultsCanBeLimitedToSomeRequests)
{
    Server().SetContent("/file", "fine");
    // times = 2 limits the 500 to the first two requests, after which the real content is served.
    Server().SetFault("/file", {.status = 500, .times = 2});
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i)
    {
        HttpRequest request;
        ASSERT_EQ(request.Open(m_session, Server().Url("/file")), kInternetOk);
        statuses.push_back(request.Status());
    }
    EXPECT_EQ(statuses, (std::vector<int>{500, 500, 200}));
    EXPECT_EQ(Server().RequestCount("/file"), 3);
    // ResetCounters clears both the request counts and the recorded ranges.
    Server().ResetCounters();
    EXPECT_EQ(Server().RequestCount("/file"), 0);
    EXPECT_TRUE(Server().RangesSeen("/file").empty());
}

} // namespace

// A request opened on one thread is read on another while the opening thread goes on with requests
// of its own on the same connection cache, and the opening thread ends before the request does.
TEST_F(HttpReaderTest, RequestMovesToAnotherThreadAndOutlivesItsOpener)
{
    const std::string big = RandomBytes(3 * 1024 * 1024, 11);
    Server().SetContent("/big", big);
    Server().SetContent("/small", "small");
    HttpRequest moved;
    // The main thread waits on this promise, so it reads only after Open has returned on the
    // opener thread.
    std::promise<void> handedOver;
    int openerFailures = 0;
    std::jthread opener(
        [&]
        {
            EXPECT_EQ(moved.Open(m_session, Server().Url("/big")), kInternetOk);
            handedOver.set_value();
            // While the main thread reads the big body, the opener makes 20 small requests of its
            // own on the same session.
            for (int i = 0; i < 20; ++i)
            {
                HttpRequest own;
                std::string body;
                if (own.Open(m_session, Server().Url("/small")) != kInternetOk ||
                    ReadAll(own, body) != kInternetOk || body != "small")
                    ++openerFailures;
            }
        });
    handedOver.get_future().wait();
    std::string body;
    EXPECT_EQ(ReadAll(moved, body, 16 * 1024), kInternetOk);
    opener.join();
    EXPECT_TRUE(body == big);
    EXPECT_EQ(openerFailures, 0);

    // The opener is gone; its cache still serves the request it opened.
    HttpRequest late;
    // The opening thread is joined before the read starts, so the request is read only after its
    // opener has ended.
    std::jthread([&] { EXPECT_EQ(late.Open(m_session, Server().Url("/big")), kInternetOk); }).join();
    body.clear();
    EXPECT_EQ(ReadAll(late, body, 64 * 1024), kInternetOk);
    EXPECT_TRUE(body == big);
}
