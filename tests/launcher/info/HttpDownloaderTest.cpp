/*
 * Tests drive the HTTP downloader and the game and launcher information downloaders against a
 * local test server and a temporary directory. Faults set per path on the server shape each
 * response: error statuses, chunked or cut bodies, ignored ranges, stalls and drips. The tests
 * cover how those responses map to result codes and how resumed local files end up as exact
 * copies. Scoped helpers narrow the transfer limits or pin a signing key for one test only, while
 * the common-function replacement is set and undone by hand. gtest builds a fresh fixture for each
 * test, so server, directory and counters start empty every time.
 */
#include "launcher/info/HttpDownloader.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ScopedTransferLimits.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Wine.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/file/FileBase.h"
#include "zpak/file/FileHttp.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <thread>

using testsupport::TestHttpServer;

namespace
{
// Compares without printing megabytes of binary on a failure.
std::wstring W(const std::string& s)
{
    // Converts the server's UTF-8 URLs and paths to the wide strings the downloader's calls take.
    return platform::text::Utf8ToWide(s);
}

class Downloads : public ::testing::Test
{
protected:
    std::wstring Url(const std::string& path) const { return W(server.Url(path)); }

    TestHttpServer server;
    testsupport::TempDir dir;
    IHttpDownloader downloader;
    // Progress counter handed to each direct download; no test reads it back.
    uint32_t progress = 0;
};

// Keeps the exact bytes it was given. It stays empty if LoadInfoFromMemory is never called, which
// is how tests tell that nothing was loaded.
struct sTestRecord : IInfoRecord
{
    std::string loaded;
    int LoadInfoFromMemory(const char* data, uint32_t size) override
    {
        loaded.assign(data, size);
        return ZP::kResultOk;
    }
};
} // namespace

// 400, 403 and 404 each have their own code, while 500 and 503 both become kErrorInternetQuery.
// The same mapping is expected from the check and from the memory download.
TEST_F(Downloads, ErrorStatusesBecomeTheirCodes)
{
    struct
    {
        int status;
        int code;
    } cases[] = {{400, ZP::kErrorHttp400},
                 {403, ZP::kErrorHttp403},
                 {404, ZP::kErrorHttp404},
                 {500, ZP::kErrorInternetQuery},
                 {503, ZP::kErrorInternetQuery}};
    server.SetContent("/f", "body");
    for (const auto& c : cases)
    {
        server.SetFault("/f", {.status = c.status});
        EXPECT_EQ(downloader.CheckHttpFile(Url("/f").c_str()), c.code) << c.status;
        char* buffer = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(downloader.DownloadFileToMemory(Url("/f").c_str(), &buffer, &size), c.code) << c.status;
        // On failure the out buffer is left null, so the caller has nothing to free.
        EXPECT_EQ(buffer, nullptr);
    }
    // The scheme test is made on a lower-cased copy, and https counts as HTTP too.
    EXPECT_EQ(downloader.CheckFile(W("HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/f").c_str()),
              ZP::kErrorInternetQuery);
    // A path without an http scheme is treated as a local file: a missing one gives
    // kErrorFileMissing, and an empty name is refused as invalid.
    EXPECT_EQ(downloader.CheckFile(dir.Join(L"missing").c_str()), ZP::kErrorFileMissing);
    EXPECT_EQ(downloader.CheckFile(L""), ZP::kErrorInvalidFileName);
    // Nothing listens on port 1, so the connection is refused and the session-level code comes
    // back.
    EXPECT_EQ(downloader.CheckHttpFile(L"http://127.0.0.1:1/refused"), ZP::kErrorInternetSession);
}

