#include "launcher/patch/PatchSystemProcess.h"
#include "launcher/app/RestartProcess.h"
#include "launcher/app/StringTable.h"
#include "launcher/app/UpdaterStopFlag.h"
#include "launcher/gui/ConsoleLauncherGUI.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "tests/support/StubConnector.h"
#include "tests/support/StubRestartProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/file/File.h"
#include "zpak/info/FileInfoUtil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// The window records which string-table entries the run showed.
class CRecordingGUI : public CConsoleLauncherGUI
{
public:
    CRecordingGUI() : CConsoleLauncherGUI(std::tmpfile()) {}
    void SetTextFromStringTable(uint16_t index, unsigned entry) override
    {
        if (index == kTextStatus) entries.push_back(entry);
        CConsoleLauncherGUI::SetTextFromStringTable(index, entry);
    }
    void SendActionReport(const char* code) override { reports.push_back(code); }
    std::vector<unsigned> entries;
    std::vector<std::string> reports;
};

class CTestApp : public testsupport::CStubConnector
{
public:
    CTestApp()
    {
        std::string csv = "key,value\n";
        for (int i = 1; i < 38; ++i)
            csv += "k" + std::to_string(i) + ",text" + std::to_string(i) + "\n";
        table.Load(csv.data(), csv.size());
        gui.SetConnector(this);
    }
    CFWLauncherGUI* GetLauncherGUI() override { return &gui; }
    CLauncherStringTable* GetStringTable() override { return &table; }

    CFWLStringTable table;
    CRecordingGUI gui;
};

struct sServedGame
{
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::TestHttpServer> server;
    sServedGame()
    {
        dir.WriteFile(L"game/Data/a.bin", std::string(50000, 'a'));
        dir.WriteFile(L"game/Data/b.bin", std::string(70000, 'b'));
        std::string err;
        EXPECT_EQ(testsupport::RunCommand(testsupport::BinaryDir() + "/zpak publish " + dir.NativePath() +
                                              "/game " + dir.NativePath() + "/www",
                                          nullptr, &err),
                  0)
            << err;
        server = std::make_unique<testsupport::TestHttpServer>(dir.NativePath() + "/www");
    }
};

// A patch system reporting to app's window, set up for the served game.
void Configure(CPatchSystemProcess& patch, CTestApp& app, sServedGame& game)
{
    patch.SetConnector(&app);
    patch.SetWindowSink(&app.gui);
    patch.Downloader().AddUrl(platform::text::Utf8ToWide(game.server->Url("")));
    patch.Downloader().SetGameFolder(game.dir.Join(L"client"));
    patch.Downloader().SetPakName(L"res.pak");
}
// The list archive of a server whose file list names exactly these records (each in its place).
std::string ListArchive(testsupport::TempDir& dir, const std::vector<std::pair<std::wstring, int>>& records)
{
    ZP::vFileInfo list;
    for (const auto& [name, location] : records)
    {
        auto* record = new ZP::CFileInfo;
        record->SetName(name);
        record->base.Loc = location;
        list.Add(record);
    }
    ZP::sFileListSaveLoad header;
    header.list = &list;
    ZP::CFile out;
    if (out.Open(dir.Join(L"ServerFiles.info").c_str(), ZP::kModeCreate, 0) != ZP::kResultOk) return {};
    if (ZP::CFileInfoUtil::SaveFileList(&out, &header) != ZP::kResultOk) return {};
    out.Close();
    if (ZP::WriteZip(dir.Join(L"list.zip"), {{"_tmp/ServerFiles.info", dir.Join(L"ServerFiles.info")}}) !=
        ZP::kResultOk)
        return {};
    return dir.ReadFile(L"list.zip");
}
} // namespace

TEST(PatchSystemProcess, StatusEntriesOfAPatchAndOfANothingToDoRun)
{
    sServedGame game;
    CTestApp app;
    {
        CPatchSystemProcess patch;
        Configure(patch, app, game);
        ASSERT_EQ(patch.StartAutoPatchSystem(), ZP::kResultOk);
        EXPECT_EQ(app.gui.entries, (std::vector<unsigned>{9, 10, 11, 12, 13, 15, 16, 18, 20}));
        EXPECT_EQ(app.gui.Progress(kBarTotal), 100);
        EXPECT_EQ(app.gui.Text(kTextStatus), L"text20");
    }
    app.gui.entries.clear();
    CPatchSystemProcess again;
    Configure(again, app, game);
    ASSERT_EQ(again.StartAutoPatchSystem(), ZP::kResultOk);
    EXPECT_EQ(app.gui.entries, (std::vector<unsigned>{9, 10, 11, 12, 8, 20}));
    EXPECT_TRUE(app.gui.reports.empty());
}

