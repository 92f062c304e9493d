// "zpak patch" as a user runs it: its work folder, and what it says when something fails.
#include "platform/text/TextCodec.h"
#include "tests/support/ProcessGroup.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/file/File.h"
#include "zpak/info/FileInfoUtil.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#endif

using testsupport::RunCommand;
namespace stdfs = std::filesystem;

namespace
{
std::string Zpak()
{
    return testsupport::BinaryDir() + "/zpak";
}

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A published game of three small files.
class ZpakPatch : public ::testing::Test
{
public:
    void SetUp() override
    {
        WriteFileBytes(Root() / "game/a.bin", testsupport::RandomBytes(30000, 1));
        WriteFileBytes(Root() / "game/sub/b.bin", testsupport::RandomBytes(20000, 2));
        WriteFileBytes(Root() / "game/c.bin", testsupport::RandomBytes(10000, 3));
        std::string err;
        ASSERT_EQ(
            RunCommand(Zpak() + " publish '" + (Root() / "game").string() + "' '" + Server().string() + "'",
                       nullptr, &err),
            0)
            << err;
    }

    stdfs::path Root() const { return m_dir.NativePath(); }
    stdfs::path Server() const { return Root() / "server"; }

    // The published data file of one game file.
    stdfs::path DataOf(const std::string& name) const { return DataOfIn(Server(), name); }

    // The newest data file of a game file in a tree (a republished tree holds every version's).
    // Runs a shell script in a private user and mount namespace (invisible outside the test), with
    // "$1" a fresh folder it may mount a small disk on, "$2" zpak and "$3" the server's URL. 99:
    // namespaces or the mount are refused here.
    int RunOnOwnDisk(const std::string& name, const std::string& body, testsupport::TestHttpServer& server,
                     std::string& out, std::string& err)
    {
        const std::string unshare = "unshare --user --map-root-user --mount ";
        if (RunCommand(unshare + "true") != 0) return 99;
        const stdfs::path disk = Root() / name;
        stdfs::create_directories(disk);
        const stdfs::path script = Root() / (name + ".sh");
        WriteFileBytes(script, body);
        return RunCommand(unshare + "sh '" + script.string() + "' '" + disk.string() + "' '" + Zpak() + "' " +
                              server.Url(""),
                          &out, &err);
    }

    static stdfs::path DataOfIn(const stdfs::path& tree, const std::string& name)
    {
        stdfs::path newest;
        for (const auto& e : stdfs::recursive_directory_iterator(tree / "Datas"))
            if (e.path().filename().string().rfind(stdfs::path(name).filename().string() + "_", 0) == 0 &&
                (newest.empty() || e.path().filename() > newest.filename()))
                newest = e.path();
        if (newest.empty()) ADD_FAILURE() << "no data file for " << name;
        return newest;
    }

    int Patch(const std::string& url, const std::string& client, std::string* err,
              const std::string& env = "")
    {
        std::string out;
        return RunCommand(env + " " + Zpak() + " patch " + url + " '" + (Root() / client).string() +
                              "' res.pak",
                          &out, err);
    }

    testsupport::TempDir m_dir;
};
} // namespace

