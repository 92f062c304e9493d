/*
 * Lists the files below a folder into four parallel lists of path, attributes, last-write seconds
 * and size, with one index per file. Scan clears the lists and turns the root into a
 * slash-separated path without a trailing separator. It hands that path to Walk, which recurses
 * into subfolders and tests each folder, name and extension against the optional CRC-keyed
 * filters.
 */
#include "zpak/scan/LocalFile.h"

#include "platform/fs/FileSystem.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Stopper.h"
#include "zpak/crc/Crc32.h"

namespace ZP
{
namespace
{
// An exclude match always wins, so a key found in both sets is rejected; an empty include set
// admits every key that is not excluded.
bool Passes(const std::unordered_set<uint32_t>& include, const std::unordered_set<uint32_t>& exclude,
            uint32_t key)
{
    if (exclude.count(key)) return false;
    return include.empty() || include.count(key) > 0;
}
} // namespace

void CLocalFile::Reset()
{
    m_paths.clear();
    m_attributes.clear();
    m_times.clear();
    m_sizes.clear();
}

bool CLocalFile::Scan(const std::wstring& root, bool recurse, bool skipHidden, const sScanFilters* filters,
                      bool relative)
{
    Reset();
    std::wstring base = RemoveTrailingSeparator(BackslashToSlash(root.empty() ? DefaultFolder(L"") : root));
    // With relative, the shown prefix starts empty, so stored paths begin below the root;
    // otherwise they carry the root itself.
    return Walk(base, relative ? std::wstring() : base, recurse, skipHidden, filters);
}

bool CLocalFile::Walk(const std::wstring& folder, const std::wstring& prefix, bool recurse, bool skipHidden,
                      const sScanFilters* filters)
{
    std::vector<platform::fs::sDirEntry> entries;
    if (!platform::fs::ListDirectory(folder, entries)) return false;
    CCrc32& crc = CCrc32::Get();
    for (const platform::fs::sDirEntry& e : entries)
    {
        // Checked once per entry. A stop keeps the entries gathered so far in the lists, and the
        // false result passes up through every enclosing Walk.
        if (CStopper::IsStopRequested()) return false;
        if (skipHidden && (e.stat.attributes & platform::fs::kAttrHidden)) continue;
        std::wstring full = JoinPath(folder, e.name);
        std::wstring shown = JoinPath(prefix, e.name);
        if (e.stat.isDirectory)
        {
            // Links to folders are not entered: a scan stays inside its root.
            if (!recurse || e.stat.isSymlink) continue;
            if (filters && !Passes(filters->includeFolders, filters->excludeFolders, crc.HashString(e.name)))
                continue;
            if (!Walk(full, shown, recurse, skipHidden, filters)) return false;
            continue;
        }
        std::wstring extension = GetExtension(e.name);
        if (filters &&
            (!Passes(filters->includeNames, filters->excludeNames, crc.HashString(e.name)) ||
             !Passes(filters->includeExtensions, filters->excludeExtensions, crc.HashString(extension))))
            continue;
        m_paths.push_back(shown);
        m_attributes.push_back(e.stat.attributes);
        m_times.push_back(e.stat.lastWrite.seconds);
        m_sizes.push_back(e.stat.size);
    }
    return true;
}

} // namespace ZP