TEST(PatchSystemProcess, FailuresReportAndStopsEndQuietly)
{
    CTestApp app;
    CPatchSystemProcess patch;
    patch.SetConnector(&app);
    patch.SetWindowSink(&app.gui);
    EXPECT_EQ(patch.StartAutoPatchSystem(), 14087);
    EXPECT_EQ(app.gui.reports, std::vector<std::string>{"launcher.patch.fail.init"});

    testsupport::TestHttpServer empty; // answers 404 for the list
    app.gui.reports.clear();
    patch.Downloader().AddUrl(platform::text::Utf8ToWide(empty.Url("")));
    patch.Downloader().SetPakName(L"res.pak");
    EXPECT_EQ(patch.StartAutoPatchSystem(), ZP::kErrorHttp404);
    EXPECT_EQ(app.gui.reports, std::vector<std::string>{"launcher.patch.fail.downloadfileinfolist"});

    app.stop = true;
    app.gui.entries.clear();
    EXPECT_EQ(patch.StartAutoPatchSystem(), ZP::kResultOk) << "a stop request is not an error";
    EXPECT_EQ(app.gui.entries, std::vector<unsigned>{9});

    EXPECT_EQ(CPatchSystemProcess::Percent(100, 150), 100);
    EXPECT_EQ(CPatchSystemProcess::Percent(3, 1), 33);
    EXPECT_EQ(CPatchSystemProcess::Percent(0, 1), -1);
}

// Each patch system reports to its own window, from the thread that runs it; a second system made
// while the first runs takes nothing away from it, and the library's hooks of other threads are
// left alone.
TEST(PatchSystemProcess, HooksReachTheirOwnWindowFromTheRunningThread)
{
    sServedGame game;
    CTestApp app, other;
    CPatchSystemProcess patch;
    Configure(patch, app, game);
    CPatchSystemProcess bystander;
    bystander.SetConnector(&other);
    bystander.SetWindowSink(&other.gui);

    std::vector<uint64_t> mainThreadBytes;
    ZP::sNotifyHooks mine;
    mine.byteProgress = [&](uint64_t, uint64_t done) { mainThreadBytes.push_back(done); };
    ZP::CNotifyHooksScope scope(mine);
    int result = 0;
    std::jthread updater([&] { result = patch.StartAutoPatchSystem(); });
    updater.join();
    EXPECT_EQ(result, ZP::kResultOk);
    EXPECT_EQ(app.gui.Progress(kBarTotal), 100);
    EXPECT_EQ(app.gui.Progress(kBarCurrentFile), 100);
    EXPECT_EQ(app.gui.Text(kTextCurrentFile), L"Data/b.bin");
    EXPECT_TRUE(other.gui.entries.empty());
    EXPECT_EQ(other.gui.Text(kTextCurrentFile), L"");
    EXPECT_TRUE(mainThreadBytes.empty());
}

TEST(PatchSystemProcess, ARunThatRefusedServerFileNamesIsNoSuccess)
{
    // A list naming only a file outside the game folder: nothing to download, and still no success.
    CTestApp app;
    testsupport::TempDir dir;
    const std::string archive = ListArchive(dir, {{L"../outside.bin", ZP::kLocPak}});
    ASSERT_FALSE(archive.empty());
    testsupport::TestHttpServer hostile;
    hostile.SetContent("/Info/ServerFiles.zip", archive);
    CPatchSystemProcess refusing;
    refusing.SetConnector(&app);
    refusing.Downloader().AddUrl(platform::text::Utf8ToWide(hostile.Url("")));
    refusing.Downloader().SetGameFolder(dir.Join(L"client"));
    refusing.Downloader().SetPakName(L"res.pak");
    EXPECT_EQ(refusing.StartAutoPatchSystem(), ZP::kErrorRefusedServerNames);
}

namespace
{
class CLauncherApp : public CTestApp
{
public:
    CLauncherApp()
    {
        sRestartSettings settings;
        settings.launcherExecutable = L"VelmoraLauncher";
        settings.cloneExecutable = L"VelmoraLauncher.cln";
        settings.resourceModule = L"FWLDRS.dll";
        settings.cloneResourceModule = L"FWLDRS.cln";
        restart.SetSettings(settings);
        restart.offersInfo = false;
    }
    CRestartProcess* GetRestartProcess() override { return &restart; }
    testsupport::CStubRestartProcess restart;
};
} // namespace