// The list carries no permissions: a program of the game (ELF or "#!") arrives runnable, data does not.
TEST_F(ZpakPatch, ProgramsOfTheGameArriveRunnable)
{
#ifdef _WIN32
    GTEST_SKIP() << "execute permission is a POSIX mode; Windows runs a program by its format";
#endif
    WriteFileBytes(Root() / "prog/run.sh", "#!/bin/sh\necho ok\n");
    WriteFileBytes(Root() / "prog/bin/client", std::string("\x7f"
                                                           "ELF") +
                                                   testsupport::RandomBytes(2000, 4));
    WriteFileBytes(Root() / "prog/notes.txt", "#not a program\n");
    std::string err;
    ASSERT_EQ(RunCommand(Zpak() + " publish '" + (Root() / "prog").string() + "' '" +
                             (Root() / "progsrv").string() + "' --loose '*'",
                         nullptr, &err),
              0)
        << err;
    testsupport::TestHttpServer server(Root() / "progsrv");
    ASSERT_EQ(Patch(server.Url(""), "installed", &err), 0) << err;
    auto runnable = [&](const char* name)
    {
        return (stdfs::status(Root() / "installed" / name).permissions() & stdfs::perms::owner_exec) !=
               stdfs::perms::none;
    };
    EXPECT_TRUE(runnable("run.sh"));
    EXPECT_TRUE(runnable("bin/client"));
    EXPECT_FALSE(runnable("notes.txt"));
    std::string out;
    EXPECT_EQ(RunCommand("'" + (Root() / "installed/run.sh").string() + "'", &out), 0);
    EXPECT_EQ(out, "ok\n");
}

// A link planted in the game folder where the patcher writes never passes the game's bytes to the
// file it points to. The pak set is the player's: a link there fails the run with a line naming it.
// A loose file's side file is made afresh anyway: a link there is removed and the run goes on.
TEST_F(ZpakPatch, LinksPlantedInTheGameFolderAreNeverWrittenThrough)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    const std::string client = std::string("\x7f"
                                           "ELF") +
                               testsupport::RandomBytes(9000, 5);
    WriteFileBytes(Root() / "game/bin/client", client);
    std::string err;
    ASSERT_EQ(RunCommand(Zpak() + " publish '" + (Root() / "game").string() + "' '" +
                             (Root() / "linksrv").string() + "' --loose 'bin/*'",
                         nullptr, &err),
              0)
        << err;
    testsupport::TestHttpServer server(Root() / "linksrv");
    const struct
    {
        const char* what;
        const char* link;  // in the game folder
        bool victimExists; // or the link dangles
        std::string error; // start of the error line; empty: the run succeeds
    } cases[] = {
        {"the pak is a link to a file", "res.pak", true, "/res.pak: error 14118: "},
        {"the pak is a dangling link", "res.pak", false, "/res.pak: error 14118: "},
        {"a loose program's side file is a link to a file", "bin/client.part", true, ""},
        {"a loose program's side file is a dangling link", "bin/client.part", false, ""},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = "linked" + std::to_string(n);
        const stdfs::path victim = Root() / ("outside" + std::to_string(n++));
        if (c.victimExists)
        {
            WriteFileBytes(victim, testsupport::RandomBytes(5000, 9));
            stdfs::permissions(victim, stdfs::perms(0644));
        }
        stdfs::create_directories((Root() / folder / c.link).parent_path());
        stdfs::create_symlink(victim, Root() / folder / c.link);

        EXPECT_EQ(Patch(server.Url(""), folder, &err), c.error.empty() ? 0 : 1) << err;
        if (c.victimExists)
        {
            EXPECT_TRUE(ReadFileBytes(victim) == testsupport::RandomBytes(5000, 9))
                << "the file outside changed";
            EXPECT_EQ(stdfs::status(victim).permissions(), stdfs::perms(0644));
        }
        else
            EXPECT_FALSE(stdfs::exists(victim)) << "a file was made where the link points";
        if (!c.error.empty())
        {
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
            EXPECT_TRUE(stdfs::is_symlink(Root() / folder / c.link)) << "the player's link is left";
            continue;
        }
        const stdfs::path program = Root() / folder / "bin/client";
        EXPECT_FALSE(stdfs::is_symlink(program));
        EXPECT_TRUE(ReadFileBytes(program) == client);
        EXPECT_NE(stdfs::status(program).permissions() & stdfs::perms::owner_exec, stdfs::perms::none);
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(Root() / folder / c.link)));
    }
}

