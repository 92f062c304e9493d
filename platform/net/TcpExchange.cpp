/*
 * Two small Boost.Asio helpers: a blocking request-and-answer exchange over a TCP iostream, and a
 * lookup of this host's first IPv4 address through the resolver.
 */
#include "platform/net/TcpExchange.h"

#include <utility> // before Boost.Asio, whose C++20 parts use std::exchange without including it

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace platform::net
{

bool ExchangeOverTcp(const std::string& host, const std::string& service, const std::string& request,
                     std::chrono::seconds expiry, std::string& answer)
{
    answer.clear();
    try
    {
        boost::asio::ip::tcp::iostream stream;
        // Set before connect, so the deadline also covers connecting, writing and every read.
        stream.expires_after(expiry);
        stream.connect(host, service);
        if (!stream) return false;
        stream << request;
        stream.flush();
        char buffer[4096];
        // The last read usually stops short at the peer's close, which fails the stream while
        // gcount still holds bytes; the second test keeps that tail.
        while (stream.read(buffer, sizeof(buffer)) || stream.gcount() > 0)
            answer.append(buffer, static_cast<size_t>(stream.gcount()));
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::string OwnIPv4Address()
{
    try
    {
        boost::asio::io_context io;
        boost::asio::ip::tcp::resolver resolver(io);
        boost::system::error_code ec;
        // The error_code overload reports a failed lookup by returning empty instead of throwing.
        auto results = resolver.resolve(boost::asio::ip::host_name(), "", ec);
        if (ec) return std::string();
        for (const auto& entry : results)
            if (entry.endpoint().address().is_v4()) return entry.endpoint().address().to_string();
    }
    catch (const std::exception&)
    {
    }
    return std::string();
}

} // namespace platform::net