TEST_F(Downloads, DownloadToMemoryNeedsALengthAndTheWholeBody)
{
    std::string body = testsupport::RandomBytes(300000, 1);
    server.SetContent("/info.dat", body);
    char* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(downloader.DownloadFileToMemory(Url("/info.dat").c_str(), &buffer, &size), ZP::kResultOk);
    EXPECT_TRUE(testsupport::SameBytes(std::string(buffer, size), body));
    EXPECT_EQ(downloader.DownloadFileToMemory(Url("/info.dat").c_str(), &buffer, &size),
              ZP::kErrorInvalidPointer)
        << "an out buffer that is already set is refused";
    // The downloaded buffer is released with ZP::FreeBuffer.
    ZP::FreeBuffer(buffer);

    // The pointer must be null again, or the next calls would hit the kErrorInvalidPointer refusal
    // above.
    buffer = nullptr;
    // A chunked response states no length, so the memory download refuses it and reports a size of
    // 0.
    server.SetFault("/info.dat", {.framing = testsupport::eBodyFraming::Chunked});
    EXPECT_EQ(downloader.DownloadFileToMemory(Url("/info.dat").c_str(), &buffer, &size), ZP::kErrorDataSize);
    EXPECT_EQ(size, 0u);
    // Only 1000 of the 300000 bytes arrive; the short body is refused and no buffer is handed out.
    server.SetFault("/info.dat", {.cutAfterBytes = 1000});
    EXPECT_EQ(downloader.DownloadFileToMemory(Url("/info.dat").c_str(), &buffer, &size), ZP::kErrorDataSize);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(Downloads, UnopenableUrlIsRetriedEscaped)
{
    // The path holds a Hangul syllable and a space, so the raw URL cannot be opened and only the
    // escaped retry succeeds.
    server.SetContent("/data/가 b.dat", "escaped body");
    char* buffer = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(downloader.DownloadFileToMemory(Url("/data/가 b.dat").c_str(), &buffer, &size), ZP::kResultOk);
    EXPECT_EQ(std::string(buffer, size), "escaped body");
    ZP::FreeBuffer(buffer);
    EXPECT_EQ(server.RequestCount("/data/가 b.dat"), 1) << "the raw URL never reached the server";

    uint32_t written = 0;
    ASSERT_EQ(downloader.DownloadFileToLocalFile(Url("/data/가 b.dat").c_str(),
                                                 dir.Join(L"out/x.dat").c_str(), &written),
              ZP::kResultOk);
    // 12 is the length of "escaped body", so the whole response was written to the file.
    EXPECT_EQ(written, 12u);
    EXPECT_EQ(dir.ReadFile(L"out/x.dat"), "escaped body");
}

// The local file already holds half of 1048576 bytes. The first request carries no range, then a
// second asks for "bytes=524288-" and only the rest is appended.
TEST_F(Downloads, ResumeAsksOnceForTheRestAndCompleteFilesAskNothingMore)
{
    std::string body = testsupport::RandomBytes(1 << 20, 2);
    server.SetContent("/big.bin", body);
    std::wstring local = dir.WriteFile(L"big.bin", body.substr(0, body.size() / 2));
    ASSERT_EQ(downloader.DownloadDirectFileToLocalFile(Url("/big.bin").c_str(), local.c_str(), &progress),
              ZP::kResultOk);
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"big.bin"), body));
    EXPECT_EQ(server.RangesSeen("/big.bin"),
              (std::vector<std::string>{"", "bytes=" + std::to_string(body.size() / 2) + "-"}));

    server.ResetCounters();
    ASSERT_EQ(downloader.DownloadDirectFileToLocalFile(Url("/big.bin").c_str(), local.c_str(), &progress),
              ZP::kResultOk);
    // When the local file is already complete, the first unranged request is the only one made.
    EXPECT_EQ(server.RequestCount("/big.bin"), 1);
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"big.bin"), body));

    // A fresh file starts at 0 with no range at all.
    server.ResetCounters();
    ASSERT_EQ(downloader.DownloadDirectFileToLocalFile(Url("/big.bin").c_str(),
                                                       dir.Join(L"new/b.bin").c_str(), &progress),
              ZP::kResultOk);
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"new/b.bin"), body));
    EXPECT_EQ(server.RangesSeen("/big.bin"), std::vector<std::string>{""});
    // With a null progress pointer, the call over the already complete file returns
    // kErrorDataSize.
    EXPECT_EQ(downloader.DownloadDirectFileToLocalFile(Url("/big.bin").c_str(), local.c_str(), nullptr),
              ZP::kErrorDataSize);
}

