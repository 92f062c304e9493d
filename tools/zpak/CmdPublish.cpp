// "publish": writes the patch server layout for a game folder, so that any static HTTP server can
// serve it. Older ".dat" files are kept: clients on older versions can still patch. A republish is
// judged against the list it replaces: it takes up the tree's last options, refuses to take loose
// files or most of the game from players without --force, and keeps every change visible to
// launchers that compare only size and minute. A dry run does all of it but write, and tells what
// the players of each recent version would fetch and lose.
#include "platform/fs/FileReplace.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/Printable.h"
#include "tools/zpak/Progress.h"
#include "tools/zpak/PublishDeltas.h"
#include "tools/zpak/PublishDryRun.h"
#include "tools/zpak/PublishFile.h"
#include "tools/zpak/PublishedTree.h"
#include "tools/zpak/ServedFile.h"
#include "tools/zpak/Signing.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/common/SystemDir.h"
#include "zpak/file/File.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/scan/LocalFile.h"
#include "zpak/sign/Signature.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>
#include <unordered_map>

namespace zpak_cli
{
namespace
{
// A private folder for what is made before it goes into the tree; removed with everything in it.
class CWorkFolder
{
public:
    bool Make()
    {
        std::wstring temp;
        ZP::CSystemDir::Get().GetFolder(ZP::CSystemDir::Temporary, temp);
        return platform::fs::CreatePrivateDirectory(ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(temp)),
                                                    L"zpak-publish-", m_path);
    }
    ~CWorkFolder()
    {
        if (!m_path.empty()) platform::fs::RemoveTree(m_path);
    }
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

// A file of the tree that a player may be reading takes its new content in one step.
int PutInTree(const std::wstring& made, const std::wstring& target)
{
    ZP::CreateParentFolders(target);
    if (platform::fs::ReplaceFileWithCopy(made, target) != platform::fs::eReplaceResult::Done)
        return PrintError(ZP::kErrorFileWrite, "replace", target), ZP::kErrorFileWrite;
    return 1;
}

// Names what a publish would take from players, on to (stderr for a refusal, stdout for a dry run).
void DescribeRemovals(const sRemovals& removals, std::FILE* to)
{
    constexpr size_t kShown = 20;
    auto list = [to](const char* what, const std::vector<std::wstring>& names)
    {
        for (size_t i = 0; i < names.size() && i < kShown; ++i)
            std::fprintf(to, "  %s %s\n", what, PrintableName(names[i]).c_str());
        if (names.size() > kShown) std::fprintf(to, "  ... and %zu more\n", names.size() - kShown);
    };
    if (!removals.loose.empty())
    {
        std::fprintf(to,
                     "%s: %zu loose file(s) would be removed from every player's game folder (gone from "
                     "the game, or no longer matched by --loose):\n",
                     CommandPrefix().c_str(), removals.loose.size());
        list("loose", removals.loose);
    }
    if (removals.gone.size() * 2 > removals.published)
    {
        std::fprintf(to, "%s: %zu of the %zu published files would be removed from every player:\n",
                     CommandPrefix().c_str(), removals.gone.size(), removals.published);
        list("removed", removals.gone);
    }
}

// A dry run tells what a publish would refuse (and goes on, as --force would); a publish refuses.
void SayDryRunRefusal(bool force)
{
    std::printf(force ? "%s: --force given: a publish goes ahead all the same\n"
                      : "%s: a publish refuses this without --force (error %d)\n",
                CommandPrefix().c_str(), ZP::kErrorPublishRemoves);
}

// One publish, step by step. Each step returns whether the run goes on; when it does not, m_exit
// holds the exit code. Everything that can refuse comes before the first byte is written, so a
// refused publish (and every dry run) leaves the tree as it was.
class CPublishRun
{
public:
    explicit CPublishRun(const CCommandLine& line) : m_line(line) {}

