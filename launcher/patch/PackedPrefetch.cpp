#include "launcher/patch/PackedPrefetch.h"

#include "platform/net/HttpFetcher.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/ResumableCopy.h"
#include "zpak/info/FileInfoUtil.h"
#include "zpak/info/ServerLayout.h"

namespace net = platform::net;
using namespace ZP;

CPackedPrefetch::CPackedPrefetch(int connections, int64_t rateLimit, bool decode)
    : m_connections(connections), m_rateLimit(rateLimit), m_decode(decode)
{
}

CPackedPrefetch::~CPackedPrefetch()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    // The fetcher sees the closing through its cancel check and ends the body the thread waits for.
    if (m_decoder.joinable()) m_decoder.join();
}

bool CPackedPrefetch::Cancelled(void* self)
{
    auto* prefetch = static_cast<CPackedPrefetch*>(self);
    if (CStopper::IsStopRequested()) return true;
    std::lock_guard lock(prefetch->m_mutex);
    return prefetch->m_closing;
}

int StartBodyFetch(std::vector<net::sFetchItem> items, int connections, int64_t rateLimit, size_t windowBytes,
                   bool (*cancel)(void* context), void* context, sBodyFetch& out)
{
    out = {};
    auto session = std::make_unique<net::HttpSession>(net::eAccessMode::Direct, "CHttp Open");
    const sTransferLimits limits = GetTransferLimits();
    session->SetStallTimeout(limits.stall);
    net::sFetchSettings settings;
    settings.connections = connections;
    settings.rateLimit = rateLimit;
    settings.floorBytesPerSecond = limits.floorBytesPerSecond;
    settings.floorWindow = limits.floorWindow;
    settings.windowBytes = windowBytes;
    auto fetcher = std::make_unique<net::HttpFetcher>(*session, settings);
    fetcher->SetCancelCheck(cancel, context);
    if (int r = fetcher->Start(std::move(items)); r != net::kInternetOk) return r;
    out.session = std::move(session);
    out.fetcher = std::move(fetcher);
    return kResultOk;
}

int CPackedPrefetch::Start(const vFileInfo& list, const std::wstring& base)
{
    std::vector<net::sFetchItem> items;
    for (size_t i = 0; i < list.Count(); ++i)
    {
        const CFileInfo* record = list.At(i);
        if (!record || !record->IsValid() || record->base.Loc != kLocPak || record->base.size == 0 ||
            record->base.size > kLargestFetchedBytes)
            continue;
        // The escaped form, as the one-by-one download's second try sends it.
        std::wstring url = ZP::DataFileUrl(base, *record), escaped;
        if (EscapeUrl(url, escaped) == kResultOk) url = escaped;
        m_index.emplace(record, items.size());
        m_records.push_back(record);
        // The list states the size: a server sending more is cut off there.
        items.push_back({platform::text::WideToUtf8(url), record->base.size, record->base.size});
    }
    if (items.empty()) return kResultOk;
    // Ahead of a writer that keeps up, a few megabytes keep every connection busy; more only raises
    // the peak memory when the disk is slower than the network.
    sBodyFetch fetch;
    int r = StartBodyFetch(std::move(items), m_connections, m_rateLimit, kFetchWindowBytes,
                           &CPackedPrefetch::Cancelled, this, fetch);
    if (r != kResultOk)
    {
        m_index.clear();
        m_records.clear();
        return r;
    }
    m_session = std::move(fetch.session);
    m_fetcher = std::move(fetch.fetcher);
    // From here on only the decoding thread takes from the fetcher (its single taker); the
    // destructor joins the thread before the fetcher goes.
    m_decoder = std::thread(&CPackedPrefetch::DecodeAll, this);
    return kResultOk;
}

