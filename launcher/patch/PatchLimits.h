#pragma once
// The patch downloader's limits, each once with its reason (in the spirit of Lua's luaconf.h). Its
// status and error lines are app_limits::kMessageChars long at most (launcher/app/AppLimits.h).
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace patch_limits
{

// A list archive (its size is stated nowhere signed) sent without end stops here with
// kErrorDownloadTooLarge: the largest lists are a few megabytes.
inline constexpr uint32_t kListArchiveCeiling = 64u << 20;

// Packed bodies larger than this are streamed by the one-by-one download instead of held in memory
// by the prefetch (and decoded by the writer as they stream to the disk).
inline constexpr uint32_t kLargestFetchedBytes = 64u << 20;
// Decoded bodies waiting for the writer and spare buffers together, at most (one body always fits):
// the writer needs only the next few files, and the fetch window holds the rest.
inline constexpr size_t kDecodedWindowBytes = size_t(8) << 20;
// Fetched bodies not yet decoded plus the expected sizes of running transfers, at most.
inline constexpr size_t kFetchWindowBytes = size_t(16) << 20;
// While the writer waits for a body the connections are still fetching, it looks at the bytes that
// came in this often: a large file must not freeze the player's figures until it is whole.
inline constexpr std::chrono::milliseconds kPrefetchWaitTick{200};

} // namespace patch_limits
