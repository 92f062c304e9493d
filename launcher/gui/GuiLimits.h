#pragma once
// The launcher window's limits, each once with its reason (in the spirit of Lua's luaconf.h). Its
// messages are app_limits::kMessageChars long at most, and the script's texts it takes
// info_limits::kTextChars.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace gui_limits
{

// Longest path the folder picker hands back, in characters (a longer one is cut): the system's path
// length (MAX_PATH) less the terminator.
inline constexpr size_t kPathChars = 259;

// A game start this long after the window was made is refused: the portal's authentication has
// expired.
inline constexpr int64_t kAuthenticationSeconds = 3600;

// Pause before the finished state is shown, so the last progress update is seen first.
inline constexpr std::chrono::milliseconds kFinishPause{10};

// The size of an install dialog whose skin failed before it gave the dialog its background: large
// enough to be seen, so that the player can close it (Escape, or the window's close).
inline constexpr int kEmptyDialogWidth = 320;
inline constexpr int kEmptyDialogHeight = 120;

// Longest terms text the install dialog's terms box shows, in characters (a longer one is cut): terms
// of use run to some ten thousand characters; a page many times that long is no text a player reads,
// and the toolkits' text views grow slow on it.
inline constexpr size_t kTermsChars = 256 * 1024;

} // namespace gui_limits