void CPackedPrefetch::DecodeAll()
{
    // Plain sizes beyond the fetch bound are decoded by the writer as they stream to the disk.
    constexpr uint32_t kLargestDecoded = kLargestFetchedBytes;
    for (size_t i = 0; i < m_records.size(); ++i)
    {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&]
                           { return m_closing || m_ready.empty() || m_readyBytes < kDecodedWindowBytes; });
            if (m_closing) break;
            // Bodies the writer has passed over are not decoded for nothing.
            if (i < m_wanted) continue;
        }
        const CFileInfo& record = *m_records[i];
        net::sFetchedBody fetched;
        int r = m_fetcher->Take(i, fetched);
        sReady ready;
        ready.index = i;
        if (r == net::kInternetOk && fetched.status == 200 && fetched.body.size() == record.base.size)
        {
            if (!m_decode || record.IsSpecial(true))
            {
                ready.body.bytes = std::move(fetched.body);
                ready.usable = true;
            }
            else
            {
                {
                    std::lock_guard lock(m_mutex);
                    if (!m_spare.empty())
                    {
                        ready.body.bytes = std::move(m_spare.back());
                        m_spare.pop_back();
                        m_spareBytes -= ready.body.bytes.capacity();
                    }
                }
                ready.usable = ready.body.decoded =
                    CFileInfoUtil::DecodeBody(fetched.body, record, kLargestDecoded, ready.body.bytes);
                if (!ready.usable) ready.body.bytes.clear();
            }
            // The content is the plain bytes, or the body itself where the record travels byte for
            // byte; a body the writer decodes itself (encrypted, LZMA) is hashed by the writer.
            if (m_hashContent && ready.usable && (ready.body.decoded || record.base.unzipsize == 0))
            {
                // The buffer stays where it is while the body moves on (a string that small
                // enough to live inside its object is hashed here).
                const std::string_view content(ready.body.bytes);
                if (content.size() < 4096)
                {
                    std::promise<ZP::sContentHash> made;
                    made.set_value(ZP::ContentHash(content));
                    ready.body.hash = made.get_future().share();
                }
                else
                    ready.body.hash =
                        std::async(std::launch::async, [content] { return ZP::ContentHash(content); })
                            .share();
                ready.body.hashed = true;
            }
        }
        std::lock_guard lock(m_mutex);
        m_readyBytes += ready.body.bytes.size();
        m_ready.push_back(std::move(ready));
        m_changed.notify_all();
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_changed.notify_all();
}

bool CPackedPrefetch::Take(const CFileInfo* record, sPrefetchedBody& body)
{
    auto it = m_index.find(record);
    if (!m_fetcher || it == m_index.end()) return false;
    const size_t index = it->second;
    m_index.erase(it);
    std::unique_lock lock(m_mutex);
    m_wanted = index;
    for (;;)
    {
        while (!m_ready.empty() && m_ready.front().index < index)
        {
            m_readyBytes -= m_ready.front().body.bytes.size();
            m_ready.pop_front();
        }
        if (!m_ready.empty() || m_finished) break;
        // The decoding thread may be waiting for the room just made.
        m_changed.notify_all();
        if (!m_waitTick)
        {
            m_changed.wait(lock);
            continue;
        }
        m_changed.wait_for(lock, kWaitTick);
        // Not under the lock: the tick reads the fetcher's count and reports to the window.
        lock.unlock();
        m_waitTick();
        lock.lock();
    }
    if (m_ready.empty() || m_ready.front().index != index) return false;
    sReady ready = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyBytes -= ready.body.bytes.size();
    m_changed.notify_all();
    if (!ready.usable) return false;
    body = std::move(ready.body);
    return true;
}

void CPackedPrefetch::Recycle(std::string bytes)
{
    std::lock_guard lock(m_mutex);
    // Spare buffers share the decoded window: more would only hold memory.
    if (m_spareBytes + m_readyBytes + bytes.capacity() > kDecodedWindowBytes) return;
    m_spareBytes += bytes.capacity();
    m_spare.push_back(std::move(bytes));
}

uint64_t CPackedPrefetch::ReceivedBytes() const
{
    return m_fetcher ? m_fetcher->ReceivedBytes() : 0;
}
