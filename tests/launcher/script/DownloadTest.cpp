// HTTP_GetFileSize and HTTP_DownloadFile against the test server on 127.0.0.1.
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ScopedTransferLimits.h"
#include "tests/support/ScriptTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Wine.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>

using testsupport::CScriptTestApp;
using testsupport::TestHttpServer;

namespace
{
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    // Equal bodies pass at once; otherwise the failure names both sizes and the first differing
    // byte, so a mismatch in a megabyte body is reported without printing it.
    if (actual == expected) return ::testing::AssertionSuccess();
    // The scan stops at the shorter length: "abc" against "abd" reports byte 2, and "ab" against
    // "abc" also reports 2, the end of the prefix.
    size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " vs " << expected.size() << ", first difference at byte " << i;
}

// Splits at '\n' and drops the newline; a trailing newline adds no empty last line, because the
// final getline reads nothing and fails.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class Download : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each status callback appends an "S:" line and each progress callback a "P:" line to the
        // global events; Fetch passes these callbacks' names to HTTP_DownloadFile so Events and
        // Percents can read the sequence back.
        app.Run(std::string(testsupport::kGlobalFunctionPrelude) +
                "events = ''\n"
                "function onStatus(text) events = events .. 'S:' .. text .. '\\n' end\n"
                "function onProgress(percent) events = events .. 'P:' .. percent .. '\\n' end\n");
    }

    // Runs HTTP_DownloadFile for the server path into the local file; returns its result.
    int Fetch(const std::string& path, const std::wstring& local)
    {
        // events is cleared first, so the helpers see only this call's reports; the result comes
        // back through a Lua global as text, hence stoi.
        app.Run("events = ''\nresult = gf:HTTP_DownloadFile('" + server.Url(path) + "', '" +
                platform::text::WideToUtf8(local) + "', 'onProgress', 'onStatus')");
        return std::stoi(app.Global("result"));
    }
    std::vector<std::string> Events() { return Lines(app.Global("events")); }
    // Keeps only progress lines and parses past the two-character prefix: "P:42" gives 42.
    std::vector<int> Percents()
    {
        std::vector<int> out;
        for (const std::string& e : Events())
            if (e.rfind("P:", 0) == 0) out.push_back(std::stoi(e.substr(2)));
        return out;
    }

    // Members are destroyed in reverse order, so the app goes before the folder and server it
    // uses.
    TestHttpServer server;
    testsupport::TempDir dir;
    CScriptTestApp app;
};
} // namespace

TEST_F(Download, FreshDownloadReportsAndCompletes)
{
    std::string body = testsupport::RandomBytes(1200000, 1);
    server.SetContent("/game/setup.bin", body);
    // The folder "sub" does not exist yet; the download has to create it.
    std::wstring local = dir.Join(L"sub/setup.bin");
    ASSERT_EQ(Fetch("/game/setup.bin", local), ZP::kResultOk);
    EXPECT_TRUE(SameBytes(dir.ReadFile(L"sub/setup.bin"), body)) << "missing folders are created";
    std::vector<std::string> events = Events();
    // Four fixed opening status lines, at least one progress line and the closing status line make
    // at least six.
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0], "S:HTTP_DownloadFile");
    EXPECT_EQ(events[1], "S:Download... 0");
    EXPECT_EQ(events[2], "S:Download URL : " + server.Url("/game/setup.bin"));
    EXPECT_EQ(events[3], "S:HttpFile Open Success");
    // The closing line gives the byte counts, both the full 1,200,000 here.
    EXPECT_EQ(events.back(), "S:Accident : read(1200000), real(1200000)");
    std::vector<int> percents = Percents();
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    // Progress never goes down between two reports.
    for (size_t i = 1; i < percents.size(); ++i)
        EXPECT_LE(percents[i - 1], percents[i]);
    EXPECT_TRUE(app.Logged(L"] Download.... 0\n"));
    // Only the prefix is matched, so the real size of each write is left open.
    EXPECT_TRUE(app.Logged(L"] Write : ask size(500000), real size("));
}

