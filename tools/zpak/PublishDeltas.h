#pragma once
// What a publish adds beside the seed's layout: for every changed file the deltas from the content
// the tree's last versions held, and the signed manifest of the new version (its list, a strong
// hash per file, the deltas). Launchers that know nothing of manifests never look at either.
#include "zpak/info/FileInfoList.h"
#include "zpak/info/Manifest.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zpak_cli
{
// 3: a player who skipped up to two versions still patches by delta.
constexpr uint32_t kDefaultDeltaVersions = 3;

// Where the deltas go: a dry run makes every delta, so the sizes it reports are those a publish
// writes, and keeps only their sizes.
enum class eDeltaOutput
{
    Tree,
    SizesOnly,
};

// One of the tree's last versions as its players hold it.
struct sPastList
{
    uint32_t version = 0; // 0: the current list of a tree published before manifests
    const ZP::vFileInfo* list = nullptr;
};

class CDeltaPublisher
{
public:
    // Reads the lists of the tree's last `versions` published versions, newest first: from their
    // manifests, and the tree's current list when it has none (a tree published before manifests).
    // A version that cannot be read is left out (said on stderr); the publish goes on. The tree's
    // name (which signed players hold on to) is the one its manifests carry; a tree without any
    // takes freshTree, the published folder's name, so a tree published afresh from the same game
    // folder (a new server, a rebuilt tree) is the same tree to them.
    CDeltaPublisher(const std::wstring& root, uint32_t versions, const std::string& freshTree,
                    eDeltaOutput output = eDeltaOutput::Tree);
    ~CDeltaPublisher();

    // For one file of the new list and its content: the entry of the manifest, with the deltas
    // written under root (only sized for eDeltaOutput::SizesOnly) for every earlier content the
    // history holds. 1 or the failing code (a delta that cannot be written); a file without
    // history, or whose delta would not be clearly smaller than the file as served, gets no delta.
    int AddFile(const ZP::CFileInfo& record, const std::string& plain, uint32_t servedSize);

    // Writes the manifest of the new version under root. 1 or the failing code.
    int WriteManifest(uint32_t listVersion, const std::string& list, std::wstring& path);

    size_t DeltaCount() const { return m_deltaCount; }
    uint64_t DeltaBytes() const { return m_deltaBytes; }
    // The versions read, newest first, and the manifest entries of the files added so far.
    std::vector<sPastList> PastLists() const;
    const std::vector<ZP::sManifestEntry>& Entries() const { return m_entries; }

private:
    struct sPast;
    bool LoadPast(uint32_t version, const std::string& list);
    bool BaseContent(const ZP::CFileInfo& old, std::string& plain) const;

    std::wstring m_root;
    eDeltaOutput m_output;
    std::string m_tree;
    std::vector<sPast*> m_past;
    std::vector<ZP::sManifestEntry> m_entries;
    size_t m_deltaCount = 0;
    uint64_t m_deltaBytes = 0;
};
// A file below a served tree: its path below root ("/" between names) and its size.
struct sTreeFile
{
    std::wstring path;
    uint64_t size = 0;
};

// The names of the files a version serves: its data files and its deltas.
void NameFilesOf(const ZP::vFileInfo& list, const std::vector<ZP::sManifestEntry>& entries,
                 std::set<std::wstring>& names);

// Every file of root's "Datas/" and "Deltas/" (and its ".sig") that none of the tree's newest
// `versions` manifests names: data no player on those versions fetches and no later publish takes
// as a base; older manifests too. pending: the files of a version not yet in the tree (a dry run's),
// which then counts as the newest. A tree without a manifest and nothing pending keeps everything.
// 1, or 14123 when a manifest it needs cannot be read (nothing is unneeded then; said on stderr).
int FindUnneeded(const std::wstring& root, uint32_t versions, const std::set<std::wstring>* pending,
                 std::vector<sTreeFile>& unneeded);

// Removes what FindUnneeded names, with the new version's manifest already in the tree. Nothing
// else in the tree is touched. 1 or the code of a file it could not remove (printed).
int PruneTree(const std::wstring& root, uint32_t versions, uint64_t& removedFiles, uint64_t& removedBytes);
} // namespace zpak_cli