    int Run()
    {
        if (!ReadCommandLine() || !TakeUpTree() || !LoadKey() || !ChooseListVersion() || !ScanGame() ||
            !JudgeRemovals())
            return m_exit;
        // The history is read before this publish writes any ".dat": a file published again within
        // the same minute must not become its own base.
        CDeltaPublisher deltas(m_root, m_deltaVersions,
                               platform::text::WideToUtf8(ZP::GetFileNameWithExt(m_game)),
                               m_dryRun ? eDeltaOutput::SizesOnly : eDeltaOutput::Tree);
        if (!MakeFiles(deltas)) return m_exit;
        if (m_dryRun)
        {
            PrintDryRun(deltas, m_tree, m_list);
            return TellPrune(deltas) ? 0 : m_exit;
        }
        if (!WriteLists() || !WriteManifest(deltas) || !SignFiles() || !WriteOptions() ||
            !WriteVersionRecord() || !Prune())
            return m_exit;
        std::printf("published %zu files, list version %u%s, %zu deltas (%llu bytes)\n", m_list.Count(),
                    m_version.version, m_sign ? ", signed" : "", deltas.DeltaCount(),
                    static_cast<unsigned long long>(deltas.DeltaBytes()));
        return 0;
    }

private:
    bool Stop(int exitCode)
    {
        m_exit = exitCode;
        return false;
    }

    // What was asked; a number out of range is a usage error before anything is read.
    bool ReadCommandLine()
    {
        for (const std::string& glob : m_line.Values("--loose"))
            m_given.loose.push_back(platform::text::Utf8ToWide(glob));
        for (const std::string& glob : m_line.Values("--lzma"))
            m_given.lzma.push_back(platform::text::Utf8ToWide(glob));
        m_given.keyFile = m_line.Value("--sign").value_or("");
        m_force = m_line.Has("--force");
        m_dryRun = m_line.Has("--dry-run");
        m_game =
            ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(platform::text::Utf8ToWide(m_line.Operand(0))));
        m_root =
            ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(platform::text::Utf8ToWide(m_line.Operand(1))));
        for (auto [option, value, least] : {std::tuple{"--delta-versions", &m_deltaVersions, 0ul},
                                            std::tuple{"--keep-versions", &m_keepVersions, 1ul}})
        {
            const auto given = m_line.Value(option);
            if (!given) continue;
            char* end = nullptr;
            const unsigned long wanted = std::strtoul(given->c_str(), &end, 10);
            if (given->empty() || (*given)[0] < '0' || (*given)[0] > '9' || *end != '\0' || wanted < least ||
                wanted > 100)
                return Stop(UsageError(std::string(option) + " " + *given + ": not a number of versions (" +
                                       std::to_string(least) + " to 100)"));
            *value = static_cast<uint32_t>(wanted);
        }
        return true;
    }

    // The tree as players see it now: the list a publish replaces and the options that made it,
    // which stand for those not given anew.
    bool TakeUpTree()
    {
        if (ReadPublishedTree(m_root, m_tree) != ZP::kResultOk && !m_force)
        {
            if (!m_dryRun)
            {
                std::fprintf(stderr,
                             "%s: the tree's current list cannot be read, so what players would lose cannot "
                             "be told; give --force to publish all the same\n",
                             CommandPrefix().c_str());
                return Stop(1);
            }
            std::printf("%s: the tree's current list cannot be read, so what players would lose cannot be "
                        "told; a publish refuses this without --force\n",
                        CommandPrefix().c_str());
        }
        if (!m_tree.hasList) m_tree.list.Clear();
        m_options = m_tree.options;
        if (!m_given.loose.empty()) m_options.loose = m_given.loose;
        if (!m_given.lzma.empty()) m_options.lzma = m_given.lzma;
        if (!m_given.keyFile.empty()) m_options.keyFile = m_given.keyFile;
        // Said aloud: an operator who forgot an option sees what stood in for it.
        auto remembered = [](const char* option, const std::vector<std::wstring>& globs)
        {
            for (const std::wstring& glob : globs)
                std::printf("from the last publish: %s %s\n", option, PrintableName(glob).c_str());
        };
        if (m_given.loose.empty()) remembered("--loose", m_options.loose);
        if (m_given.lzma.empty()) remembered("--lzma", m_options.lzma);
        if (m_given.keyFile.empty() && !m_options.keyFile.empty())
            std::printf("from the last publish: --sign %s\n", m_options.keyFile.c_str());
        return true;
    }

