#include "zpak/file/ResumableCopy.h"

#include "platform/net/HttpReader.h"
#include "zpak/common/Stopper.h"
#include "zpak/file/FileHttp.h"
#include "zpak/message/ResultCodes.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace ZP
{
namespace
{
using Clock = std::chrono::steady_clock;

struct sLimitsState
{
    std::mutex lock;
    sTransferLimits limits;
};

sLimitsState& LimitsState()
{
    static sLimitsState state;
    return state;
}

// Counts what arrives per window; a window that ends below the floor is a stall.
class CFloorRate
{
public:
    explicit CFloorRate(const sTransferLimits& limits) : m_limits(limits), m_start(Clock::now()) {}

    bool Below(uint32_t arrived)
    {
        m_bytes += arrived;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start);
        if (m_limits.floorBytesPerSecond == 0 || elapsed < m_limits.floorWindow) return false;
        if (m_bytes * 1000 < uint64_t(m_limits.floorBytesPerSecond) * uint64_t(elapsed.count())) return true;
        m_start = Clock::now();
        m_bytes = 0;
        return false;
    }

private:
    sTransferLimits m_limits;
    Clock::time_point m_start;
    uint64_t m_bytes = 0;
};

// How often a wait before asking again looks at the stop flags.
constexpr std::chrono::milliseconds kStopPoll{50};

// Waits out the retry'th backoff of the limits; false when a stop came meanwhile.
bool WaitBeforeAskingAgain(const sTransferLimits& limits, int retry, ICopyListener& hear)
{
    const auto until = Clock::now() + limits.retryDelay * (1 << std::min(retry, 16));
    for (;;)
    {
        if (hear.StopRequested() || CStopper::IsStopRequested()) return false;
        const auto now = Clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(kStopPoll, until - now));
    }
}
} // namespace

bool IsConnectionCut(int code)
{
    return code == platform::net::kInternetConnectionAborted ||
           code == platform::net::kInternetConnectionReset;
}

sTransferLimits GetTransferLimits()
{
    sLimitsState& s = LimitsState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.limits;
}

void SetTransferLimits(const sTransferLimits& limits)
{
    sLimitsState& s = LimitsState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.limits = limits;
}

bool ICopyListener::StopRequested()
{
    return false;
}
void ICopyListener::OnPiece(uint32_t, uint32_t, uint32_t) {}
void ICopyListener::OnRestart() {}
void ICopyListener::OnAskAgain(uint32_t, uint32_t, int, int) {}

int FetchWholeBody(IFileBase* source, uint32_t ceiling, bool small, std::string& body,
                   ICopyListener* listener)
{
    body.clear();
    auto* http = dynamic_cast<CFileHttp*>(source);
    if (!source || !source->IsOpened()) return kErrorInvalidPointer;
    const int64_t stated = http ? http->GetContentLength() : static_cast<int64_t>(source->GetSize());
    if (stated > static_cast<int64_t>(ceiling)) return kErrorDownloadTooLarge;
    class CMemoryTarget : public ICopyTarget
    {
    public:
        explicit CMemoryTarget(std::string& out) : m_out(out) {}
        bool Restart() override
        {
            m_out.clear();
            return true;
        }
        bool Write(const char* data, uint32_t count) override
        {
            m_out.append(data, count);
            return true;
        }

    private:
        std::string& m_out;
    } target(body);
    // Without a length, one byte past the ceiling is room enough to tell a body that fits from
    // one that does not.
    const bool toEnd = stated < 0;
    if (!toEnd) body.reserve(static_cast<size_t>(stated));
    const uint32_t total = toEnd ? ceiling + 1 : static_cast<uint32_t>(stated);
    int r = CopyResumable(
        source, target, {.sourceBase = source->GetPosition(), .total = total, .toEnd = toEnd, .small = small},
        listener);
    if (toEnd && r == kErrorDataSize) r = kErrorDownloadTooLarge;
    // The connection ended in order before the stated length: the server sent less than it said.
    if (r == kErrorDownload) r = kErrorDataSize;
    if (r != kResultOk) body.clear();
    return r;
}

int ShortBodyCode(IFileBase* source)
{
    auto* http = dynamic_cast<CFileHttp*>(source);
    int net = http ? http->GetLastInternetError() : 0;
    return net != 0 ? net : kErrorDownload;
}

