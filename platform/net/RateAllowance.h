#pragma once
// A bytes-per-second limit as an allowance that grows with time and shrinks with every byte taken.
// The transfer stops taking bytes while the allowance is used up and resumes once it has grown back.
#include "platform/PlatformLimits.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform::net
{

class CRateAllowance
{
public:
    using Clock = std::chrono::steady_clock;

    // bytesPerSecond <= 0: no limit. What was saved up before is kept; the time since the last
    // refill starts now.
    void Start(int64_t bytesPerSecond)
    {
        m_rate = bytesPerSecond;
        m_lastRefill = Clock::now();
    }

    // Bytes must wait: the limit is on and nothing is left to take.
    bool Exhausted() const { return m_rate > 0 && m_allowance <= 0; }
    // A taken run may overdraw the allowance; the debt is paid by the next refills.
    void Spend(size_t bytes)
    {
        if (m_rate > 0) m_allowance -= double(bytes);
    }

    // Adds what was earned up to `now`. An idle transfer saves up only a short burst, so the limit
    // holds over any stretch of time longer than that. True when the limit is on and bytes may flow.
    bool Refill(Clock::time_point now)
    {
        if (m_rate <= 0) return false;
        const double seconds = std::chrono::duration<double>(now - m_lastRefill).count();
        m_lastRefill = now;
        const double rate = double(m_rate);
        m_allowance = std::min(m_allowance + rate * seconds, rate * kBurstSeconds);
        return m_allowance > 0;
    }

private:
    static constexpr double kBurstSeconds = limits::kRateBurstSeconds;

    int64_t m_rate = 0;
    double m_allowance = 0;
    Clock::time_point m_lastRefill;
};

} // namespace platform::net
