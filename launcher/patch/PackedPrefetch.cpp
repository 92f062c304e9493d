#include "launcher/patch/PackedPrefetch.h"

#include "launcher/patch/Downloader.h"
#include "platform/net/HttpFetcher.h"
#include "platform/text/TextCodec.h"
#include "zpak/common/CommonFunction.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/ResumableCopy.h"

#include <vector>

namespace net = platform::net;
using namespace ZP;

namespace
{
bool StopRequested(void*)
{
    return CStopper::IsStopRequested();
}
} // namespace

CPackedPrefetch::CPackedPrefetch(int connections, int64_t rateLimit)
    : m_connections(connections), m_rateLimit(rateLimit)
{
}

CPackedPrefetch::~CPackedPrefetch() = default;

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
        std::wstring url = CDownloader::ServerFileUrl(*record, base), escaped;
        if (EscapeUrl(url, escaped) == 1) url = escaped;
        m_index.emplace(record, items.size());
        // The list states the size: a server sending more is cut off there.
        items.push_back({platform::text::WideToUtf8(url), record->base.size, record->base.size});
    }
    if (items.empty()) return 1;
    m_session = std::make_unique<net::HttpSession>(net::eAccessMode::Direct, "CHttp Open");
    m_session->SetStallTimeout(GetTransferLimits().stall);
    net::sFetchSettings settings;
    settings.connections = m_connections;
    settings.rateLimit = m_rateLimit;
    m_fetcher = std::make_unique<net::HttpFetcher>(*m_session, settings);
    m_fetcher->SetCancelCheck(&StopRequested, nullptr);
    int r = m_fetcher->Start(std::move(items));
    if (r != net::kInternetOk)
    {
        m_fetcher.reset();
        m_index.clear();
        return r;
    }
    return 1;
}

bool CPackedPrefetch::Take(const CFileInfo* record, std::string& body)
{
    auto it = m_index.find(record);
    if (!m_fetcher || it == m_index.end()) return false;
    net::sFetchedBody fetched;
    int r = m_fetcher->Take(it->second, fetched);
    m_index.erase(it);
    if (r != net::kInternetOk || fetched.status != 200 || fetched.body.size() != record->base.size)
        return false;
    body = std::move(fetched.body);
    return true;
}

uint64_t CPackedPrefetch::ReceivedBytes() const
{
    return m_fetcher ? m_fetcher->ReceivedBytes() : 0;
}
