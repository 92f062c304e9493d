#include "launcher/patch/Downloader.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedTransferLimits.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/Wine.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/File.h"
#include "zpak/file/FileHttp.h"

#include "zpak/message/ResultCodes.h"
#include "zpak/sign/Signature.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace ZP;
using namespace std::chrono_literals;

namespace
{
std::wstring W(const std::string& s)
{
    return platform::text::Utf8ToWide(s);
}

// A list archive holding "_tmp/<stem>.info" with the given names.
std::string ListArchive(const std::wstring& stem, const std::vector<std::wstring>& names)
{
    testsupport::TempDir dir;
    vFileInfo list;
    for (const auto& n : names)
    {
        auto* r = new CFileInfo;
        r->SetName(n);
        r->base.Loc = kLocPak;
        list.Add(r);
    }
    CFile out;
    EXPECT_EQ(out.Open(dir.Join(L"list.info").c_str(), kModeCreate, 0), kResultOk);
    sFileListSaveLoad header;
    header.list = &list;
    EXPECT_EQ(CFileInfoUtil::SaveFileList(&out, &header), kResultOk);
    out.Close();
    std::string entry = "_tmp/" + platform::text::WideToUtf8(stem) + ".info";
    EXPECT_EQ(WriteZip(dir.Join(L"a.zip"), {{entry, dir.Join(L"list.info")}}), kResultOk);
    return dir.ReadFile(L"a.zip");
}

std::string VersionRecord(uint32_t version, const std::wstring& path)
{
    testsupport::TempDir dir;
    CFile out;
    EXPECT_EQ(out.Open(dir.Join(L"v").c_str(), kModeCreate, 0), kResultOk);
    sListVersion v{version, path};
    uint32_t n = 0;
    EXPECT_EQ(CFileInfoUtil::WriteVersionRecord(&out, &v, &n), kResultOk);
    out.Close();
    return dir.ReadFile(L"v");
}
} // namespace

TEST(Downloader, UrlsStartWithTheOneThatAnsweredLast)
{
    CDownloader d;
    for (const wchar_t* u : {L"http://a", L"http://b", L"http://c"})
        d.AddUrl(u);
    d.ResetUrlCursor();
    EXPECT_EQ(d.NextUrl(), L"http://a");
    EXPECT_EQ(d.NextUrl(), L"http://b"); // b is now the preferred one
    d.ResetUrlCursor();
    std::vector<std::wstring> order;
    for (std::wstring u = d.NextUrl(); !u.empty(); u = d.NextUrl())
        order.push_back(u);
    EXPECT_EQ(order, (std::vector<std::wstring>{L"http://b", L"http://a", L"http://c"}));
}

TEST(Downloader, ServerFileNamesCarryTheRecordsStamp)
{
    CFileInfo r;
    r.SetName(L"KVGame/a.upk");
    r.base.Date = 20110315;
    r.base.Time = 93000;
    EXPECT_EQ(CDownloader::ServerFileUrl(r, L"http://h/base"),
              L"http://h/base/Datas/KVGame/a.upk_20110315_093000.dat");
    r.base.Date = r.base.Time = 0;
    r.base.FileTime = 1700000000;
    EXPECT_EQ(CDownloader::ServerFileUrl(r, L"http://h"),
              L"http://h/Datas/KVGame/a.upk_" + TimeStamp(LocalTime(1700000000)) + L".dat");
}