// The server answers the range request with the whole 200000-byte body. The result must equal the
// body, not the 50000-byte prefix plus the full body.
TEST_F(Downloads, ServerIgnoringRangesNeverGetsSpliced)
{
    std::string body = testsupport::RandomBytes(200000, 3);
    server.SetContent("/f.bin", body);
    server.SetFault("/f.bin", {.ignoreRange = true});
    std::wstring local = dir.WriteFile(L"f.bin", body.substr(0, 50000));
    ASSERT_EQ(downloader.DownloadDirectFileToLocalFile(Url("/f.bin").c_str(), local.c_str(), &progress),
              ZP::kResultOk);
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"f.bin"), body));

    // A local file longer than the remote one is not a prefix of it either.
    server.ClearFaults();
    // The local file is 200004 bytes against a remote 200000, so it cannot be a prefix. The
    // download ends with the file equal to the remote body.
    dir.WriteFile(L"long.bin", body + "tail");
    ASSERT_EQ(downloader.DownloadDirectFileToLocalFile(Url("/f.bin").c_str(), dir.Join(L"long.bin").c_str(),
                                                       &progress),
              ZP::kResultOk);
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"long.bin"), body));
}

TEST_F(Downloads, CutConnectionFailsAndTheNextRunCompletes)
{
    std::string body = testsupport::RandomBytes(3 << 20, 4);
    server.SetContent("/cut.bin", body);
    // With times = 1 the cut after 1 MiB happens once, so the second run gets the full 3 MiB
    // response.
    server.SetFault("/cut.bin", {.cutAfterBytes = 1 << 20, .times = 1});
    std::wstring local = dir.Join(L"cut.bin");
    int r = downloader.DownloadDirectFileToLocalFile(Url("/cut.bin").c_str(), local.c_str(), &progress);
    EXPECT_NE(r, ZP::kResultOk);
    std::string partial = dir.ReadFile(L"cut.bin");
    // Anything written before the cut must be at most 1 MiB and match the body byte for byte, so
    // the next run can resume from it.
    EXPECT_LE(partial.size(), size_t(1) << 20);
    EXPECT_TRUE(testsupport::SameBytes(partial, body.substr(0, partial.size())))
        << "what was written is a true prefix";

    ASSERT_EQ(downloader.DownloadDirectFileToLocalFile(Url("/cut.bin").c_str(), local.c_str(), &progress),
              ZP::kResultOk);
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"cut.bin"), body));
}

TEST_F(Downloads, StalledServerEndsWithinTheTimeLimit)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "Wine's WinINet reports a receive timeout as the socket's own error (10060), not "
                        "ERROR_INTERNET_TIMEOUT";
    // The stall limit is 1 s while the server pauses for 8 s after 10000 bytes. The run must end
    // with WinINet's ERROR_INTERNET_TIMEOUT (12002) well before the pause is over.
    testsupport::ScopedTransferLimits limits({.stall = std::chrono::milliseconds(1000)});
    server.SetContent("/slow.bin", testsupport::RandomBytes(100000, 5));
    server.SetFault("/slow.bin", {.stallAfterBytes = 10000, .stallFor = std::chrono::milliseconds(8000)});
    auto start = std::chrono::steady_clock::now();
    int r = downloader.DownloadDirectFileToLocalFile(Url("/slow.bin").c_str(), dir.Join(L"slow.bin").c_str(),
                                                     &progress);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r, 12002);
    EXPECT_LT(seconds, 6.0);
}

TEST_F(Downloads, UrlTooLongForTheRangeRequestIsRefused)
{
    // A 301-character path makes the URL too long for a range request, so the 100 local bytes
    // cannot be resumed by range.
    std::string path = "/" + std::string(300, 'a');
    std::string body = testsupport::RandomBytes(10000, 6);
    server.SetContent(path, body);
    std::wstring local = dir.WriteFile(L"long.bin", body.substr(0, 100));
    // No range request is made; the copy goes on from the whole response already open.
    ASSERT_EQ(downloader.DownloadDirectFileToLocalFile(Url(path).c_str(), local.c_str(), &progress),
              ZP::kResultOk);
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"long.bin"), body));
    EXPECT_EQ(server.RangesSeen(path), std::vector<std::string>{""});
}

