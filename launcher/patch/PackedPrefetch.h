#pragma once
// The packed files of a download list fetched over several connections ahead of the pak writer.
// The writer still stores every file in the list's order; a file whose body did not arrive whole
// (a failed transfer, an error status, another size) is left to the ordinary one-by-one download,
// which knows the other servers and the error codes.
#include "zpak/info/FileInfoList.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform::net
{
class HttpSession;
class HttpFetcher;
} // namespace platform::net

class CPackedPrefetch
{
public:
    // Bodies larger than this are streamed by the one-by-one download instead of held in memory.
    static constexpr uint32_t kLargestFetchedBytes = 64u << 20;

    CPackedPrefetch(int connections, int64_t rateLimit);
    ~CPackedPrefetch();
    CPackedPrefetch(const CPackedPrefetch&) = delete;
    CPackedPrefetch& operator=(const CPackedPrefetch&) = delete;

    // Starts fetching the packed records of list from the server at base; 1, or the internet error
    // when nothing could be started.
    int Start(const ZP::vFileInfo& list, const std::wstring& base);
    // The whole body of record when it arrived as its record says; false when the caller must
    // download it itself. Records are asked for in the list's order.
    bool Take(const ZP::CFileInfo* record, std::string& body);
    uint64_t ReceivedBytes() const;

private:
    int m_connections;
    int64_t m_rateLimit;
    std::unique_ptr<platform::net::HttpSession> m_session;
    std::unique_ptr<platform::net::HttpFetcher> m_fetcher;
    std::unordered_map<const ZP::CFileInfo*, size_t> m_index;
};