TEST(Downloader, ListComesFromTheArchiveTheVersionRecordNames)
{
    testsupport::TestHttpServer server;
    server.SetContent("/Version/FileInfoVersion.ver", VersionRecord(16777217, L"Info/S.zip"));
    server.SetContent("/Info/S.zip", ListArchive(L"S", {L"a/one.bin", L"b/two.bin"}));
    CDownloader d;
    d.AddUrl(W(server.Url("")));
    ASSERT_EQ(d.FetchServerList(), kResultOk);
    EXPECT_EQ(d.ServerList().Count(), 2u);
    EXPECT_EQ(server.RequestCount("/Info/S.zip"), 1);
    EXPECT_EQ(server.RequestCount("/Info/ServerFiles.zip"), 0);

    // Without a version record the default archive is fetched.
    testsupport::TestHttpServer plain;
    plain.SetContent("/Info/ServerFiles.zip", ListArchive(L"ServerFiles", {L"x.bin"}));
    CDownloader e;
    e.AddUrl(W(plain.Url("")));
    ASSERT_EQ(e.FetchServerList(), kResultOk);
    EXPECT_EQ(e.ServerList().Count(), 1u);

    // A hostile name in the list is dropped before anything uses it.
    testsupport::TestHttpServer hostile;
    hostile.SetContent("/Info/ServerFiles.zip", ListArchive(L"ServerFiles", {L"../up.bin", L"ok.bin"}));
    CDownloader f;
    f.AddUrl(W(hostile.Url("")));
    ASSERT_EQ(f.FetchServerList(), kResultOk);
    ASSERT_EQ(f.ServerList().Count(), 1u);
    EXPECT_EQ(f.ServerList().At(0)->Name(), L"ok.bin");
    EXPECT_EQ(f.RefusedNames(), std::vector<std::wstring>{L"../up.bin"}) << "kept to be reported";

    CDownloader none;
    EXPECT_EQ(none.Prepare(L"/nowhere", L"res.pak"), 14087);
}

// A URL that opens nowhere is a status of the run (a normal log line through the log-text hook),
// not an error text; and a stop raised before the run is not cleared by it.
TEST(Downloader, UnopenableUrlIsAStatusAndAStopRaisedEarlierHolds)
{
    testsupport::TestHttpServer server;
    CDownloader d;
    std::vector<std::wstring> statuses, errors;
    d.Hooks().logText = [&](const wchar_t* t) { statuses.emplace_back(t); };
    d.Hooks().errorText = [&](const wchar_t* t) { errors.emplace_back(t); };
    CFileHttp http;
    const std::wstring url = W(server.Url("/missing.dat"));
    EXPECT_EQ(d.OpenUrl(&http, url), kErrorHttp404);
    EXPECT_EQ(statuses, std::vector<std::wstring>{L"[Url Open 실패] [ErrCode:14054] " + url});
    EXPECT_TRUE(errors.empty());

    server.SetContent("/Info/ServerFiles.zip", ListArchive(L"ServerFiles", {L"x.bin"}));
    testsupport::TempDir game;
    d.AddUrl(W(server.Url("")));
    CStopper::SetStopRequested(true);
    struct sClear
    {
        ~sClear() { CStopper::SetStopRequested(false); }
    } clear;
    EXPECT_EQ(d.Prepare(game.Path(), L"res.pak"), kErrorStopped);
    EXPECT_EQ(server.RequestCount("/Info/ServerFiles.zip"), 0);
}

TEST(Downloader, AFullDiskIsReportedAsSuchNotAsNoServerLeft)
{
    testsupport::TempDir dir;
    dir.WriteFile(L"game/a.bin", std::string(40000, 'a'));
    std::string err;
    ASSERT_EQ(testsupport::RunCommand(testsupport::BinaryDir() + "/zpak publish '" + dir.NativePath() +
                                          "/game' '" + dir.NativePath() + "/server'",
                                      nullptr, &err),
              0)
        << err;
    testsupport::TestHttpServer server(dir.NativePath() + "/server");
    struct CFullDisk : ZP_CommonFunction
    {
        bool GetFreeSpace(std::wstring_view, uint64_t& bytes) override
        {
            bytes = 0;
            return true;
        }
    } full;
    CDownloader d;
    d.AddUrl(W(server.Url("")));
    d.AddUrl(W(server.Url(""))); // a second server cannot help either
    SetCommonFunction(&full);
    int r = d.Run(dir.Join(L"client"), L"res.pak");
    SetCommonFunction(nullptr);
    // Found before any byte is downloaded, with what is needed and what is free.
    EXPECT_EQ(r, kErrorDiskFull);
    EXPECT_EQ(d.FailedSubject(), dir.Join(L"client") + L" (40000 bytes needed, 0 free)");
    const std::string manifest = testsupport::NewestManifestPath(dir.NativePath() + "/server");
    ASSERT_FALSE(manifest.empty());
    EXPECT_EQ(server.TotalRequestCount(),
              server.RequestCount(manifest) + server.RequestCount("/Version/FileInfoVersion.ver"))
        << "no data was asked for";

    // Room for the whole list, but a disk that fills up on the way: the per-file check finds it, and
    // the run says so as before it began, with the folder and the room still needed.
    struct CFillingDisk : ZP_CommonFunction
    {
        bool GetFreeSpace(std::wstring_view, uint64_t& bytes) override
        {
            bytes = asked++ == 0 ? 1u << 30 : 0;
            return true;
        }
        int asked = 0;
    } filling;
    CDownloader again;
    again.AddUrl(W(server.Url("")));
    SetCommonFunction(&filling);
    r = again.Run(dir.Join(L"client2"), L"res.pak");
    SetCommonFunction(nullptr);
    EXPECT_EQ(r, kErrorDiskFull);
    EXPECT_EQ(again.FailedSubject(), dir.Join(L"client2") + L" (40000 bytes needed, 0 free)");
}

