/*
 * Drives CopyResumable and CFileHttp against a local TestHttpServer that serves fixed random bytes
 * and injects faults such as cuts, stalls, drips, delays and ignored ranges. The fixture's
 * Download opens f.bin and seeks to its end, opens the HTTP resource, and copies the remainder
 * with the held size as the start. Each test then checks three things: the result code, that the
 * local bytes are a prefix of the server's (or all of them), and the Range headers the server saw.
 * The stop tests set the process-wide CStopper flag, and each one clears it on exit so later tests
 * can still run.
 */
#include "zpak/file/ResumableCopy.h"
#include "platform/net/HttpReader.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedTransferLimits.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Wine.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/File.h"
#include "zpak/file/FileHttp.h"
#include "zpak/message/ResultCodes.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace ZP;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

namespace
{
// Result every stall and crawl case is expected to end with, compared as a plain number against
// CopyResumable's return.
constexpr int kTimeout = 12002;

class ResumableCopy : public ::testing::Test
{
protected:
    // The content is registered once per fixture, so a test changes only the fault on /f.bin,
    // never the bytes served.
    ResumableCopy() { server.SetContent("/f.bin", body); }

    // One download of /f.bin into f.bin over what the file already holds; the result code.
    // afterOpen runs between opening the resource and copying it; askAgain: the request's
    // askAgainAfterCut.
    int Download(ICopyListener* listener = nullptr, void (*afterOpen)() = nullptr, bool askAgain = false)
    {
        std::wstring path = dir.Join(L"f.bin");
        CFile local;
        bool exists = FileExists(path);
        EXPECT_EQ(local.Open(path.c_str(), exists ? kModeReadWrite : kModeCreate, 0), kResultOk);
        // The size already on disk becomes the copy's starting offset; for example, 120000 held
        // bytes make the copy ask for bytes=120000-.
        uint32_t held = local.GetSize();
        // Appended bytes must follow what is held; without the seek they would overwrite from
        // offset zero.
        local.Seek(held);
        CFileHttp http;
        std::wstring url = platform::text::Utf8ToWide(server.Url("/f.bin"));
        EXPECT_EQ(http.Open(url.c_str(), kModeRead, 0), kResultOk);
        if (afterOpen) afterOpen();
        CFileCopyTarget target(&local, 0, true);
        // The total comes from the opened resource, so a held size equal to it asks nothing more,
        // and a larger one starts over.
        return CopyResumable(
            &http, target,
            {.held = held, .total = http.GetSize(), .block = 4096, .askAgainAfterCut = askAgain}, listener);
    }
    std::string Local() const { return dir.ReadFile(L"f.bin"); }

    testsupport::TempDir dir;
    TestHttpServer server;
    // 300000 bytes split into 4096-byte blocks give many pieces, so cuts at 50000 or 100000 land
    // mid-copy.
    const std::string body = testsupport::RandomBytes(300000, 7);
};
} // namespace

