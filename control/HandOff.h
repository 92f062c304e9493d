#pragma once
// The only text the control hands to the launcher: the launcher's hand-off of key=value items,
// each ended by "|". Any web page can ask for a start, so nothing else is ever passed on: a
// refused text starts nothing and the reason goes back to the caller.
#include "control/ControlLimits.h"
#include "platform/net/AllowedHosts.h"

#include <string>
#include <string_view>
#include <vector>

namespace control
{

// The launcher reads its hand-off into a 256-character property.
using limits::kMaxHandOffChars;

// True when text is a well-formed hand-off: only the launcher's five keys, each at most once,
// "GameId" and an http(s) "InstallUrl" present and not empty (the other items may be empty),
// printable ASCII without spaces or quoting characters, no key's text hidden inside another item's
// value. Otherwise reason says why.
bool IsWellFormedHandOff(std::wstring_view text, std::wstring& reason);

// A well-formed hand-off whose InstallUrl names an allowed host (platform/net/AllowedHosts.h): the
// only kind the control passes to the launcher. A refusal ends as the launcher's message for a
// hand-off it cannot use ends: "(E:90003)".
bool IsAcceptableHandOff(std::wstring_view text, const std::vector<platform::net::sAllowedHost>& allowed,
                         std::wstring& reason);

} // namespace control
