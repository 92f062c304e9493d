#pragma once
// The launcher workflow's limits, each once with its reason (in the spirit of Lua's luaconf.h). Its
// messages are app_limits::kMessageChars long at most, its script texts info_limits::kTextChars, and
// its waits for started programs take kWaitRoundMs rounds (launcher/script/StartProcess.h).
#include <chrono>
#include <cstdint>

namespace workflow_limits
{

// Bytes read per block of the installer download: small, so that its progress moves often on a slow
// line.
inline constexpr uint32_t kInstallerBlock = 4096;

// A package program is looked at again this long after it ended, before its file is deleted.
inline constexpr std::chrono::milliseconds kPackageSettle{30};

} // namespace workflow_limits