TEST_F(Downloads, NoDiskSpaceIsRefusedBeforeWriting)
{
    // The test replaces the common functions with one that reports no free space, so every space
    // check fails.
    struct CFull : ZP::ZP_CommonFunction
    {
        bool HasFreeSpace(std::wstring_view, uint64_t) override { return false; }
    } full;
    ZP::SetCommonFunction(&full);
    uint32_t written = 0;
    int r = downloader.WriteDataToLocalFile(dir.Join(L"w.bin").c_str(), "abc", 3, &written);
    server.SetContent("/d.bin", "data");
    int direct = downloader.DownloadDirectFileToLocalFile(Url("/d.bin").c_str(), dir.Join(L"d.bin").c_str(),
                                                          &progress);
    // The replacement is undone before any check runs, so later tests use the default common
    // functions again.
    ZP::SetCommonFunction(nullptr);
    EXPECT_EQ(r, ZP::kErrorDiskFull);
    EXPECT_EQ(direct, ZP::kErrorDiskFull);
    // The space check comes before the file is opened, so the refused write leaves no file behind.
    EXPECT_FALSE(ZP::FileExists(dir.Join(L"w.bin")));
}

TEST_F(Downloads, TwoThreadsShareTheLockAndBothFinishIntact)
{
    std::string a = testsupport::RandomBytes(4 << 20, 7), b = testsupport::RandomBytes(3 << 20, 8);
    server.SetContent("/a.bin", a);
    server.SetContent("/b.bin", b);
    int ra = 0, rb = 0;
    // One thread runs a 4 MiB direct download while the other runs a 3 MiB memory download, each
    // on its own downloader.
    std::jthread ta(
        [&]
        {
            IHttpDownloader d;
            uint32_t p = 0;
            ra = d.DownloadDirectFileToLocalFile(Url("/a.bin").c_str(), dir.Join(L"a.bin").c_str(), &p);
        });
    std::jthread tb(
        [&]
        {
            IHttpDownloader d;
            char* buffer = nullptr;
            uint32_t size = 0;
            rb = d.DownloadFileToMemory(Url("/b.bin").c_str(), &buffer, &size);
            // As ra is checked against 1 below, 1 counts as success here. A body that differs from
            // b is turned into -1.
            if (rb == 1)
            {
                rb = std::string(buffer, size) == b ? 1 : -1;
                ZP::FreeBuffer(buffer);
            }
        });
    // Both threads are joined before ra and rb are read.
    ta.join();
    tb.join();
    EXPECT_EQ(ra, 1);
    EXPECT_EQ(rb, 1);
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"a.bin"), a));
}

TEST_F(Downloads, InfoDownloadersLoadTheRecord)
{
    server.SetContent("/GameInfo.dat", "GameInfo:SetName('x')");
    sTestRecord record;
    IGameInfoDownloader games;
    ASSERT_EQ(games.DownloadGameInfo(Url("/GameInfo.dat").c_str(), &record), ZP::kResultOk);
    EXPECT_EQ(record.loaded, "GameInfo:SetName('x')");
    // A successful DownloadGameInfo makes two requests for the same path.
    EXPECT_EQ(server.RequestCount("/GameInfo.dat"), 2) << "one request for the check, one for the data";
    // A null record is refused with kErrorInvalidPointer.
    EXPECT_EQ(games.DownloadGameInfo(Url("/GameInfo.dat").c_str(), nullptr), ZP::kErrorInvalidPointer);
    ILauncherInfoDownloader launcher;
    // The launcher information downloader reports the 404 status code for a missing file.
    EXPECT_EQ(launcher.DownloadLauncherInfo(Url("/nope").c_str(), &record), ZP::kErrorHttp404);
}

