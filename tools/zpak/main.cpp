// zpak: command-line tool over the pak library.
#include "launcher/app/LauncherMessage.h"
#include "platform/process/CommandLine.h"
#include "tools/zpak/Commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
using zpak_cli::sCommandSpec;
using zpak_cli::sOptionSpec;
// Used as a maximum operand count, kAny leaves no upper bound (crc, rm, sign).
constexpr size_t kAny = sCommandSpec::kAny;
// --wait takes no value and is shared by the pak commands.
const sOptionSpec kWait{"--wait"};

// Each entry gives the name, usage text, minimum and maximum operand counts, option specs and
// handler. The third flag is set only on options whose usage shows them repeatable (--loose,
// --lzma, --url). Table order is the order the overview prints and FindCommand searches.
const sCommandSpec kCommands[] = {
    {"crc",
     "crc FILE...        CRC-32, signed byte sum and name of each file",
     1,
     kAny,
     {},
     zpak_cli::CmdCrc},
    {"hash", "hash NAME          the four name keys of a pak entry name", 1, 1, {}, zpak_cli::CmdHash},
    {"fetch",
     "fetch URL FILE     download URL to FILE, resuming a partial FILE",
     2,
     2,
     {},
     zpak_cli::CmdFetch},
    {"info", "info FILE.info     the header and records of a file list", 1, 1, {}, zpak_cli::CmdInfo},
    {"add",
     "add PAK FOLDER [--method none|zlib|lzma] [--wait]\n"
     "                     add every file below FOLDER to the pak set PAK",
     2,
     2,
     {{"--method", true}, kWait},
     zpak_cli::CmdAdd},
    {"ls",
     "ls PAK [--wait]    the records of a pak set (loose ones are files beside PAK)",
     1,
     1,
     {kWait},
     zpak_cli::CmdLs},
    {"extract",
     "extract PAK FOLDER [--wait]\n"
     "                     unpack a pak set into FOLDER, its loose files copied from beside PAK",
     2,
     2,
     {kWait},
     zpak_cli::CmdExtract},
    {"compact",
     "compact PAK [--wait]\n"
     "                     squeeze the free space out of a pak set",
     1,
     1,
     {kWait},
     zpak_cli::CmdCompact},
    {"rm",
     "rm PAK NAME... [--wait]\n"
     "                     delete records from a pak set",
     2,
     kAny,
     {kWait},
     zpak_cli::CmdRm},
    {"publish",
     "publish GAMEFOLDER SERVERROOT [--loose GLOB]... [--lzma GLOB]... [--sign KEYFILE] [--list-version N]\n"
     "        [--delta-versions K] [--keep-versions K] [--force] [--dry-run]\n"
     "                     write the patch server layout for a game folder; with --sign each\n"
     "                     file a launcher trusts gets its signature FILE.sig; options not given\n"
     "                     are those of the tree's last publish; --force publishes even when\n"
     "                     players would lose loose files or more than half of the game; every\n"
     "                     changed file gets deltas from the content of the tree's last K versions\n"
     "                     (default 3, 0: none), listed with a strong hash per file in\n"
     "                     Info/Manifest_<N>.vmf; --keep-versions K removes the data no manifest of\n"
     "                     the last K versions names; --dry-run writes nothing and prints what players\n"
     "                     on each of the last K versions (at least the current one) and a fresh\n"
     "                     install would download (files; bytes whole and with deltas) and lose,\n"
     "                     and what a publish would refuse without --force",
     2,
     2,
     {{"--loose", true, true},
      {"--lzma", true, true},
      {"--sign", true},
      {"--list-version", true},
      {"--delta-versions", true},
      {"--keep-versions", true},
      {"--force"},
      {"--dry-run"}},
     zpak_cli::CmdPublish},
    {"keygen",
     "keygen KEYFILE     a new signing key pair: the secret key in KEYFILE (mode 0600), the\n"
     "                     public key as one line in KEYFILE.pub",
     1,
     1,
     {},
     zpak_cli::CmdKeygen},
    {"sign",
     "sign KEYFILE [--root FOLDER] FILE...\n"
     "                     write FILE.sig for each FILE, signed under its path below FOLDER (the\n"
     "                     folder served as the URL root; default: the path as given)",
     2,
     kAny,
     {{"--root", true}},
     zpak_cli::CmdSign},
    {"patch",
     "patch URL GAMEFOLDER PAKNAME [--url URL]... [--verify] [--wait] [--connections N]\n"
     "                     [--limit-rate RATE] [--public-key FILE]\n"
     "                     bring a game folder in line with a patch server; N transfers at once\n"
     "                     (1-16, default 4); RATE in bytes per second over all of them, with an\n"
     "                     optional k, m or g suffix (1024-based); with --public-key every file\n"
     "                     must be signed by that key, as for a launcher that pins it",
     3,
     3,
     {{"--url", true, true},
      {"--verify"},
      kWait,
      {"--connections", true},
      {"--limit-rate", true},
      {"--public-key", true}},
     zpak_cli::CmdPatch},
    {"verify",
     "verify PAK [--game FOLDER] [--wait]\n"
     "                     read back every packed record, name the damaged ones and put them\n"
     "                     on the game folder's repair list (the pak's folder by default); a\n"
     "                     loose record's file must be in that folder, of the record's size",
     1,
     1,
     {{"--game", true}, kWait},
     zpak_cli::CmdVerify},
};

