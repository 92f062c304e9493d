/*
 * Yields progress text at most once per interval. A count is dropped, without reaching the rate,
 * unless it is the first, the last, or the interval has passed.
 */
#include "launcher/app/TransferFigures.h"

#include "zpak/common/ZpakLimits.h"

std::optional<std::wstring> CTransferFigures::Update(uint64_t done, uint64_t total, Clock::time_point now)
{
    const bool last = done >= total;
    if (m_lastShown && !last && now - *m_lastShown < ZP::limits::kFiguresInterval) return std::nullopt;
    m_lastShown = now;
    return ZP::KoreanFiguresText(m_rate.Update(done, total, now));
}

void CTransferFigures::Restart()
{
    m_rate.Restart();
    m_lastShown.reset();
}
