/*
 * Downloads a list of URLs in parallel and hands their bodies back in list order. Start moves the
 * items into slots and launches a coordinator and a pool of workers; each worker claims the next
 * slot under the lock, fetches it with retries and resumption, marks it done and notifies, while
 * Take waits for a given index and drops earlier bodies never taken. windowUsed bounds memory: a
 * worker starts an item only when its expected size fits beside the bodies not yet taken. The
 * coordinator polls the caller's cancel check and sets an atomic flag that running requests read;
 * SetCancelCheck writes fields the coordinator reads without the lock, so it belongs before Start.
 */
#include "platform/net/HttpFetcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::net
{
namespace
{
constexpr auto kCancelPoll = limits::kWinInetPoll;
constexpr size_t kReadBlock = limits::kWinInetReadBytes;
} // namespace

// On Windows each connection is a thread pulling one item at a time through an HttpRequest (WinINet
// keeps the connections alive between them); a coordinator thread polls the cancel check, so it is
// called on the fetcher's own thread as promised.
struct HttpFetcher::Impl
{
    // A fresh session takes the given one's mode, agent and timeouts; connections are clamped,
    // attempts kept at least 1, and a rate limit is split evenly: 1000 over 4 connections gives
    // 250 each, 3 over 4 gives 1.
    explicit Impl(const HttpSession& s, const sFetchSettings& f)
        : session(s.Mode(), s.UserAgent()), settings(f)
    {
        session.SetStallTimeout(s.StallTimeout());
        session.SetConnectTimeout(s.ConnectTimeout());
        settings.connections = std::clamp(settings.connections, sFetchSettings::kMinConnections,
                                          sFetchSettings::kMaxConnections);
        if (settings.attempts < 1) settings.attempts = 1;
        if (settings.rateLimit > 0)
            session.SetRateLimit(std::max<int64_t>(1, settings.rateLimit / settings.connections));
    }

    // started is set when a worker claims the slot, done when its body is ready or it was
    // cancelled before starting, taken once Take returned it or passed over it.
    struct sSlot
    {
        sFetchItem item;
        sFetchedBody body;
        bool started = false;
        bool done = false;
        bool taken = false;
    };

    HttpSession session;
    sFetchSettings settings;
    bool (*cancel)(void*) = nullptr;
    void* cancelContext = nullptr;

    std::mutex lock;
    std::condition_variable changed;
    std::vector<sSlot> slots;
    size_t next = 0;       // the first item not started yet
    size_t windowUsed = 0; // bodies not taken plus expected sizes of running items
    bool stopping = false;
    std::atomic<bool> cancelled{false};
    std::atomic<uint64_t> received{0};
    std::vector<std::thread> workers;
    std::thread coordinator;

    // Given to each request as its cancel check, so a running transfer sees the flag without
    // calling the caller's check off the coordinator thread.
    static bool IsCancelled(void* self) { return static_cast<Impl*>(self)->cancelled.load(); }

    // Whether the stretch of the floor window that ended now brought too little; starts the next.
    bool BelowFloor(std::chrono::steady_clock::time_point& start, uint64_t& bytes) const
    {
        const auto now = std::chrono::steady_clock::now();
        if (settings.floorBytesPerSecond == 0 || now - start < settings.floorWindow) return false;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
        // Example: floor 1000 B/s, window 5 s, after 5200 ms: 4000 bytes gives 4,000,000 <
        // 5,200,000, too slow; 6000 bytes passes and a new stretch begins. Checked only after a
        // read that returned data.
        if (bytes * 1000 < uint64_t(settings.floorBytesPerSecond) * uint64_t(elapsed.count())) return true;
        start = now;
        bytes = 0;
        return false;
    }

    void Fetch(sSlot& slot)
    {
        sFetchedBody out;
        std::string body;
        int status = 0;
        bool ranged = false;
        for (int attempt = 1; attempt <= settings.attempts; ++attempt)
        {
            out.attempts = attempt;
            if (cancelled)
            {
                out.result = kInternetOperationCancelled;
                break;
            }
            HttpRequest request;
            request.SetCancelCheck(&Impl::IsCancelled, this);
            // After a cut transfer the next attempt asks for the rest, from the body's current
            // length; -1 asks for everything.
            int64_t from = body.empty() ? -1 : static_cast<int64_t>(body.size());
            int r = request.Open(session, slot.item.url, from);
            if (r != kInternetOk)
            {
                out.result = r;
                // A failed open moves to the next attempt; its result stays if none is left.
                continue;
            }
            int code = request.Status();
            if (from >= 0 && code != 206)
            {
                // The server ignored the range: start over with its whole answer.
                body.clear();
                ranged = false;
            }
            else if (from >= 0)
                ranged = true;
            status = code;
            out.result = kInternetOk;
            char block[kReadBlock];
            auto windowStart = std::chrono::steady_clock::now();
            uint64_t windowBytes = 0;
            for (;;)
            {
                size_t got = 0;
                r = request.Read(block, sizeof(block), got);
                if (r != kInternetOk)
                {
                    out.result = r;
                    break;
                }
                if (got == 0) break;
                body.append(block, got);
                received += got;
                windowBytes += got;
                if (BelowFloor(windowStart, windowBytes))
                {
                    out.result = kInternetTimeout;
                    break;
                }
                if (slot.item.maxBytes > 0 && body.size() > slot.item.maxBytes)
                {
                    out.tooLarge = true;
                    break;
                }
            }
            // Only a cut transfer of a successful answer is worth another attempt: a server too slow
            // for this one is no faster for the next.
            if (out.result == kInternetOk || out.tooLarge || out.result == kInternetOperationCancelled ||
                out.result == kInternetTimeout || (status != 200 && status != 206))
                break;
        }
        // A body stitched from ranged answers is the whole resource, so it reports 200 rather than
        // 206.
        out.status = ranged && out.result == kInternetOk ? 200 : status;
        if (out.tooLarge) body.clear();
        out.body = std::move(body);
        std::lock_guard<std::mutex> hold(lock);
        // The item's expected size leaves the window and its actual body joins it, unless Take
        // already passed over it.
        windowUsed -= std::min<size_t>(windowUsed, slot.item.expectedBytes);
        if (slot.taken) out.body.clear(); // passed over while it ran
        windowUsed += out.body.size();
        slot.body = std::move(out);
        slot.done = true;
        changed.notify_all();
    }

    void Work()
    {
        for (;;)
        {
            sSlot* slot = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold,
                             [&]
                             {
                                 if (stopping || next >= slots.size()) return true;
                                 size_t want = static_cast<size_t>(slots[next].item.expectedBytes);
                                 // The first item always fits, or a huge one would wait forever.
                                 return windowUsed == 0 || windowUsed + want <= settings.windowBytes;
                             });
                if (stopping || next >= slots.size()) return;
                // slots is sized in Start before any thread runs and is not resized afterwards, so
                // this pointer stays valid outside the lock.
                slot = &slots[next++];
                slot->started = true;
                windowUsed += static_cast<size_t>(slot->item.expectedBytes);
            }
            Fetch(*slot);
        }
    }

    void Coordinate()
    {
        std::unique_lock<std::mutex> hold(lock);
        while (!stopping)
        {
            // Wakes on each notify, or at least every kCancelPoll.
            changed.wait_for(hold, kCancelPoll);
            if (stopping || !cancel || cancelled) continue;
            // The lock is released while the caller's check runs, so workers and Take are not held
            // up by it.
            hold.unlock();
            bool yes = cancel(cancelContext);
            hold.lock();
            if (yes)
            {
                cancelled = true;
                // Items not started end at once.
                for (size_t i = next; i < slots.size(); ++i)
                {
                    // Running items are left alone; they end through their request's cancel check
                    // and Fetch's cancelled test.
                    slots[i].body.result = kInternetOperationCancelled;
                    slots[i].done = true;
                }
                next = slots.size();
                changed.notify_all();
            }
        }
    }
};

