// The download step's byte count as the player sees it: what the run has fetched of what it will
// fetch, counted where the bytes arrive (the one-by-one transfer, the connections fetching ahead,
// the deltas), so the figures move while a large file comes in rather than when it is stored.
#include "launcher/patch/Downloader.h"

#include "launcher/patch/PackedPrefetch.h"
#include "zpak/common/NotifyHooks.h"

#include <algorithm>

uint64_t CDownloader::PlannedBytes() const
{
    uint64_t bytes = 0;
    for (size_t i = 0; i < m_downloadList.Count(); ++i)
    {
        const ZP::CFileInfo* record = m_downloadList.At(i);
        if (!record) continue;
        auto delta = m_deltaResults.find(record);
        bytes += delta != m_deltaResults.end() ? delta->second.second : record->base.size;
    }
    return bytes;
}

void CDownloader::ReportBytes(uint64_t inFlight)
{
    sByteCount& count = m_byteCount;
    uint64_t done = m_downloadedBytes + (count.streaming ? inFlight : 0);
    if (count.prefetch)
    {
        const uint64_t received = count.prefetch->ReceivedBytes();
        if (received > count.prefetchStored) done += received - count.prefetchStored;
    }
    // A body fetched twice (a prefetched one the pak refused) must not push the count past the
    // plan, and the count never goes back.
    done = std::max(std::min(done, count.planned), count.reported);
    count.reported = done;
    ZP::Notify(m_hooks.byteCountProgress, count.planned, done);
}