TEST_F(ZpakPatch, EachRunWorksInAFolderOfItsOwn)
{
#ifdef _WIN32
    GTEST_SKIP() << "plants a folder link in TMPDIR and runs two patches through the shell: Linux facts "
                    "(Windows takes its temporary folder from TMP and links need a privilege)";
#endif
    // Somebody planted the old fixed work folder name as a link to a folder they want emptied.
    stdfs::path temp = Root() / "tmp";
    WriteFileBytes(Root() / "victim/precious", "x");
    stdfs::create_directories(temp);
    stdfs::create_directory_symlink(Root() / "victim", temp / "_tmp");
    testsupport::TestHttpServer server(Server());
    const std::string env = "TMPDIR='" + temp.string() + "'";
    std::string err;
    ASSERT_EQ(Patch(server.Url(""), "client", &err, env), 0) << err;
    EXPECT_TRUE(stdfs::exists(Root() / "victim/precious"));
    EXPECT_EQ(std::distance(stdfs::directory_iterator(Root() / "victim"), {}), 1)
        << "nothing written through it";
    EXPECT_EQ(std::distance(stdfs::directory_iterator(temp), {}), 1) << "the run's own folder is gone";

    // Two games patched at once while their lists arrive slowly: both lists are in flight together.
    server.SetFault("/Info/ServerFiles.zip",
                    {.stallAfterBytes = 64, .stallFor = std::chrono::milliseconds(300)});
    for (int round = 0; round < 3; ++round)
    {
        std::string out;
        std::string one = Zpak() + " patch " + server.Url("") + " '" +
                          (Root() / ("one" + std::to_string(round))).string() + "' res.pak >/dev/null 2>&1";
        std::string two = Zpak() + " patch " + server.Url("") + " '" +
                          (Root() / ("two" + std::to_string(round))).string() + "' res.pak >/dev/null 2>&1";
        ASSERT_EQ(RunCommand("export " + env + "; " + one + " & a=$!; " + two + "; b=$?; wait $a; echo $? $b",
                             &out),
                  0);
        EXPECT_EQ(out, "0 0\n") << "round " << round;
    }
}

TEST_F(ZpakPatch, AFailureNamesItsFileAndItsRealCause)
{
    struct
    {
        const char* what;
        void (*spoil)(ZpakPatch& self);
        std::string expected; // start of the error line
    } cases[] = {
        {"missing data file", [](ZpakPatch& self) { stdfs::remove(self.DataOf("a.bin")); },
         "a.bin: error 14054: "},
        {"corrupt data file",
         [](ZpakPatch& self)
         {
             stdfs::path data = self.DataOf("sub/b.bin");
             WriteFileBytes(data, std::string(stdfs::file_size(data), 'z'));
         },
         "sub/b.bin: error 14042: "},
        {"missing list",
         [](ZpakPatch& self)
         {
             testsupport::DropManifests(self.Server());
             stdfs::remove(self.Server() / "Info/ServerFiles.zip");
         },
         "Info/ServerFiles.zip: error 14054: "},
    };
    for (const auto& c : cases)
    {
        stdfs::remove_all(Server());
        SetUp();
        c.spoil(*this);
        testsupport::TestHttpServer server(Server());
        std::string err;
        EXPECT_EQ(Patch(server.Url(""), std::string("client-") + c.what, &err), 1) << c.what;
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(err.find("14003"), std::string::npos) << c.what << ": " << err;
    }
}

