// "publish": writes the patch server layout for a game folder, so that any static HTTP server can
// serve it. Older ".dat" files are kept: clients on older versions can still patch.
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "tools/zpak/Printable.h"
#include "tools/zpak/Progress.h"
#include "tools/zpak/PublishDeltas.h"
#include "tools/zpak/Signing.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/codec/ZipMgr.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Format.h"
#include "zpak/crc/Crc32.h"
#include "zpak/file/File.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/message/PatchSystemMessage.h"
#include "zpak/scan/LocalFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace zpak_cli
{
namespace
{
// "*" matches any run of characters (also across "/"), case ignored.
bool Matches(const std::wstring& pattern, const std::wstring& text)
{
    size_t p = 0, t = 0, star = std::wstring::npos, mark = 0;
    while (t < text.size())
    {
        if (p < pattern.size() && pattern[p] == L'*')
            star = p++, mark = t;
        else if (p < pattern.size() &&
                 platform::text::ToUpper(pattern[p]) == platform::text::ToUpper(text[t]))
            ++p, ++t;
        else if (star != std::wstring::npos)
            p = star + 1, t = ++mark;
        else
            return false;
    }
    while (p < pattern.size() && pattern[p] == L'*')
        ++p;
    return p == pattern.size();
}

bool MatchesAny(const std::vector<std::wstring>& patterns, const std::wstring& name)
{
    for (const auto& p : patterns)
        if (Matches(p, name)) return true;
    return false;
}

struct sBuffer
{
    char* data = nullptr;
    uint32_t size = 0;
    ~sBuffer() { ZP::FreeBuffer(data); }
};

// Fills the check values and returns the transport bytes of one file.
bool TransportForm(const std::string& plain, ZP::CFileInfo& record, std::string& out)
{
    ZP::CCrc32& crc = ZP::CCrc32::Get();
    int32_t sum = 0;
    record.base.OrgCrc = crc.Update(plain.data(), plain.size(), 0, &sum);
    record.base.OrgSum = static_cast<uint32_t>(sum);
    record.base.CrcSign = ZP::CRC_SIGN;
    const bool loose = record.base.Loc == ZP::kLocLoose;
    const bool large = plain.size() >= ZP::kLargeFileBytes;
    out.clear();
    if (!loose && record.base.zip == ZP::kZipLzma)
    {
        sBuffer packed;
        if (!ZP::Compress(ZP::kZipLzma, &packed.data, &packed.size, plain.data(),
                          static_cast<uint32_t>(plain.size())))
            return false;
        out.assign(packed.data, packed.size);
        record.base.unzipsize = static_cast<uint32_t>(plain.size());
    }
    else if (!loose && large)
        out = plain; // moved byte for byte, stored as it is
    else
    {
        sBuffer stream;
        if (!ZP::Compress(ZP::kZipZlib, &stream.data, &stream.size, plain.data(),
                          static_cast<uint32_t>(plain.size())))
            return false;
        if (loose && stream.size >= ZP::kLargeFileBytes)
            out = plain; // a large loose file travels raw
        else
        {
            out.assign(stream.data, stream.size);
            record.base.unzipsize = static_cast<uint32_t>(plain.size());
        }
    }
    sum = 0;
    record.base.ZipCrc = crc.Update(out.data(), out.size(), 0, &sum);
    record.base.ZipSum = static_cast<uint32_t>(sum);
    record.base.size = static_cast<uint32_t>(out.size());
    return true;
}

// The version record the tree holds now; 0 when it has none (a fresh tree).
uint32_t TreeListVersion(const std::wstring& versionFile)
{
    ZP::CFile previous;
    uint32_t read = 0;
    ZP::sListVersion old;
    if (previous.Open(versionFile.c_str(), ZP::kModeRead, 0) == 1 &&
        ZP::CFileInfoUtil::ReadVersionRecord(&previous, &old, &read) == 1 && read == ZP::kVersionRecordBytes)
        return old.version;
    return 0;
}

// A launcher with a key refuses a list older than the one it accepted last, so list versions must
// grow across trees too: a fresh tree (a new server, a rebuilt folder) may not start below the tree
// players patched from before. The publish time in seconds grows without any record of earlier
// trees; the tree's own version + 1 covers a clock that went back and two publishes in one second.
// An operator's explicit version must still be above the tree's. 0 when refused (a message said why).
uint32_t NextListVersion(uint32_t treeVersion, const std::string& requested)
{
    if (!requested.empty())
    {
        char* end = nullptr;
        const unsigned long long wanted = std::strtoull(requested.c_str(), &end, 10);
        if (requested[0] < '0' || requested[0] > '9' || *end != '\0' || wanted > 0xFFFFFFFFull ||
            wanted < ZP::kDefaultListVersion)
        {
            std::fprintf(stderr, "%s: --list-version %s: not a list version (%u to 4294967295)\n",
                         CommandPrefix().c_str(), requested.c_str(), ZP::kDefaultListVersion);
            return 0;
        }
        if (wanted <= treeVersion)
        {
            std::fprintf(stderr,
                         "%s: error %d: --list-version %llu is not above the tree's list version %u: players "
                         "who have the tree's list would refuse the new one\n",
                         CommandPrefix().c_str(), ZP::kErrorListRollback, wanted, treeVersion);
            return 0;
        }
        return static_cast<uint32_t>(wanted);
    }
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    uint64_t version = std::max<uint64_t>(ZP::kDefaultListVersion, now > 0 ? static_cast<uint64_t>(now) : 0);
    if (treeVersion >= version) version = uint64_t{treeVersion} + 1;
    if (version > 0xFFFFFFFFull)
    {
        std::fprintf(stderr, "%s: error %d: the tree's list version %u cannot grow any further\n",
                     CommandPrefix().c_str(), ZP::kErrorListRollback, treeVersion);
        return 0;
    }
    return static_cast<uint32_t>(version);
}
} // namespace

int CmdPublish(const CCommandLine& line)
{
    std::vector<std::wstring> loose, lzma;
    for (const std::string& glob : line.Values("--loose"))
        loose.push_back(platform::text::Utf8ToWide(glob));
    for (const std::string& glob : line.Values("--lzma"))
        lzma.push_back(platform::text::Utf8ToWide(glob));
    const std::string keyFile = line.Value("--sign").value_or("");
    const std::string listVersion = line.Value("--list-version").value_or("");
    // The key is read first: a publish that cannot sign writes nothing.
    const bool sign = !keyFile.empty();
    ZP::sSecretKey key;
    if (sign && LoadSecretKeyFile(keyFile, key) != ZP::kResultOk) return 1;
    std::vector<std::wstring> signedPaths;
    const std::wstring game =
        ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(platform::text::Utf8ToWide(line.Operand(0))));
    const std::wstring root =
        ZP::RemoveTrailingSeparator(ZP::BackslashToSlash(platform::text::Utf8ToWide(line.Operand(1))));
    // Decided before anything is written: a refused version leaves the tree as it was.
    const std::wstring versionFile = root + L"/" + ZP::VersionRecordPath();
    const uint32_t treeVersion = TreeListVersion(versionFile);
    ZP::sListVersion version{NextListVersion(treeVersion, listVersion), ZP::DefaultListArchivePath()};
    if (version.version == 0) return 1;
    uint32_t deltaVersions = kDefaultDeltaVersions, keepVersions = 0;
    for (auto [option, value, least] : {std::tuple{"--delta-versions", &deltaVersions, 0ul},
                                        std::tuple{"--keep-versions", &keepVersions, 1ul}})
    {
        const auto given = line.Value(option);
        if (!given) continue;
        char* end = nullptr;
        const unsigned long wanted = std::strtoul(given->c_str(), &end, 10);
        if (given->empty() || (*given)[0] < '0' || (*given)[0] > '9' || *end != '\0' || wanted < least ||
            wanted > 100)
            return UsageError(std::string(option) + " " + *given + ": not a number of versions (" +
                              std::to_string(least) + " to 100)");
        *value = static_cast<uint32_t>(wanted);
    }
    ZP::CLocalFile scan;
    if (!scan.Scan(game, true, true, nullptr, true)) return PrintError(ZP::kErrorFileSearch, "scan", game);

    // A cut name would be listed under one name and stored as a ".dat" under another: every client
    // patch would fail. Nothing is published while one is too long.
    int tooLong = 0;
    for (const std::wstring& name : scan.Paths())
        if (!ZP::CFileInfo::FitsName(name))
        {
            PrintError(ZP::kErrorNameTooLong, "list", name);
            ++tooLong;
        }
    if (tooLong) return PrintError(ZP::kErrorNameTooLong, "publish", game);

    // The history is read before this publish writes any ".dat": a file published again within the
    // same minute must not become its own base.
    CDeltaPublisher deltas(root, deltaVersions);
    ZP::vFileInfo list;
    uint64_t total = 0, done = 0;
    for (uint64_t s : scan.Sizes())
        total += s;
    CProgressLine progress;
    for (size_t i = 0; i < scan.Count(); ++i)
    {
        const std::wstring& name = scan.Paths()[i];
        const std::wstring source = ZP::JoinPath(game, name);
        if (scan.Sizes()[i] > 0xFFFFFFFFULL) return PrintError(ZP::kErrorFileSize, "read", source);
        std::string plain;
        if (!ZP::ReadWholeFile(source, plain)) return PrintError(ZP::kErrorFileRead, "read", source);
        auto* record = new ZP::CFileInfo;
        list.Add(record);
        record->SetName(name);
        record->base.NameLen = static_cast<uint32_t>(name.size() + 1);
        record->base.Loc = MatchesAny(loose, name) ? ZP::kLocLoose : ZP::kLocPak;
        record->base.zip =
            record->base.Loc == ZP::kLocPak && MatchesAny(lzma, name) ? ZP::kZipLzma : ZP::kZipNone;
        record->base.OrgSize = static_cast<uint32_t>(plain.size());
        record->base.FileTime = static_cast<uint32_t>(scan.LastWriteTimes()[i]);
        record->FillDateTimeIfEmpty();
        std::string transport;
        if (!TransportForm(plain, *record, transport))
            return PrintError(ZP::kErrorCompress, "compress", source);
        const std::wstring served = ZP::DataFilePath(name, record->base.Date, record->base.Time);
        std::wstring dat = root + L"/" + served;
        ZP::CreateParentFolders(dat);
        if (!ZP::WriteWholeFile(dat, transport)) return PrintError(ZP::kErrorFileWrite, "write", dat);
        if (deltas.AddFile(*record, plain, record->base.size) != ZP::kResultOk) return 1;
        signedPaths.push_back(served);
        done += plain.size();
        progress.Update(done, total);
    }
    progress.Finish();

    // The plain list is only the archives' source: it leaves the tree once they are written.
    const std::wstring listFile = root + L"/" + ZP::PlainListPath(ZP::DefaultListTitle());
    ZP::CreateParentFolders(listFile);
    {
        ZP::CFile out;
        int r = out.Open(listFile.c_str(), ZP::kModeCreate, 0);
        if (r != 1) return PrintError(r, "create", listFile);
        ZP::sFileListSaveLoad header;
        header.list = &list;
        if ((r = ZP::CFileInfoUtil::SaveFileList(&out, &header)) != 1)
            return PrintError(r, "write", listFile);
    }
    const std::string defaultEntry =
        platform::text::WideToUtf8(ZP::ListEntryInArchive(ZP::DefaultListTitle()));
    std::wstring archive = root + L"/" + ZP::DefaultListArchivePath();
    int r = ZP::WriteZip(archive, {{defaultEntry, listFile}});
    if (r == 1 && sign)
    {
        // A signed list lives under a name of its version: its signature covers the name, so the
        // list of an older publish cannot stand in for the one the signed version record names.
        // The list inside is named after the archive, as clients look for it.
        version.listPath = ZP::SignedListArchivePath(version.version);
        const std::string entry =
            platform::text::WideToUtf8(ZP::ListEntryInArchive(ZP::SignedListTitle(version.version)));
        archive = root + L"/" + version.listPath;
        r = ZP::WriteZip(archive, {{entry, listFile}});
        signedPaths.push_back(version.listPath);
    }
    std::string listBytes;
    if (r == 1 && !ZP::ReadWholeFile(listFile, listBytes)) r = ZP::kErrorFileRead;
    ZP::DeleteFile(listFile);
    if (r != 1) return PrintError(r, "write", archive);
    std::wstring manifestPath;
    if (deltas.WriteManifest(version.version, listBytes, manifestPath) != ZP::kResultOk) return 1;
    signedPaths.push_back(manifestPath);

    ZP::CreateParentFolders(versionFile);
    {
        ZP::CFile out;
        uint32_t written = 0;
        if ((r = out.Open(versionFile.c_str(), ZP::kModeCreate, 0)) != 1 ||
            (r = ZP::CFileInfoUtil::WriteVersionRecord(&out, &version, &written)) != 1)
            return PrintError(r, "write", versionFile);
    }
    if (sign)
    {
        signedPaths.push_back(ZP::VersionRecordPath());
        for (const std::wstring& path : signedPaths)
            if (SignTreeFile(key, root, path) != ZP::kResultOk) return 1;
    }
    // Last: the version record that names the new data is in place before older data goes.
    if (keepVersions > 0)
    {
        uint64_t files = 0, bytes = 0;
        if (PruneTree(root, keepVersions, files, bytes) != ZP::kResultOk) return 1;
        std::printf("removed %llu files (%llu bytes) no manifest of the last %u versions names\n",
                    static_cast<unsigned long long>(files), static_cast<unsigned long long>(bytes),
                    keepVersions);
    }
    std::printf("published %zu files, list version %u%s, %zu deltas (%llu bytes)\n", list.Count(),
                version.version, sign ? ", signed" : "", deltas.DeltaCount(),
                static_cast<unsigned long long>(deltas.DeltaBytes()));
    return 0;
}

} // namespace zpak_cli
