#pragma once
// What one script may use of the launcher, and the texts between the two, each limit once with its
// reason (in the spirit of Lua's luaconf.h). The scripts come from servers: none of them may hang the
// launcher or take its memory, whatever it holds.
#include <cstddef>
#include <cstdint>

namespace script_limits
{

// Most memory the Lua state may hold; a script that wants more gets "not enough memory".
inline constexpr size_t kMemory = 256u * 1024u * 1024u;

// VM instructions one entry from the launcher into the script may run: a chunk (GameInfo.dat,
// LauncherInfo.dat) or one call of a script function, with whatever it calls back into the script.
// About a second of plain loop; the scripts the launcher runs need a few thousand.
inline constexpr uint64_t kInstructionBudget = 100'000'000;

// The budget is counted in steps of this many instructions: an overrun is seen at most this late.
inline constexpr int kInstructionStep = 1000;

// A script can chain class tables through "__parent" itself, also into a circle: a lookup follows
// this many parents at most.
inline constexpr int kMaxParentDepth = 32;

// A script error or alert is formatted into this many bytes at most.
inline constexpr size_t kAlertTextBytes = 4096;

// Texts between the script and the launcher, cut at a character boundary, never written past: a
// path or name argument becomes a wide text of fewer characters than this (the original's buffers) ...
inline constexpr size_t kWideBufferChars = 256;
// ... a text result goes back in a buffer of this many bytes, terminator included ...
inline constexpr size_t kResultBufferBytes = 1024;
// ... and a text the script reads from the launcher program's slots (hand-off, client, root key) in
// one of this many bytes.
inline constexpr size_t kTextSlotBytes = 256;
// An expanded environment text handed back to the script has fewer characters than this.
inline constexpr size_t kEnvironmentChars = 1024;

// The script's file download (HTTP_DownloadFile) reads this much at a time: the original's block.
inline constexpr uint32_t kDownloadBlock = 500000;

} // namespace script_limits
