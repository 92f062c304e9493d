/*
 * Checks FormatWide and FormatNarrow, which format printf-style into a result cut to a given
 * number of characters. Also checks IsValidWideFormat, a compile-time test that a wide format
 * string matches its argument types in both count and kind.
 */
#include "zpak/common/Format.h"

#include <gtest/gtest.h>

TEST(Format, WideConversionsFollowTheLauncherConvention)
{
    // In wide formats, %s, %ls and %c take wide arguments, while %hs, %S and %hc take narrow ones.
    EXPECT_EQ(
        ZP::FormatWide(100, L"%s|%ls|%hs|%S|%c|%hc", L"wide", L"wide2", "narrow", "narrow2", L'가', 'n'),
        L"wide|wide2|narrow|narrow2|가|n");
    EXPECT_EQ(ZP::FormatWide(100, L"%5d|%-3s|%lld|%u|%%|%08x", 42, L"a", 1LL << 40, 7u, 0xbeefu),
              L"   42|a  |1099511627776|7|%|0000beef");
    EXPECT_EQ(ZP::FormatNarrow(100, "%s-%d", "n", 5), "n-5");
}

TEST(Format, OutputIsCutNeverOverrun)
{
    std::wstring longArg(5000, L'y');
    // Capacity 10 gives exactly ten characters: ab followed by eight of the 5000 y's.
    std::wstring out = ZP::FormatWide(10, L"ab%s", longArg.c_str());
    EXPECT_EQ(out, L"abyyyyyyyy");
    EXPECT_EQ(ZP::FormatNarrow(3, "%s", "abcdef"), "abc");
    EXPECT_EQ(ZP::FormatWide(10, nullptr), L"");
}

// The wide formats are matched against their arguments when compiled; these hold in every build.
static_assert(ZP::IsValidWideFormat<>(L"plain text, 100%% sure"));
static_assert(ZP::IsValidWideFormat<const wchar_t*, const char*, const char*>(L"%s|%hs|%S"));
static_assert(ZP::IsValidWideFormat<const wchar_t*>(L"%ls"));
static_assert(ZP::IsValidWideFormat<wchar_t, char>(L"%c|%hc"));
static_assert(
    ZP::IsValidWideFormat<int, unsigned, long long, size_t, double, void*>(L"%5d|%-3u|%lld|%zu|%.2f|%p"));
// %*s consumes an int width before the string.
static_assert(ZP::IsValidWideFormat<int, const wchar_t*>(L"%*s"));
// Small integer types and bool are accepted where an int conversion is expected.
static_assert(ZP::IsValidWideFormat<short, bool, unsigned char>(L"%hd %d %02x"));
static_assert(!ZP::IsValidWideFormat<const char*>(L"%s"));
static_assert(!ZP::IsValidWideFormat<const wchar_t*>(L"%hs"));
static_assert(!ZP::IsValidWideFormat<const wchar_t*>(L"%S"));
static_assert(!ZP::IsValidWideFormat<double>(L"%d"));
static_assert(!ZP::IsValidWideFormat<int>(L"%f"));
// The length modifier must match the integer's size in both directions.
static_assert(!ZP::IsValidWideFormat<long long>(L"%d"));
static_assert(!ZP::IsValidWideFormat<int>(L"%lld"));
static_assert(!ZP::IsValidWideFormat<int>(L"%s"));
// Too many arguments and too few are both rejected.
static_assert(!ZP::IsValidWideFormat<int, int>(L"%d"));
static_assert(!ZP::IsValidWideFormat<int>(L"%d %d"));
static_assert(!ZP::IsValidWideFormat<>(L"%"));
static_assert(!ZP::IsValidWideFormat<int>(L"%y"));
// A string object is rejected, because %s needs a pointer.
static_assert(!ZP::IsValidWideFormat<std::wstring>(L"%s"));

TEST(Format, CheckedWideFormatsFormatAsBefore)
{
    EXPECT_EQ(ZP::FormatWide(100, L"%s[%04d]", L"w ", 7), L"w [0007]");
    EXPECT_EQ(ZP::FormatWideUnchecked(100, L"%s-%d", L"x", 3), L"x-3");
}