HttpFetcher::HttpFetcher(const HttpSession& session, const sFetchSettings& settings)
    : m_impl(std::make_unique<Impl>(session, settings))
{
}

HttpFetcher::~HttpFetcher()
{
    {
        std::lock_guard<std::mutex> hold(m_impl->lock);
        // Set under the lock so a worker's wait predicate cannot miss it; the cancelled flag then
        // stops transfers in progress.
        m_impl->stopping = true;
    }
    m_impl->cancelled = true;
    m_impl->changed.notify_all();
    // Every thread captures a reference to Impl, so all are joined before m_impl is freed.
    for (std::thread& t : m_impl->workers)
        t.join();
    if (m_impl->coordinator.joinable()) m_impl->coordinator.join();
}

void HttpFetcher::SetCancelCheck(bool (*check)(void* context), void* context)
{
    m_impl->cancel = check;
    m_impl->cancelContext = context;
}

int HttpFetcher::Start(std::vector<sFetchItem> items)
{
    Impl& impl = *m_impl;
    impl.slots.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        impl.slots[i].item = std::move(items[i]);
    try
    {
        impl.coordinator = std::thread([&impl] { impl.Coordinate(); });
        for (int i = 0; i < impl.settings.connections; ++i)
            impl.workers.emplace_back([&impl] { impl.Work(); });
    }
    catch (const std::system_error&)
    {
        // Threads already started stay running and are joined by the destructor.
        return kInternetInternalError;
    }
    return kInternetOk;
}

int HttpFetcher::Take(size_t index, sFetchedBody& out)
{
    Impl& impl = *m_impl;
    std::unique_lock<std::mutex> hold(impl.lock);
    // Items are taken in increasing order: a repeat or out-of-range index fails.
    if (index >= impl.slots.size() || impl.slots[index].taken) return kInternetInternalError;
    // Items passed over are gone: their bodies leave the window.
    for (size_t i = 0; i < index; ++i)
    {
        Impl::sSlot& skipped = impl.slots[i];
        if (!skipped.taken && skipped.done)
        {
            impl.windowUsed -= std::min(impl.windowUsed, skipped.body.body.size());
            skipped.body.body.clear();
            skipped.body.body.shrink_to_fit();
        }
        skipped.taken = true;
    }
    // Cancelling marks unstarted slots done, so this wait ends for them too.
    impl.changed.wait(hold, [&] { return impl.slots[index].done; });
    Impl::sSlot& slot = impl.slots[index];
    slot.taken = true;
    impl.windowUsed -= std::min(impl.windowUsed, slot.body.body.size());
    out = std::move(slot.body);
    // Freed window room may let a waiting worker start its next item.
    impl.changed.notify_all();
    // The transport result; the HTTP status is in out.status.
    return out.result;
}

uint64_t HttpFetcher::ReceivedBytes() const
{
    // Counts every byte read, including those of attempts that restarted or bodies dropped for
    // size.
    return m_impl->received.load();
}

} // namespace platform::net
