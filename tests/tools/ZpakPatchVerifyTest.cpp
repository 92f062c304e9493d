// A patch run against a small published game on the in-process server: one writer at a time per
// game folder, and damage found by verification is fetched again.
#include "platform/text/TextCodec.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TestHttpServer.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/file/File.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/message/ResultCodes.h"
#include "zpak/pak/PakLock.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using testsupport::RunCommand;

namespace
{
std::string Zpak()
{
    return testsupport::BinaryDir() + "/zpak";
}

// Each test gets a fresh temporary folder holding six published game files and an in-process
// server for them. Tests then patch a client folder from that server, spoil it or the server's
// list, and patch again.
class PatchFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sizes run from 30000 bytes for f0 to 35000 bytes for f5, and seed i keeps each file's
        // bytes distinct and the same on every run.
        for (int i = 0; i < 6; ++i)
            dir.WriteFile(L"game/Data/f" + std::to_wstring(i) + L".bin",
                          testsupport::RandomBytes(30000 + i * 1000, i));
        std::string out, err;
        // The --lzma pattern matches only Data/f5.bin. DamageFoundByVerificationIsFetchedAgain
        // relies on that file to spoil a compressed file.
        ASSERT_EQ(
            RunCommand(Zpak() + " publish " + D() + "/game " + D() + "/server --lzma 'Data/f5*'", &out, &err),
            0)
            << err;
        // The server is built only after the publish has finished, so it serves the complete tree.
        // It lives in a unique_ptr because it cannot be made before SetUp.
        server = std::make_unique<testsupport::TestHttpServer>(D() + "/server");
    }

    std::string D() const { return dir.NativePath(); }
    std::string Client() const { return D() + "/client"; }

    // Runs the patch from the fixture's server into the default client folder, or into client when
    // one is given. Stderr is appended to *out after the run, so callers search one string for
    // both the progress lines and the error lines.
    int Patch(std::string* out, const std::string& options = "", const std::string& client = "")
    {
        std::string err;
        int r = RunCommand(Zpak() + " patch " + server->Url("") + " " + (client.empty() ? Client() : client) +
                               " res.pak " + options,
                           out, &err);
        *out += err;
        return r;
    }

    // Flips one stored byte of a packed file of the client.
    void Spoil(const std::string& name)
    {
        std::string out;
        // Each ls line is tab separated with the name first. The loop stops at the third field,
        // whose value is then used as a byte offset into the pak.
        ASSERT_EQ(RunCommand(Zpak() + " ls " + Client() + "/res.pak", &out), 0);
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(name + "\t", 0) == 0)
            {
                std::istringstream fields(line);
                std::string field;
                for (int i = 0; i < 3; ++i)
                    std::getline(fields, field, '\t');
                std::wstring pak = L"client/res.pak";
                std::string bytes = dir.ReadFile(pak);
                // The byte 100 past that offset is changed by one bit (0x20). This stays inside
                // the stored data, since every game file is at least 30000 bytes.
                bytes[std::stoul(field) + 100] ^= 0x20;
                dir.WriteFile(pak, bytes);
                return;
            }
        // FAIL only leaves this helper, so the calling test goes on after the failure is recorded.
        FAIL() << name << " not in\n" << out;
    }

    // Rewrites the published list with one record changed.
    void ChangeServerRecord(const std::wstring& name, void (*change)(ZP::CFileInfo&))
    {
        // The list archive is extracted, its list is loaded and changed, then saved and zipped
        // back in place. Later calls therefore start from the list as already changed.
        std::wstring zip = platform::text::Utf8ToWide(D() + "/server/Info/ServerFiles.zip");
        std::wstring work = dir.Join(L"work");
        ASSERT_EQ(ZP::ExtractZip(zip, work), ZP::kResultOk);
        std::wstring info = work + L"/_tmp/ServerFiles.info";
        ZP::vFileInfo list;
        ZP::sFileListSaveLoad header;
        header.list = &list;
        {
            ZP::CFile in;
            ASSERT_EQ(in.Open(info.c_str(), ZP::kModeRead, 0), ZP::kResultOk);
            ASSERT_EQ(ZP::CFileInfoUtil::LoadFileList(&in, &header), ZP::kResultOk);
        }
        // The change is applied to every record whose name is exactly this one.
        for (ZP::CFileInfo* r : list)
            if (r->Name() == name) change(*r);
        {
            ZP::CFile out;
            ASSERT_EQ(out.Open(info.c_str(), ZP::kModeCreate, 0), ZP::kResultOk);
            ASSERT_EQ(ZP::CFileInfoUtil::SaveFileList(&out, &header), ZP::kResultOk);
        }
        ASSERT_EQ(ZP::WriteZip(zip, {{"_tmp/ServerFiles.info", info}}), ZP::kResultOk);
        // The manifest's list would stand in for the changed one.
        testsupport::DropManifests(D() + "/server");
    }

    testsupport::TempDir dir;
    std::unique_ptr<testsupport::TestHttpServer> server;
};
} // namespace

