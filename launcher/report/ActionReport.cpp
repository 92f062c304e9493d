/*
 * Builds a one-line JSON action report and posts it over a plain TCP exchange as an HTTP/1.1
 * request to "/game"; success means the answer contains the 200 status line.
 */
#include "launcher/report/ActionReport.h"

#include "platform/net/TcpExchange.h"
#include "zpak/common/CommonFunction.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <sstream>

namespace
{
std::string NowText()
{
    // Local time as year-month-day hour:minute:second, with every field after the year padded to
    // two digits.
    ZP::sSystemTime t = ZP::LocalNow();
    char text[64];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}
} // namespace

std::string BuildActionReportBody(const std::string& actionCode, const std::string& environment,
                                  const std::string& memberNumber, const std::string& actionResult)
{
    // One time string serves both report_time and action_time, so the two always match.
    const std::string time = NowText();
    boost::property_tree::ptree actionInfo;
    actionInfo.put("client_ip", platform::net::OwnIPv4Address());
    boost::property_tree::ptree root;
    root.put("log_type", "launcher");
    root.put("game_code", "velmora");
    root.put("game_no", "111");
    root.put("report_time", time);
    root.put("member_no", memberNumber);
    root.put("environment", environment);
    boost::property_tree::ptree data;
    data.put("action_code", actionCode);
    data.put("action_time", time);
    data.put("action_result", actionResult);
    data.add_child("action_info", actionInfo);
    root.add_child("data", data);
    std::ostringstream out;
    try
    {
        // Compact output without pretty printing; a write failure gives an empty body, which
        // ActionReport still posts.
        boost::property_tree::write_json(out, root, false);
    }
    catch (const std::exception&)
    {
        return std::string();
    }
    return out.str();
}

std::string BuildActionReportRequest(const std::string& host, const std::string& body)
{
    std::string request = "POST /game HTTP/1.1\r\n";
    // The Host header keeps any port as given.
    request += "Host: " + host + "\r\n";
    request += "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: Close\r\n";
    request += "\r\n";
    request += body;
    request += "\r\n";
    return request;
}

bool PostActionReport(const std::string& host, const std::string& body, std::chrono::seconds expiry)
{
    std::string name = host;
    std::string service = "http";
    // "host:port" (one colon only, so a bare IPv6 address is left alone).
    size_t colon = host.rfind(':');
    // "reports:8080" gives name "reports" and service "8080"; "::1" has two colons and is used
    // whole with service "http".
    if (colon != std::string::npos && host.find(':') == colon)
    {
        name = host.substr(0, colon);
        service = host.substr(colon + 1);
    }
    std::string answer;
    // The exchange's own result is not checked: an empty or partial answer simply lacks the status
    // line and gives false.
    platform::net::ExchangeOverTcp(name, service, BuildActionReportRequest(host, body), expiry, answer);
    return answer.find("HTTP/1.1 200 OK") != std::string::npos;
}

bool ActionReport(const std::string& host, const std::string& actionCode, const std::string& environment,
                  const std::string& memberNumber, const std::string& actionResult)
{
    return PostActionReport(host, BuildActionReportBody(actionCode, environment, memberNumber, actionResult));
}