// A list may not name the pak set or the lock file beside it, nor one file twice. Those records are
// refused, the run fails, and the pak and the file named twice stay as the player had them.
TEST_F(ZpakPatch, AListNamingThePatchersOwnFilesOrAFileTwiceIsRefused)
{
    testsupport::TestHttpServer server(Server());
    std::string err;
    ASSERT_EQ(Patch(server.Url(""), "client", &err), 0) << err;
    const std::string pak = ReadFileBytes(Root() / "client/res.pak");

    const std::wstring work = platform::text::Utf8ToWide((Root() / "list").string());
    const std::wstring archive = platform::text::Utf8ToWide((Server() / "Info/ServerFiles.zip").string());
    ASSERT_EQ(ZP::ExtractZip(archive, work), ZP::kResultOk);
    const std::wstring listPath = work + L"/_tmp/ServerFiles.info";
    ZP::vFileInfo list;
    ZP::sFileListSaveLoad header;
    header.list = &list;
    {
        ZP::CFile in;
        ASSERT_EQ(in.Open(listPath.c_str(), ZP::kModeRead, 0), ZP::kResultOk);
        ASSERT_EQ(ZP::CFileInfoUtil::LoadFileList(&in, &header), ZP::kResultOk);
    }
    // Loose records whose served data is a.bin's: without the check each would replace its file.
    const ZP::CFileInfo* a = list.Find(L"a.bin", ZP::kFindFullName);
    const ZP::CFileInfo* c = list.Find(L"c.bin", ZP::kFindFullName);
    ASSERT_TRUE(a && c);
    const stdfs::path aData = DataOf("a.bin");
    const std::string stamp = aData.filename().string().substr(std::string("a.bin").size());
    for (const wchar_t* name : {L"res.pak", L".zpak.lock"})
    {
        auto* r = new ZP::CFileInfo;
        r->CopyFrom(*a);
        r->SetName(name);
        r->base.Loc = ZP::kLocLoose;
        list.Add(r);
        stdfs::copy_file(aData, Server() / "Datas" / (platform::text::WideToUtf8(name) + stamp));
    }
    auto* twice = new ZP::CFileInfo;
    twice->CopyFrom(*c);
    list.Add(twice);
    {
        ZP::CFile out;
        ASSERT_EQ(out.Open(listPath.c_str(), ZP::kModeCreate, 0), ZP::kResultOk);
        ASSERT_EQ(ZP::CFileInfoUtil::SaveFileList(&out, &header), ZP::kResultOk);
    }
    ASSERT_EQ(ZP::WriteZip(archive, {{"_tmp/ServerFiles.info", listPath}}), ZP::kResultOk);
    testsupport::DropManifests(Server()); // the manifest's list would stand in for the archive's

    EXPECT_EQ(Patch(server.Url(""), "client", &err), 1) << err;
    for (const char* name : {"res.pak", ".zpak.lock", "c.bin"})
        EXPECT_NE(err.find(std::string("refused server file name: ") + name + "\n"), std::string::npos)
            << name << "\n"
            << err;
    EXPECT_NE(err.find("error 14110: "), std::string::npos) << err;
    // Compared whole but not printed: the pak is binary.
    EXPECT_TRUE(ReadFileBytes(Root() / "client/res.pak") == pak) << "the pak set is as it was";
    EXPECT_TRUE(ReadFileBytes(Root() / "client/.zpak.lock") != ReadFileBytes(aData))
        << "the lock file is its own";
}

// The transfer options: values out of range are refused before anything happens; accepted ones
// bring the same game.
TEST_F(ZpakPatch, ConnectionsAndRateLimitOptions)
{
    testsupport::TestHttpServer server(Server());
    struct
    {
        const char* options;
        int exit;
    } cases[] = {
        {"--connections 0", 2},  {"--connections 17", 2},
        {"--connections x", 2},  {"--limit-rate 5x", 2},
        {"--limit-rate", 2},     {"--connections 1", 0},
        {"--connections 16", 0}, {"--limit-rate 100m --connections 3", 0},
    };
    int client = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.options);
        const std::string folder = "client" + std::to_string(client++);
        std::string out, err;
        int exit = RunCommand(Zpak() + " patch " + server.Url("") + " '" + (Root() / folder).string() +
                                  "' res.pak " + c.options,
                              &out, &err);
        EXPECT_EQ(exit, c.exit) << err;
        if (c.exit != 0)
        {
            EXPECT_FALSE(stdfs::exists(Root() / folder / "res.pak"));
            continue;
        }
        EXPECT_NE(out.find("downloaded 3 files"), std::string::npos) << out;
        ASSERT_EQ(RunCommand(Zpak() + " extract '" + (Root() / folder / "res.pak").string() + "' '" +
                             (Root() / (folder + "-x")).string() + "'"),
                  0);
        EXPECT_EQ(ReadFileBytes(Root() / (folder + "-x/sub/b.bin")), testsupport::RandomBytes(20000, 2));
    }
}

