// Whole bodies over several connections, taken in list order.
#include "platform/net/HttpFetcher.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Wine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace platform::net;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

namespace
{
// Serves count bodies from one test server at /f0, /f1 and so on; body i has size + i*997 bytes
// with seed i, so 24 files of the default size run from 300000 to 322931 bytes and no two are
// alike.
struct sServedFiles
{
    explicit sServedFiles(int count, size_t size = 300'000)
    {
        for (int i = 0; i < count; ++i)
        {
            paths.push_back("/f" + std::to_string(i));
            bodies.push_back(testsupport::RandomBytes(size + size_t(i) * 997, unsigned(i)));
            server.SetContent(paths.back(), bodies.back());
        }
    }
    // One fetch item per path with its URL and body length, in path order, which is the order Take
    // reads them back.
    std::vector<sFetchItem> Items() const
    {
        std::vector<sFetchItem> items;
        for (size_t i = 0; i < paths.size(); ++i)
            items.push_back({server.Url(paths[i]), bodies[i].size()});
        return items;
    }

    TestHttpServer server;
    // The constructor fills paths and bodies in step, so index i of each names the same file.
    std::vector<std::string> paths, bodies;
};
} // namespace

TEST(HttpFetcher, BodiesComeInListOrderOverTheConnectionsAskedFor)
{
    sServedFiles files(24);
    HttpSession session(eAccessMode::Direct);
    struct
    {
        int connections;
        size_t window;
    } cases[] = {{1, size_t(32) << 20}, {4, size_t(32) << 20}, {16, size_t(32) << 20}, {4, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.connections << " connections, window " << c.window);
        // Counters are reset so the counts below belong to this case only.
        files.server.ResetCounters();
        HttpFetcher fetcher(session, {.connections = c.connections, .windowBytes = c.window});
        ASSERT_EQ(fetcher.Start(files.Items()), kInternetOk);
        for (size_t i = 0; i < files.bodies.size(); ++i)
        {
            sFetchedBody got;
            EXPECT_EQ(fetcher.Take(i, got), kInternetOk);
            EXPECT_EQ(got.status, 200);
            EXPECT_TRUE(testsupport::SameBytes(got.body, files.bodies[i])) << i;
        }
        // The server sees no more connections than asked for and exactly one request per body, so
        // no request was repeated.
        EXPECT_LE(files.server.ConnectionCount(), c.connections);
        EXPECT_EQ(files.server.TotalRequestCount(), int(files.bodies.size()));
    }
}

TEST(HttpFetcher, ACutTransferGoesOnWithARangeAndErrorsPassThrough)
{
    sServedFiles files(6);
    // Path 2 is cut once after 5000 bytes, so its second request asks from byte 5000; path 3
    // answers 404, which Take passes on as the status.
    files.server.SetFault(files.paths[2], {.cutAfterBytes = 5000, .times = 1});
    files.server.SetFault(files.paths[3], {.status = 404});
    // Cut twice, the second time after answering the range with the whole body: that body starts
    // over (never spliced on), and the third request continues it.
    files.server.SetFault(files.paths[4], {.cutAfterBytes = 7000, .ignoreRange = true, .times = 2});
    HttpSession session(eAccessMode::Direct);
    HttpFetcher fetcher(session, {.connections = 4});
    ASSERT_EQ(fetcher.Start(files.Items()), kInternetOk);
    for (size_t i = 0; i < files.bodies.size(); ++i)
    {
        SCOPED_TRACE(i);
        sFetchedBody got;
        EXPECT_EQ(fetcher.Take(i, got), kInternetOk);
        if (i == 3)
        {
            EXPECT_EQ(got.status, 404);
            continue;
        }
        EXPECT_EQ(got.status, 200);
        EXPECT_TRUE(testsupport::SameBytes(got.body, files.bodies[i]));
    }
    for (size_t i = 0; i < files.paths.size(); ++i)
        EXPECT_EQ(files.server.RequestCount(files.paths[i]), i == 2 ? 2 : i == 4 ? 3 : 1) << i;
    // An empty string is a request without a Range header.
    EXPECT_EQ(files.server.RangesSeen(files.paths[2]), (std::vector<std::string>{"", "bytes=5000-"}));
    EXPECT_EQ(files.server.RangesSeen(files.paths[4]),
              (std::vector<std::string>{"", "bytes=7000-", "bytes=7000-"}));
}

// The limit is over all connections together, measured over a few seconds.
// A server sending more than an item may hold, with a length or without end, is cut off there and
// not asked again; the other items are untouched.
TEST(HttpFetcher, ABodyBeyondItsBoundEndsItsItem)
{
    if (testsupport::UnderWine())
        GTEST_SKIP()
            << "Wine's WinINet stops at the announced length and drops the bytes past it without an error";
    for (auto framing : {testsupport::eBodyFraming::ContentLength, testsupport::eBodyFraming::Chunked})
    {
        SCOPED_TRACE(static_cast<int>(framing));
        sServedFiles files(3);
        files.server.SetFault(files.paths[1], {.framing = framing});
        std::vector<sFetchItem> items = files.Items();
        // Each item may hold exactly its expected bytes, except item 1, allowed a third of its
        // body: 300997 / 3 = 100332 bytes.
        for (sFetchItem& item : items)
            item.maxBytes = item.expectedBytes;
        items[1].maxBytes = files.bodies[1].size() / 3;
        HttpSession session(eAccessMode::Direct);
        HttpFetcher fetcher(session, {.connections = 2});
        ASSERT_EQ(fetcher.Start(items), kInternetOk);
        for (size_t i = 0; i < files.bodies.size(); ++i)
        {
            sFetchedBody got;
            const int r = fetcher.Take(i, got);
            if (i == 1)
            {
                EXPECT_NE(r, kInternetOk);
                // The item over its bound ends with tooLarge set, an empty body and a single
                // attempt, so it was not asked for again.
                EXPECT_TRUE(got.tooLarge);
                EXPECT_TRUE(got.body.empty());
                EXPECT_EQ(got.attempts, 1);
            }
            else
            {
                EXPECT_EQ(r, kInternetOk);
                EXPECT_TRUE(testsupport::SameBytes(got.body, files.bodies[i])) << i;
            }
        }
    }
}

TEST(HttpFetcher, RateLimitHoldsOverAllConnections)
{
    // Eight bodies of 400000 + i*997 bytes, 3227916 bytes in all.
    sServedFiles files(8, 400'000);
    size_t total = 0;
    for (const std::string& b : files.bodies)
        total += b.size();
    const int64_t rate = 1 << 20;
    HttpSession session(eAccessMode::Direct);
    HttpFetcher fetcher(session, {.connections = 4, .rateLimit = rate});
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(fetcher.Start(files.Items()), kInternetOk);
    for (size_t i = 0; i < files.bodies.size(); ++i)
    {
        sFetchedBody got;
        EXPECT_EQ(fetcher.Take(i, got), kInternetOk);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // At 1 MiB/s that is about 3.08 s, so the run must take between about 2.77 s and 4.62 s.
    const double expected = double(total) / double(rate);
    EXPECT_GE(seconds, expected * 0.9) << "faster than the limit";
    EXPECT_LE(seconds, expected * 1.5) << "far slower than the limit";
}

TEST(HttpFetcher, CancelEndsEveryUnfinishedItem)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "closing the handles does not end a blocked WinINet call under Wine: the wait lasts "
                        "until its receive timeout";
    sServedFiles files(4);
    // Items 1 and 2 are delayed 30 s, so they hold both connections and item 3 cannot start.
    files.server.SetFault(files.paths[1], {.delay = 30s});
    files.server.SetFault(files.paths[2], {.delay = 30s});
    std::atomic<bool> cancel{false};
    HttpSession session(eAccessMode::Direct);
    HttpFetcher fetcher(session, {.connections = 2});
    // The check reads the flag passed to it as its context pointer.
    fetcher.SetCancelCheck([](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(); }, &cancel);
    ASSERT_EQ(fetcher.Start(files.Items()), kInternetOk);
    sFetchedBody got;
    EXPECT_EQ(fetcher.Take(0, got), kInternetOk);
    const auto started = std::chrono::steady_clock::now();
    std::jthread canceller(
        [&]
        {
            std::this_thread::sleep_for(200ms);
            cancel.store(true);
        });
    // Take on a waiting item returns cancelled soon after the flag is set at 200 ms.
    EXPECT_EQ(fetcher.Take(1, got), kInternetOperationCancelled);
    EXPECT_EQ(fetcher.Take(3, got), kInternetOperationCancelled) << "never started";
    canceller.join();
    // The whole wait, join included, ends well before the 30 s delays.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}
