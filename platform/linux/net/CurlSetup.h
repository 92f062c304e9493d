#pragma once
// What every libcurl transfer of the platform's HTTP readers shares: the one-time global set-up and
// the options that follow from a session (protocols, redirects, proxy, timeouts, buffer size).
#include "platform/net/HttpReader.h"

#include <curl/curl.h>

namespace platform::net
{

void InitCurlOnce();

// Sets the session's options on easy; false when libcurl refuses one.
bool ApplySessionOptions(CURL* easy, const HttpSession& session);

} // namespace platform::net