// The free-space check on a real file system: the game folder on a tmpfs smaller than the game,
// mounted in a private user and mount namespace (invisible outside the test). The patch fails with
// 14091 and the bytes needed and free before it asks for any data, and leaves a pak without records.
TEST_F(ZpakPatch, ASmallDiskIsRefusedBeforeAnyDataIsFetched)
{
#ifdef _WIN32
    GTEST_SKIP() << "the small disk is a tmpfs mounted in a Linux user namespace";
#endif
    testsupport::TestHttpServer server(Server());
    std::string out, err;
    int exit = RunOnOwnDisk("small-disk",
                            "mount -t tmpfs -o size=32k none \"$1\" || exit 99\n"
                            "\"$2\" patch \"$3\" \"$1/client\" res.pak\n"
                            "echo \"patch exit $?\"\n"
                            "\"$2\" ls \"$1/client/res.pak\"\n"
                            "echo \"ls exit $?\"\n",
                            server, out, err);
    if (exit == 99) GTEST_SKIP() << "no user namespace or tmpfs here: " << err;
    ASSERT_EQ(exit, 0) << out << err;
    EXPECT_NE(out.find("patch exit 1"), std::string::npos) << out;
    EXPECT_NE(err.find("bytes needed"), std::string::npos) << err;
    EXPECT_NE(err.find("error 14091"), std::string::npos) << err;
    EXPECT_EQ(server.TotalRequestCount(), server.RequestCount(testsupport::NewestManifestPath(Server())) +
                                              server.RequestCount("/Version/FileInfoVersion.ver"))
        << "no data was asked for";
    EXPECT_NE(out.find("ls exit 0"), std::string::npos) << out;
    EXPECT_EQ(out.find(".bin"), std::string::npos) << "the pak lists no file:\n" << out;
}

// A disk that fills up while the patch stores its files (another program takes the room): the run
// names the disk, with the folder, the bytes still needed and the bytes free, not a failed download.
TEST_F(ZpakPatch, ADiskThatFillsMidPatchIsNamedAsSuch)
{
#ifdef _WIN32
    GTEST_SKIP() << "the small disk is a tmpfs mounted in a Linux user namespace";
#endif
    testsupport::TestHttpServer server(Server());
    std::string out, err;
    int exit =
        RunOnOwnDisk("filling-disk",
                     "mount -t tmpfs -o size=512k none \"$1\" || exit 99\n"
                     "\"$2\" patch \"$3\" \"$1/client\" res.pak --limit-rate 15k & patch=$!\n"
                     "while kill -0 $patch && [ ! -f \"$1/client/res.pak\" ]; do sleep 0.05; done\n"
                     "sleep 0.2\n"
                     "empty=$(stat -c %s \"$1/client/res.pak\")\n"
                     // Once the first file is stored: the pak writer has seen room for the rest.
                     "while kill -0 $patch && [ $(stat -c %s \"$1/client/res.pak\") -lt $((empty + 5000)) ]\n"
                     "do sleep 0.05; done\n"
                     "dd if=/dev/zero of=\"$1/filler\" bs=1k 2>/dev/null\n"
                     "wait $patch\n"
                     "echo \"patch exit $?\"\n",
                     server, out, err);
    if (exit == 99) GTEST_SKIP() << "no user namespace or tmpfs here: " << err;
    ASSERT_EQ(exit, 0) << out << err;
    EXPECT_NE(out.find("patch exit 1"), std::string::npos) << out << err;
    EXPECT_NE(err.find("error 14091"), std::string::npos) << err;
    EXPECT_NE(err.find("bytes needed, "), std::string::npos) << err;
    EXPECT_EQ(err.find("error 14042"), std::string::npos) << err;
}