void PrintOverview(std::FILE* to)
{
    std::fputs("usage: zpak COMMAND [ARGS]\ncommands:\n", to);
    for (const sCommandSpec& c : kCommands)
        std::fprintf(to, "  zpak %s\n", c.usage);
    std::fputs("Options go before or after the operands; \"--\" ends them.\n"
               "zpak COMMAND --help (or -h) shows that command's usage.\n",
               to);
}

void PrintUsage(const sCommandSpec& command, std::FILE* to)
{
    std::fprintf(to, "usage: zpak %s\n", command.usage);
}

// Exact, case-sensitive lookup; nullptr for an unknown name.
const sCommandSpec* FindCommand(const char* name)
{
    for (const sCommandSpec& c : kCommands)
        if (std::strcmp(name, c.name) == 0) return &c;
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    platform::process::CUtf8Arguments utf8(argc, argv);
    // With no command, the overview goes to stderr and exit code 2, the usage-error code used
    // throughout main.
    if (argc < 2)
    {
        PrintOverview(stderr);
        return 2;
    }
    // The help forms are checked before command lookup, so "help", "-h" and "--help" are never
    // taken as command names.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0)
    {
        // "zpak help COMMAND" is "zpak COMMAND --help".
        if (argc < 3)
        {
            PrintOverview(stdout);
            return 0;
        }
        // "zpak help NAME" prints that command's usage to stdout with 0; any further arguments are
        // ignored.
        if (const sCommandSpec* command = FindCommand(argv[2]))
        {
            PrintUsage(*command, stdout);
            return 0;
        }
        // An unknown name after help is a usage error: message and overview on stderr, code 2.
        std::fprintf(stderr, "zpak: unknown command '%s'\n", argv[2]);
        PrintOverview(stderr);
        return 2;
    }
    const sCommandSpec* command = FindCommand(argv[1]);
    if (!command)
    {
        std::fprintf(stderr, "zpak: unknown command '%s'\n", argv[1]);
        PrintOverview(stderr);
        return 2;
    }
    // The command name is set before parsing, so it is in place for UsageError and for everything
    // the handler prints.
    zpak_cli::SetCommandName(command->name);
    zpak_cli::CCommandLine line;
    std::string error;
    // Only the arguments after the command name are parsed. Help prints the usage to stdout with
    // 0. Usage prints the parser's message and then the usage to stderr with 2. Run goes on to the
    // handler.
    switch (
        zpak_cli::ParseCommandLine(*command, std::vector<std::string>(argv + 2, argv + argc), line, error))
    {
    case zpak_cli::eParseResult::Help:
        PrintUsage(*command, stdout);
        return 0;
    case zpak_cli::eParseResult::Usage:
        zpak_cli::UsageError(error);
        PrintUsage(*command, stderr);
        return 2;
    case zpak_cli::eParseResult::Run:
        break;
    }
    // Downloads can end with the launcher's own codes (disk full), so its texts are the ones shown.
    CLauncherMessage messages;
    // messages lives on main's stack, so the provider must be restored before main returns; it is
    // installed only around the handler.
    ZP::SetMessageProvider(&messages);
    const int code = command->run(line);
    ZP::RestoreDefaultMessageProvider();
    // A handler returning 2 reports a usage error, so the usage follows its own message. Every
    // code, including 1 for success, becomes the process exit status unchanged.
    if (code == 2) PrintUsage(*command, stderr);
    return code;
}