namespace
{
// A published game of many files of mixed sizes, served from a test server.
struct sPublishedGame
{
    sPublishedGame(int files)
    {
        for (int i = 0; i < files; ++i)
        {
            std::wstring name = L"d" + std::to_wstring(i % 4) + L"/f" + std::to_wstring(i) + L".bin";
            const size_t size = 1000 + size_t(i) * 37'000 % 700'000;
            dir.WriteFile(L"game/" + name, testsupport::PatternBytes(size, 3 + i, 97) +
                                               testsupport::RandomBytes(size / 3, unsigned(i)));
            names.push_back(name);
        }
        std::string err;
        EXPECT_EQ(testsupport::RunCommand(testsupport::BinaryDir() + "/zpak publish '" + dir.NativePath() +
                                              "/game' '" + dir.NativePath() + "/server'",
                                          nullptr, &err),
                  0)
            << err;
        server = std::make_unique<testsupport::TestHttpServer>(dir.NativePath() + "/server");
    }

    // Patches a fresh client folder; the bytes of its pak. A second server of the same files, when
    // given, follows the first in the list of servers.
    std::string Patch(const std::wstring& client, int connections, int& result,
                      testsupport::TestHttpServer* second = nullptr)
    {
        CDownloader d;
        d.SetConnections(connections);
        d.AddUrl(W(server->Url("")));
        if (second) d.AddUrl(W(second->Url("")));
        result = d.Run(dir.Join(client), L"res.pak");
        d.Reset();
        return dir.ReadFile(client + L"/res.pak");
    }

    // The server path of a published file's data.
    std::string DataPath(const std::wstring& name)
    {
        std::wstring prefix = L"Datas/" + name + L"_";
        for (const auto& e :
             std::filesystem::recursive_directory_iterator(dir.NativePath() + "/server/Datas"))
        {
            std::wstring rel =
                W(std::filesystem::relative(e.path(), dir.NativePath() + "/server").generic_string());
            if (rel.rfind(prefix, 0) == 0) return "/" + platform::text::WideToUtf8(rel);
        }
        ADD_FAILURE() << "no data for a published file";
        return {};
    }

    testsupport::TempDir dir;
    std::vector<std::wstring> names;
    std::unique_ptr<testsupport::TestHttpServer> server;
};
} // namespace

// However many connections fetch the files, the writer stores them in the list's order: the same
// pak, byte for byte.
TEST(Downloader, SamePakWhateverTheConnectionCount)
{
    sPublishedGame game(40);
    int r = 0;
    const std::string one = game.Patch(L"c1", 1, r);
    ASSERT_EQ(r, kResultOk);
    ASSERT_GT(one.size(), 1'000'000u);
    for (int connections : {4, 16})
    {
        SCOPED_TRACE(connections);
        game.server->ResetCounters();
        std::string pak = game.Patch(L"c" + std::to_wstring(connections), connections, r);
        EXPECT_EQ(r, kResultOk);
        EXPECT_TRUE(testsupport::SameBytes(pak, one));
        EXPECT_LE(game.server->ConnectionCount(), connections) << "connections are kept, not reopened";
    }
}

