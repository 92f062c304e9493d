#pragma once
// The text a window shows for a transfer in progress ("3.2 MB / 20.0 MB · 512 KB/초 · 1분 5초
// 남음"), at most every limits::kFiguresInterval: the patch, the installer download and the
// self-update feed their byte counts here and show what comes back. One transfer at a time, on one
// thread.
#include "zpak/common/TransferRate.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class CTransferFigures
{
public:
    using Clock = std::chrono::steady_clock;

    // The text to show for done of total, or nothing when the last one shown is recent enough
    // (the first count and the last, done == total, are always shown).
    std::optional<std::wstring> Update(uint64_t done, uint64_t total, Clock::time_point now = Clock::now());
    // A new transfer: its first count is shown at once and its rate measured afresh.
    void Restart();

private:
    ZP::CTransferRate m_rate;
    std::optional<Clock::time_point> m_lastShown;
};
