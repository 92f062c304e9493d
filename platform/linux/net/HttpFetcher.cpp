/*
 * Downloads a list of URLs over several parallel libcurl transfers driven by one worker thread,
 * and hands the bodies back in list order. Start moves the items into Impl and launches Run, which
 * loops: refill the rate allowance, start transfers while the connection count and byte window
 * allow, drive curl_multi_perform, settle finished transfers and end stalled ones. Take, on the
 * caller's thread, waits on itemDone for one item and moves its body out; its indices must rise
 * from call to call. The byte window, held, is shared under lock: an item's expected size is
 * reserved when it starts, corrected to the real size on completion and given back by Take.
 */
#include "platform/net/HttpFetcher.h"

#include "platform/linux/net/CurlSetup.h"
#include "platform/net/RateAllowance.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform::net
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kPollMs = limits::kCurlFetchPollMs;
constexpr int kRatePollMs = limits::kRatePollMs;

// "bytes N-M/T" -> N; -1 when it is not that shape.
int64_t RangeStartOf(const char* contentRange)
{
    unsigned long long start = 0;
    // Only the prefix and first number must match, so "bytes 500-999/1000" gives 500 whatever
    // follows the dash.
    if (!contentRange || std::sscanf(contentRange, "bytes %llu-", &start) != 1) return -1;
    return static_cast<int64_t>(start);
}
} // namespace

// Lives on the heap for the fetcher's whole life; the worker thread started by Start refers to it
// by reference.
struct HttpFetcher::Impl
{
    // done is set under lock by Complete and is the condition Take waits on.
    struct sItem
    {
        sFetchItem request;
        sFetchedBody fetched;
        bool done = false;
    };

    // One running transfer of one item.
    struct sTransfer
    {
        // Lets the static OnBody callback, which gets the transfer as curl's write data, reach the
        // fetcher.
        Impl* owner = nullptr;
        size_t index = 0;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        int64_t resumeAt = 0; // the range this attempt asked for (0: the whole body)
        bool judged = false;  // the answer's status was looked at
        bool paused = false;  // held back by the rate limit
        // Set at each start and each arrival of body bytes; CheckStalls measures StallTimeout from
        // it.
        Clock::time_point lastActivity;
        Clock::time_point windowStart; // the floor rate's current stretch
        uint64_t windowBytes = 0;      // arrived in it
    };

    Impl(const HttpSession& s, const sFetchSettings& f) : session(s), settings(f)
    {
        // The attempt count is at least 1, so one transfer is always tried and the retry test in
        // Finished is reached.
        settings.connections = std::clamp(settings.connections, sFetchSettings::kMinConnections,
                                          sFetchSettings::kMaxConnections);
        settings.attempts = std::max(1, settings.attempts);
    }

