#pragma once
// The information records' and the HTTP downloaders' limits, each once with its reason (in the
// spirit of Lua's luaconf.h).
#include <cstddef>
#include <cstdint>

namespace info_limits
{

// Longest text a record property holds, in wide characters: the original's 256-character buffers,
// less the terminator. The script's texts are cut or refused at this length.
inline constexpr size_t kTextChars = 255;

// Launcher files whose digest the launcher information may name: more are refused.
inline constexpr size_t kMaxFileHashes = 16;

// After a failed open, the URL escaped is asked for once more only when it is shorter than this, as
// the original did.
inline constexpr size_t kEscapedUrlChars = 512;

// Block size of the direct copy of a download to a local file.
inline constexpr uint32_t kCopyBlock = 256 * 1024;

// The most a download into memory takes (14115 beyond): a server cannot fill the memory. The
// information files are small Lua chunks; the launcher's own files are programs.
inline constexpr uint32_t kInfoFileCeiling = 1u << 20;
inline constexpr uint32_t kProgramFileCeiling = 256u << 20;

} // namespace info_limits
