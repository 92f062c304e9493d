// With a pinned key the launcher refuses launcher information naming an older launcher: the order
// of versions decides what is a downgrade.
#include "launcher/restart/DefaultRestartProcess.h"

#include <gtest/gtest.h>

TEST(LauncherVersionOrder, ComparesPartByPartWithDigitsAsNumbers)
{
    struct
    {
        const wchar_t* a;
        const wchar_t* b;
        int order;
    } cases[] = {
        {L"0.11", L"0.12", -1},   {L"0.12", L"0.11", 1},   {L"0.9", L"0.10", -1},    {L"1.0", L"0.99", 1},
        {L"0.12", L"0.12", 0},    {L"0.12", L"0.12.0", 0}, {L"0.12", L"0.12.1", -1}, {L"0.12b", L"0.12B", 0},
        {L"0.12a", L"0.12b", -1}, {L"", L"0.1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareLauncherVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}