TEST_F(Download, CompleteLocalFileIsLeftAsItIs)
{
    std::string body = testsupport::RandomBytes(70000, 2);
    server.SetContent("/f.bin", body);
    // The local file already holds every byte, so no SetPos or Will Download line is expected and
    // progress jumps straight to 100.
    std::wstring local = dir.WriteFile(L"f.bin", body);
    ASSERT_EQ(Fetch("/f.bin", local), ZP::kResultOk);
    std::vector<std::string> expected = {
        "S:HTTP_DownloadFile",
        "S:Download... 70000",
        "S:Download URL : " + server.Url("/f.bin"),
        "S:HttpFile Open Success",
        "S:Download is already completed",
        "P:100",
    };
    EXPECT_EQ(Events(), expected);
    // RangesSeen holds one entry per request, empty when no Range header came; a single empty
    // entry means one plain request.
    EXPECT_TRUE(server.RangesSeen("/f.bin") == std::vector<std::string>{""}) << "no range was asked for";
}

TEST_F(Download, HalfFileResumesFromItsEnd)
{
    std::string body = testsupport::RandomBytes(1000000, 3);
    server.SetContent("/f.bin", body);
    // Half of the 1,000,000 bytes are present, so the request asks for "bytes=500000-" and the
    // first progress report is already at least 50.
    std::wstring local = dir.WriteFile(L"f.bin", body.substr(0, 500000));
    ASSERT_EQ(Fetch("/f.bin", local), ZP::kResultOk);
    EXPECT_TRUE(SameBytes(dir.ReadFile(L"f.bin"), body));
    std::vector<std::string> events = Events();
    auto has = [&](const std::string& e)
    { return std::find(events.begin(), events.end(), e) != events.end(); };
    EXPECT_TRUE(has("S:Download... 500000"));
    EXPECT_TRUE(has("S:LocalFile SetPos"));
    EXPECT_TRUE(has("S:HttpFile SetPos"));
    EXPECT_TRUE(has("S:Will Download 500000 bytes"));
    EXPECT_TRUE(has("S:Accident : read(500000), real(500000)"));
    ASSERT_FALSE(Percents().empty());
    EXPECT_GE(Percents().front(), 50);
    EXPECT_EQ(server.RangesSeen("/f.bin").back(), "bytes=500000-");
}

// A partial file is only ever continued with the bytes that follow it.
TEST_F(Download, ResumeNeverSplicesWrongBytes)
{
    using namespace std::chrono_literals;
    // A 10 ms retry delay keeps the cut case below quick.
    testsupport::ScopedTransferLimits limits({.retryDelay = 10ms});
    std::string body = testsupport::RandomBytes(800000, 4);
    server.SetContent("/f.bin", body);

    // The server ignores the range and sends everything: the copy starts over.
    server.SetFault("/f.bin", {.ignoreRange = true});
    // The 300,000-byte prefix is correct, but the server answers the range with the whole body;
    // the file must end as the body, not the prefix followed by the body.
    std::wstring local = dir.WriteFile(L"ignored.bin", body.substr(0, 300000));
    EXPECT_EQ(Fetch("/f.bin", local), ZP::kResultOk);
    EXPECT_TRUE(SameBytes(dir.ReadFile(L"ignored.bin"), body));
    server.ClearFaults();

    // A local file longer than the server's cannot be part of it.
    local = dir.WriteFile(L"longer.bin", body + "trailing bytes");
    EXPECT_EQ(Fetch("/f.bin", local), ZP::kResultOk);
    EXPECT_TRUE(SameBytes(dir.ReadFile(L"longer.bin"), body));

    // A connection cut more often than it is asked again fails the download and keeps the part for
    // the next call.
    server.SetFault("/f.bin", {.cutAfterBytes = 100000, .times = 1 + ZP::sTransferLimits::kServerRetries});
    local = dir.Join(L"cut.bin");
    EXPECT_NE(Fetch("/f.bin", local), ZP::kResultOk);
    // Bytes received before the cuts stay on disk for the next call.
    EXPECT_LT(dir.ReadFile(L"cut.bin").size(), body.size());
    EXPECT_EQ(Fetch("/f.bin", local), ZP::kResultOk);
    EXPECT_TRUE(SameBytes(dir.ReadFile(L"cut.bin"), body));
}

