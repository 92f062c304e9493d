#pragma once
// The packed files of a download list fetched over several connections ahead of the pak writer, and
// decoded on a thread of their own, so on two cores the network, the decoding and the writing
// overlap. The writer still stores every file in the list's order; a file whose body did not arrive
// whole or does not decode to its record (a failed transfer, an error status, another size, a
// damaged stream) is left to the ordinary one-by-one download, which knows the other servers and
// the error codes.
#include "launcher/patch/PatchLimits.h"
#include "zpak/info/FileInfoList.h"
#include "zpak/sign/Signature.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::net
{
class HttpSession;
class HttpFetcher;
struct sFetchItem;
} // namespace platform::net

// A fetcher with a session of its own, set up with the process's transfer limits (stall time, rate
// floor): the prefetch of data files and the deltas of a run go through it alike. 1, or the
// internet error when nothing could be started (out is empty then).
struct sBodyFetch
{
    std::unique_ptr<platform::net::HttpSession> session;
    std::unique_ptr<platform::net::HttpFetcher> fetcher;
};
int StartBodyFetch(std::vector<platform::net::sFetchItem> items, int connections, int64_t rateLimit,
                   size_t windowBytes, bool (*cancel)(void* context), void* context, sBodyFetch& out);

// A body as the writer gets it: the plain bytes (checked against the record) or, for a record the
// writer decodes itself (encrypted, a large file), the server's bytes.
struct sPrefetchedBody
{
    std::string bytes;
    bool decoded = false;
    // With content hashing on: the hash of the file's content (the plain bytes, or the body of a
    // record that travels byte for byte), made on the decoding thread.
    bool hashed = false;
    // Made on a thread of its own while the next body decodes; Hash() waits for it.
    std::shared_future<ZP::sContentHash> hash;
    ZP::sContentHash Hash() const { return hash.get(); }
};

class CPackedPrefetch
{
public:
    // Bodies larger than this are streamed by the one-by-one download instead of held in memory.
    static constexpr uint32_t kLargestFetchedBytes = patch_limits::kLargestFetchedBytes;
    // Decoded bodies waiting for the writer and spare buffers together, at most (one body always
    // fits): the writer needs only the next few files, and the fetch window holds the rest.
    static constexpr size_t kDecodedWindowBytes = patch_limits::kDecodedWindowBytes;
    // Fetched bodies not yet decoded plus the expected sizes of running transfers, at most.
    static constexpr size_t kFetchWindowBytes = patch_limits::kFetchWindowBytes;

    // decode: bodies are handed over decoded where the writer would decode them; without it (a
    // signed run checks the server's bytes) always as they came.
    CPackedPrefetch(int connections, int64_t rateLimit, bool decode);
    ~CPackedPrefetch();
    CPackedPrefetch(const CPackedPrefetch&) = delete;
    CPackedPrefetch& operator=(const CPackedPrefetch&) = delete;

    // Bodies are handed over with the hash of their content, made beside the decoding (a signed
    // run checks it against the manifest without holding up the writer). Set before Start.
    void SetContentHashing(bool on) { m_hashContent = on; }
    // Starts fetching the packed records of list from the server at base; 1, or the internet error
    // when nothing could be started.
    int Start(const ZP::vFileInfo& list, const std::wstring& base);
    // The body of record when it arrived and decoded as its record says; false when the caller must
    // download it itself. Records are asked for in the list's order.
    bool Take(const ZP::CFileInfo* record, sPrefetchedBody& body);
    // Gives a taken body's buffer back for the next decoded body: memory the process already has
    // is written into without a page fault per page, which a fresh buffer per file would cost.
    void Recycle(std::string bytes);
    uint64_t ReceivedBytes() const;
    // Called on the writer's thread every kWaitTick while Take waits for a body (a large file
    // arriving): the writer can show the bytes coming in meanwhile. Set before Start.
    void SetWaitTick(std::function<void()> tick) { m_waitTick = std::move(tick); }
    static constexpr std::chrono::milliseconds kWaitTick = patch_limits::kPrefetchWaitTick;

private:
    struct sReady
    {
        size_t index = 0;
        bool usable = false;
        sPrefetchedBody body;
    };
    void DecodeAll();
    static bool Cancelled(void* self);

    int m_connections;
    int64_t m_rateLimit;
    std::function<void()> m_waitTick;
    bool m_decode;
    bool m_hashContent = false;
    std::unique_ptr<platform::net::HttpSession> m_session;
    std::unique_ptr<platform::net::HttpFetcher> m_fetcher;
    std::unordered_map<const ZP::CFileInfo*, size_t> m_index;
    std::vector<const ZP::CFileInfo*> m_records; // by fetch index

    // Between the decoding thread and the writer.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<sReady> m_ready;
    size_t m_readyBytes = 0;
    std::vector<std::string> m_spare; // recycled buffers
    size_t m_spareBytes = 0;
    size_t m_wanted = 0;     // the writer has passed every index below this
    bool m_finished = false; // the decoding thread has handed over all it will
    bool m_closing = false;
    std::thread m_decoder;
};
