// The figures a transfer shows: its rate follows the last seconds, not the whole run, and the texts
// a person reads.
#include "zpak/common/TransferRate.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ZP::CTransferRate;
using ZP::sTransferFigures;

// A line that slows from 1000 to 100 bytes a second: after a window at the new speed the rate and
// the time left are the new speed's, where the run's average would still promise far less time.
TEST(TransferRate, FollowsTheLastSecondsAndStartsAgainForANewTransfer)
{
    CTransferRate rate;
    const auto start = CTransferRate::Clock::time_point{} + 1h;
    EXPECT_EQ(rate.Update(0, 100000, start).secondsLeft, -1) << "one count gives no rate";
    uint64_t done = 0;
    auto t = start;
    for (int s = 0; s < 10; ++s)
        rate.Update(done += 1000, 100000, t += 1s);
    sTransferFigures figures = rate.Update(done, 100000, t);
    EXPECT_NEAR(figures.bytesPerSecond, 1000, 1);
    for (int s = 0; s < 10; ++s)
        figures = rate.Update(done += 100, 100000, t += 1s);
    EXPECT_NEAR(figures.bytesPerSecond, 100, 25);
    EXPECT_NEAR(static_cast<double>(figures.secondsLeft), (100000.0 - done) / 100,
                (100000.0 - done) / 100 * 0.25);
    // A count below the last one is another transfer.
    EXPECT_EQ(rate.Update(10, 5000, t += 1s).secondsLeft, -1);
    EXPECT_NEAR(rate.Update(510, 5000, t += 1s).bytesPerSecond, 500, 1);
}

TEST(TransferRate, Texts)
{
    const struct
    {
        sTransferFigures figures;
        const wchar_t* korean;
        const char* english;
    } cases[] = {
        {{0, 20 << 20, 0, -1}, L"0 B / 20.0 MB", ""},
        {{13003, 2000000, 409600, 5}, L"13 KB / 1.9 MB · 400 KB/초 · 5초 남음", ", 410 kB/s, 0:05 left"},
        {{5u << 20, 20u << 20, 3.5 * 1024 * 1024, 65},
         L"5.0 MB / 20.0 MB · 3.5 MB/초 · 1분 5초 남음",
         ", 3.7 MB/s, 1:05 left"},
        {{1u << 30, 3ull << 30, 100000, 3725},
         L"1.00 GB / 3.00 GB · 98 KB/초 · 1시간 2분 남음",
         ", 100 kB/s, 62:05 left"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ZP::KoreanFiguresText(c.figures), c.korean);
        EXPECT_EQ(ZP::RateAndTimeLeftText(c.figures), c.english);
    }
}