// Whatever the local file holds and however the server answers, a download ends with the server's
// bytes and nothing spliced.
TEST_F(ResumableCopy, EveryStartEndsWithTheServersBytes)
{
    struct sCase
    {
        const char* name;
        std::string held;
        testsupport::sHttpFault fault;
        std::vector<std::string> ranges;
    };
    // An empty string in ranges is a request without a Range header; the first one is always the
    // Open itself.
    const sCase cases[] = {
        {"nothing held", "", {}, {""}},
        {"half held: the rest by range", body.substr(0, 120000), {}, {"", "bytes=120000-"}},
        {"range ignored: from the start again",
         body.substr(0, 120000),
         {.ignoreRange = true},
         {"", "bytes=120000-"}},
        {"longer than the server's: from the start", body + "tail", {}, {""}},
        {"complete: nothing more asked", body, {}, {""}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from its own held bytes, not from what the previous case left behind.
        DeleteFile(dir.Join(L"f.bin"));
        if (!c.held.empty()) dir.WriteFile(L"f.bin", c.held);
        server.SetFault("/f.bin", c.fault);
        // Without the reset, RangesSeen would also list the previous cases' requests.
        server.ResetCounters();
        EXPECT_EQ(Download(), kResultOk);
        EXPECT_TRUE(Local() == body);
        EXPECT_EQ(server.RangesSeen("/f.bin"), c.ranges);
    }
}

TEST_F(ResumableCopy, ShortBodyFailsKeepsThePartAndTheNextRunCompletesIt)
{
    // A single cut after 100000 bytes: the first run fails with the network's code and keeps
    // exactly those bytes, and the second run resumes from 100000.
    server.SetFault("/f.bin", {.cutAfterBytes = 100000, .times = 1});
    int r = Download();
    EXPECT_NE(r, kResultOk);
    EXPECT_GT(r, 12000) << "the network's code";
    EXPECT_EQ(Local(), body.substr(0, 100000));
    EXPECT_EQ(Download(), kResultOk);
    EXPECT_TRUE(Local() == body);
    EXPECT_EQ(server.RangesSeen("/f.bin").back(), "bytes=100000-");
}

// A copy told to ask again after a cut does so within the one call, from the bytes it holds, as
// often as the limits' serverRetries allow, and hears of each; a stop during the wait before it ends
// the copy at once.
TEST_F(ResumableCopy, ACutIsAskedAgainWithinTheCallWhenAskedTo)
{
    // Two retries spaced 10ms apart bound the in-call asking again, which is what makes the "cut
    // more often" case give up after 50000 and 100000.
    testsupport::ScopedTransferLimits limits({.serverRetries = 2, .retryDelay = 10ms});
    struct sHear : ICopyListener
    {
        // The stop is only reported after the first ask-again has been heard, so it lands in the
        // wait before the second request.
        bool StopRequested() override { return stopInWait && !asked.empty(); }
        void OnAskAgain(uint32_t held, uint32_t, int code, int attempt) override
        {
            asked.push_back(held);
            // Attempts are numbered from 1 and rise by one with each report.
            EXPECT_EQ(attempt, static_cast<int>(asked.size()));
            EXPECT_GT(code, 12000) << "the network's code";
        }
        bool stopInWait = false;
        std::vector<uint32_t> asked;
    };
    struct sCase
    {
        const char* name;
        testsupport::sHttpFault fault;
        bool stopInWait;
        int expected;
        std::vector<uint32_t> asked;
        std::vector<std::string> ranges;
    };
    // An expected value of 1 marks the cases that complete; the loop checks their full length.
    // Without .times the cut repeats on every response, so retries run out, and the file holds
    // 150000 bytes from three 50000-byte pieces.
    const sCase cases[] = {
        {"cut once", {.cutAfterBytes = 100000, .times = 1}, false, 1, {100000}, {"", "bytes=100000-"}},
        {"cut twice",
         {.cutAfterBytes = 100000, .times = 2},
         false,
         1,
         {100000, 200000},
         {"", "bytes=100000-", "bytes=200000-"}},
        {"cut more often than asked again",
         {.cutAfterBytes = 50000},
         false,
         platform::net::kInternetConnectionAborted,
         {50000, 100000},
         {"", "bytes=50000-", "bytes=100000-"}},
        {"stopped while waiting to ask again",
         {.cutAfterBytes = 100000, .times = 1},
         true,
         kErrorStopped,
         {100000},
         {""}},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeleteFile(dir.Join(L"f.bin"));
        server.SetFault("/f.bin", c.fault);
        server.ResetCounters();
        sHear hear;
        hear.stopInWait = c.stopInWait;
        EXPECT_EQ(Download(&hear, nullptr, true), c.expected);
        EXPECT_EQ(hear.asked, c.asked);
        EXPECT_EQ(server.RangesSeen("/f.bin"), c.ranges);
        const std::string local = Local();
        // After any ending, whether complete, given up or stopped, the file is a prefix of the
        // body.
        EXPECT_TRUE(local == body.substr(0, local.size())) << "never a spliced byte";
        if (c.expected == 1)
        {
            EXPECT_EQ(local.size(), body.size());
        }
    }
    server.SetFault("/f.bin", {.cutAfterBytes = 100000, .times = 1});
    DeleteFile(dir.Join(L"f.bin"));
    // Without askAgainAfterCut the first cut is returned unretried.
    EXPECT_EQ(Download(), platform::net::kInternetConnectionAborted) << "not asked to: the caller retries";
}

// A server that stops sending and one that only drips end alike, long before the default limits;
// one that is merely slow but above the floor completes.
TEST_F(ResumableCopy, StallAndCrawlBelowTheFloorEndAsAStall)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "Wine's WinINet reports a receive timeout as the socket's own error (10060), not "
                        "ERROR_INTERNET_TIMEOUT";
    // Limits: a 500ms stall, and a floor of 20000 bytes per second measured over 400ms. 100 bytes
    // every 50ms is 2000 B/s, which falls below the floor. 16000 bytes every 20ms is 800000 B/s,
    // which stays above it and finishes 300000 bytes in about 19 drips.
    testsupport::ScopedTransferLimits limits(
        {.stall = 500ms, .floorBytesPerSecond = 20000, .floorWindow = 400ms});
    struct sCase
    {
        const char* name;
        testsupport::sHttpFault fault;
        int expected;
    };
    const sCase cases[] = {
        {"no byte for a while", {.stallAfterBytes = 5000, .stallFor = 3000ms}, kTimeout},
        {"a few bytes now and then", {.dripBytes = 100, .dripEvery = 50ms}, kTimeout},
        {"slow but above the floor", {.dripBytes = 16000, .dripEvery = 20ms}, 1},
    };
    for (const sCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeleteFile(dir.Join(L"f.bin"));
        server.SetFault("/f.bin", c.fault);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Download(), c.expected);
        // 2500ms is shorter than the 3s stall, so the first case passes only if the stall limit
        // ends it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    }
}