// A game installed into the launcher's own folder: a list naming the launcher's files is refused
// there, and only there.
TEST(PatchSystemProcess, TheLaunchersOwnFilesAreRefusedInItsFolder)
{
    testsupport::TempDir dir;
    const std::vector<std::wstring> own = {
        L"VelmoraLauncher", L"velmoralauncher.CLN", L"FWLDRS.dll",     L"FWLDRS.cln",
        L"Setting",         L"Log/launcher.log",    L".launcher.lock", L".Launcher.Update"};
    std::vector<std::pair<std::wstring, int>> records;
    for (const std::wstring& name : own)
        records.emplace_back(name, ZP::kLocLoose);
    const std::string archive = ListArchive(dir, records);
    ASSERT_FALSE(archive.empty());
    testsupport::TestHttpServer server;
    server.SetContent("/Info/ServerFiles.zip", archive);

    CLauncherApp app;
    CPatchSystemProcess patch;
    patch.SetConnector(&app);
    patch.Downloader().AddUrl(platform::text::Utf8ToWide(server.Url("")));
    patch.Downloader().SetGameFolder(dir.Join(L"game"));
    patch.Downloader().SetPakName(L"res.pak");
    patch.SetLauncherFolder(dir.Join(L"game/"));
    EXPECT_EQ(patch.StartAutoPatchSystem(), ZP::kErrorRefusedServerNames);
    EXPECT_EQ(patch.Downloader().RefusedNames(), own);
    EXPECT_FALSE(platform::fs::Exists(dir.Join(L"game/VelmoraLauncher")));

    // Beside a launcher elsewhere they are the game's own files (the report folder stays refused).
    patch.Downloader().Reset();
    patch.Downloader().AddUrl(platform::text::Utf8ToWide(server.Url("")));
    patch.SetLauncherFolder(dir.Join(L"launcher"));
    patch.StartAutoPatchSystem();
    EXPECT_EQ(patch.Downloader().RefusedNames(), std::vector<std::wstring>{L"Log/launcher.log"});
}

namespace
{
// A disk with room when the patch begins and none once the first file is to be stored.
struct CFillingDisk : ZP::ZP_CommonFunction
{
    bool GetFreeSpace(std::wstring_view, uint64_t& bytes) override
    {
        bytes = asked++ == 0 ? uint64_t(1) << 30 : 0;
        return true;
    }
    int asked = 0;
};

// The server path of the data file of the published game's file whose name starts with `name`.
std::string DataPathOf(sServedGame& game, const std::string& name)
{
    const std::filesystem::path www = game.dir.NativePath() + "/www";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(www / "Datas"))
        if (entry.path().filename().string().rfind(name, 0) == 0)
            return "/" + entry.path().lexically_relative(www).generic_string();
    return {};
}
} // namespace

// A download that fails names its true cause in the status line, never "download finished", and
// leaves the bars where the run stopped.
TEST(PatchSystemProcess, AFailedDownloadShowsItsCauseAndNoSuccess)
{
    struct
    {
        const char* what;
        bool cut;  // the server breaks off b.bin's data
        bool full; // the disk fills up once the patch has begun
        unsigned entry;
        bool someStored; // a.bin arrived before the failure: the total bar shows its bytes
    } cases[] = {
        {"server breaks off", true, false, kEntryCheckNetwork, true},
        {"disk fills up", false, true, kEntryDiskFull, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        sServedGame game;
        CTestApp app;
        CPatchSystemProcess patch;
        Configure(patch, app, game);
        if (c.cut)
        {
            const std::string path = DataPathOf(game, "b.bin");
            ASSERT_FALSE(path.empty());
            game.server->SetFault(path, {.cutAfterBytes = 0, .resetOnCut = true});
        }
        CFillingDisk filling;
        if (c.full) ZP::SetCommonFunction(&filling);
        const int r = patch.StartAutoPatchSystem();
        ZP::SetCommonFunction(nullptr);

        if (c.full)
        {
            EXPECT_EQ(r, ZP::kErrorDiskFull);
            EXPECT_EQ(patch.Downloader().FailedSubject(),
                      game.dir.Join(L"client") + L" (120000 bytes needed, 0 free)");
        }
        else
            EXPECT_TRUE(ZP::IsNetworkFailure(r)) << r;
        ASSERT_FALSE(app.gui.entries.empty());
        EXPECT_EQ(app.gui.entries.back(), c.entry);
        EXPECT_EQ(std::count(app.gui.entries.begin(), app.gui.entries.end(), 15u), 0)
            << "no 'download finished'";
        // The stored part of the bytes, never a full bar.
        EXPECT_LT(app.gui.Progress(kBarTotal), 100);
        EXPECT_EQ(app.gui.Progress(kBarTotal) > 0, c.someStored) << app.gui.Progress(kBarTotal);
        EXPECT_EQ(app.gui.Progress(kBarCurrentFile), 0);
        EXPECT_EQ(app.gui.reports, std::vector<std::string>{"launcher.patch.fail.downloadfile"});
    }
}