    // Order matters: flag stopping under lock, wake the multi handle so a poll returns at once,
    // join the thread, and only then end the transfers still in running, which until the join only
    // the thread touched.
    ~Impl()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        if (multi) curl_multi_wakeup(multi);
        if (thread.joinable()) thread.join();
        for (sTransfer* t : running)
            EndTransfer(t);
        if (multi) curl_multi_cleanup(multi);
    }

    const HttpSession& session;
    sFetchSettings settings;
    // Called by the worker thread at the top of each loop; true ends every item as cancelled.
    bool (*cancel)(void*) = nullptr;
    void* cancelContext = nullptr;

    std::mutex lock;
    std::condition_variable itemDone;
    std::vector<sItem> items; // a done item's body belongs to the taker, the others to the thread
    // The lowest index Take may still ask for; items below it were passed over.
    size_t nextToTake = 0;    // guarded by lock
    size_t held = 0;          // window bytes in use; guarded by lock
    bool stopping = false;    // guarded by lock

    CURLM* multi = nullptr;
    std::thread thread;
    // running and nextToStart are touched only by the worker thread while it runs, so they need no
    // lock.
    std::vector<sTransfer*> running;
    size_t nextToStart = 0;
    // Counts every appended byte, including those of an attempt whose body is later dropped.
    std::atomic<uint64_t> received{0};
    CRateAllowance allowance;

    // libcurl's write callback, on the worker thread: returning len keeps the transfer going, 0
    // ends it with a write error, CURL_WRITEFUNC_PAUSE holds it until Refill resumes it.
    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        auto* t = static_cast<sTransfer*>(user);
        Impl& self = *t->owner;
        const size_t len = size * count;
        if (self.allowance.Exhausted())
        {
            // libcurl keeps these bytes and offers them again once the transfer is resumed.
            t->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        sFetchedBody& fetched = self.items[t->index].fetched;
        // The first bytes of each attempt decide what to do with what earlier attempts kept.
        if (!t->judged)
        {
            t->judged = true;
            long status = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            fetched.status = int(status);
            // A continuation must start exactly where the body stopped; anything else starts over.
            bool joins = false;
            // Example: having asked for bytes=4096-, "bytes 4096-9999/10000" joins, while "bytes
            // 0-9999/10000" fails this attempt and clears the body.
            if (t->resumeAt > 0 && status == 206)
            {
                curl_header* h = nullptr;
                if (curl_easy_header(t->easy, "Content-Range", 0, CURLH_HEADER, -1, &h) == CURLHE_OK && h)
                    joins = RangeStartOf(h->value) == t->resumeAt;
                if (!joins)
                {
                    // This attempt fails; the next one asks for the whole body.
                    fetched.body.clear();
                    fetched.status = 0;
                    return 0;
                }
            }
            // Not joined here means an answer other than 206, for example 200 with the whole body
            // to a Range request, so the kept bytes are dropped and the new body replaces them.
            if (joins)
                fetched.status = 200; // the body is whole again, as one answer would have brought it
            else
                fetched.body.clear();
        }
        // maxBytes 0 sets no bound; with a bound of 1000, 900 held and 200 arriving, the item is
        // marked too large and its memory freed.
        const uint64_t bound = self.items[t->index].request.maxBytes;
        if (bound > 0 && fetched.body.size() + len > bound)
        {
            fetched.tooLarge = true;
            std::string().swap(fetched.body);
            return 0; // ends the transfer with a write error
        }
        self.allowance.Spend(len);
        fetched.body.append(data, len);
        self.received.fetch_add(len, std::memory_order_relaxed);
        t->lastActivity = Clock::now();
        // Feeds the floor-rate check in BelowFloor.
        t->windowBytes += len;
        return len;
    }

    bool Cancelled() const { return cancel && cancel(cancelContext); }

    // Example: window 10 MB, 8 MB held, an item expecting 3 MB waits, unless it is the one Take is
    // waiting for.
    bool WindowAllows(size_t index)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (index == nextToTake) return true; // the taker waits for it: never held back
        return held + items[index].request.expectedBytes <= settings.windowBytes;
    }

    void Reserve(int64_t bytes)
    {
        std::lock_guard<std::mutex> guard(lock);
        // bytes may be negative; held is clamped at 0 rather than wrapping.
        held = size_t(std::max<int64_t>(0, int64_t(held) + bytes));
    }

    // Each attempt gets a fresh easy handle; attempts is counted here, so a retry from Finished
    // counts too.
    bool StartTransfer(size_t index)
    {
        auto* t = new sTransfer;
        t->owner = this;
        t->index = index;
        t->easy = curl_easy_init();
        sFetchedBody& fetched = items[index].fetched;
        ++fetched.attempts;
        // A body that got somewhere is continued from there.
        t->resumeAt = fetched.status == 200 || fetched.status == 206 ? int64_t(fetched.body.size()) : 0;
        if (t->resumeAt == 0) fetched.body.clear();
        if (fetched.body.capacity() < items[index].request.expectedBytes)
            fetched.body.reserve(items[index].request.expectedBytes);
        // The session's options go first; once ok is false, no further option is set and the
        // handle is discarded below.
        bool ok = t->easy && ApplySessionOptions(t->easy, session);
        auto set = [&](CURLoption option, auto value)
        { ok = ok && curl_easy_setopt(t->easy, option, value) == CURLE_OK; };
        set(CURLOPT_URL, items[index].request.url.c_str());
        set(CURLOPT_WRITEFUNCTION, &Impl::OnBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(t));
        set(CURLOPT_PRIVATE, static_cast<void*>(t));
        if (t->resumeAt > 0)
        {
            std::string range = "Range: bytes=" + std::to_string(t->resumeAt) + "-";
            t->headers = curl_slist_append(nullptr, range.c_str());
            ok = ok && t->headers;
            set(CURLOPT_HTTPHEADER, t->headers);
        }
        if (ok) ok = curl_multi_add_handle(multi, t->easy) == CURLM_OK;
        if (!ok)
        {
            if (t->easy) curl_easy_cleanup(t->easy);
            curl_slist_free_all(t->headers);
            delete t;
            return false;
        }
        // The stall and floor clocks start when the transfer is added, not when its first byte
        // arrives.
        t->lastActivity = t->windowStart = Clock::now();
        running.push_back(t);
        return true;
    }

    void EndTransfer(sTransfer* t)
    {
        // The handle leaves the multi handle before it is cleaned up.
        curl_multi_remove_handle(multi, t->easy);
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->headers);
        delete t;
    }

    // Example: expected 1000, body 1200 raises held by 200, so held counts the real size until
    // Take subtracts it; a passed-over item instead gives back its whole reservation and its body.
    void Complete(size_t index, int result)
    {
        std::lock_guard<std::mutex> guard(lock);
        sItem& item = items[index];
        item.fetched.result = result;
        item.done = true;
        int64_t change = int64_t(item.fetched.body.size()) - int64_t(item.request.expectedBytes);
        if (index < nextToTake)
        {
            // Passed over while it ran: nobody will take it.
            change = -int64_t(item.request.expectedBytes);
            std::string().swap(item.fetched.body);
        }
        held = size_t(std::max<int64_t>(0, int64_t(held) + change));
        itemDone.notify_all();
    }

    // A transfer ended: done, or tried again from where it stopped while attempts are left.
    void Finished(sTransfer* t, int result)
    {
        const size_t index = t->index;
        auto it = std::find(running.begin(), running.end(), t);
        if (it != running.end()) running.erase(it);
        EndTransfer(t);
        sFetchedBody& fetched = items[index].fetched;
        // No retry for success, spent attempts, a bad URL or scheme, a timeout (which includes
        // stalls and floor failures) or a body over its bound; every other error is tried again.
        if (result == kInternetOk || fetched.attempts >= settings.attempts || result == kInternetInvalidUrl ||
            result == kInternetUnrecognizedScheme || result == kInternetTimeout || fetched.tooLarge)
        {
            Complete(index, result);
            return;
        }
        // A failed restart still completes the item, so a waiting Take returns.
        if (!StartTransfer(index)) Complete(index, kInternetInternalError);
    }

    void CheckStalls()
    {
        const auto now = Clock::now();
        // An index loop, since Finished removes the transfer from running; a retry it appends at
        // the end starts with a fresh lastActivity and passes.
        for (size_t i = 0; i < running.size();)
        {
            sTransfer* t = running[i];
            // Paused transfers are exempt, since their silence comes from the rate limit.
            if (!t->paused && (now - t->lastActivity > session.StallTimeout() || BelowFloor(*t, now)))
                Finished(t, kInternetTimeout);
            else
                ++i;
        }
    }

    // Whether the stretch of the floor window that ended now brought too little; starts the next.
    bool BelowFloor(sTransfer& t, Clock::time_point now)
    {
        // Example: floor 1000 B/s over 5000 ms needs 5,000,000 against windowBytes*1000; 4000
        // bytes give 4,000,000 and the transfer is below the floor.
        if (settings.floorBytesPerSecond == 0 || now - t.windowStart < settings.floorWindow) return false;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - t.windowStart);
        if (t.windowBytes * 1000 < uint64_t(settings.floorBytesPerSecond) * uint64_t(elapsed.count()))
            return true;
        t.windowStart = now;
        t.windowBytes = 0;
        return false;
    }

    void Refill()
    {
        const auto now = Clock::now();
        // Paused transfers are resumed only when allowance.Refill reports true.
        if (!allowance.Refill(now)) return;
        for (sTransfer* t : running)
            if (t->paused)
            {
                t->paused = false;
                // Time held back by the user's own limit is not the server's slowness.
                t->lastActivity = t->windowStart = now;
                t->windowBytes = 0;
                // May hand the held-back bytes to OnBody at once.
                curl_easy_pause(t->easy, CURLPAUSE_CONT);
            }
    }

    void StartWhatFits()
    {
        // Starts in list order and stops at the first item the window refuses, even if a later,
        // smaller one would fit.
        while (running.size() < size_t(settings.connections) && nextToStart < items.size() &&
               WindowAllows(nextToStart))
        {
            const size_t index = nextToStart++;
            // Reserved before the start, so a failed start's Complete gives the reservation back:
            // the body is empty and the change is -expected.
            Reserve(int64_t(items[index].request.expectedBytes));
            if (!StartTransfer(index)) Complete(index, kInternetInternalError);
        }
    }

    bool Stopping()
    {
        std::lock_guard<std::mutex> guard(lock);
        return stopping;
    }

    void Run()
    {
        allowance.Start(settings.rateLimit);
        for (;;)
        {
            if (Stopping()) return;
            // Running and unstarted items are all completed as cancelled, so every Take waiting on
            // them returns.
            if (Cancelled())
            {
                for (sTransfer* t : running)
                {
                    Complete(t->index, kInternetOperationCancelled);
                    EndTransfer(t);
                }
                running.clear();
                for (; nextToStart < items.size(); ++nextToStart)
                    Complete(nextToStart, kInternetOperationCancelled);
                return;
            }
            Refill();
            StartWhatFits();
            // Ends once every item has started and no transfer is left.
            if (running.empty() && nextToStart >= items.size()) return;
            int active = 0;
            // A failure of the multi handle fails each running transfer, which Finished may still
            // retry.
            if (curl_multi_perform(multi, &active) != CURLM_OK)
            {
                while (!running.empty())
                    Finished(running.front(), kInternetInternalError);
                continue;
            }
            int left = 0;
            // Only CURLMSG_DONE messages end a transfer; its CURLcode is mapped to the platform's
            // error codes.
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
            {
                if (msg->msg != CURLMSG_DONE) continue;
                void* user = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &user);
                CURLcode code = msg->data.result;
                Finished(static_cast<sTransfer*>(user),
                         code == CURLE_OK ? kInternetOk : InternetErrorFromCurl(code));
            }
            CheckStalls();
            // A rate limit selects kRatePollMs, so the loop returns to Refill at that pace;
            // curl_multi_wakeup from Take or the destructor cuts the wait short.
            curl_multi_poll(multi, nullptr, 0, settings.rateLimit > 0 ? kRatePollMs : kPollMs, nullptr);
        }
    }
};