TEST_F(ResumableCopy, StopEndsTheCopyAfterThePieceInHand)
{
    struct sStopAfterFirst : ICopyListener
    {
        // The stop is reported only after a piece arrives, so exactly one 4096-byte block is read
        // and kept.
        bool StopRequested() override { return pieces > 0; }
        void OnPiece(uint32_t, uint32_t, uint32_t) override { ++pieces; }
        int pieces = 0;
    } listener;
    EXPECT_EQ(Download(&listener), kErrorStopped);
    EXPECT_EQ(listener.pieces, 1);
    EXPECT_EQ(Local().size(), 4096u) << "the piece read is kept for a resume";

    struct sClear
    {
        // The flag is process-wide; the destructor clears it even when an expectation fails, so
        // the following tests are not stopped.
        ~sClear() { CStopper::SetStopRequested(false); }
    } clear;
    // The flag is set between Open and the copy, so the copy itself must notice it.
    EXPECT_EQ(Download(nullptr, [] { CStopper::SetStopRequested(true); }), kErrorStopped)
        << "the library's flag stops it too";
}

// A program closing while a server accepts and never answers does not sit out the time limits.
TEST_F(ResumableCopy, StopFlagEndsAnOpenWaitingForTheServer)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "closing the handles does not end a blocked WinINet call under Wine: the wait lasts "
                        "until its receive timeout";
    // A 30s delay far outlasts the 2s bound, so only the stop flag can end the Open in time.
    server.SetFault("/f.bin", {.delay = 30s});
    struct sClear
    {
        ~sClear() { CStopper::SetStopRequested(false); }
    } clear;
    std::jthread closer(
        []
        {
            std::this_thread::sleep_for(300ms);
            CStopper::SetStopRequested(true);
        });
    CFileHttp http;
    std::wstring url = platform::text::Utf8ToWide(server.Url("/f.bin"));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(http.Open(url.c_str(), kModeRead, 0), kErrorStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    closer.join();
    EXPECT_FALSE(http.IsOpened());
    // After the stop, the other access is not tried, so the server counts a single request.
    EXPECT_EQ(server.RequestCount("/f.bin"), 1) << "no other access is tried once stopped";
}

