/*
 * Runs the zpak command line as a child process and checks its output, exit codes and messages: 0
 * on success, 1 when an operation fails, 2 for a usage error. The crc and hash tests check printed
 * values against known sums. The info test builds a list file byte by byte. The remaining tests
 * cover help and usage text for every command, options in any position, and errors that name the
 * command, the step and the path before the code and its Korean text. Many checks pass stderr
 * through UnixLines so they hold with either line ending.
 */
#include "platform/text/TextCodec.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "zpak/archive/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

using testsupport::RunCommand;
using testsupport::Zpak;

TEST(ZpakCli, CrcPrintsCrcSumAndName)
{
    testsupport::TempDir dir;
    dir.WriteFile(L"digits.txt", "123456789");
    dir.WriteFile(L"ff01.bin", std::string("\xFF\x01", 2));
    dir.WriteFile(L"empty", "");
    std::string out, err;
    std::string d = dir.NativePath();
    ASSERT_EQ(RunCommand(Zpak() + " crc " + d + "/digits.txt " + d + "/ff01.bin " + d + "/empty", &out, &err),
              0)
        << err;
    // cbf43926 is the standard CRC-32 check value of "123456789", and an empty file gives
    // 00000000. The middle column fits a sum over signed bytes: the digits 49 through 57 add to
    // 477, and 0xFF read as -1 plus 1 gives 0.
    EXPECT_EQ(out, "cbf43926 477 " + d + "/digits.txt\n" + "a5fadf1b 0 " + d + "/ff01.bin\n" + "00000000 0 " +
                       d + "/empty\n");
    // A missing file exits 1 and its name appears on stderr.
    EXPECT_EQ(RunCommand(Zpak() + " crc " + d + "/missing", &out, &err), 1);
    EXPECT_NE(err.find("missing"), std::string::npos);
}

