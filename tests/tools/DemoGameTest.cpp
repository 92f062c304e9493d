// demo-game: records how it was started, checks the pak sets beside it and says what it found.
#include "platform/process/Process.h"
#include "platform/text/TextCodec.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(DemoGame, RecordsItsStartAndChecksThePakSetBesideIt)
{
    // The game folder's name holds a space, so every path in the shell commands below is wrapped
    // in single quotes.
    testsupport::TempDir dir;
    fs::path game = fs::path(dir.NativePath()) / "game folder";
    fs::create_directories(game / "src" / "Data");
    std::ofstream(game / "src" / "Data" / "a.txt") << "alpha";
    std::ofstream(game / "src" / "b.bin") << std::string(5000, 'b');
    const std::string program = std::string("demo-game") + testsupport::ExeSuffix();
    // The program runs from this copy, so the pak set it checks and its record are the ones in the
    // game folder, not in the build output.
    fs::copy_file(testsupport::BinaryDir() + "/" + program, game / program);
    ASSERT_EQ(testsupport::RunCommand(testsupport::Zpak() + " add '" + (game / "res.pak").string() + "' '" +
                                      (game / "src").string() + "'"),
              0);
    // With VELMORA_DEMO_GAME_RECORD given nullptr, the record is expected as demo-game.record in
    // the program's folder.
    testsupport::ScopedEnv noRecordFile("VELMORA_DEMO_GAME_RECORD", nullptr);

    std::string out;
    // The command first changes to the temporary folder, so the working folder it records differs
    // from the program's own folder.
    const std::string run =
        "cd '" + dir.NativePath() + "' && '" + (game / program).string() + "' AuthKey-1 'two words'";
    EXPECT_EQ(testsupport::RunCommand(run, &out), 0) << out;
    // res.pak holds the two files a.txt and b.bin.
    EXPECT_NE(out.find("pak set res.pak: 2 file(s), 0 damaged"), std::string::npos) << out;
    std::ifstream record(game / "demo-game.record");
    std::string cwd, first, second;
    std::getline(record, cwd);
    std::getline(record, first);
    std::getline(record, second);
    // Lines may end in CR LF; the CR is dropped so that the comparisons below hold for either line
    // ending.
    for (std::string* line : {&cwd, &first, &second})
        if (!line->empty() && line->back() == '\r') line->pop_back();
    // Windows writes the folder with its own separator.
    std::replace(cwd.begin(), cwd.end(), '\\', '/');
    EXPECT_EQ(cwd, "cwd\t" + dir.NativePath());
    EXPECT_EQ(first, "arg\tAuthKey-1");
    EXPECT_EQ(second, "arg\ttwo words");

    // A pak cut short is not a healthy game.
    fs::resize_file(game / "res.pak", fs::file_size(game / "res.pak") / 2);
    // The same run, against the halved pak, must now exit 1.
    EXPECT_EQ(testsupport::RunCommand(run, &out), 1) << out;
}

// On Windows main() gets its arguments in the ANSI code page; Hangul must survive the start anyway.
TEST(DemoGame, ReceivesArgumentsInHangulAsTheyWereGiven)
{
    testsupport::TempDir dir;
    testsupport::ScopedEnv record("VELMORA_DEMO_GAME_RECORD", dir.NativePath() + "/start.record");
    platform::process::Process game;
    const std::wstring program =
        platform::text::Utf8ToWide(testsupport::BinaryDir() + "/demo-game" + testsupport::ExeSuffix());
    // The arguments carry Hangul, a vertical bar, a space and a backslash; Start must return 0.
    ASSERT_EQ(game.Start(program, {L"MemberNo=벨모라|", L"설치 폴더\\게임"}), 0);
    ASSERT_EQ(game.Wait(120000), platform::process::eWait::Ended);
    std::string text = dir.ReadFile(L"start.record");
    // Newlines on both sides make the search match a whole arg line and not part of a longer one.
    EXPECT_NE(text.find("\narg\tMemberNo=벨모라|\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\narg\t설치 폴더\\게임\n"), std::string::npos) << text;
}
