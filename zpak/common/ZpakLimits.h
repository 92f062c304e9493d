#pragma once
// The pak library's limits, each once with its reason (in the spirit of Lua's luaconf.h). Limits the
// platform layer sets for every HTTP transfer are its own (platform/PlatformLimits.h); the pak
// format's sizes and the pak writer's batches live with the format (zpak/pak/).
#include "platform/PlatformLimits.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace ZP::limits
{

// ---- texts --------------------------------------------------------------------------------------

// Longest formatted line: a log line (prefix and line end included), a status or error text, a
// report line. The original's 1024-character buffers, less the terminator.
inline constexpr size_t kLineChars = 1023;

// ---- the log (log/) -----------------------------------------------------------------------------

// A batch of log lines is written after this many lines or this long, whichever comes first: few
// writes during a patch run, and nothing older than a second is lost in a crash.
inline constexpr size_t kLogBatchLines = 128;
inline constexpr int kLogBatchMillis = 1000;

// ---- copies and transfers (file/, info/) --------------------------------------------------------

// A plain copy (a local file, a raw transfer, a list) moves this much at a time: the original's
// piece, small enough for a progress hook to move often.
inline constexpr uint32_t kCopyPiece = 100000;
// A decoded transfer reads this much at a time: what the HTTP reader buffers at most.
inline constexpr uint32_t kMemoryPiece = uint32_t(platform::limits::kBufferedBodyBytes);
// A plain copy with a CRC runs in pieces of this size: they stay in the cache between the read, the
// CRC and the write, far faster than one large chunk.
inline constexpr uint32_t kCachePiece = 1u << 20;
// Tries of one record's transfer (a failed one continues where the data stopped), as the parallel
// fetcher tries each URL.
inline constexpr int kTransferAttempts = platform::limits::kFetchAttempts;
// A record at least this large (stored or plain) is moved byte for byte (see IsSpecial).
inline constexpr uint32_t kLargeFileBytes = 20480000;

// Every transfer from a server (sTransferLimits holds them; tests shorten them): a read that brings
// no byte for this long ends the transfer (the HTTP reader's own limit) ...
inline constexpr std::chrono::milliseconds kStall{platform::limits::kStallMs};
// ... as does any stretch of kFloorWindow in which fewer than kFloorBytesPerSecond arrived on
// average, which catches a server that drips a byte now and then ...
inline constexpr uint32_t kFloorBytesPerSecond = 1024;
inline constexpr std::chrono::milliseconds kFloorWindow = platform::limits::kFloorWindow;
// ... and a small file (an information file, a signature, a version record) must arrive whole
// within this: at the floor rate a megabyte may take a quarter of an hour, and nothing moves.
inline constexpr std::chrono::milliseconds kSmallFileTime{120'000};
// A server that answered 5xx or dropped the connection is asked again this often before the next
// server is tried, after kRetryDelay and then twice as long each time.
inline constexpr int kServerRetries = 3;
inline constexpr std::chrono::milliseconds kRetryDelay{500};

// ---- transfer figures (common/TransferRate) ------------------------------------------------------

// The rate shown for a transfer is measured over the last stretch this long: long enough to smooth
// a connection's bursts, short enough that the time left follows a line that slowed down.
inline constexpr std::chrono::milliseconds kRateWindow{5000};
// Figures shown to a person change at most this often: faster would only flicker.
inline constexpr std::chrono::milliseconds kFiguresInterval{250};

// ---- CRC-32 (crc/) ------------------------------------------------------------------------------

// A file's CRC is computed over pieces of this size read from it.
inline constexpr size_t kCrcStreamChunk = 32768;
// The stop flag is polled once per block of this size of a CRC over memory.
inline constexpr size_t kCrcPollBlock = 65536;

// ---- decoding (codec/) --------------------------------------------------------------------------

// Inflate output per call: large enough that a piece from the network decodes in a few calls, small
// enough to stay in the cache.
inline constexpr uint32_t kInflateOutputBytes = 256 * 1024;

// ---- signatures (sign/) -------------------------------------------------------------------------

// The largest ".sig" file read; a signature line is 89 characters.
inline constexpr uint32_t kSignatureFileCeiling = 256;

// ---- repair (repair/) ---------------------------------------------------------------------------

// Longest repair-list line that is looked at, and longest name taken from one.
inline constexpr size_t kRepairLineBytes = 4096;
inline constexpr size_t kRepairWordChars = 256;
// Backup names "_N" tried for one second's stamp: enough for any plausible need; past it something
// else is wrong.
inline constexpr int kBackupNameAttempts = 10000;

} // namespace ZP::limits
