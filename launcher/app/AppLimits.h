#pragma once
// The launcher core's limits, each once with its reason (in the spirit of Lua's luaconf.h). The
// launcher's libraries above the core take the limits they share from here.
#include "zpak/common/ZpakLimits.h"

#include <chrono>
#include <cstddef>

namespace app_limits
{

// Longest message the launcher formats: a status or error line, a message box text, the text of a
// failed run. Each goes to the log too, whose line holds this many characters.
inline constexpr size_t kMessageChars = ZP::limits::kLineChars;

// A wait (before a retry, for a local file, for a lock) looks at the stop flag this often.
inline constexpr std::chrono::milliseconds kStopPoll{50};

// Longest restart setting (the launcher's name, folder or server), in characters.
inline constexpr size_t kSettingChars = 255;

// Another launcher is looked at this often, with this pause before each look, before it counts: a
// launcher that is just ending is not taken for one that runs.
inline constexpr int kRecheckCount = 10;
inline constexpr int kRecheckPauseMs = 100;

} // namespace app_limits
