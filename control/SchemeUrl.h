#pragma once
// The velmora-launch: URL a page opens when it has no extension: the scheme, then the hand-off
// percent-encoded ("velmora-launch:GameId%3Dg%7CInstallUrl%3D...%7C").
#include "platform/net/AllowedHosts.h"

#include <string>
#include <string_view>
#include <vector>

namespace control
{

// True when text starts with the scheme (any case), as the address the system's handler is given.
bool IsSchemeUrl(std::wstring_view text);

// The hand-off inside url, checked as the host checks it (its InstallUrl naming one of
// allowedHosts); false with a reason otherwise.
bool HandOffFromUrl(std::wstring_view url, const std::vector<platform::net::sAllowedHost>& allowedHosts,
                    std::wstring& handOff, std::wstring& reason);

} // namespace control