HttpFetcher::HttpFetcher(const HttpSession& session, const sFetchSettings& settings)
    : m_impl(std::make_unique<Impl>(session, settings))
{
}

HttpFetcher::~HttpFetcher() = default;

// Stores the check for Run's loop to call on the worker thread.
void HttpFetcher::SetCancelCheck(bool (*check)(void*), void* context)
{
    m_impl->cancel = check;
    m_impl->cancelContext = context;
}

// Only one Start per fetcher: a second call finds multi set and fails, also after a thread start
// that failed.
int HttpFetcher::Start(std::vector<sFetchItem> items)
{
    Impl& impl = *m_impl;
    if (impl.multi) return kInternetInternalError;
    InitCurlOnce();
    impl.multi = curl_multi_init();
    if (!impl.multi) return kInternetInternalError;
    // Every transfer goes to one server: as many connections as transfers, all kept alive.
    curl_multi_setopt(impl.multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(impl.settings.connections));
    curl_multi_setopt(impl.multi, CURLMOPT_MAXCONNECTS, long(impl.settings.connections));
    impl.items.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        impl.items[i].request = std::move(items[i]);
    try
    {
        // The thread holds impl by reference; the destructor joins it before impl is freed.
        impl.thread = std::thread([&impl] { impl.Run(); });
    }
    catch (const std::system_error&)
    {
        return kInternetInternalError;
    }
    return kInternetOk;
}