// The progress line of a limited patch carries the rate so far and the time left; a limited rate
// shows in kB/s (one decimal of MB/s would read 0.0), and the whole run's rate is near the limit.
TEST_F(ZpakPatch, ProgressLineShowsTheRateAndTheTimeLeft)
{
    testsupport::TestHttpServer server(Server());
    std::string out, err;
    ASSERT_EQ(RunCommand(Zpak() + " patch " + server.Url("") + " '" + (Root() / "client").string() +
                             "' res.pak --limit-rate 40k",
                         &out, &err),
              0)
        << err;
    const std::regex progress(R"( *(\d+)% (\d) / 3 files, (\d+) kB/s, (\d+):(\d\d) left)");
    std::istringstream lines(err);
    int shown = 0;
    int lastRate = 0;
    for (std::string line; std::getline(lines, line);)
    {
        std::smatch m;
        if (line.find("files") == std::string::npos) continue;
        ASSERT_TRUE(std::regex_match(line, m, progress)) << line;
        ++shown;
        lastRate = std::stoi(m[3]);
    }
    EXPECT_GE(shown, 2) << err;
    // 40 KiB/s is 41 kB/s. Over a run this short the transfers' first moments weigh more (each
    // connection may take a chunk ahead of the allowance), hence the room above the limit.
    EXPECT_GT(lastRate, 10) << err;
    EXPECT_LE(lastRate, 50) << err;
}