// A connection cut among several costs a new request for its own file only.
TEST(Downloader, ACutConnectionRetriesOnlyItsFile)
{
    sPublishedGame game(12);
    const std::string cut = game.DataPath(game.names[5]);
    game.server->SetFault(cut, {.cutAfterBytes = 2000, .times = 1});
    int r = 0;
    std::string pak = game.Patch(L"c4", 4, r);
    ASSERT_EQ(r, kResultOk);
    for (const std::wstring& name : game.names)
    {
        const std::string path = game.DataPath(name);
        EXPECT_EQ(game.server->RequestCount(path), path == cut ? 2 : 1) << path;
    }
    EXPECT_EQ(game.server->RangesSeen(cut), (std::vector<std::string>{"", "bytes=2000-"}));
    EXPECT_TRUE(testsupport::SameBytes(pak, game.Patch(L"c1", 1, r)));
}

// A body that arrives whole but does not decode to its record (the decoding runs ahead of the
// writer) is fetched again for that file alone, and the pak comes out as the one-by-one run's.
TEST(Downloader, ABodyThatDoesNotDecodeIsFetchedAgainAlone)
{
    sPublishedGame game(12);
    const std::string damaged = game.DataPath(game.names[7]);
    std::string bytes = game.dir.ReadFile(L"server" + W(damaged));
    ASSERT_GT(bytes.size(), 100u);
    bytes[bytes.size() / 2] ^= 0x5A;
    game.server->SetFault(damaged, {.body = bytes, .times = 1});
    int r = 0;
    std::string pak = game.Patch(L"c4", 4, r);
    ASSERT_EQ(r, kResultOk);
    for (const std::wstring& name : game.names)
    {
        const std::string path = game.DataPath(name);
        EXPECT_EQ(game.server->RequestCount(path), path == damaged ? 2 : 1) << path;
    }
    EXPECT_TRUE(testsupport::SameBytes(pak, game.Patch(L"c1", 1, r)));
}

// A version record that drips, signed or not, is given up within seconds.
TEST(Downloader, ADrippingVersionRecordEndsWithinSeconds)
{
    testsupport::ScopedTransferLimits limits(
        {.stall = 2000ms, .floorBytesPerSecond = 200, .floorWindow = 500ms, .smallFileTime = 1000ms});
    ZP::sPublicKey key;
    ZP::sSecretKey secret;
    ASSERT_EQ(ZP::GenerateKeyPair(key, secret), kResultOk);
    const std::string record = VersionRecord(16777217, L"Info/S.zip");
    struct
    {
        const char* what;
        bool keyed;
        testsupport::sHttpFault fault;
    } cases[] = {
        {"below the floor", false, {.dripBytes = 20, .dripEvery = 200ms}},
        {"below the floor, signed", true, {.dripBytes = 20, .dripEvery = 200ms}},
        {"above the floor but slower than a small file may be", false, {.dripBytes = 30, .dripEvery = 100ms}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TestHttpServer server;
        server.SetContent("/Version/FileInfoVersion.ver", record);
        server.SetContent("/Version/FileInfoVersion.ver.sig",
                          ZP::SignFileBytes(secret, "Version/FileInfoVersion.ver", record));
        server.SetFault("/Version/FileInfoVersion.ver", c.fault);
        CDownloader d;
        if (c.keyed) d.SetPublicKey(key);
        d.AddUrl(W(server.Url("")));
        sListVersion version;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d.ReadListVersion(version), 12002);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    }
}

// A list archive sent without end stops at its ceiling, signed or not, and leaves nothing in the
// temporary folder.
TEST(Downloader, AnEndlessListArchiveStopsAtItsCeiling)
{
    if (testsupport::UnderWine())
        GTEST_SKIP() << "closing the handles does not end a blocked WinINet call under Wine: a request "
                        "given up while the server still sends holds its thread for minutes";
    ZP::sPublicKey key;
    ZP::sSecretKey secret;
    ASSERT_EQ(ZP::GenerateKeyPair(key, secret), kResultOk);
    const std::string record = VersionRecord(16777217, L"Info/ServerFiles.zip");
    for (bool keyed : {false, true})
    {
        SCOPED_TRACE(keyed ? "signed" : "unsigned");
        testsupport::TempDir temp;
        testsupport::ScopedEnv tmpdir("TMPDIR", temp.NativePath());
        testsupport::TestHttpServer server;
        server.SetContent("/Version/FileInfoVersion.ver", record);
        server.SetContent("/Version/FileInfoVersion.ver.sig",
                          ZP::SignFileBytes(secret, "Version/FileInfoVersion.ver", record));
        server.SetContent("/Info/ServerFiles.zip", testsupport::RandomBytes(100000, 3));
        server.SetFault("/Info/ServerFiles.zip",
                        {.framing = testsupport::eBodyFraming::Chunked, .endless = true});
        CDownloader d;
        if (keyed) d.SetPublicKey(key);
        d.SetListArchiveCeiling(1u << 20);
        d.AddUrl(W(server.Url("")));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d.FetchServerList(), kErrorDownloadTooLarge);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_EQ(server.RequestCount("/Info/ServerFiles.zip"), 1) << "too large is not asked again";
        EXPECT_TRUE(std::filesystem::is_empty(temp.NativePath()));
    }
}