    // The key is read first: a publish that cannot sign writes nothing.
    bool LoadKey()
    {
        m_sign = !m_options.keyFile.empty();
        if (m_sign && LoadSecretKeyFile(m_options.keyFile, m_key) != ZP::kResultOk) return Stop(1);
        return true;
    }

    // Decided before anything is written: a refused version leaves the tree as it was.
    bool ChooseListVersion()
    {
        m_version = {NextListVersion(m_tree.hasVersion ? m_tree.version.version : 0,
                                     m_line.Value("--list-version").value_or("")),
                     ZP::DefaultListArchivePath()};
        return m_version.version != 0 || Stop(1);
    }

    // A cut name would be listed under one name and stored as a ".dat" under another: every client
    // patch would fail. Nothing is published while one is too long.
    bool ScanGame()
    {
        if (!m_scan.Scan(m_game, true, true, nullptr, true))
            return Stop(PrintError(ZP::kErrorFileSearch, "scan", m_game));
        int tooLong = 0;
        for (const std::wstring& name : m_scan.Paths())
            if (!ZP::CFileInfo::FitsName(name))
            {
                PrintError(ZP::kErrorNameTooLong, "list", name);
                ++tooLong;
            }
        if (tooLong) return Stop(PrintError(ZP::kErrorNameTooLong, "publish", m_game));
        return true;
    }

    // What the new list would take from the players of the current one.
    bool JudgeRemovals()
    {
        m_entries.reserve(m_scan.Count());
        for (const std::wstring& name : m_scan.Paths())
            m_entries.push_back({name, MatchesAny(m_options.loose, name)});
        const sRemovals removals = FindRemovals(m_tree.list, m_entries);
        if (!removals.NeedsForce()) return true;
        if (m_dryRun)
        {
            DescribeRemovals(removals, stdout);
            SayDryRunRefusal(m_force);
            return true;
        }
        if (m_force) return true;
        DescribeRemovals(removals, stderr);
        std::fprintf(stderr, "%s: nothing was written; give --force to publish all the same\n",
                     CommandPrefix().c_str());
        return Stop(PrintError(ZP::kErrorPublishRemoves));
    }

