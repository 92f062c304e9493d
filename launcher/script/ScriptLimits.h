#pragma once
// What one script may use of the launcher. The scripts come from servers: none of them may hang the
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

} // namespace script_limits
