#pragma once
// Binary deltas between two versions of a file: a zstd frame compressed with the old content as its
// reference, so a small change costs bytes in proportion to the change, not to the file. Both sides
// hold the base and the result in memory; files above kDeltaLargestFile are always sent whole, which
// bounds a player's memory to twice that plus the codec's own buffers.
#include <cstdint>
#include <string>
#include <string_view>

namespace ZP
{
// 256 MiB: the largest file patched or published by delta. A player applying a delta holds its base
// and its result at once, so this keeps the peak near 512 MiB; larger files travel whole.
constexpr uint64_t kDeltaLargestFile = 256ull << 20;

struct sDeltaOptions
{
    // zstd level; the publisher makes a delta once for every player, so it spends time for bytes.
    int level = 19;
    // Worker threads of the encoder (0: the calling thread only).
    int workers = 0;
};

// The delta that turns base into target, into out. 1; 14121 when either side is above
// kDeltaLargestFile; 14120 when the encoder fails.
int MakeDelta(std::string_view base, std::string_view target, const sDeltaOptions& options, std::string& out);

// Applies delta to base; the result must be exactly targetSize bytes (stated by the manifest, so a
// hostile delta cannot make the player allocate more). 1; 14120 when the delta is damaged, made
// for another base or size, or states another size; 14121 when targetSize or the base is above
// kDeltaLargestFile.
int ApplyDelta(std::string_view base, std::string_view delta, uint64_t targetSize, std::string& out);
} // namespace ZP