// Within one call a connection cut mid-body is asked again from the bytes already written (a range
// request) and the file ends with the server's bytes; a server that stalls is given up under the
// transfer limits with the timeout code and its error line, keeping what arrived.
TEST_F(Download, ACutIsAskedAgainAndAStalledServerGivenUp)
{
    using namespace std::chrono_literals;
    // Limits shrunk to fractions of a second so that a 5 s stall is given up well within the 2 s
    // bound checked below.
    testsupport::ScopedTransferLimits limits(
        {.stall = 300ms, .floorBytesPerSecond = 20000, .floorWindow = 400ms, .retryDelay = 10ms});
    const std::string body = testsupport::RandomBytes(300000, 6);
    struct
    {
        const char* what;
        testsupport::sHttpFault fault;
        int result;
        size_t kept;
        std::vector<std::string> ranges;
        // Rows marked false are skipped under Wine, whose error code differs.
        bool wine; // the row holds under Wine's WinINet too
    } cases[] = {
        {"cut once: asked again from there",
         {.cutAfterBytes = 100000, .times = 1},
         1,
         300000,
         {"", "bytes=100000-"},
         true},
        // Wine's WinINet reports a receive timeout as the socket's own error (10060).
        {"stalled: given up, never asked again",
         {.stallAfterBytes = 100000, .stallFor = 5s},
         12002,
         100000,
         {""},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.wine && testsupport::UnderWine()) continue;
        server.SetContent("/f.bin", body);
        server.SetFault("/f.bin", c.fault);
        // Counters are reset so RangesSeen holds only this row's requests.
        server.ResetCounters();
        // Result 1 writes f1.bin and any other result writes f2.bin, so no row resumes another's
        // file.
        const std::wstring local = dir.Join(std::wstring(L"f") + (c.result == 1 ? L"1" : L"2") + L".bin");
        // logged searches only lines written after this mark, so a row cannot match a line left by
        // the row before it.
        const size_t logMark = app.LogLines().size();
        auto logged = [&](const std::wstring& part)
        {
            const std::vector<std::wstring> lines = app.LogLines();
            // The mark is converted to a signed type for the iterator offset.
            return std::any_of(lines.begin() + static_cast<long>(logMark), lines.end(),
                               [&](const std::wstring& line)
                               { return line.find(part) != std::wstring::npos; });
        };
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Fetch("/f.bin", local), c.result);
        // The stall lasts 5 s, so finishing under 2 s shows the stall limit ended the transfer
        // rather than the server resuming.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
        EXPECT_EQ(server.RangesSeen("/f.bin"), c.ranges);
        const std::string written = testsupport::ReadFileBytes(local);
        // The cut row keeps all 300,000 bytes; the stalled row keeps the 100,000 sent before the
        // stall.
        EXPECT_EQ(written.size(), c.kept);
        // Whatever was kept must equal the body's prefix of the same length, so no wrong bytes
        // were spliced in.
        EXPECT_TRUE(SameBytes(written, body.substr(0, written.size())));
        // The retry line is logged exactly when a second, ranged request was made.
        EXPECT_EQ(logged(L"asking again (1)"), c.ranges.size() > 1);
        if (c.result != 1)
        {
            // The error line joins the message text for the result code with the file and function
            // names.
            EXPECT_TRUE(logged(std::wstring(ZP::GetMessageText(c.result)) +
                               L" - File : GlobalFunctionForScript, Function : "
                               L"CGlobalFunctionForScript::HTTP_DownloadFile"));
        }
    }
}

TEST_F(Download, FailuresGiveTheirCodes)
{
    server.SetContent("/chunked.bin", "some bytes");
    // Chunked framing sends no length, which the download refuses as shown by the expected code.
    server.SetFault("/chunked.bin", {.framing = testsupport::eBodyFraming::Chunked});
    EXPECT_EQ(Fetch("/missing.bin", dir.Join(L"a.bin")), 14054);
    // A failure log line carries the function name and a line number.
    EXPECT_TRUE(app.Logged(L"Function : CGlobalFunctionForScript::HTTP_DownloadFile, Line : 407"));
    EXPECT_EQ(Fetch("/chunked.bin", dir.Join(L"b.bin")), 14008) << "no length: no way to tell a cut copy";

    // The local file cannot be created below a plain file.
    dir.WriteFile(L"plain", "x");
    server.SetContent("/c.bin", "abc");
    // plain is a regular file, so no folder can be made for plain/c.bin.
    EXPECT_NE(Fetch("/c.bin", dir.Join(L"plain/c.bin")), ZP::kResultOk);
    EXPECT_TRUE(app.Logged(L"Function : CGlobalFunctionForScript::HTTP_DownloadFile, Line : 397"));

    // A nil URL returns its own code, read back as text.
    app.Run("nil_url = gf:HTTP_DownloadFile(nil, 'x', nil, nil)");
    EXPECT_EQ(app.Global("nil_url"), "14005");
}

