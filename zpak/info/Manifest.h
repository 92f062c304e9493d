#pragma once
// The signed manifest of one published version: the version's file list itself, and for every
// record of it the strong hash of the file's content and the deltas the tree holds for it. With a
// pinned key it is the one file whose signature a patch checks; everything else it fetches is
// checked against the manifest's hashes as it arrives. It is zstd-compressed with the list's record
// table in columns: a player pays about 60 bytes per file of the game for list and hashes together,
// half of them the 32-byte hash, and fetches no list archive beside it.
#include "zpak/sign/Signature.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZP
{
class CFileInfo;

// A delta the tree holds for a file: it turns the content a player's pak records with this size and
// CRC-32 into the file's current content, and is size bytes long on the server.
struct sManifestDelta
{
    uint32_t baseSize = 0;
    uint32_t baseCrc = 0;
    uint32_t size = 0;
    bool operator==(const sManifestDelta&) const = default;
};

struct sManifestEntry
{
    sContentHash hash;
    std::vector<sManifestDelta> deltas;
    bool operator==(const sManifestEntry&) const = default;
};

struct sManifest
{
    // The list version of the version record this manifest belongs to: an older one is refused by
    // the same rule as an older list.
    uint32_t listVersion = 0;
    // What the tree publishes (the pak set's name): a manifest of another game's tree, signed by
    // the same operator, is refused.
    std::string tree;
    // The plain list, byte for byte as the list file of this version holds it.
    std::string list;
    // One entry per record of the list, in the list's order.
    std::vector<sManifestEntry> entries;
    bool operator==(const sManifest&) const = default;
};

// 64 MiB: the largest manifest a player reads (a list of about a million files). The stated size is
// checked before anything is decompressed.
constexpr uint64_t kManifestLargest = 64ull << 20;

// The manifest's bytes as served. 1; 14120 when the encoder fails.
int WriteManifest(const sManifest& manifest, std::string& bytes);
// Reads bytes from a server. 1; 14119 for anything that is not a whole manifest of this format
// within kManifestLargest (nothing is handed out then).
int ReadManifest(std::string_view bytes, sManifest& manifest);

// Whether a player's copy of a file with this (new) record is ever rebuilt from a delta: only a
// packed record kept plain in the pak, within kDeltaLargestFile. LZMA records keep their coded bytes
// in the pak, which only the whole file gives; a loose file has no base in the pak set.
bool TakesDeltas(const CFileInfo& record);
} // namespace ZP