TEST_F(PatchFixture, OneWriterAtATimePerGameFolder)
{
    std::string out;
    ASSERT_EQ(Patch(&out), 0) << out;
    const std::string pak = Client() + "/res.pak";
    {
        // Another run holds the folder: every writer and reader is turned away at once.
        ZP::CPakLock other;
        // Holding the lock in this process plays the part of another zpak run working in the
        // client folder.
        ASSERT_EQ(other.Acquire({platform::text::Utf8ToWide(Client())}, true, false), ZP::kResultOk);
        for (const std::string& command :
             {" patch " + server->Url("") + " " + Client() + " res.pak", " add " + pak + " " + D() + "/game",
              " rm " + pak + " Data/f0.bin", " compact " + pak, " ls " + pak, " verify " + pak})
        {
            std::string err;
            // Without --wait, each command, readers such as ls and verify included, exits 1 with
            // error 14107 instead of waiting.
            EXPECT_EQ(RunCommand(Zpak() + command, &out, &err), 1) << command;
            EXPECT_NE(err.find("error 14107"), std::string::npos) << command << "\n" << err;
        }
        // With --wait a writer runs once the holder lets go.
        int waited = -1;
        std::jthread patch([&] { waited = RunCommand(Zpak() + " rm " + pak + " Data/f0.bin --wait"); });
        // After 300 ms the waiting rm should be blocked on the lock, so waited must still be -1.
        // Release then lets it run, and join comes before the exit code is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(waited, -1) << "it waits";
        other.Release();
        patch.join();
        EXPECT_EQ(waited, 0);
    }

    // Two real writers at once into one pak: both wait their turn, no record is lost or damaged.
    for (const char* folder : {"s1", "s2"})
        for (int i = 0; i < 15; ++i)
            dir.WriteFile(
                platform::text::Utf8ToWide(std::string(folder) + "/" + folder + "_" + std::to_string(i)),
                testsupport::RandomBytes(100000, i + 100 * folder[1]));
    const std::string two = D() + "/two.pak";
    int first = -1;
    // Both adds target the same new pak with --wait, so one of them has to wait for the other.
    std::jthread writer([&] { first = RunCommand(Zpak() + " add " + two + " " + D() + "/s1 --wait"); });
    EXPECT_EQ(RunCommand(Zpak() + " add " + two + " " + D() + "/s2 --wait"), 0);
    writer.join();
    EXPECT_EQ(first, 0);
    ASSERT_EQ(RunCommand(Zpak() + " ls " + two, &out), 0);
    // The 30 records from the two adds, 15 each, plus one more line of output.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 31) << out;
    std::string err;
    EXPECT_EQ(RunCommand(Zpak() + " verify " + two, &out, &err), 0) << out << err;
}

TEST_F(PatchFixture, DamageFoundByVerificationIsFetchedAgain)
{
    std::string out;
    ASSERT_EQ(Patch(&out), 0) << out;
    const std::string pak = Client() + "/res.pak";

    // zpak verify names it and puts it on the repair list the next run reads.
    Spoil("Data/f2.bin");
    std::string err;
    // Verify exits 1 and prints the name, code 14071 and a message for the spoiled file. The next
    // patch then fetches exactly that one file.
    EXPECT_EQ(RunCommand(Zpak() + " verify " + pak, &out, &err), 1);
    EXPECT_EQ(out, "Data/f2.bin\t14071\t팩 안의 CRC 값이 정보와 다릅니다.\n");
    ASSERT_EQ(Patch(&out), 0) << out;
    EXPECT_NE(out.find("downloaded 1 files"), std::string::npos) << out;
    EXPECT_EQ(RunCommand(Zpak() + " verify " + pak, &out, &err), 0) << out << err;

    // patch --verify finds it without a list (a compressed file this time).
    Spoil("Data/f5.bin");
    // Spoiling does not change the client's list, so a plain patch sees nothing to fetch. Only
    // --verify finds the damage.
    ASSERT_EQ(Patch(&out), 0) << out;
    EXPECT_NE(out.find("downloaded 0 files"), std::string::npos) << "without --verify nobody looks\n" << out;
    ASSERT_EQ(Patch(&out, "--verify"), 0) << out;
    EXPECT_NE(out.find("downloaded 1 files"), std::string::npos) << out;
    EXPECT_EQ(RunCommand(Zpak() + " verify " + pak, &out, &err), 0) << out << err;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(Client() + "/_tmp/repair.info")))
        << "the list is used up";
}

TEST_F(PatchFixture, ServerDataThatCannotBeDecodedIsNotStored)
{
    struct
    {
        const char* what;
        void (*change)(ZP::CFileInfo&);
    } cases[] = {
        {"OrgSize 0xFFFFFFF0", [](ZP::CFileInfo& r) { r.base.OrgSize = 0xFFFFFFF0u; }},
        {"size 0", [](ZP::CFileInfo& r) { r.base.size = 0; }},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Each case patches into its own client folder. Because the server list is changed in
        // place, the second case's f3 record still carries the first case's OrgSize.
        ChangeServerRecord(L"Data/f3.bin", c.change);
        std::string client = D() + "/c" + std::to_string(n++), out, err;
        // Any nonzero exit counts, since the code for a record that cannot be decoded is not
        // pinned here.
        EXPECT_NE(Patch(&out, "", client), 0) << c.what << "\n" << out;
        ASSERT_EQ(RunCommand(Zpak() + " ls " + client + "/res.pak", &out, &err), 0) << c.what << err;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("Data/f3.bin\t", 0) == 0)
            {
                std::istringstream fields(line);
                std::string field;
                // The eighth tab field of f3's line must read 1. Afterwards verify must pass on
                // the whole pak.
                for (int i = 0; i < 8; ++i)
                    std::getline(fields, field, '\t');
                EXPECT_EQ(field, "1") << c.what << ": stored as a live file\n" << out;
            }
        EXPECT_EQ(RunCommand(Zpak() + " verify " + client + "/res.pak", &out, &err), 0)
            << c.what << out << err;
    }
}