TEST(ZpakCli, HashPrintsTheFourNameKeys)
{
    std::string out;
    // The expected inputs are upper-case, so the name is upper-cased before each key is hashed.
    ASSERT_EQ(RunCommand(Zpak() + " hash a/b.TXT", &out), 0);
    // PathKey is the CRC-32 of "A/B.TXT"; the others of "B.TXT", ".TXT" and "A".
    testsupport::TempDir dir;
    dir.WriteFile(L"p", "A/B.TXT");
    dir.WriteFile(L"n", "B.TXT");
    dir.WriteFile(L"e", ".TXT");
    dir.WriteFile(L"d", "A");
    std::string crcs;
    std::string d = dir.NativePath();
    ASSERT_EQ(RunCommand(Zpak() + " crc " + d + "/p " + d + "/n " + d + "/e " + d + "/d", &crcs), 0);
    std::vector<std::string> lines;
    // Each crc line starts with the eight hex digits of the CRC, and only those are kept.
    for (size_t pos = 0; pos < crcs.size();)
    {
        size_t end = crcs.find('\n', pos);
        lines.push_back(crcs.substr(pos, 8));
        pos = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    // The four keys come out in the order path, name, extension, folder.
    EXPECT_EQ(out, "PathKey " + lines[0] + "\nNameKey " + lines[1] + "\nExtKey " + lines[2] + "\nDirKey " +
                       lines[3] + "\n");
}

TEST(ZpakCli, UsageErrorsExitWithTwo)
{
    std::string err;
    // No command, an unknown command, crc or hash with no operand, and hash with two operands are
    // each usage errors.
    for (const char* args : {"", " nosuch", " crc", " hash", " hash a b"})
    {
        EXPECT_EQ(RunCommand(Zpak() + args, nullptr, &err), 2) << args;
        EXPECT_NE(err.find("usage: zpak"), std::string::npos) << args;
    }
}

TEST(ZpakCli, InfoDumpsAListFile)
{
    // The list is built by hand; the four bytes after FILZ hold the record count, 1,
    // little-endian.
    testsupport::TempDir dir;
    // Header with no strings, one record, closing magic; written byte by byte.
    std::string list = "FILS" + std::string(16, '\0') + "FILZ" + std::string("\x01\0\0\0", 4);
    // The 108-byte record plus the 512-byte name after it make 620 bytes, the same record stride
    // as kRecord in the damage tests.
    std::string record(108, '\0');
    // put stores v little-endian at byte offset at, lowest byte first.
    auto put = [&record](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            record[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(8, 4096);        // FilePos
    put(12, 10);         // size
    put(16, 12);         // OrgSize
    put(36, 1700000000); // FileTime
    put(64, 1);          // Loc
    put(68, 0x00534946); // "FIS"
    put(76, 20231114);
    put(80, 221320);
    put(84, 0xABCDEF01); // OrgCrc
    put(92, 0x32435243); // "CRC2"
    // The name field holds two bytes per character, low byte first, so 'a', '/' and 'b' sit at
    // even offsets and the rest stays zero.
    std::string name(512, '\0');
    name[0] = 'a';
    name[2] = '/';
    name[4] = 'b';
    list += record + name + std::string("\x1c\0\0\0", 4) + "FILE";
    dir.WriteFile(L"l.info", list);
    std::string out, err;
    ASSERT_EQ(RunCommand(Zpak() + " info " + dir.NativePath() + "/l.info", &out, &err), 0) << err;
    // Fields left at zero print as 0 or 00000000, OrgCrc prints in lower-case hex, and CrcSign
    // prints as its four bytes of text.
    EXPECT_EQ(
        out, "len1 0\nlen2 0\nlen3 0\n"
             "Name\tLoc\tdeleted\tFilePos\tsize\tOrgSize\tzip\tenc\tunzipsize\tFileTime\tDate\tTime\tOrgCrc\t"
             "ZipCrc\tCrcSign\n"
             "a/b\t1\t0\t4096\t10\t12\t0\t0\t0\t1700000000\t20231114\t221320\tabcdef01\t00000000\tCRC2\n");
    dir.WriteFile(L"bad.info", "NOPE");
    // A four-byte file that is not a list fails with exit 1 and code 14004, and the message names
    // the path it read.
    EXPECT_EQ(RunCommand(Zpak() + " info " + dir.NativePath() + "/bad.info", &out, &err), 1);
    EXPECT_EQ(err, "zpak info: read " + dir.NativePath() +
                       "/bad.info: error 14004: 사용할 수 없는 데이터입니다.\n");
}

namespace
{
// Fourteen commands; both the overview and each command's own help must cover every one of them.
const char* const kCommands[] = {"crc",     "hash", "fetch",   "info",   "add",  "ls",    "extract",
                                 "compact", "rm",   "publish", "keygen", "sign", "patch", "verify"};
} // namespace

// Every command shows its usage on stdout with --help or -h (also "zpak help COMMAND") and exits 0;
// an unknown option is named, with the command's usage, and exits 2. "zpak --help" is the overview.
TEST(ZpakCli, EveryCommandShowsItsUsageAndNamesAnUnknownOption)
{
    const std::string zpak = Zpak();
    std::string out, err;
    // The overview must list each command on its own indented line, in the form "\n  zpak NAME ".
    ASSERT_EQ(testsupport::RunProgram(zpak, {"--help"}, &out, &err), 0);
    EXPECT_EQ(err, "");
    for (const char* command : kCommands)
        EXPECT_NE(out.find(std::string("\n  zpak ") + command + " "), std::string::npos) << command << "\n"
                                                                                         << out;
    for (const char* command : kCommands)
    {
        SCOPED_TRACE(command);
        const std::string usage = std::string("usage: zpak ") + command + " ";
        std::string helpOut;
        // There are four ways to ask for help, the last being -h after an operand and an unknown
        // option, which must still give help and not an error.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{command, "--help"}, std::vector<std::string>{command, "-h"},
              std::vector<std::string>{"help", command},
              std::vector<std::string>{command, "x", "--nosuch", "-h"}})
        {
            EXPECT_EQ(testsupport::RunProgram(zpak, args, &out, &err), 0) << args.back();
            // rfind at position 0 checks that the output starts with the usage line.
            EXPECT_EQ(out.rfind(usage, 0), 0u) << out;
            EXPECT_EQ(err, "");
            // The first text seen becomes the reference that every other way of asking must match.
            if (helpOut.empty()) helpOut = out;
            EXPECT_EQ(out, helpOut) << "every way asks for the same text";
        }
        for (const std::string& option : {std::string("--nosuch"), std::string("-q")})
        {
            EXPECT_EQ(testsupport::RunProgram(zpak, {command, option}, &out, &err), 2);
            EXPECT_EQ(out, "");
            // stderr is the unknown-option line followed by exactly the help text captured above,
            // while stdout stays empty.
            EXPECT_EQ(testsupport::UnixLines(err),
                      testsupport::UnixLines(std::string("zpak ") + command + ": unknown option " + option +
                                             "\n" + helpOut))
                << "named, then the command's usage";
        }
        // With --nosuch=1 only the option's name is reported, without its value.
        EXPECT_EQ(testsupport::RunProgram(zpak, {command, "--nosuch=1"}, &out, &err), 2);
        EXPECT_EQ(testsupport::UnixLines(err).rfind(
                      std::string("zpak ") + command + ": unknown option --nosuch\n", 0),
                  0u)
            << err;
    }
    // help with an unknown command is a usage error too.
    EXPECT_EQ(testsupport::RunProgram(zpak, {"help", "nosuch"}, &out, &err), 2);
    EXPECT_EQ(testsupport::UnixLines(err).rfind("zpak: unknown command 'nosuch'\n", 0), 0u) << err;
}

// What is wrong with a line is named before the usage: an option without its value, a flag given a
// value, an option given twice, too few or too many operands.
TEST(ZpakCli, AWrongLineIsNamed)
{
    // Each case pairs the arguments with the first line expected on stderr; the command's usage
    // must follow it directly.
    struct
    {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"publish", "a", "b", "--sign"}, "zpak publish: option --sign needs a value\n"},
        {{"ls", "a.pak", "--wait=yes"}, "zpak ls: option --wait takes no value\n"},
        {{"publish", "a", "b", "--sign", "k", "--sign=j"},
         "zpak publish: option --sign given more than once\n"},
        {{"publish", "a"}, "zpak publish: takes 2 operand(s), 1 given\n"},
        {{"rm", "a.pak"}, "zpak rm: takes at least 2 operand(s), 1 given\n"},
        {{"add", "a.pak", "src", "--method", "zip9"}, "zpak add: --method zip9: not none, zlib or lzma\n"},
        {{"patch", "u", "g", "p", "--connections", "99"},
         "zpak patch: --connections 99: not a number from 1 to 16\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.said);
        std::string out, err;
        EXPECT_EQ(testsupport::RunProgram(Zpak(), c.args, &out, &err), 2);
        // The message must open stderr, and "usage: zpak COMMAND " must follow it with nothing in
        // between.
        EXPECT_EQ(
            testsupport::UnixLines(err).rfind(std::string(c.said) + "usage: zpak " + c.args[0] + " ", 0), 0u)
            << err;
    }
}

