#include "platform/linux/net/CurlSetup.h"

#include "platform/PlatformLimits.h"

#include <mutex>

namespace platform::net
{
namespace
{
constexpr long kReceiveBufferSize = limits::kCurlReceiveBufferBytes;
constexpr long kMaxRedirects = limits::kCurlMaxRedirects;
} // namespace

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool ApplySessionOptions(CURL* easy, const HttpSession& session)
{
    bool ok = true;
    auto set = [&](CURLoption option, auto value)
    { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // Pausing a single HTTP/1.1 stream simply stops reading the socket; it is the flow-control
    // model the readers are built around.
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, long(session.ConnectTimeout().count()));
    // A reused handle keeps the buffer it allocated (of this size) and refuses a new size: only a
    // fresh handle needs the option, so its answer does not count.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_USERAGENT, session.UserAgent().c_str());
    if (session.Mode() == eAccessMode::Direct) set(CURLOPT_PROXY, "");
    return ok;
}

} // namespace platform::net
