#pragma once
// The web launch control's limits, each once with its reason (in the spirit of Lua's luaconf.h).
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace control::limits
{

// Native messages: requests larger than this are refused (the portal's requests are a few hundred
// bytes); browsers accept answers of at most 1 MiB.
inline constexpr uint32_t kMaxRequestBytes = 64 * 1024;
inline constexpr uint32_t kMaxAnswerBytes = 1024 * 1024;
// JSON nesting deeper than this is refused: the portal's requests are flat.
inline constexpr int kMaxJsonDepth = 16;
// Names passed to GetInfo, GetSystemInfo and ProcessCheck are at most this long.
inline constexpr size_t kMaxNameChars = 256;

// The launcher reads its hand-off into a 256-character property (terminator included).
inline constexpr size_t kMaxHandOffChars = 255;
// Within this window one hand-off starts the launcher once, and all calls together reach the start
// at most kMaxStartsPerWindow times: whatever drives the page cannot start launchers in a loop.
inline constexpr std::chrono::seconds kStartWindow{10};
inline constexpr size_t kMaxStartsPerWindow = 3;
// The start failure text is formatted into a buffer of this many characters.
inline constexpr size_t kStartFailureChars = 260;

// The portal's reader keeps each system fact in a fixed field of this many characters, terminator
// included.
inline constexpr size_t kProcessorField = 200;
inline constexpr size_t kMemoryField = 100;
inline constexpr size_t kApiVersionField = 100;
inline constexpr size_t kSystemField = 300;
inline constexpr size_t kDescriptionField = 200;
inline constexpr size_t kDisplayMemoryField = 100;
inline constexpr size_t kDisplayModeField = 100;
inline constexpr size_t kMountPointField = 64;

} // namespace control::limits