// Options are taken before, between or after the operands, as "--name VALUE" or "--name=VALUE";
// "--" ends them, so an operand may start with "-".
TEST(ZpakCli, OptionsGoBeforeOrAfterTheOperands)
{
    testsupport::TempDir dir;
    const std::string d = dir.NativePath();
    dir.WriteFile(L"src/readme.txt", "hello");
    dir.WriteFile(L"src/Data/a.bin", testsupport::PatternBytes(50000, 3, 17));
    dir.WriteFile(L"-odd.bin", "odd");
    const std::string zpak = Zpak();
    std::string out, err;
    // The key and the tree published here are used only by the sign case.
    ASSERT_EQ(testsupport::RunProgram(zpak, {"keygen", d + "/k.key"}, &out, &err), 0) << err;
    ASSERT_EQ(testsupport::RunProgram(
                  zpak, {"publish", d + "/src", d + "/tree", "--list-version", "2000000000"}, &out, &err),
              0)
        << err;

    using Run = std::vector<std::string>;
    // Each case runs one command twice with its options placed differently and compares what
    // outcome returns for run 0 and run 1.
    struct
    {
        const char* what;
        Run before, after;
        // What each run leaves, to be the same.
        std::function<std::string(int run)> outcome;
    } cases[] = {
        {"add --method",
         {"add", "--method", "lzma", d + "/p0.pak", d + "/src"},
         {"add", d + "/p1.pak", d + "/src", "--method=lzma"},
         [&](int run)
         {
             // Run 0 lists p0.pak and run 1 lists p1.pak.
             std::string listing;
             EXPECT_EQ(
                 testsupport::RunProgram(zpak, {"ls", d + "/p" + std::to_string(run) + ".pak"}, &listing), 0);
             return listing;
         }},
        {"publish --loose --lzma --list-version",
         {"publish", "--loose", "readme.txt", "--lzma=Data/*", "--list-version", "2000000001", d + "/src",
          d + "/s0"},
         {"publish", d + "/src", "--lzma", "Data/*", d + "/s1", "--list-version=2000000001",
          "--loose=readme.txt"},
         [&](int run)
         {
             // The version record, the list's records as "zpak info" shows them, every data file.
             const std::string server = d + "/s" + std::to_string(run);
             // The version file is read as it stands; ServerFiles.zip is unpacked into list, and
             // its records are read back through zpak info.
             std::string tree = testsupport::ReadFileBytes(server + "/Version/FileInfoVersion.ver");
             EXPECT_EQ(ZP::ExtractZip(platform::text::Utf8ToWide(server + "/Info/ServerFiles.zip"),
                                      platform::text::Utf8ToWide(server + "/list")),
                       1);
             std::string records;
             EXPECT_EQ(
                 testsupport::RunProgram(zpak, {"info", server + "/list/_tmp/ServerFiles.info"}, &records),
                 0);
             tree += records;
             // A set orders the data paths, so the result does not depend on directory iteration
             // order. The paths are taken relative to each server folder so that s0 and s1 compare
             // equal.
             std::set<std::filesystem::path> data;
             for (const auto& e : std::filesystem::recursive_directory_iterator(server + "/Datas"))
                 if (e.is_regular_file()) data.insert(std::filesystem::relative(e.path(), server));
             for (const auto& path : data)
                 tree += path.generic_string() + "\n" +
                         testsupport::ReadFileBytes(std::filesystem::path(server) / path);
             return tree;
         }},
        {"sign --root",
         {"sign", "--root", d + "/tree", d + "/k.key", d + "/tree/Version/FileInfoVersion.ver"},
         {"sign", d + "/k.key", d + "/tree/Version/FileInfoVersion.ver", "--root", d + "/tree"},
         [&](int) { return testsupport::ReadFileBytes(d + "/tree/Version/FileInfoVersion.ver.sig"); }},
        {"verify --game --wait",
         {"verify", "--wait", "--game", d + "/src", d + "/p0.pak"},
         {"verify", d + "/p0.pak", "--game", d + "/src", "--wait"},
         [&](int) { return std::string(); }},
    };
    // Cases run in order: the verify case checks p0.pak, which only the add case creates.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string first, second;
        EXPECT_EQ(testsupport::RunProgram(zpak, c.before, &out, &err), 0) << err;
        first = c.outcome(0);
        EXPECT_EQ(testsupport::RunProgram(zpak, c.after, &out, &err), 0) << err;
        second = c.outcome(1);
        EXPECT_EQ(first, second);
    }

    // "--" ends the options: "-odd.bin" is a file then, and an unknown option before it.
    testsupport::RunOptions here;
    // Running in d lets the relative name -odd.bin resolve.
    here.folder = d;
    EXPECT_EQ(testsupport::RunProgram(zpak, {"crc", "--", "-odd.bin"}, &out, &err, here), 0) << err;
    EXPECT_NE(testsupport::UnixLines(out).find(" -odd.bin\n"), std::string::npos) << out;
    // Without --, the same word is taken as an unknown option.
    EXPECT_EQ(testsupport::RunProgram(zpak, {"crc", "-odd.bin"}, &out, &err, here), 2);
    EXPECT_EQ(testsupport::UnixLines(err).rfind("zpak crc: unknown option -odd.bin\n", 0), 0u) << err;
}

