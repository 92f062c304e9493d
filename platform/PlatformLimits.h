#pragma once
// The platform layer's limits, each once with its reason (in the spirit of Lua's luaconf.h). The
// Linux and the Windows back ends read the same values here; a header that names a limit in its
// interface refers to the one below.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::limits
{

// ---- HTTP (net/, linux/net/, win32/net/) --------------------------------------------------------

// A request whose body brings no byte for this long ends with kInternetTimeout: a server that went
// quiet. Callers may set another (SetStall); this is the default.
inline constexpr int64_t kStallMs = 60'000;
// Longest wait for a connection and the answer's headers, by default.
inline constexpr int64_t kConnectMs = 30'000;
// Body bytes a request holds for its reader before its transfer waits: enough to keep the socket
// busy, small enough for many requests at once.
inline constexpr size_t kBufferedBodyBytes = size_t(1) << 20;
// A wait with a rate limit wakes this often to hand out the allowance smoothly.
inline constexpr int kRatePollMs = 5;
// A rate limit lets this many seconds of its rate arrive at once after a pause, no more.
inline constexpr double kRateBurstSeconds = 0.05;

// Parallel fetches: transfers at once are kept within these (one connection is the plain case; more
// than 16 only burdens the server).
inline constexpr int kMinConnections = 1;
inline constexpr int kMaxConnections = 16;
// Transfers at once by default: the network runs ahead of the consumer without crowding the server.
inline constexpr int kFetchConnections = 4;
// Bodies not taken yet plus the expected sizes of running transfers, by default.
inline constexpr size_t kFetchWindowBytes = size_t(32) << 20;
// Tries per URL by default; a cut transfer goes on with a range request.
inline constexpr int kFetchAttempts = 3;
// The stretch over which a fetch's floor rate is measured.
inline constexpr std::chrono::milliseconds kFloorWindow{60'000};

// libcurl (Linux): the largest receive buffer (fewer, larger socket reads matter on fast local
// links), and the redirects one request follows at most.
inline constexpr long kCurlReceiveBufferBytes = 512 * 1024;
inline constexpr long kCurlMaxRedirects = 5;
// libcurl (Linux): how often a reader's wait looks at the caller's cancel check.
inline constexpr int kCurlCancelPollMs = 50;
// libcurl (Linux): how often the fetcher's loop wakes without a rate limit.
inline constexpr int kCurlFetchPollMs = 50;
// libcurl (Linux): the longest single wait of a reader for its transfer.
inline constexpr int kCurlMaxPollMs = 1000;
// libcurl (Linux): the piece a reader's buffer grows by, and the pieces kept for reuse.
inline constexpr size_t kCurlChunkBytes = 256 * 1024;
inline constexpr size_t kCurlSpareChunks = 6;
// libcurl (Linux): a request closed with at most this much body still to come is taken to its end
// so that its connection stays alive.
inline constexpr int64_t kCurlDrainBytes = int64_t(1) << 20;
// libcurl (Linux): handle pairs kept for reuse, enough for every connection of a parallel run plus
// spares.
inline constexpr size_t kCurlPooledHandles = 24;
// WinINet (Windows): bytes asked of InternetReadFile at a time, and how often a wait looks at the
// cancel check.
inline constexpr size_t kWinInetReadBytes = 64 * 1024;
inline constexpr std::chrono::milliseconds kWinInetPoll{20};

// ---- files (fs/, linux/fs/, win32/fs/) ----------------------------------------------------------

// A file copy (the replacement of a running program's file) moves this much at a time.
inline constexpr size_t kFileCopyBytes = size_t(1) << 20;

// ---- locks (sync/, linux/sync/, win32/sync/) ----------------------------------------------------

// Longest wait for another process's lock on a folder: a writer that holds it longer is stuck.
inline constexpr std::chrono::milliseconds kLockWaitLimit = std::chrono::minutes(10);
// The pause between two tries of a held lock doubles up to this.
inline constexpr std::chrono::milliseconds kLockLongestPause{200};

} // namespace platform::limits