// A server that answers 5xx or drops the connection is asked again after a short wait, then the
// next server of the list; a missing file goes to the next server at once; the run fails only when
// every server failed.
TEST(Downloader, ServerErrorsAreAskedAgainThenTheNextServer)
{
    testsupport::ScopedTransferLimits limits({.retryDelay = 20ms});
    sPublishedGame game(3);
    testsupport::TestHttpServer second(game.dir.NativePath() + "/server");
    const std::string data = game.DataPath(game.names[1]);
    // The list comes inside the manifest.
    const std::string list = testsupport::NewestManifestPath(game.dir.NativePath() + "/server");
    struct
    {
        const char* what;
        std::string path;
        testsupport::sHttpFault first, second;
        int result;
        int firstRequests, secondRequests;
    } cases[] = {
        {"a burst of 500 on the first", data, {.status = 500, .times = 2}, {}, kResultOk, 3, 0},
        {"a burst of 503 on the list", list, {.status = 503, .times = 3}, {}, kResultOk, 4, 0},
        {"a cut connection", list, {.cutAfterBytes = 10, .times = 1}, {}, kResultOk, 2, 0},
        {"the first keeps failing", data, {.status = 500}, {}, kResultOk, 4, 1},
        {"a missing file is not asked again", data, {.status = 404}, {}, kResultOk, 1, 1},
        {"every server keeps failing", data, {.status = 500}, {.status = 502}, kErrorInternetQuery, 4, 4},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        game.server->ResetCounters();
        second.ResetCounters();
        game.server->SetFault(c.path, c.first);
        second.SetFault(c.path, c.second);
        int r = 0;
        const auto start = std::chrono::steady_clock::now();
        game.Patch(L"c" + std::to_wstring(n++), 1, r, &second);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(game.server->RequestCount(c.path), c.firstRequests);
        EXPECT_EQ(second.RequestCount(c.path), c.secondRequests);
        game.server->ClearFaults();
        second.ClearFaults();
    }

    // A stop ends the wait before the next try at once.
    testsupport::ScopedTransferLimits longWaits({.retryDelay = 20s});
    game.server->ResetCounters();
    game.server->SetFault(data, {.status = 500});
    std::jthread stopper(
        []
        {
            std::this_thread::sleep_for(300ms);
            CStopper::SetStopRequested(true);
        });
    struct sClear
    {
        ~sClear() { CStopper::SetStopRequested(false); }
    } clear;
    int r = 0;
    const auto start = std::chrono::steady_clock::now();
    game.Patch(L"stopped", 1, r, &second);
    EXPECT_EQ(r, kErrorStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(game.server->RequestCount(data), 1);
}

// A data file that only drips from one server is given up there within the floor window, on the
// parallel connections and on the one-by-one download alike, and so is one whose body ends short of
// its stated length: it comes from the next server within seconds.
TEST(Downloader, ASlowOrShortDataFileComesFromTheNextServer)
{
    testsupport::ScopedTransferLimits limits(
        {.stall = 2000ms, .floorBytesPerSecond = 20000, .floorWindow = 400ms, .retryDelay = 20ms});
    sPublishedGame game(3);
    testsupport::TestHttpServer second(game.dir.NativePath() + "/server");
    const std::string data = game.DataPath(game.names[2]);
    const std::string bytes = game.dir.ReadFile(L"server" + W(data));
    struct
    {
        const char* what;
        testsupport::sHttpFault fault;
    } cases[] = {
        {"drips", {.dripBytes = 500, .dripEvery = 200ms}},
        {"states 5 bytes more than it sends",
         {.framing = testsupport::eBodyFraming::CloseDelimited,
          .body = bytes.substr(0, bytes.size() - 5),
          .extraHeaders = {{"Content-Length", std::to_string(bytes.size())}}}},
    };
    int n = 0;
    for (const auto& c : cases)
        for (int connections : {1, 4})
        {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(connections);
            game.server->SetFault(data, c.fault);
            second.ResetCounters();
            int r = 0;
            const auto start = std::chrono::steady_clock::now();
            game.Patch(L"c" + std::to_wstring(n++), connections, r, &second);
            EXPECT_EQ(r, kResultOk);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
            EXPECT_EQ(second.RequestCount(data), 1);
        }
}

// A file rewritten at its old size within the same minute, published into a fresh tree (whose list
// cannot know the old time, so the publisher cannot move it): the player's record matches the
// server's in size and minute and differs only in the content's CRC, and the run fetches it.
TEST(Downloader, AFileRewrittenAtItsSizeWithinTheMinuteIsFetchedByItsCrc)
{
    for (bool loose : {false, true})
    {
        SCOPED_TRACE(loose ? "loose" : "packed");
        testsupport::TempDir dir;
        const std::string oldBytes = testsupport::RandomBytes(4000, 21);
        const std::string newBytes = testsupport::RandomBytes(4000, 22);
        dir.WriteFile(L"game/x.bin", oldBytes);
        dir.WriteFile(L"game/y.bin", testsupport::RandomBytes(2000, 23));
        const std::string publish =
            testsupport::BinaryDir() + "/zpak publish '" + dir.NativePath() + "/game' '" + dir.NativePath();
        const std::string looseOption = loose ? " --loose x.bin" : "";
        std::string err;
        ASSERT_EQ(testsupport::RunCommand(publish + "/srv1'" + looseOption, nullptr, &err), 0) << err;
        const std::filesystem::path x = dir.NativePath() + "/game/x.bin";
        const auto stamp = std::filesystem::last_write_time(x);
        dir.WriteFile(L"game/x.bin", newBytes);
        std::filesystem::last_write_time(x, stamp);
        ASSERT_EQ(testsupport::RunCommand(publish + "/srv2'" + looseOption, nullptr, &err), 0) << err;

        for (const char* tree : {"/srv1", "/srv2"})
        {
            testsupport::TestHttpServer server(dir.NativePath() + tree);
            CDownloader d;
            d.AddUrl(W(server.Url("")));
            ASSERT_EQ(d.Run(dir.Join(L"client"), L"res.pak"), 1) << tree;
            d.Reset();
        }
        if (loose)
            EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"client/x.bin"), newBytes));
        else
            EXPECT_NE(dir.ReadFile(L"client/res.pak").find(newBytes), std::string::npos)
                << "the pak does not hold the new bytes";
    }
}

