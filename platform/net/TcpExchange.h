#pragma once
// Plain TCP for the few exchanges that are not HTTP downloads (the action reports): one request
// written, the answer read until the peer closes. Boost.Asio underneath, on every system.
#include <chrono>
#include <string>

namespace platform::net
{

// Connects to host:service (a port number or a service name), writes request and reads until the
// peer closes. Connecting, writing and reading end when expiry passes (the name lookup before it
// does not). False when no connection could be made or the exchange broke; answer holds what came.
bool ExchangeOverTcp(const std::string& host, const std::string& service, const std::string& request,
                     std::chrono::seconds expiry, std::string& answer);

// First IPv4 address of this computer's own host name, dotted; empty when it has none.
std::string OwnIPv4Address();

} // namespace platform::net
