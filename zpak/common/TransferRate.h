#pragma once
// Rate and time left of a transfer whose size is known, measured from the byte counts it reports,
// and the texts that show them: the command line's English one and the launcher's Korean one. The
// rate is taken over the last few seconds (limits::kRateWindow), so the time left follows a line
// that speeds up or slows down instead of the whole run's average.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace ZP
{

struct sTransferFigures
{
    uint64_t done = 0;
    uint64_t total = 0;
    double bytesPerSecond = 0; // 0 until two reports a moment apart are known
    int64_t secondsLeft = -1;  // -1 while the rate is unknown
};

class CTransferRate
{
public:
    using Clock = std::chrono::steady_clock;

    // Takes the count of bytes done of total at now and gives the figures it makes. A count below
    // an earlier one (a new transfer reusing the meter) starts the measurement again.
    sTransferFigures Update(uint64_t done, uint64_t total, Clock::time_point now = Clock::now());
    // Forgets the measurement: the next Update starts a new one.
    void Restart() { m_samples.clear(); }

private:
    std::deque<std::pair<Clock::time_point, uint64_t>> m_samples;
};

// ", 123 kB/s, 1:05 left" (empty while the rate is unknown): the command line's suffix.
std::string RateAndTimeLeftText(const sTransferFigures& figures);
// "3.2 MB / 20.0 MB · 512 KB/초 · 1분 5초 남음": the launcher's line; the rate and the time left
// are left out while unknown.
std::wstring KoreanFiguresText(const sTransferFigures& figures);

} // namespace ZP