// Open: direct first, then the configured (proxy) access; Seek: configured first, then direct.
TEST_F(ResumableCopy, HttpFileTriesBothAccessesInTheirOrder)
{
#ifdef _WIN32
    GTEST_SKIP() << "the configured access on Windows is the system's proxy setting, not the environment";
#endif
    TestHttpServer proxy;
    proxy.SetContent("/f.bin", body);
    // The proxy variables are cleared so only http_proxy decides the configured access.
    testsupport::ScopedEnv noProxy("no_proxy", nullptr), noProxyUpper("NO_PROXY", nullptr);
    testsupport::ScopedEnv allProxy("all_proxy", nullptr), allProxyUpper("ALL_PROXY", nullptr);
    const std::wstring url = platform::text::Utf8ToWide(server.Url("/f.bin"));
    {
        // A proxy that refuses every connection: the direct attempts carry both operations.
        testsupport::ScopedEnv deadProxy("http_proxy", "http://127.0.0.1:1");
        CFileHttp http;
        ASSERT_EQ(http.Open(url.c_str(), kModeRead, 0), kResultOk);
        EXPECT_EQ(http.Seek(1000), 1000u);
    }
    // With the proxy refusing, Open goes direct and Seek falls back to direct, giving 2 requests
    // on the server.
    EXPECT_EQ(server.RequestCount("/f.bin"), 2);
    {
        // A working proxy: Open still goes direct, Seek through the proxy.
        testsupport::ScopedEnv liveProxy("http_proxy", proxy.Url("").c_str());
        CFileHttp http;
        ASSERT_EQ(http.Open(url.c_str(), kModeRead, 0), kResultOk);
        EXPECT_EQ(http.Seek(1000), 1000u);
        char first = 0;
        EXPECT_EQ(http.Read(&first, 1), 1u);
        EXPECT_EQ(first, body[1000]);
    }
    // Open goes direct as the third request, and the Seek goes through the proxy, which alone sees
    // bytes=1000-.
    EXPECT_EQ(server.RequestCount("/f.bin"), 3);
    EXPECT_EQ(proxy.RangesSeen("/f.bin"), std::vector<std::string>{"bytes=1000-"});
    {
        // Neither the server nor the proxy answers: no session.
        testsupport::ScopedEnv deadProxy("http_proxy", "http://127.0.0.1:1");
        CFileHttp http;
        EXPECT_EQ(http.Open(L"http://127.0.0.1:1/gone", kModeRead, 0), kErrorInternetSession);
        // Port 1 on the loopback refuses, so neither access opens a session, and the ftp URL is
        // refused by every access.
        EXPECT_EQ(http.Open(L"ftp://127.0.0.1/x", kModeRead, 0), kErrorUrlConnect) << "no access fetches it";
    }
}

// The file lock every file object shares is not held while an HTTP resource waits for its server.
TEST_F(ResumableCopy, AStalledDownloadDoesNotHoldUpOtherFiles)
{
    server.SetFault("/f.bin", {.stallAfterBytes = 1000, .stallFor = 3s});
    CFileHttp http;
    std::wstring url = platform::text::Utf8ToWide(server.Url("/f.bin"));
    ASSERT_EQ(http.Open(url.c_str(), kModeRead, 0), kResultOk);
    std::jthread reader(
        [&]
        {
            std::vector<char> buffer(300000);
            uint32_t total = 0;
            // The reader wants 2000 bytes, but the server stops after 1000, so the read blocks
            // inside the stall.
            while (total < 2000)
            {
                uint32_t got = http.Read(buffer.data(), 300000);
                if (got == 0) break;
                total += got;
            }
        });
    std::this_thread::sleep_for(300ms); // the reader is waiting on the stalled server now
    const auto started = std::chrono::steady_clock::now();
    CFile local;
    ASSERT_EQ(local.Open(dir.Join(L"other.bin").c_str(), kModeCreate, 0), kResultOk);
    EXPECT_EQ(local.Write("abc", 3), 3u);
    local.Close();
    // 1s is well inside the 3s stall, so opening and writing another file must not wait on the
    // blocked reader.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    // The join waits for the stall to end, which lets the reader finish or get nothing.
    reader.join();
}