bool CFileCopyTarget::Restart()
{
    if (m_truncate) return m_file->Truncate(m_base) && m_file->Seek(m_base) == m_base;
    return m_file->Seek(m_base) == m_base;
}

bool CFileCopyTarget::Write(const char* data, uint32_t count)
{
    return m_file->Write(data, count) == count;
}

int CopyResumable(IFileBase* source, ICopyTarget& target, const sCopyRequest& request,
                  ICopyListener* listener, uint32_t* done)
{
    ICopyListener quiet;
    ICopyListener& hear = listener ? *listener : quiet;
    uint32_t held = request.held;
    const uint32_t total = request.total;
    auto finish = [&](int result)
    {
        if (done) *done = held;
        return result;
    };
    if (!source || !source->IsOpened()) return finish(kErrorInvalidPointer);
    if (held > total)
    {
        if (!target.Restart()) return finish(kErrorFileWrite);
        held = 0;
        hear.OnRestart();
    }
    if (held == total && !request.toEnd) return finish(1);

    // Brings the source to the first byte the target lacks. A resource whose transfer failed is
    // asked again even where it stands: its request is spent. 1, or the code to end with.
    auto* http = dynamic_cast<CFileHttp*>(source);
    auto reach = [&]() -> int
    {
        const uint32_t wanted = request.sourceBase + held;
        if (source->GetPosition() == wanted && !(http && http->GetLastInternetError() != 0)) return 1;
        const uint32_t landed = source->Seek(wanted);
        if (landed == wanted) return 1;
        if (!source->IsOpened() || source->GetPosition() != request.sourceBase) return ShortBodyCode(source);
        // The whole resource comes again from its start: never splice it onto the part.
        if (held > 0)
        {
            if (!target.Restart()) return kErrorFileWrite;
            held = 0;
            hear.OnRestart();
        }
        return 1;
    };
    if (const int r = reach(); r != 1) return finish(r);

    const sTransferLimits limits = GetTransferLimits();
    const Clock::time_point deadline = Clock::now() + limits.smallFileTime;
    const uint32_t block = std::max<uint32_t>(1, request.block);
    const uint32_t pieceBytes = request.toEnd ? block : std::min(block, total - held);
    // Per call: thread-local objects with destructors are destroyed after their storage on mingw's
    // worker threads. One allocation per copy costs nothing beside the network.
    const std::unique_ptr<char[]> pieceBuffer(new char[pieceBytes]);
    char* piece = pieceBuffer.get();
    CFloorRate floor(limits);
    const int askAgain = request.askAgainAfterCut && !request.toEnd ? limits.serverRetries : 0;
    int asked = 0;
    while (held < total)
    {
        const uint32_t want = std::min<uint32_t>(total - held, pieceBytes);
        const uint32_t got = source->Read(piece, want);
        if (got == 0)
        {
            // A stop asked for while the read waited cancels that read: the stop is the cause, not
            // the network.
            if (hear.StopRequested() || CStopper::IsStopRequested()) return finish(kErrorStopped);
            if (request.toEnd && (!http || http->GetLastInternetError() == 0)) return finish(1);
            const int code = ShortBodyCode(source);
            if (asked >= askAgain || !IsConnectionCut(code)) return finish(code);
            ++asked;
            hear.OnAskAgain(held, total, code, asked);
            if (!WaitBeforeAskingAgain(limits, asked - 1, hear)) return finish(kErrorStopped);
            if (const int r = reach(); r != 1) return finish(r);
            floor = CFloorRate(limits);
            continue;
        }
        if (!target.Write(piece, got)) return finish(kErrorFileWrite);
        held += got;
        hear.OnPiece(total, held, got);
        // Polled after each piece, so a piece that was read is never thrown away.
        if (held < total && (hear.StopRequested() || CStopper::IsStopRequested()))
            return finish(kErrorStopped);
        if (held < total && (floor.Below(got) || (request.small && Clock::now() >= deadline)))
            return finish(platform::net::kInternetTimeout);
    }
    // A body without a length that would outgrow the ceiling is not the resource asked for.
    return finish(request.toEnd ? kErrorDataSize : 1);
}

} // namespace ZP