    // The records of the new list, with every file served as players fetch it and its deltas
    // (written unless this is a dry run).
    bool MakeFiles(CDeltaPublisher& deltas)
    {
        std::unordered_map<std::wstring, const ZP::CFileInfo*> current;
        for (const ZP::CFileInfo* r : m_tree.list)
            if (r && r->base.Loc != ZP::kLocNoList && r->base.deleted == 0) current.emplace(r->Name(), r);
        std::vector<std::string> moved;
        uint64_t total = 0, done = 0;
        for (uint64_t s : m_scan.Sizes())
            total += s;
        CProgressLine progress;
        for (size_t i = 0; i < m_scan.Count(); ++i)
        {
            const std::wstring& name = m_scan.Paths()[i];
            const std::wstring source = ZP::JoinPath(m_game, name);
            if (m_scan.Sizes()[i] > 0xFFFFFFFFULL)
                return Stop(PrintError(ZP::kErrorFileSize, "read", source));
            std::string plain;
            if (!ZP::ReadWholeFile(source, plain))
                return Stop(PrintError(ZP::kErrorFileRead, "read", source));
            auto* record = new ZP::CFileInfo;
            m_list.Add(record);
            record->SetName(name);
            record->base.NameLen = static_cast<uint32_t>(name.size() + 1);
            record->base.Loc = m_entries[i].loose ? ZP::kLocLoose : ZP::kLocPak;
            record->base.zip = record->base.Loc == ZP::kLocPak && MatchesAny(m_options.lzma, name)
                                   ? ZP::kZipLzma
                                   : ZP::kZipNone;
            record->base.OrgSize = static_cast<uint32_t>(plain.size());
            record->base.FileTime = static_cast<uint32_t>(m_scan.LastWriteTimes()[i]);
            record->FillDateTimeIfEmpty();
            std::string transport;
            if (!TransportForm(plain, *record, transport))
                return Stop(PrintError(ZP::kErrorCompress, "compress", source));
            auto was = current.find(name);
            if (SettleFileTime(*record, was == current.end() ? nullptr : was->second))
                moved.push_back(
                    ZP::FormatNarrow(1023,
                                     "%s: changed without leaving the minute of the last publish; its "
                                     "time moves to %08u %06u, so that every launcher fetches it",
                                     PrintableName(name).c_str(), record->base.Date, record->base.Time));
            const std::wstring served = ZP::DataFilePath(name, record->base.Date, record->base.Time);
            if (!m_dryRun && PutServedFile(m_root + L"/" + served, transport) != ZP::kResultOk)
                return Stop(1);
            if (deltas.AddFile(*record, plain, record->base.size) != ZP::kResultOk) return Stop(1);
            m_signedPaths.push_back(served);
            done += plain.size();
            progress.Update(done, total);
        }
        progress.Finish();
        for (const std::string& line : moved)
            std::printf("%s\n", line.c_str());
        return true;
    }

    // The list is made in a private folder and goes into the tree whole.
    bool WriteLists()
    {
        if (!m_work.Make()) return Stop(PrintError(ZP::kErrorFileCreate, "create", L"zpak-publish-"));
        const std::wstring listFile = m_work.Path() + L"/list.info";
        {
            ZP::CFile out;
            int r = out.Open(listFile.c_str(), ZP::kModeCreate, 0);
            if (r != ZP::kResultOk) return Stop(PrintError(r, "create", listFile));
            ZP::sFileListSaveLoad header;
            header.list = &m_list;
            if ((r = ZP::CFileInfoUtil::SaveFileList(&out, &header)) != ZP::kResultOk)
                return Stop(PrintError(r, "write", listFile));
        }
        std::vector<std::pair<std::wstring, std::wstring>> archives = {
            {ZP::DefaultListArchivePath(), ZP::DefaultListTitle()}};
        if (m_sign)
        {
            // A signed list lives under a name of its version: its signature covers the name, so the
            // list of an older publish cannot stand in for the one the signed version record names.
            // The list inside is named after the archive, as clients look for it.
            m_version.listPath = ZP::SignedListArchivePath(m_version.version);
            archives.emplace_back(m_version.listPath, ZP::SignedListTitle(m_version.version));
        }
        for (const auto& [path, title] : archives)
        {
            const std::wstring made = m_work.Path() + L"/" + ZP::GetFileNameWithExt(path);
            const std::string entry = platform::text::WideToUtf8(ZP::ListEntryInArchive(title));
            if (int r = ZP::WriteZip(made, {{entry, listFile}}); r != ZP::kResultOk)
                return Stop(PrintError(r, "write", made));
            if (PutInTree(made, m_root + L"/" + path) != ZP::kResultOk) return Stop(1);
        }
        if (!ZP::ReadWholeFile(listFile, m_listBytes))
            return Stop(PrintError(ZP::kErrorFileRead, "read", listFile));
        return true;
    }

    bool WriteManifest(CDeltaPublisher& deltas)
    {
        std::wstring manifestPath;
        if (deltas.WriteManifest(m_version.version, m_listBytes, manifestPath) != ZP::kResultOk)
            return Stop(1);
        m_signedPaths.push_back(manifestPath);
        return true;
    }

