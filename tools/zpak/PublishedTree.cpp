#include "tools/zpak/PublishedTree.h"

#include "platform/fs/FileReplace.h"
#include "platform/text/TextCodec.h"
#include "tools/zpak/Commands.h"
#include "zpak/archive/ZipArchive.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/PathSafety.h"
#include "zpak/file/File.h"
#include "zpak/file/FileMemory.h"
#include "zpak/info/ServerLayout.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace zpak_cli
{
namespace
{
// A list of a few hundred thousand records; anything larger is not a list this tool wrote.
constexpr size_t kListCeiling = 512u << 20;

const char* const kLooseKey = "loose";
const char* const kLzmaKey = "lzma";
const char* const kSignKey = "sign";

int ReadVersion(const std::wstring& root, sPublishedTree& tree)
{
    const std::wstring path = root + L"/" + ZP::VersionRecordPath();
    if (!ZP::FileExists(path)) return 1;
    ZP::CFile file;
    uint32_t read = 0;
    int r = file.Open(path.c_str(), ZP::kModeRead, 0);
    if (r == ZP::kResultOk) r = ZP::CFileInfoUtil::ReadVersionRecord(&file, &tree.version, &read);
    if (r == ZP::kResultOk && read != ZP::kVersionRecordBytes) r = ZP::kErrorDataSize;
    if (r != ZP::kResultOk) return PrintError(r, "read", path), r;
    tree.hasVersion = true;
    return 1;
}

int ReadList(const std::wstring& root, sPublishedTree& tree)
{
    const std::wstring listPath = tree.hasVersion && !tree.version.listPath.empty()
                                      ? ZP::BackslashToSlash(tree.version.listPath)
                                      : ZP::DefaultListArchivePath();
    const std::wstring path = ZP::PathInside(root, listPath);
    if (path.empty())
        return PrintError(ZP::kErrorInvalidFileName, "read", listPath), ZP::kErrorInvalidFileName;
    if (!ZP::FileExists(path))
    {
        // A version record naming a list that is not there: what players have cannot be told.
        if (!tree.hasVersion) return 1;
        return PrintError(ZP::kErrorFileSearch, "read", path), ZP::kErrorFileSearch;
    }
    std::string bytes;
    int r = 1;
    if (ZP::IsListArchive(listPath))
        r = ZP::ReadZipEntry(path,
                             platform::text::WideToUtf8(ZP::ListEntryInArchive(ZP::GetFileTitle(listPath))),
                             kListCeiling, bytes);
    else if (!ZP::ReadWholeFile(path, bytes))
        r = ZP::kErrorFileRead;
    if (r == ZP::kResultOk)
    {
        ZP::CFileMemory file(std::move(bytes));
        ZP::sFileListSaveLoad header;
        header.list = &tree.list;
        r = ZP::CFileInfoUtil::LoadFileList(&file, &header);
    }
    if (r != ZP::kResultOk) return PrintError(r, "read", path), r;
    tree.hasList = true;
    return 1;
}

int ReadOptions(const std::wstring& root, sPublishedTree& tree)
{
    const std::wstring path = root + L"/" + ZP::PublishOptionsPath();
    if (!ZP::FileExists(path)) return 1;
    std::string text;
    if (!ZP::ReadWholeFile(path, text))
        return PrintError(ZP::kErrorFileRead, "read", path), ZP::kErrorFileRead;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
        const std::string key = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        // Keys of a later version are passed over: the file stays readable both ways.
        if (key == kLooseKey)
            tree.options.loose.push_back(platform::text::Utf8ToWide(value));
        else if (key == kLzmaKey)
            tree.options.lzma.push_back(platform::text::Utf8ToWide(value));
        else if (key == kSignKey)
            tree.options.keyFile = value;
    }
    tree.hasOptions = true;
    return 1;
}
} // namespace

int ReadPublishedTree(const std::wstring& root, sPublishedTree& tree)
{
    int r = ReadVersion(root, tree);
    if (r == ZP::kResultOk) r = ReadList(root, tree);
    if (r == ZP::kResultOk) r = ReadOptions(root, tree);
    return r;
}

int WritePublishOptions(const std::wstring& root, const sPublishOptions& options)
{
    std::string text = "# The options of this tree's last \"zpak publish\"; the next one uses them unless "
                       "given anew.\n";
    for (const std::wstring& glob : options.loose)
        text += std::string(kLooseKey) + " " + platform::text::WideToUtf8(glob) + "\n";
    for (const std::wstring& glob : options.lzma)
        text += std::string(kLzmaKey) + " " + platform::text::WideToUtf8(glob) + "\n";
    if (!options.keyFile.empty()) text += std::string(kSignKey) + " " + options.keyFile + "\n";
    const std::wstring path = root + L"/" + ZP::PublishOptionsPath();
    ZP::CreateParentFolders(path);
    if (platform::fs::ReplaceFileContents(path, text.data(), text.size()) !=
        platform::fs::eReplaceResult::Done)
        return PrintError(ZP::kErrorFileWrite, "write", path), ZP::kErrorFileWrite;
    return 1;
}

sRemovals FindRemovals(const ZP::vFileInfo& current, const std::vector<sNewEntry>& next)
{
    std::unordered_map<std::wstring, bool> looseByName;
    looseByName.reserve(next.size());
    for (const sNewEntry& e : next)
        looseByName.emplace(e.name, e.loose);
    sRemovals removals;
    for (const ZP::CFileInfo* r : current)
    {
        if (!r || r->base.Loc == ZP::kLocNoList || r->base.deleted != 0) continue;
        ++removals.published;
        auto found = looseByName.find(r->Name());
        if (found == looseByName.end()) removals.gone.push_back(r->Name());
        if (r->base.Loc == ZP::kLocLoose && (found == looseByName.end() || !found->second))
            removals.loose.push_back(r->Name());
    }
    return removals;
}

bool SettleFileTime(ZP::CFileInfo& record, const ZP::CFileInfo* current)
{
    // Without check values on both sides a change cannot be told from a touch: the file's own time
    // stands.
    if (!current || !current->HasCrc() || !record.HasCrc()) return false;
    const ZP::sFileInfoBase& was = current->base;
    ZP::sFileInfoBase& now = record.base;
    const bool sameContent =
        was.OrgSize == now.OrgSize && was.OrgCrc == now.OrgCrc && was.Loc == now.Loc && was.zip == now.zip;
    if (sameContent)
    {
        // A file only touched (a fresh checkout, a build that rewrote it unchanged) keeps its record:
        // no player fetches it again, and its data file stays where the current list points.
        now.FileTime = was.FileTime;
        now.Date = was.Date;
        now.Time = was.Time;
        return false;
    }
    if (now.FileTime > was.FileTime && !ZP::SameMinute(now.FileTime, was.FileTime)) return false;
    // Past the current record's minute, a changed file also gets a data file of its own: the one
    // the current list names is never overwritten under players patching from it.
    now.FileTime = was.FileTime + 60;
    now.Date = now.Time = 0;
    record.FillDateTimeIfEmpty();
    return true;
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

} // namespace zpak_cli