// An error names the command, what it was doing and to which path, before the code and its text.
TEST(ZpakCli, ErrorsNameTheOperationAndThePath)
{
    testsupport::TempDir dir;
    const std::string d = dir.NativePath();
    dir.WriteFile(L"bad.info", "NOPE");
    struct
    {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"publish", "nosuch", "out"}, "zpak publish: scan nosuch: error 14021: 파일 찾기에 실패했습니다.\n"},
        {{"ls", "missing.pak"}, "zpak ls: open missing.pak: error 14014: 파일 열기에 실패했습니다.\n"},
        {{"extract", "missing.pak", "out"},
         "zpak extract: open missing.pak: error 14014: 파일 열기에 실패했습니다.\n"},
        {{"info", "bad.info"}, "zpak info: read bad.info: error 14004: 사용할 수 없는 데이터입니다.\n"},
        {{"add", "new.pak", "nosuch"}, "zpak add: scan nosuch: error 14021: 파일 찾기에 실패했습니다.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args[0]);
        std::string out, err;
        testsupport::RunOptions here;
        here.folder = d;
        // Each run is made from d, so the operands are relative; every failure exits 1 and stderr
        // must match exactly.
        EXPECT_EQ(testsupport::RunProgram(Zpak(), c.args, &out, &err, here), 1);
        EXPECT_EQ(testsupport::UnixLines(err), c.said);
    }
}
