#pragma once
// Whole bodies of a list of URLs over several connections at once, for many small and middle-sized
// files from one server, where a single connection leaves the link idle for a round trip per file.
// One libcurl multi handle runs on a thread of its own; transfers start in list order as long as
// the memory window allows, and the caller takes the bodies in list order, so what it does with
// them (writing a pak set) happens in the list's order while the network runs ahead.
//
// Thread contract: Start, Take and the destructor are called by one thread (the taker); the cancel
// check is called on the fetcher's own thread. ReceivedBytes may be read from any thread.
#include "platform/PlatformLimits.h"
#include "platform/net/HttpReader.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::net
{

struct sFetchSettings
{
    static constexpr int kMinConnections = limits::kMinConnections;
    static constexpr int kMaxConnections = limits::kMaxConnections;
    static constexpr size_t kDefaultWindowBytes = limits::kFetchWindowBytes;
    static constexpr int kDefaultAttempts = limits::kFetchAttempts;

    int connections = limits::kFetchConnections; // transfers at once, kept within 1-16
    size_t windowBytes = kDefaultWindowBytes; // bodies not taken yet plus the expected sizes of running ones
    int64_t rateLimit = 0;                    // bytes per second over all connections; 0: no limit
    int attempts = kDefaultAttempts;          // tries per URL; a cut transfer goes on with a range request
    // A transfer that brings fewer than floorBytesPerSecond on average over any stretch of
    // floorWindow ends like a stall (kInternetTimeout); 0: no floor. A server too slow for one
    // attempt is no faster for the next: a stall or a crawl is not tried again.
    uint32_t floorBytesPerSecond = 0;
    std::chrono::milliseconds floorWindow = limits::kFloorWindow;
};

struct sFetchItem
{
    std::string url;
    uint64_t expectedBytes = 0; // counts against the window while the transfer runs
    // A body that grows beyond this ends its item at once, without another attempt (tooLarge in
    // its answer): a server cannot fill the memory. 0: no bound.
    uint64_t maxBytes = 0;
};

struct sFetchedBody
{
    int result = kInternetOk; // kInternetOk, or the internet error of the last attempt
    int status = 0;           // HTTP status of the final answer; 200 for a body completed by ranges
    std::string body;
    int attempts = 0;
    bool tooLarge = false; // the body went beyond the item's maxBytes (and was dropped)
};

class HttpFetcher
{
public:
    HttpFetcher(const HttpSession& session, const sFetchSettings& settings);
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // Polled on the fetcher's thread (at least every 50 ms); once it says yes every unfinished
    // item ends with kInternetOperationCancelled. Set before Start.
    void SetCancelCheck(bool (*check)(void* context), void* context);

    // Starts the transfers of items in the background. kInternetOk, or kInternetInternalError when
    // libcurl or the thread cannot be set up.
    int Start(std::vector<sFetchItem> items);

    // Waits for item index and hands its body over. Items are taken in increasing order; one taken
    // (or passed over by taking a later one) is gone.
    int Take(size_t index, sFetchedBody& out);

    uint64_t ReceivedBytes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::net
