#include "zpak/common/TransferRate.h"

#include "zpak/common/ZpakLimits.h"

#include <cstdio>
#include <cstring>

namespace ZP
{

sTransferFigures CTransferRate::Update(uint64_t done, uint64_t total, Clock::time_point now)
{
    if (!m_samples.empty() && done < m_samples.back().second) m_samples.clear();
    m_samples.emplace_back(now, done);
    // The oldest sample kept is the last one at least a window old, so the span measured is never
    // shorter than the window once the transfer has run that long.
    while (m_samples.size() > 2 && now - m_samples[1].first >= limits::kRateWindow)
        m_samples.pop_front();
    sTransferFigures figures;
    figures.done = done;
    figures.total = total;
    const double seconds = std::chrono::duration<double>(now - m_samples.front().first).count();
    const uint64_t moved = done - m_samples.front().second;
    if (seconds > 0 && moved > 0)
    {
        figures.bytesPerSecond = static_cast<double>(moved) / seconds;
        figures.secondsLeft =
            total > done
                ? static_cast<int64_t>(static_cast<double>(total - done) / figures.bytesPerSecond + 0.5)
                : 0;
    }
    return figures;
}

std::string RateAndTimeLeftText(const sTransferFigures& figures)
{
    if (figures.secondsLeft < 0) return {};
    const double rate = figures.bytesPerSecond;
    // Below 1 MB/s (a limited rate, a slow line) in kB/s, where one decimal of MB/s would show 0.0.
    char speed[32];
    if (rate >= 1e6)
        std::snprintf(speed, sizeof speed, "%.1f MB/s", rate / 1e6);
    else
        std::snprintf(speed, sizeof speed, "%.0f kB/s", rate / 1e3);
    const auto left = static_cast<unsigned long long>(figures.secondsLeft);
    char text[80];
    std::snprintf(text, sizeof text, ", %s, %llu:%02llu left", speed, left / 60, left % 60);
    return text;
}

namespace
{
// The figures are digits, dots and Latin unit names: widened byte by byte.
std::wstring Widen(const char* ascii)
{
    return std::wstring(ascii, ascii + std::strlen(ascii));
}

// Sizes as players read them in Korean launchers: binary multiples with the short English unit
// names, one decimal from MB on.
std::wstring Size(double bytes)
{
    char text[32];
    if (bytes >= 1024.0 * 1024 * 1024)
        std::snprintf(text, sizeof text, "%.2f GB", bytes / (1024.0 * 1024 * 1024));
    else if (bytes >= 1024.0 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024));
    else if (bytes >= 1024.0)
        std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    return Widen(text);
}
} // namespace

std::wstring KoreanFiguresText(const sTransferFigures& figures)
{
    std::wstring text =
        Size(static_cast<double>(figures.done)) + L" / " + Size(static_cast<double>(figures.total));
    if (figures.secondsLeft < 0) return text;
    text += L" · " + Size(figures.bytesPerSecond) + L"/초 · ";
    const int64_t left = figures.secondsLeft;
    auto number = [](int64_t value) { return std::to_wstring(value); };
    if (left >= 3600) return text + number(left / 3600) + L"시간 " + number(left / 60 % 60) + L"분 남음";
    if (left >= 60) return text + number(left / 60) + L"분 " + number(left % 60) + L"초 남음";
    return text + number(left) + L"초 남음";
}

} // namespace ZP