// Blocks until item index is done and moves its result into out; an index already passed or taken
// returns kInternetInternalError.
int HttpFetcher::Take(size_t index, sFetchedBody& out)
{
    Impl& impl = *m_impl;
    std::unique_lock<std::mutex> guard(impl.lock);
    if (index >= impl.items.size() || index < impl.nextToTake) return kInternetInternalError;
    // Passed-over items give their window back.
    for (size_t i = impl.nextToTake; i < index; ++i)
        if (impl.items[i].done)
        {
            // A done item's held share equals its body size after Complete, so freeing the body
            // returns exactly that.
            impl.held -= std::min(impl.held, impl.items[i].fetched.body.size());
            std::string().swap(impl.items[i].fetched.body);
        }
    impl.nextToTake = index;
    guard.unlock();
    curl_multi_wakeup(impl.multi); // the item waited for may start now whatever the window
    guard.lock();
    // The wait releases the lock, letting Complete on the worker thread set done and notify.
    impl.itemDone.wait(guard, [&] { return impl.items[index].done; });
    out = std::move(impl.items[index].fetched);
    impl.held -= std::min(impl.held, out.body.size());
    // The taken item and all before it can no longer be asked for.
    impl.nextToTake = index + 1;
    guard.unlock();
    curl_multi_wakeup(impl.multi);
    return out.result;
}

// Read without the lock, from any thread, while transfers run.
uint64_t HttpFetcher::ReceivedBytes() const
{
    return m_impl->received.load(std::memory_order_relaxed);
}

} // namespace platform::net
