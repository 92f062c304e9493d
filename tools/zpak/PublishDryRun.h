#pragma once
// What a publish brings to the players of each of the tree's last versions, reckoned from the list
// and the deltas it would write: "zpak publish --dry-run" prints it and writes nothing.
#include "tools/zpak/PublishDeltas.h"
#include "tools/zpak/PublishedTree.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zpak_cli
{

// What the players who hold one list fetch and lose when they patch to the new one.
struct sUpdateFigures
{
    size_t files = 0;        // data files fetched
    uint64_t wholeBytes = 0; // those files' bytes as whole files
    uint64_t deltaBytes = 0; // the same with a delta wherever the player's copy is its base
    size_t byDelta = 0;      // files fetched as a delta
    size_t removed = 0;      // files of the held list that the new one no longer names
};

// held: the list the players patch from (empty: a fresh install); list: the new list and entries
// its manifest entries, in the list's order. A file is fetched when the player's record differs
// from the new one as a launcher compares them, and by delta when a delta's base is the player's
// packed copy and the launcher takes deltas for the file.
sUpdateFigures ReckonUpdate(const ZP::vFileInfo& held, const ZP::vFileInfo& list,
                            const std::vector<ZP::sManifestEntry>& entries);

// Prints, for a dry run, one line per version the delta publisher read (newest first; with none,
// the tree's current list), one for a fresh install, and what would be published:
//   players on version 5: 12 files to download, 3,456,789 bytes whole, 234,567 bytes with deltas
//   (3 by delta); 2 files removed
//   fresh install: 40 files to download, 9,876,543 bytes
//   dry run: 40 files, 3 deltas (12,345 bytes) would be published; nothing was written
void PrintDryRun(const CDeltaPublisher& deltas, const sPublishedTree& tree, const ZP::vFileInfo& list);

// "3,456,789": byte counts an operator reads at a glance.
std::string GroupedDigits(uint64_t value);

} // namespace zpak_cli