// With a pinned key a script file is loaded only when its signature holds for its bytes and its URL's
// path; an information file is never taken beyond its ceiling.
TEST_F(Downloads, InfoFilesNeedTheirSignatureUnderAPinnedKey)
{
    ZP::sPublicKey key, otherKey;
    ZP::sSecretKey secret, otherSecret;
    ASSERT_EQ(ZP::GenerateKeyPair(key, secret), ZP::kResultOk);
    ASSERT_EQ(ZP::GenerateKeyPair(otherKey, otherSecret), ZP::kResultOk);
    const std::string script = "GameInfo:SetName('x')";
    // The signature covers both the URL path "install/GameInfo.dat" and the bytes, so a changed
    // byte or another path fails it.
    const std::string signature = ZP::SignFileBytes(secret, "install/GameInfo.dat", script);
    struct
    {
        const char* what;
        std::string body;
        std::optional<std::string> signature; // none: no ".sig" on the server
        int code;
    } cases[] = {
        {"signed", script, signature, ZP::kResultOk},
        {"one byte changed", "GameInfo:SetName('y')", signature, ZP::kErrorSignatureBad},
        {"no signature", script, std::nullopt, ZP::kErrorSignatureMissing},
        {"signed under another path", script, ZP::SignFileBytes(secret, "other/GameInfo.dat", script),
         ZP::kErrorSignatureBad},
        {"signed by another key", script, ZP::SignFileBytes(otherSecret, "install/GameInfo.dat", script),
         ZP::kErrorSignatureBad},
        {"beyond the ceiling", std::string(IHttpDownloader::kInfoFileCeiling + 1, '-'), signature,
         ZP::kErrorDownloadTooLarge},
    };
    // The key stays pinned for the whole loop and is released when pinned goes out of scope.
    ZP::CScopedPinnedKey pinned(&key);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        server.SetContent("/install/GameInfo.dat", c.body);
        if (c.signature)
            server.SetContent("/install/GameInfo.dat.sig", *c.signature);
        else
            server.SetFault("/install/GameInfo.dat.sig", {.status = 404});
        sTestRecord record;
        IGameInfoDownloader games;
        EXPECT_EQ(games.DownloadGameInfo(Url("/install/GameInfo.dat").c_str(), &record), c.code);
        EXPECT_EQ(record.loaded, c.code == ZP::kResultOk ? script : std::string())
            << "nothing unsigned is loaded";
        // The 404 fault on the ".sig" path is cleared so it does not override the next case's
        // signature content.
        server.ClearFault("/install/GameInfo.dat.sig");
    }
}

// An information file that drips, that crawls in just above the floor, or that states more than it
// sends is given up within seconds, not after the whole drip; one fast enough still loads.
TEST_F(Downloads, SlowOrShortInfoFilesEndWithinSeconds)
{
    using namespace std::chrono_literals;
    // The limits are a stall limit of 2 s, a floor of 1000 bytes per second measured over 500 ms
    // windows, and 1.5 s for a small file. The script is 18 + 5990 + 2 = 6010 bytes.
    testsupport::ScopedTransferLimits limits(
        {.stall = 2000ms, .floorBytesPerSecond = 1000, .floorWindow = 500ms, .smallFileTime = 1500ms});
    const std::string script = "GameInfo:SetName('" + std::string(5990, 'x') + "')";
    const std::string shortBody = script.substr(0, 43);
    struct
    {
        const char* what;
        testsupport::sHttpFault fault;
        int code;
    } cases[] = {
        {"drips below the floor", {.dripBytes = 50, .dripEvery = 200ms}, 12002},
        {"above the floor but slower than a small file may be",
         {.dripBytes = 300, .dripEvery = 200ms},
         12002},
        {"states 5 bytes more than it sends",
         {.framing = testsupport::eBodyFraming::CloseDelimited,
          .body = shortBody,
          .extraHeaders = {{"Content-Length", "48"}}},
         ZP::kErrorDataSize},
        {"fast enough", {.dripBytes = 3000, .dripEvery = 50ms}, ZP::kResultOk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        server.SetContent("/GameInfo.dat", script);
        server.SetFault("/GameInfo.dat", c.fault);
        sTestRecord record;
        IGameInfoDownloader games;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(games.DownloadGameInfo(Url("/GameInfo.dat").c_str(), &record), c.code);
        // Every case, failing or not, must finish within 2.5 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
        EXPECT_EQ(record.loaded, c.code == ZP::kResultOk ? script : "");
    }
}
