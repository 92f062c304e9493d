#pragma once
// The player's (or the installer's) patch settings, kept beside the game's other values under its
// install key in the local-machine registry store:
//   PatchConnections  REG_DWORD  transfers at once, 1-16 (default 4)
//   PatchRateLimit    REG_DWORD  largest download rate in bytes per second over all transfers;
//                                0 or absent: no limit
// A value of another type or out of range is ignored (the default holds).
#include "platform/PlatformLimits.h"

#include <cstdint>
#include <string>

struct sPatchSettings
{
    int connections = platform::limits::kFetchConnections;
    int64_t rateLimit = 0;
};

inline constexpr wchar_t kValuePatchConnections[] = L"PatchConnections";
inline constexpr wchar_t kValuePatchRateLimit[] = L"PatchRateLimit";

// The settings under installKey (a path below the local-machine root); the defaults when the key or
// a value is missing.
sPatchSettings ReadPatchSettings(const std::wstring& installKey);