// A loose file the pak set has no record of (left by an earlier install) whose size and time agree
// with the server's record but whose content does not is fetched, not taken as it is.
TEST(Downloader, ALooseFileWithoutARecordIsTakenOnlyWithTheRecordsCrc)
{
    testsupport::TempDir dir;
    const std::string published = testsupport::RandomBytes(4000, 31);
    const std::filesystem::path source = dir.WriteFile(L"game/client.bin", published);
    std::string err;
    ASSERT_EQ(testsupport::RunCommand(testsupport::BinaryDir() + "/zpak publish '" + dir.NativePath() +
                                          "/game' '" + dir.NativePath() + "/srv' --loose client.bin",
                                      nullptr, &err),
              0)
        << err;
    const std::filesystem::path left =
        dir.WriteFile(L"client/client.bin", testsupport::RandomBytes(4000, 32));
    std::filesystem::last_write_time(left, std::filesystem::last_write_time(source));
    testsupport::TestHttpServer server(dir.NativePath() + "/srv");
    CDownloader d;
    d.AddUrl(W(server.Url("")));
    ASSERT_EQ(d.Run(dir.Join(L"client"), L"res.pak"), 1);
    d.Reset();
    EXPECT_TRUE(testsupport::SameBytes(dir.ReadFile(L"client/client.bin"), published));
}