TEST_F(Download, StopFlagEndsTheDownloadAfterOneRead)
{
    std::string body = testsupport::RandomBytes(3000000, 5);
    server.SetContent("/big.bin", body);
    // With stop already set, the call ends after one read: something is written, at most 500,000
    // bytes.
    app.stop = true;
    EXPECT_EQ(Fetch("/big.bin", dir.Join(L"big.bin")), 14042);
    size_t kept = dir.ReadFile(L"big.bin").size();
    EXPECT_GT(kept, 0u);
    EXPECT_LE(kept, 500000u);
    app.stop = false;
    // With stop cleared, the next call resumes from the kept part and completes the file.
    EXPECT_EQ(Fetch("/big.bin", dir.Join(L"big.bin")), ZP::kResultOk);
    EXPECT_TRUE(SameBytes(dir.ReadFile(L"big.bin"), body));
}

TEST_F(Download, FileSizeIsTheContentLength)
{
    server.SetContent("/sized.bin", std::string(12345, 'x'));
    // A path the server lacks gives a size of 0 rather than an error.
    app.Run("size = gf:HTTP_GetFileSize('" + server.Url("/sized.bin") +
            "')\n"
            "missing = gf:HTTP_GetFileSize('" +
            server.Url("/none.bin") + "')\n");
    EXPECT_EQ(app.Global("size"), "12345");
    EXPECT_EQ(app.Global("missing"), "0");
    EXPECT_TRUE(
        app.Logged(L"] HTTP_GetFileSize : " + platform::text::Utf8ToWide(server.Url("/sized.bin")) + L"\n"));
}

// Under a pinned key a script keeps only a downloaded file whose "<url>.sig" vouches for it: it may
// start what it fetched.
TEST_F(Download, PinnedKeyKeepsOnlySignedFiles)
{
    const std::string base = testsupport::SourceDir() + "/tests/data/signing/test-update.key";
    ZP::sSecretKey secret;
    ZP::sPublicKey publicKey;
    ASSERT_TRUE(ZP::DecodeSecretKey(testsupport::ReadFileBytes(base), secret));
    ASSERT_TRUE(ZP::DecodePublicKey(testsupport::ReadFileBytes(base + ".pub"), publicKey));
    // The public key stays pinned until pinned leaves scope at the end of the test.
    ZP::CScopedPinnedKey pinned(&publicKey);
    const std::string body = testsupport::RandomBytes(70000, 9);
    struct
    {
        const char* what;
        std::string signature;
        int result;
    } cases[] = {
        {"unsigned", "", ZP::kErrorSignatureMissing},
        {"signed for other bytes", ZP::SignFileBytes(secret, "/tools/helper.exe", "other"),
         ZP::kErrorSignatureBad},
        {"signed", ZP::SignFileBytes(secret, "/tools/helper.exe", body), ZP::kResultOk},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        server.SetContent("/tools/helper.exe", body);
        // The signature is removed for the unsigned row so that none is left from an earlier run.
        if (c.signature.empty())
            server.RemoveContent("/tools/helper.exe.sig");
        else
            server.SetContent("/tools/helper.exe.sig", c.signature);
        const std::wstring local = dir.Join(L"helper.exe");
        EXPECT_EQ(Fetch("/tools/helper.exe", local), c.result);
        // A refused file must not exist afterwards; it is removed either way so the next row
        // starts without it.
        EXPECT_EQ(platform::fs::Exists(local), c.result == ZP::kResultOk) << "a refused file is deleted";
        platform::fs::RemoveFile(local);
    }
}