    bool SignFiles()
    {
        if (!m_sign) return true;
        m_signedPaths.push_back(m_version.listPath);
        for (const std::wstring& path : m_signedPaths)
            if (SignTreeFile(m_key, m_root, path) != ZP::kResultOk) return Stop(1);
        return true;
    }

    bool WriteOptions() { return WritePublishOptions(m_root, m_options) == ZP::kResultOk || Stop(1); }

    // The version record goes last: until it is in place, players patch from the previous list,
    // whose data is all still there.
    bool WriteVersionRecord()
    {
        const std::wstring versionFile = m_root + L"/" + ZP::VersionRecordPath();
        const std::wstring madeVersion = m_work.Path() + L"/version.ver";
        {
            ZP::CFile out;
            uint32_t written = 0;
            int r = out.Open(madeVersion.c_str(), ZP::kModeCreate, 0);
            if (r == ZP::kResultOk) r = ZP::CFileInfoUtil::WriteVersionRecord(&out, &m_version, &written);
            if (r != ZP::kResultOk) return Stop(PrintError(r, "write", madeVersion));
        }
        if (m_sign)
        {
            std::string bytes;
            if (!ZP::ReadWholeFile(madeVersion, bytes))
                return Stop(PrintError(ZP::kErrorFileRead, "read", madeVersion));
            const std::string signature =
                ZP::SignFileBytes(m_key, platform::text::WideToUtf8(ZP::VersionRecordPath()), bytes);
            const std::wstring sigPath = ZP::SignatureOf(versionFile);
            if (signature.empty()) return Stop(PrintError(ZP::kErrorEncrypt, "sign", sigPath));
            if (PutServedFile(sigPath, signature) != ZP::kResultOk) return Stop(1);
        }
        return PutInTree(madeVersion, versionFile) == ZP::kResultOk || Stop(1);
    }

    // After the version record: the data it names is in place before older data goes.
    bool Prune()
    {
        if (m_keepVersions == 0) return true;
        uint64_t files = 0, bytes = 0;
        if (PruneTree(m_root, m_keepVersions, files, bytes) != ZP::kResultOk) return Stop(1);
        std::printf("removed %llu files (%llu bytes) no manifest of the last %u versions names\n",
                    static_cast<unsigned long long>(files), static_cast<unsigned long long>(bytes),
                    m_keepVersions);
        return true;
    }

    // What Prune would remove after this publish, told by a dry run.
    bool TellPrune(const CDeltaPublisher& deltas)
    {
        if (m_keepVersions == 0) return true;
        std::set<std::wstring> pending;
        NameFilesOf(m_list, deltas.Entries(), pending);
        std::vector<sTreeFile> unneeded;
        if (FindUnneeded(m_root, m_keepVersions, &pending, unneeded) != ZP::kResultOk) return Stop(1);
        uint64_t bytes = 0;
        for (const sTreeFile& file : unneeded)
            bytes += file.size;
        std::printf(
            "--keep-versions %u would remove %zu files (%s bytes) no manifest of the last %u versions "
            "names\n",
            m_keepVersions, unneeded.size(), GroupedDigits(bytes).c_str(), m_keepVersions);
        return true;
    }

    const CCommandLine& m_line;
    int m_exit = 1;
    // Asked.
    std::wstring m_game, m_root;
    sPublishOptions m_given; // only what the command line gave anew
    bool m_force = false, m_dryRun = false;
    uint32_t m_deltaVersions = kDefaultDeltaVersions, m_keepVersions = 0;
    // Settled.
    sPublishedTree m_tree;
    sPublishOptions m_options;
    bool m_sign = false;
    ZP::sSecretKey m_key;
    ZP::sListVersion m_version;
    ZP::CLocalFile m_scan;
    std::vector<sNewEntry> m_entries;
    // Made.
    ZP::vFileInfo m_list;
    std::vector<std::wstring> m_signedPaths;
    CWorkFolder m_work;
    std::string m_listBytes;
};
} // namespace

int CmdPublish(const CCommandLine& line)
{
    return CPublishRun(line).Run();
}

} // namespace zpak_cli