#ifndef _WIN32
// A run killed half way keeps what it stored: the files of every batch made durable before the kill
// are not fetched again. A slow run of small files commits by time, not only every 256 files.
TEST_F(ZpakPatch, AKilledRunKeepsItsDurableFilesAndTheRerunFetchesOnlyTheRest)
{
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        WriteFileBytes(Root() / ("many/d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".bin"),
                       testsupport::RandomBytes(3000 + i, 100 + i));
    std::string err;
    ASSERT_EQ(RunCommand(Zpak() + " publish '" + (Root() / "many").string() + "' '" +
                             (Root() / "tree").string() + "'",
                         nullptr, &err),
              0)
        << err;
    testsupport::TestHttpServer server(Root() / "tree");
    std::vector<std::string> data;
    for (const auto& e : stdfs::recursive_directory_iterator(Root() / "tree/Datas"))
        if (e.is_regular_file())
            data.push_back("/" + stdfs::relative(e.path(), Root() / "tree").generic_string());
    ASSERT_EQ(data.size(), static_cast<size_t>(kFiles));
    // 20 ms per file over one connection: about 6 s for the whole run.
    for (const std::string& path : data)
        server.SetFault(path, {.delay = std::chrono::milliseconds(20)});
    const auto dataRequests = [&]
    {
        int n = 0;
        for (const std::string& path : data)
            n += server.RequestCount(path);
        return n;
    };

    testsupport::CProcessGroup owner(testsupport::CProcessGroup::kPrivate);
    testsupport::sSpawn run;
    run.argv = {Zpak(),          "patch", server.Url(""), (Root() / "client").string(), "res.pak",
                "--connections", "1"};
    run.output = (Root() / "killed.out").string();
    run.errors = "&1";
    const pid_t patch = owner.Spawn(run);
    ASSERT_GT(patch, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dataRequests() < kFiles / 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(dataRequests(), kFiles / 2) << ReadFileBytes(Root() / "killed.out");
    ASSERT_EQ(::kill(patch, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(patch, &status, 0), patch);
    const int killedAt = dataRequests();
    ASSERT_LT(killedAt, kFiles) << "the run ended before the kill";

    server.ClearFaults();
    server.ResetCounters();
    std::string out;
    ASSERT_EQ(
        RunCommand(Zpak() + " patch " + server.Url("") + " '" + (Root() / "client").string() + "' res.pak",
                   &out, &err),
        0)
        << err;
    const int refetched = dataRequests();
    // At least the batches of the first two seconds reached the disk; the rest comes again.
    EXPECT_LE(refetched, kFiles - kFiles / 4) << "killed after " << killedAt << " requests";
    RecordProperty("refetched", refetched);
    EXPECT_GE(refetched, kFiles - killedAt);
    ASSERT_EQ(RunCommand(Zpak() + " extract '" + (Root() / "client/res.pak").string() + "' '" +
                         (Root() / "client-x").string() + "'"),
              0);
    for (int i = 0; i < kFiles; i += 37)
        EXPECT_EQ(ReadFileBytes(Root() /
                                ("client-x/d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".bin")),
                  testsupport::RandomBytes(3000 + i, 100 + i))
            << i;
}
#endif

// A file rewritten at its old size within the same minute (build tools that set file times, a
// one-byte fix) reaches the player. Republished into its own tree, the publisher moves its time
// past the minute, so launchers that compare size and minute alone fetch it too; published into a
// fresh tree, whose list cannot know the old time, the client tells it by its CRC.
TEST_F(ZpakPatch, AFileRewrittenAtItsSizeWithinTheMinuteIsFetched)
{
    struct
    {
        const char* what;
        bool loose;
        bool sameTree;
    } cases[] = {
        {"packed, republished", false, true},
        {"packed, fresh tree", false, false},
        {"loose, republished", true, true},
        {"loose, fresh tree", true, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const stdfs::path dir = Root() / ("case" + std::to_string(n++));
        const std::string oldBytes = testsupport::RandomBytes(5000, 11);
        const std::string newBytes = testsupport::RandomBytes(5000, 12);
        WriteFileBytes(dir / "game/x.bin", oldBytes);
        WriteFileBytes(dir / "game/y.bin", testsupport::RandomBytes(3000, 13));
        const std::string looseOption = c.loose ? " --loose x.bin" : "";
        std::string out, err;
        ASSERT_EQ(RunCommand(Zpak() + " publish '" + (dir / "game").string() + "' '" +
                                 (dir / "srv").string() + "'" + looseOption,
                             nullptr, &err),
                  0)
            << err;
        {
            testsupport::TestHttpServer server(dir / "srv");
            ASSERT_EQ(Patch(server.Url(""), dir.filename().string() + "/client", &err), 0) << err;
        }
        const auto stamp = stdfs::last_write_time(dir / "game/x.bin");
        WriteFileBytes(dir / "game/x.bin", newBytes);
        stdfs::last_write_time(dir / "game/x.bin", stamp);

        const stdfs::path tree = dir / (c.sameTree ? "srv" : "srv2");
        ASSERT_EQ(RunCommand(Zpak() + " publish '" + (dir / "game").string() + "' '" + tree.string() + "'" +
                                 looseOption,
                             &out, &err),
                  0)
            << err;
        EXPECT_EQ(out.find("x.bin: changed without leaving the minute") != std::string::npos, c.sameTree)
            << out;
        EXPECT_EQ(out.find("y.bin"), std::string::npos) << "an unchanged file keeps its time: " << out;
        testsupport::TestHttpServer server(tree);
        ASSERT_EQ(Patch(server.Url(""), dir.filename().string() + "/client", &err), 0) << err;
        if (c.loose)
            EXPECT_TRUE(testsupport::SameBytes(ReadFileBytes(dir / "client/x.bin"), newBytes));
        else
            EXPECT_NE(ReadFileBytes(dir / "client/res.pak").find(newBytes), std::string::npos)
                << "the pak does not hold the new bytes";
        const std::string fetched = "/" + stdfs::relative(DataOfIn(tree, "x.bin"), tree).generic_string();
        EXPECT_EQ(server.RequestCount(fetched), 1) << fetched;
    }
}
